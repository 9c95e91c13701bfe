// The message box and the error log. message_box centres an alert box on the
// 80 x 25 screen; report_message shows a text with "OK", or in log mode (a
// non-empty command tail) appends it as one CR LF line to the error log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::string_view ERROR_LOG_NAME = "Corvane.ERR";
constexpr std::string_view QUIT_TEXT = "Quit Lumvex?";
constexpr std::string_view HELP_BOX_TEXT =
    "||Point the mouse and rightclick on something| and help about it will appear.| |"
    "Press Go to make Changes, Exit to Quit";
constexpr std::string_view ABOUT_BOX_TEXT = "Lumvex|| Adjusts Gamma and Brightness for||Halflife OEM version";

struct BoxRectangle {
    int16_t top, left, bottom, right;
};
// Where message_box puts a box of this width and height.
BoxRectangle message_box_rectangle(int16_t width, int16_t height);

// The chosen button 1 to 3, or 0 when the box was refused or left unchosen.
int16_t message_box(std::string_view text, int16_t width, int16_t height, std::string_view button1,
                    std::string_view button2, std::string_view button3);
void report_message(std::string_view text, int16_t width, int16_t height);

bool log_mode();
// start_directory joined with the log's name.
std::string error_log_path();

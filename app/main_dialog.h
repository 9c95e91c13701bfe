// The main dialog: one modal window over the whole screen with the Brightness
// and Gamma fields, the Go, Exit, Help and About buttons and a help area that
// follows the focus. Focus and help state live only inside main_dialog_run;
// the button ids are consecutive, so focus steps by adding or subtracting 1.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int16_t MAIN_WINDOW = 1;
constexpr int16_t EDIT_BRIGHTNESS = 2;
constexpr int16_t EDIT_GAMMA = 3;
constexpr int16_t BUTTON_GO = 15;
constexpr int16_t BUTTON_EXIT = 16;
constexpr int16_t BUTTON_HELP = 17;
constexpr int16_t BUTTON_ABOUT = 18;

constexpr std::string_view DIALOG_TITLE = "Lumvex For OEM HalfLife";

constexpr std::string_view HELP_INTRO =
    "Point the mouse and rightclick on something and help about it will appear.| |"
    "Press Go to make Changes, Exit to Quit";
constexpr std::string_view HELP_GO_EXIT = "Press Go to make Changes, Exit to Quit";
constexpr std::string_view HELP_BRIGHTNESS = "|Brightness, how bright the colors are| |   1 is dark 99 is bright";
constexpr std::string_view HELP_GAMMA = "|Gamma, how light everything is and reduces shadows| |   1 is dark, .8 is lighter|";

// Opens the dialog, runs it until the user leaves, closes its window.
void main_dialog_run();

// Opens the dialog as main_dialog_run does before its first event, and leaves
// it open; window_close(MAIN_WINDOW) takes it all away.
void main_dialog_open();

// Message box and error log.
#include "app/message_box.h"

#include "app/app.h"
#include "alert/alert_box.h"
#include "platform/dos.h"

namespace {
constexpr int16_t CENTRE_ROW = 12;
constexpr int16_t CENTRE_COL = 40;
constexpr int16_t CENTRED_LINES = 4;  // the print mode that centres each line
}  // namespace

// All four edges are inclusive, so the interior is one larger than asked each way: 30 by 4 gives
// rows 10 to 14 and columns 25 to 55, which is 5 rows of 31 columns.
BoxRectangle message_box_rectangle(int16_t width, int16_t height) {
    const int16_t top = static_cast<int16_t>(CENTRE_ROW - height / 2);
    const int16_t left = static_cast<int16_t>(CENTRE_COL - width / 2);
    return {top, left, static_cast<int16_t>(top + height), static_cast<int16_t>(left + width)};
}

int16_t message_box(std::string_view text, int16_t width, int16_t height, std::string_view button1,
                    std::string_view button2, std::string_view button3) {
    const BoxRectangle box = message_box_rectangle(width, height);
    // A leading "|" starts the box with an empty line.
    const std::string lines = "|" + std::string(text);
    return alert_box(CENTRED_LINES, lines, box.top, box.left, box.bottom, box.right, button1, button2, button3);
}

// Leading blanks were stripped from the tail, so one of blanks alone does not turn logging on.
bool log_mode() { return !command_tail.empty(); }

// A start directory of "/" already ends in the separator and gets no second one.
std::string error_log_path() {
    const bool ends_in_separator = !start_directory.empty() && start_directory.back() == '/';
    return start_directory + (ends_in_separator ? "" : "/") + std::string(ERROR_LOG_NAME);
}

// In log mode the size is ignored and the text goes out with its "|" marks as they are, making one
// line per message.
void report_message(std::string_view text, int16_t width, int16_t height) {
    if (!log_mode()) {
        message_box(text, width, height, "OK", "", "");
        return;
    }
    const int file = dos_open(error_log_path(), FileMode::APPEND);
    dos_write(file, std::string(text) + "\r\n");  // one write: the line stays whole
    dos_close(file);
}

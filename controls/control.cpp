// The controls' shared drawing and the hook that closes a window's controls
// with it.
#include "controls/control.h"

#include <string>

#include "controls/button.h"
#include "controls/edit_field.h"
#include "platform/video.h"
#include "window/output.h"
#include "window/window.h"

namespace {

constexpr size_t SIZE_BOX_POSITION = 8;  // 9th character of a border string
constexpr char SIZE_BOX = '+';

// A closing window is current while its hooks run: its edit fields go first,
// then its buttons.
void close_controls_of_current_window() {
    edit_field_close(0);
    button_close(0);
}

const bool close_hook_registered = (window_on_close(close_controls_of_current_window), true);

}  // namespace

void control_write(int row, int col, int fore, int back, std::string_view text) {
    if (!current_window_valid()) return;
    text_color(fore, back);
    window_write(row, col, text);
}

bool control_window_sizable() {
    if (!current_window_valid()) return false;
    const std::string border = window_border(window_table[current_window].style);
    return border.size() > SIZE_BOX_POSITION && border[SIZE_BOX_POSITION] == SIZE_BOX;
}

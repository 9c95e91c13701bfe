// Output into the current window: a per-window text cursor, printing in the
// modes 1, -1, 2, -2 and 4, separator lines and interior scrolling. Positions
// are relative to the interior; nothing is ever written outside it, except
// the separator line's ends on the frame.
#pragma once

#include <cstdint>
#include <string_view>

// Sets the current window's text cursor, unchecked.
void window_locate(int16_t row, int16_t col);
// Mode 1 cut + new line, -1 cut + along the row, 2 wrapped (the next call
// starts where the last piece began), -2 wrapped + along the row, 4 centred +
// new line; other modes print nothing. A new line past the bottom scrolls.
void window_print(int16_t mode, std::string_view text);
// Each "|" of text ends one part; every part goes to window_print in this
// mode, in order, the empty ones too ("a|" prints "a", then "").
void window_print_lines(int16_t mode, std::string_view text);
// Separator across interior row `row`, joined to the frame; rows outside draw nothing.
void window_line(int16_t row);
// Scrolls the interior up by `lines` (0 blanks it) on the window background.
void window_scroll(int16_t lines);
// Writes text in the current colours at interior cell (row, col) of the current
// window, keeping only what falls inside the interior, whatever the row, column
// or length; nothing with no window open. Moves neither the window's text
// cursor nor the mouse pointer (callers that draw hide it around the call).
void window_write(int row, int col, std::string_view text);

// Output into the current window: a per-window text cursor, printing in the
// modes 1, -1, 2, -2 and 4, separator lines and interior scrolling. Positions
// are relative to the interior; nothing is ever written outside it, except
// the separator line's ends on the frame.
#pragma once

#include <cstdint>
#include <string_view>

void window_locate(int16_t row, int16_t col);
void window_print(int16_t mode, std::string_view text);
void window_line(int16_t row);
void window_scroll(int16_t lines);

// Screen helpers (module GENERAL): framed boxes, rectangle save and restore,
// attribute fill, BIOS scrolling and the keyboard shift test. Coordinates are
// absolute screen positions from 1; out-of-range rectangles are ignored or
// clipped, never written outside video memory or a buffer. Only screen_box
// touches the mouse pointer; callers of the others hide it around them.
#pragma once

#include <cstdint>
#include <string>

// The single-line frame used when a border string is too short.
extern const std::string DEFAULT_BORDER;
constexpr uint8_t SHADOW_ATTRIBUTE = 8;

// Frame on rows row1/row2 and columns col1/col2 from border positions 1-7 and 9
// (the bottom edge repeats position 2); fill 0 keeps the interior, any other
// value paints it with position 5. Needs 3 x 3 cells on the screen, else draws
// nothing. Hides the pointer while it draws; leaves the cursor on the first
// interior cell.
void screen_box(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t fore, int16_t back,
                const std::string& border, int16_t fill);
// Buffer = width - 1, height - 1, then character and attribute of each cell
// row by row, then two unused blanks. A rectangle off the screen or reversed
// leaves the buffer as it was.
void screen_save(int16_t row1, int16_t col1, int16_t row2, int16_t col2, std::string& buffer);
// Puts a saved rectangle back with its top-left cell at (row, col); cut at the
// screen's edge, and never reads past the end of the buffer.
void screen_restore(int16_t row, int16_t col, const std::string& buffer);
// New attribute for every cell of the rectangle that lies on the screen.
void screen_set_attribute(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t attribute);
// BIOS scroll up by `lines` (0 blanks); the corners are put in order in the
// caller's variables; new blank rows are background colour mod 8 on black.
void screen_scroll(int16_t& row1, int16_t& col1, int16_t& row2, int16_t& col2, int16_t lines, int16_t colour);
// -1 if shift-flag bit 0..7 is set (7 = Insert active), else 0.
int16_t keyboard_shift_state(int16_t bit);

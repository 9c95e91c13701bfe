// Video memory and text output: the 25 x 80 colour text screen of a PC.
// The array below *is* the screen; back ends only show it. Interfaces are
// 1-based (row 1..25, col 1..80) like the BIOS-level callers expect; the
// array itself is indexed from 0. Nothing here ever writes outside it.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

struct VideoCell {
    uint8_t character;  // code page 437
    uint8_t attribute;  // background * 16 + foreground
};

// A whole screen of cells, as video memory holds it.
using ScreenCells = VideoCell[SCREEN_ROWS][SCREEN_COLS];

// The screen, row-major: video_memory[row - 1][col - 1].
extern ScreenCells video_memory;

// INT 10h function 0Fh: the video mode. Always 3 (80 x 25 colour text).
int video_mode();

// Clears the whole screen to blanks in light grey on black and puts the
// cursor at row 1, column 1.
void video_clear();

// The text cursor: where text output goes and where the caret is shown.
void text_locate(int row, int col);
int text_row();
int text_col();

// Current colour pair for text output; attribute = (back & 7) * 16 + (fore & 15)
// except that a background above 7 is kept in bit 7 (bright background).
void text_color(int fore, int back);
uint8_t text_attribute();

// Positioned output: stores each byte with the current attribute and advances
// the cursor one column. Never wraps or scrolls; bytes that fall past column 80
// or outside rows 1..25 are dropped (the cursor still advances).
void text_write(std::string_view text);

// A line end after positioned output: cursor to column 1 of the next row; on
// row 25 the whole screen scrolls up one row instead.
void text_new_line();

// Teletype output (what a child command prints, DOS-style): CR, LF, BS, TAB and
// BEL are interpreted, other bytes are stored at the cursor; wraps at column 80
// and scrolls the whole screen up at the bottom.
void teletype_write(std::string_view bytes);

// INT 10h function 06h, scroll up: rectangle given 0-based and inclusive as in
// CH, CL, DH, DL; a count of 0 (or >= the height) blanks it; freed rows get `attribute`.
// Coordinates outside the screen are clipped; an empty rectangle does nothing.
void video_scroll_up(int count, uint8_t attribute, int top, int left, int bottom, int right);

// Cursor visibility and shape (start and end scan line 0..7; a start line
// after the end line hides the cursor, as on a VGA card).
void cursor_show(bool visible);
void cursor_shape(int start_line, int end_line);

struct CursorState {
    int row;  // 1-based
    int col;  // 1-based
    bool visible;
    int start_line;
    int end_line;
};
CursorState cursor_state();

// Resets the screen and cursor to the power-on state (tests use this).
void video_reset();

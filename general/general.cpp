// Screen helpers over video memory: framed boxes, rectangle save and restore,
// attribute fill, BIOS scrolling and the shift-flag test.
#include "general/general.h"

#include <algorithm>
#include <cstddef>

#include "mouse/mouse.h"
#include "platform/keyboard.h"
#include "platform/video.h"

// Draws, copies, recolours and scrolls rectangles of the text screen. Boxes go out through the
// text calls at the cursor, while save, restore and attribute fill work on the cells of
// video_memory directly, and scrolling is handed to video_scroll_up. Positions count from 1, so
// each direct cell access subtracts 1. Save and restore depend on one buffer layout, so a change
// to either must be matched in the other.
const std::string DEFAULT_BORDER = "\xDA\xC4\xBF\xB3 \xB3\xC0\xC4\xD9";

namespace {

// Border string positions (1-based in the window manager's table).
constexpr size_t TOP_LEFT = 0, TOP_EDGE = 1, TOP_RIGHT = 2, LEFT_SIDE = 3, FILL = 4, RIGHT_SIDE = 5,
                 BOTTOM_LEFT = 6, BOTTOM_RIGHT = 8;
constexpr size_t HEADER_BYTES = 2;

// Checks the first corner against the low limits and the second against the high ones, so the
// answer covers the whole rectangle only if the corners are in order; callers see to that
// themselves.
bool on_screen(int row1, int col1, int row2, int col2) {
    return row1 >= 1 && col1 >= 1 && row2 <= SCREEN_ROWS && col2 <= SCREEN_COLS;
}

void write_at(int row, int col, std::string_view text) {
    text_locate(row, col);
    text_write(text);
}

}  // namespace

void screen_box(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t fore, int16_t back,
                const std::string& border, int16_t fill) {
    const std::string& b = border.size() < 9 ? DEFAULT_BORDER : border;
    if (col2 - 2 < col1 || row2 - 2 < row1 || !on_screen(row1, col1, row2, col2)) return;
    // The early return lies above this line, so every hide is matched by the show at the end.
    mouse_hide();
    // Interior size: columns 10 to 20 give w = 9 and an edge line of 11 characters.
    const size_t w = col2 - col1 - 1;
    const int h = row2 - row1 - 1;
    text_color(fore, back);
    std::string line = b[TOP_LEFT] + std::string(w, b[TOP_EDGE]) + b[TOP_RIGHT];
    write_at(row1, col1, line);
    // The bottom edge repeats the top edge's character between its corners.
    line.front() = b[BOTTOM_LEFT];
    line.back() = b[BOTTOM_RIGHT];
    write_at(row2, col1, line);
    std::string side(1, b[LEFT_SIDE]);
    // At fill 0 the row is just the left edge, and the write at col2 below adds the right one
    // without touching the cells between.
    if (fill != 0) side += std::string(w, b[FILL]) + b[RIGHT_SIDE];
    for (int row = row1 + 1; row <= row1 + h; ++row) {
        write_at(row, col1, side);
        if (fill != -1) write_at(row, col2, std::string(1, b[RIGHT_SIDE]));
    }
    text_locate(row1 + 1, col1 + 1);
    mouse_show();
}

void screen_save(int16_t row1, int16_t col1, int16_t row2, int16_t col2, std::string& buffer) {
    if (!on_screen(row1, col1, row2, col2) || row1 > row2 || col1 > col2) return;
    const int width = col2 - col1 + 1;
    const int height = row2 - row1 + 1;
    // A full 80 x 25 screen takes 4 + 2 * 80 * 25 = 4004 bytes.
    buffer.assign(4 + 2 * static_cast<size_t>(width) * height, ' ');
    buffer[0] = static_cast<char>(width - 1);
    buffer[1] = static_cast<char>(height - 1);
    size_t at = HEADER_BYTES;
    for (int row = row1; row <= row2; ++row) {
        for (int col = col1; col <= col2; ++col) {
            const VideoCell& cell = video_memory[row - 1][col - 1];
            buffer[at++] = static_cast<char>(cell.character);
            buffer[at++] = static_cast<char>(cell.attribute);
        }
    }
}

void screen_restore(int16_t row, int16_t col, const std::string& buffer) {
    if (row < 1 || row > SCREEN_ROWS || col < 1 || col > SCREEN_COLS || buffer.size() < HEADER_BYTES) return;
    // Goes through uint8_t because plain char may be signed, and a byte above 127 would turn
    // negative.
    const int width = static_cast<uint8_t>(buffer[0]) + 1;
    const int height = static_cast<uint8_t>(buffer[1]) + 1;
    // Cells past the screen's edge are skipped; a short buffer gives only the cells it holds.
    const size_t cells_held = (buffer.size() - HEADER_BYTES) / 2;
    const int rows = std::min(height, SCREEN_ROWS - row + 1);
    const int cols = std::min(width, SCREEN_COLS - col + 1);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Indexed by the saved width, not the clipped cols: a block 10 wide put at column 75
            // shows 6 columns, yet its second row still starts at cell 10.
            const size_t cell = static_cast<size_t>(r) * width + c;
            if (cell >= cells_held) return;
            VideoCell& target = video_memory[row - 1 + r][col - 1 + c];
            target.character = static_cast<uint8_t>(buffer[HEADER_BYTES + 2 * cell]);
            target.attribute = static_cast<uint8_t>(buffer[HEADER_BYTES + 2 * cell + 1]);
        }
    }
}

// Reversed corners change nothing, since the loops then never run.
void screen_set_attribute(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t attribute) {
    // Only the part of the rectangle that lies on the screen is touched.
    const int top = std::max<int>(row1, 1), bottom = std::min<int>(row2, SCREEN_ROWS);
    const int left = std::max<int>(col1, 1), right = std::min<int>(col2, SCREEN_COLS);
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) video_memory[row - 1][col - 1].attribute = static_cast<uint8_t>(attribute);
    }
}

void screen_scroll(int16_t& row1, int16_t& col1, int16_t& row2, int16_t& col2, int16_t lines, int16_t colour) {
    // Ordering comes before the screen check, so the caller's corners are swapped even when
    // nothing scrolls.
    if (row1 > row2) std::swap(row1, row2);
    if (col1 > col2) std::swap(col1, col2);
    if (!on_screen(row1, col1, row2, col2)) return;
    // AL holds the line count, BH the blank lines' attribute: background only, black foreground.
    const uint8_t count = static_cast<uint8_t>(lines);
    // Colour 12 gives 12 & 7 = 4, then 4 * 16 = 0x40.
    const uint8_t blank = static_cast<uint8_t>((colour & 7) * 16);
    video_scroll_up(count, blank, row1 - 1, col1 - 1, row2 - 1, col2 - 1);
}

int16_t keyboard_shift_state(int16_t bit) {
    if (bit < 0 || bit > 7) return 0;
    return (keyboard_shift_flags() & (1u << bit)) != 0 ? -1 : 0;
}

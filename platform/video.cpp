// Video memory, the text cursor and the two kinds of text output (positioned
// and teletype). Every store goes through put_cell, which checks the bounds.
#include "platform/video.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/keyboard.h"
#include "platform/program_state.h"

VideoCell video_memory[SCREEN_ROWS][SCREEN_COLS];

namespace {

constexpr uint8_t BLANK = ' ';
constexpr uint8_t LIGHT_GREY_ON_BLACK = 0x07;
constexpr int TAB_STOP = 8;

struct TextState {
    int row = 1;
    int col = 1;
    uint8_t attribute = LIGHT_GREY_ON_BLACK;
    bool cursor_visible = true;
    int start_line = 6;  // the colour card's underline cursor
    int end_line = 7;
};
TextState text;

bool on_screen(int row, int col) {
    return row >= 1 && row <= SCREEN_ROWS && col >= 1 && col <= SCREEN_COLS;
}

void put_cell(int row, int col, uint8_t character, uint8_t attribute) {
    if (on_screen(row, col)) video_memory[row - 1][col - 1] = {character, attribute};
}

void put_character(int row, int col, uint8_t character) {
    if (on_screen(row, col)) video_memory[row - 1][col - 1].character = character;
}

uint8_t attribute_at(int row, int col) {
    return on_screen(row, col) ? video_memory[row - 1][col - 1].attribute : LIGHT_GREY_ON_BLACK;
}

// Keeps a cursor coordinate that callers may push far off the screen in a
// range where advancing it can never overflow.
int bounded(long value) {
    return static_cast<int>(std::clamp<long>(value, SHRT_MIN, SHRT_MAX));
}

void scroll_whole_screen(uint8_t attribute) {
    video_scroll_up(1, attribute, 0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
}

// Teletype line feed: next row, or the whole screen up one row at the bottom.
// The new bottom row takes the attribute under the cursor, as the BIOS does.
void teletype_line_feed() {
    if (text.row < SCREEN_ROWS) {
        ++text.row;
        return;
    }
    scroll_whole_screen(attribute_at(text.row, text.col));
}

// Teletype output starts wherever positioned output left the cursor; bring it
// back onto the screen first.
void teletype_settle_cursor() {
    text.row = std::clamp(text.row, 1, SCREEN_ROWS);
    text.col = std::max(text.col, 1);
    if (text.col > SCREEN_COLS) {
        text.col = 1;
        teletype_line_feed();
    }
}

void teletype_character(uint8_t character) {
    put_character(text.row, text.col, character);
    if (++text.col > SCREEN_COLS) {
        text.col = 1;
        teletype_line_feed();
    }
}

void teletype_byte(uint8_t byte) {
    switch (byte) {
    case '\r': text.col = 1; break;
    // Unix children end lines with LF alone; treat it as CR LF so their
    // output does not run down the screen in steps.
    case '\n': teletype_line_feed(); text.col = 1; break;
    case '\b': text.col = std::max(text.col - 1, 1); break;
    case '\a': console_bell(); break;
    case '\t':
        do teletype_character(BLANK);
        while ((text.col - 1) % TAB_STOP != 0);
        break;
    default: teletype_character(byte);
    }
}

}  // namespace

int video_mode() { return 3; }

void video_clear() {
    for (auto& row : video_memory)
        std::fill(std::begin(row), std::end(row), VideoCell{BLANK, LIGHT_GREY_ON_BLACK});
    text.row = 1;
    text.col = 1;
}

void text_locate(int row, int col) {
    text.row = bounded(row);
    text.col = bounded(col);
}

int text_row() { return text.row; }
int text_col() { return text.col; }

void text_color(int fore, int back) {
    // (back & 15) * 16 puts a background above 7 into bit 7.
    text.attribute = static_cast<uint8_t>(((back & 15) << 4) | (fore & 15));
}

uint8_t text_attribute() { return text.attribute; }

void text_write(std::string_view bytes) {
    for (char byte : bytes) {
        put_cell(text.row, text.col, static_cast<uint8_t>(byte), text.attribute);
        text.col = bounded(long{text.col} + 1);
    }
}

void text_new_line() {
    text.col = 1;
    if (text.row >= SCREEN_ROWS)
        scroll_whole_screen(text.attribute);
    else
        text.row = bounded(long{text.row} + 1);
}

void teletype_write(std::string_view bytes) {
    for (char byte : bytes) {
        teletype_settle_cursor();
        teletype_byte(static_cast<uint8_t>(byte));
    }
}

void video_scroll_up(int count, uint8_t attribute, int top, int left, int bottom, int right) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, SCREEN_ROWS - 1);
    right = std::min(right, SCREEN_COLS - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    const int width = right - left + 1;
    count &= 0xFF;  // the count travels in AL
    if (count == 0 || count > height) count = height;
    for (int row = top; row + count <= bottom; ++row)
        std::memmove(&video_memory[row][left], &video_memory[row + count][left],
                     sizeof(VideoCell) * width);
    for (int row = bottom - count + 1; row <= bottom; ++row)
        std::fill_n(&video_memory[row][left], width, VideoCell{BLANK, attribute});
}

void cursor_show(bool visible) { text.cursor_visible = visible; }

void cursor_shape(int start_line, int end_line) {
    // The card's cursor registers hold five bits each.
    text.start_line = start_line & 31;
    text.end_line = end_line & 31;
}

CursorState cursor_state() {
    return {text.row, text.col, text.cursor_visible, text.start_line, text.end_line};
}

void video_reset() {
    text = TextState{};
    video_clear();
}

namespace {
// The screen is blank light grey on black from the start, as after power-on.
const bool powered_on = (video_reset(), true);
const StateReset video_state{ProgramState::VIDEO, video_reset};
}  // namespace

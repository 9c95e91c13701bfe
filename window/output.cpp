// Output into the current window: the text cursor, printing in its modes,
// separator lines and scrolling of the interior.
#include "window/output.h"

#include <algorithm>
#include <string>

#include "general/general.h"
#include "mouse/mouse.h"
#include "platform/video.h"
#include "window/tables.h"
#include "window/window.h"

namespace {

constexpr char LINE_CHARACTER = '\xC4';
constexpr size_t SEPARATOR_LEFT = 9, SEPARATOR = 10, SEPARATOR_RIGHT = 11;

WindowRecord* current_record() {
    if (!current_window_valid()) return nullptr;
    WindowRecord& w = window_table[current_window];
    return w.handle >= 1 ? &w : nullptr;
}

int rows_of(const WindowRecord& w) { return w.row2 - w.row1 + 1; }
int cols_of(const WindowRecord& w) { return w.col2 - w.col1 + 1; }

// The first `avail` characters of text (none when avail is not positive).
std::string_view head(std::string_view text, int avail) {
    return text.substr(0, static_cast<size_t>(std::max(avail, 0)));
}

// Down one row; past the last row the interior scrolls up instead.
void next_row(WindowRecord& w) {
    ++w.cursor_row;
    if (w.cursor_row > rows_of(w)) {
        window_scroll(1);
        w.cursor_row = static_cast<int16_t>(rows_of(w));
    }
}

void new_line(WindowRecord& w) {
    w.cursor_col = 1;
    next_row(w);
}

// Moves the cursor along the row past `length` characters, at most to just past the edge.
void advance(WindowRecord& w, size_t length) {
    const long column = w.cursor_col + static_cast<long>(length);
    w.cursor_col = static_cast<int16_t>(std::min<long>(column, cols_of(w) + 1));
}

void print_cut(WindowRecord& w, int16_t mode, std::string_view text) {
    window_write(w.cursor_row, w.cursor_col, head(text, cols_of(w) - w.cursor_col + 1));
    if (mode == 1) {
        new_line(w);
    } else {
        advance(w, text.size());
    }
}

void print_wrapped(WindowRecord& w, int16_t mode, std::string_view text) {
    while (!text.empty()) {
        const int avail = cols_of(w) - w.cursor_col + 1;
        window_write(w.cursor_row, w.cursor_col, head(text, avail));
        if (text.size() > static_cast<size_t>(std::max(avail, 0))) {
            text.remove_prefix(static_cast<size_t>(std::max(avail, 0)));
            new_line(w);
            continue;
        }
        if (mode == -2) {
            advance(w, text.size());
        } else {
            // The column stays where this last piece began.
            next_row(w);
        }
        return;
    }
}

void print_centred(WindowRecord& w, std::string_view text) {
    const int width = cols_of(w);
    const int n = static_cast<int>(std::min<size_t>(text.size(), 32767));
    if (n < width) {
        // The screen column (col1 - 1) + floor(width / 2 + 0.9) - n / 2, rounded
        // half to even as a whole, in whole numbers: an odd n puts it half way
        // between this column and the one before, and the even one is taken.
        int column = (w.col1 - 1) + (width + 1) / 2 - n / 2;
        if (n % 2 != 0 && column % 2 != 0) --column;
        const int relative = column - w.col1 + 1;
        // A text one shorter than an even width would start on the left frame.
        window_write(w.cursor_row, std::max(relative, 1), text);
    } else {
        window_write(w.cursor_row, 1, head(text, width));
    }
    new_line(w);
}

}  // namespace

void window_locate(int16_t row, int16_t col) {
    WindowRecord* w = current_record();
    if (w == nullptr) return;
    w->cursor_row = row;
    w->cursor_col = col;
}

void window_print(int16_t mode, std::string_view text) {
    WindowRecord* w = current_record();
    if (w == nullptr) return;
    if (mode != 1 && mode != -1 && mode != 2 && mode != -2 && mode != 4) return;
    text_color(w->text_fore, w->text_back);
    mouse_hide();
    if (mode == 1 || mode == -1) {
        print_cut(*w, mode, text);
    } else if (mode == 4) {
        print_centred(*w, text);
    } else {
        print_wrapped(*w, mode, text);
    }
    mouse_show();
}

void window_print_lines(int16_t mode, std::string_view text) {
    for (;;) {
        const size_t bar = text.find('|');
        window_print(mode, text.substr(0, bar));
        if (bar == std::string_view::npos) return;
        text.remove_prefix(bar + 1);
    }
}

void window_line(int16_t row) {
    const WindowRecord* w = current_record();
    if (w == nullptr || row < 1 || row > rows_of(*w)) return;
    const std::string b = window_border(w->style);
    const size_t cols = static_cast<size_t>(cols_of(*w));
    std::string line;
    if (b[SEPARATOR] != ' ') {
        line = b[SEPARATOR_LEFT] + std::string(cols, b[SEPARATOR]) + b[SEPARATOR_RIGHT];
    } else {
        line = std::string(cols + 2, LINE_CHARACTER);
    }
    text_locate(w->row1 + row - 1, w->col1 - 1);
    text_color(w->window_fore, w->window_back);
    mouse_hide();
    text_write(line);
    mouse_show();
}

void window_scroll(int16_t lines) {
    const WindowRecord* w = current_record();
    if (w == nullptr) return;
    int16_t row1 = w->row1, col1 = w->col1, row2 = w->row2, col2 = w->col2;
    mouse_hide();
    screen_scroll(row1, col1, row2, col2, lines, w->window_back);
    mouse_show();
}

void window_write(int row, int col, std::string_view text) {
    const WindowRecord* w = current_record();
    if (w == nullptr || row < 1 || row > rows_of(*w)) return;
    // Wide arithmetic: the column and the length may be anything a caller passes.
    const long long first = std::max<long long>(col, 1);
    const long long last = std::min<long long>(cols_of(*w), static_cast<long long>(col) + static_cast<long long>(text.size()) - 1);
    if (first > last) return;
    text_locate(w->row1 + row - 1, static_cast<int>(w->col1 + first - 1));
    text_write(text.substr(static_cast<size_t>(first - col), static_cast<size_t>(last - first + 1)));
}

// The screen fixture with fresh toolkit tables, helpers to compose expected
// screens, and the windows the tests open.
#pragma once

#include "../general/screen_fixture.h"
#include "window/tables.h"
#include "window/window.h"

// Copies the rectangle of `from` onto `onto`.
inline void paste(Screen& onto, const Screen& from, int row1, int col1, int row2, int col2) {
    for (int row = row1; row <= row2; ++row) {
        for (int col = col1; col <= col2; ++col) onto[(row - 1) * SCREEN_COLS + col - 1] = at(from, row, col);
    }
}

inline void shade(Screen& screen, int row1, int col1, int row2, int col2) {
    for (int row = row1; row <= row2; ++row) {
        for (int col = col1; col <= col2; ++col) screen[(row - 1) * SCREEN_COLS + col - 1].attribute = 8;
    }
}

struct Rect {
    int16_t row1, col1, row2, col2;
};

class WindowTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window_init();
    }
    // The main dialog's window: the whole screen, black on light grey, single frame, modal.
    static void open_main(std::string_view title = "") { open(1, {2, 2, 24, 79}, 0, 7, 1, title); }
    // An alert-box-like window: bright white on red, light grey frame on red.
    static void open_alert(int16_t handle, Rect r, std::string_view title = "") {
        window_open(handle, r.row1, r.col1, r.row2, r.col2, 15, 4, 7, 4, 15, 0, 0, 0, 1, 1, title);
    }
    static void open(int16_t handle, Rect r, int16_t window_fore, int16_t window_back, int16_t border,
                     std::string_view title = "") {
        window_open(handle, r.row1, r.col1, r.row2, r.col2, 0, 7, window_fore, window_back, 15, 0, 0, 0, -1, border, title);
    }
};

// Shared by the control tests: a scripted machine with fresh tables, the two
// windows the program opens, and readers of the screen's cells.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "mouse/mouse.h"
#include "platform/scripted.h"
#include "platform/video.h"
#include "window/tables.h"
#include "window/window.h"

// The main dialog: interior rows 2..24, columns 2..79; text 0 on 7, frame 0 on
// 7, highlight 15.
inline void open_dialog_window() {
    int16_t row1 = 2, col1 = 2, row2 = 24, col2 = 79;
    window_open(1, row1, col1, row2, col2, 0, 7, 0, 7, 15, 0, 0, 0, -1, 1, "");
}

// An alert box: interior rows 9..15, columns 21..61 (7 x 41); text 15 on 4,
// frame 7 on 4, highlight 15.
constexpr int ALERT_ROW1 = 9, ALERT_COL1 = 21, ALERT_ROW2 = 15, ALERT_COL2 = 61;
inline void open_alert_window(int16_t handle = 2, int16_t sizable = 0) {
    int16_t row1 = ALERT_ROW1, col1 = ALERT_COL1, row2 = ALERT_ROW2, col2 = ALERT_COL2;
    window_open(handle, row1, col1, row2, col2, 15, 4, 7, 4, 15, 0, 0, sizable, -1, 1, "");
}

constexpr uint8_t colour(int fore, int back) { return static_cast<uint8_t>(back * 16 + fore); }

// Characters and attributes of n cells from a screen cell, along the row.
inline std::string screen_chars(int row, int col, int n) {
    std::string text;
    for (int c = col; c < col + n; ++c) text += static_cast<char>(video_memory[row - 1][c - 1].character);
    return text;
}
inline std::string screen_attributes(int row, int col, int n) {
    std::string attributes;
    for (int c = col; c < col + n; ++c) attributes += static_cast<char>(video_memory[row - 1][c - 1].attribute);
    return attributes;
}

// The whole screen with the cells of one rectangle left out (blanked to 0).
inline std::string screen_outside(int row1, int col1, int row2, int col2) {
    std::string cells;
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int c = 1; c <= SCREEN_COLS; ++c) {
            const bool inside = r >= row1 && r <= row2 && c >= col1 && c <= col2;
            const VideoCell cell = video_memory[r - 1][c - 1];
            cells += inside ? '\0' : static_cast<char>(cell.character);
            cells += inside ? '\0' : static_cast<char>(cell.attribute);
        }
    }
    return cells;
}
inline std::string whole_screen() { return screen_outside(0, 0, -1, -1); }

// "" when two such screens agree, else the first cell that differs.
inline std::string first_change(const std::string& before, const std::string& after) {
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] != after[i]) {
            const size_t cell = i / 2;
            return "row " + std::to_string(cell / SCREEN_COLS + 1) + ", col " + std::to_string(cell % SCREEN_COLS + 1);
        }
    }
    return before.size() == after.size() ? "" : "screen size";
}

inline void put_marker(int row, int col) { video_memory[row - 1][col - 1] = {'Z', 0x1E}; }
inline bool has_marker(int row, int col) {
    const VideoCell cell = video_memory[row - 1][col - 1];
    return cell.character == 'Z' && cell.attribute == 0x1E;
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { window_init(); }
    ScriptedBackend machine{false};  // the program's state as at start
};

// A scripted machine with the mouse driver reset and shown and a patterned
// screen, plus helpers to read, compare and compose video memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mouse/mouse.h"
#include "platform/mouse_driver.h"
#include "platform/scripted.h"
#include "platform/video.h"

using Screen = std::vector<VideoCell>;

inline Screen snapshot() {
    return Screen(&video_memory[0][0], &video_memory[0][0] + SCREEN_ROWS * SCREEN_COLS);
}

inline bool same(const Screen& a, const Screen& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(VideoCell)) == 0;
}

inline const VideoCell& cell(int row, int col) { return video_memory[row - 1][col - 1]; }

inline VideoCell at(const Screen& screen, int row, int col) { return screen[(row - 1) * SCREEN_COLS + col - 1]; }

inline std::string row_characters(const Screen& screen, int row, int col1, int col2) {
    std::string text;
    for (int col = col1; col <= col2; ++col) text += static_cast<char>(at(screen, row, col).character);
    return text;
}

inline std::string row_characters(int row, int col1, int col2) { return row_characters(snapshot(), row, col1, col2); }

// Characters '0' to 'z' and attributes 10h to 6Fh: never a blank, a frame
// character or the shadow attribute, and varied enough that a misplaced copy shows.
inline uint8_t pattern_attribute(int row, int col) { return static_cast<uint8_t>(0x10 + (row + col) % 0x60); }

inline void fill_pattern() {
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        for (int c = 0; c < SCREEN_COLS; ++c) {
            video_memory[r][c] = {static_cast<uint8_t>('0' + (r * 7 + c) % 75), pattern_attribute(r + 1, c + 1)};
        }
    }
}

inline void fill_dots() {
    for (auto& row : video_memory) {
        for (VideoCell& c : row) c = {'.', 0x07};
    }
}

class ScreenTest : public ::testing::Test {
protected:
    ScriptedBackend machine{true};  // the program's state as at start
    void SetUp() override {
        mouse_reset();
        mouse_show();
        fill_pattern();
    }
    // Every hide is matched by a show: the pointer is visible again afterwards.
    void TearDown() override { EXPECT_EQ(mouse_driver_show_counter(), 0); }
};

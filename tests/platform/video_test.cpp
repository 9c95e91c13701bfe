// Video memory: colour pairs, positioned output and its clipping, the BIOS
// scroll, teletype output, and the cursor.
#include <gtest/gtest.h>

#include <string>

#include "platform/scripted.h"
#include "platform/video.h"

namespace {

// Drives the text screen through its calls, then reads the result back from video_memory, the
// cursor calls and the backend's bell count. Google Test builds a new fixture, and so a new
// ScriptedBackend, for each test; within a test the screen, colour and cursor carry over from one
// call to the next. Tables that check screen contents therefore start each case with video_reset
// or fill_rows. The helpers, text_locate and the cursor calls count rows and columns from 1, while
// video_memory and video_scroll_up count from 0.
class Video : public testing::Test {
protected:
    ScriptedBackend machine;

    static std::string row(int r) { return ScriptedBackend::row_text(r); }
    static std::string trimmed(int r) {
        std::string text = row(r);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
        // empty. Only spaces are cut; a trailing NUL would stay.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    static uint8_t attribute(int r, int c) { return video_memory[r - 1][c - 1].attribute; }

    // Every row holds its own letter ('A' on row 1, ...), attribute = row.
    static void fill_rows() {
        for (int r = 0; r < SCREEN_ROWS; ++r)
            for (auto& cell : video_memory[r])
                cell = {static_cast<uint8_t>('A' + r), static_cast<uint8_t>(r + 1)};
    }
};

TEST_F(Video, ResetGivesBlankLightGreyScreenAndModeThree) {
    EXPECT_EQ(video_mode(), 3);
    EXPECT_EQ(row(1), std::string(80, ' '));
    EXPECT_EQ(attribute(25, 80), 0x07);
    const CursorState cursor = cursor_state();
    EXPECT_EQ(cursor.row, 1);
    EXPECT_EQ(cursor.col, 1);
}

TEST_F(Video, ColourPairBecomesAttribute) {
    struct Case { int fore, back; uint8_t attribute; };
    // The background fills the high four bits and the low four bits of the foreground the rest: 14
    // on 12 is 0xC0 + 0x0E = 0xCE. For 18 on 3 only 18 - 16 = 2 remains, giving 0x32.
    const Case cases[] = {
        {7, 0, 0x07}, {15, 1, 0x1F}, {0, 7, 0x70},
        {14, 12, 0xCE},  // a background above 7 lands in bit 7
        {16 + 2, 3, 0x32},
    };
    for (const Case& c : cases) {
        text_color(c.fore, c.back);
        EXPECT_EQ(text_attribute(), c.attribute) << c.fore << "," << c.back;
    }
}

TEST_F(Video, PositionedWriteDropsWhatFallsOffTheScreen) {
    struct Case { int row, col; const char* text; int written_row; std::string expected; int end_col; };
    // The column advances by the full text length even where nothing is stored: 78 + 6 = 84. From
    // column -2, "abc" falls on -2 to 0 and "def" lands in columns 1 to 3. A written_row of 0
    // matches no row, so the whole screen must be blank.
    const Case cases[] = {
        {3, 78, "abcdef", 3, std::string(77, ' ') + "abc", 84},
        {25, 80, "xy", 25, std::string(79, ' ') + "x", 82},  // the last cell, no scroll
        {5, -2, "abcdef", 5, "def", 4},
        {0, 1, "hidden", 0, "", 7},
        {26, 1, "hidden", 0, "", 7},
    };
    for (const Case& c : cases) {
        video_reset();
        text_color(15, 4);
        text_locate(c.row, c.col);
        text_write(c.text);
        for (int r = 1; r <= SCREEN_ROWS; ++r)
            EXPECT_EQ(trimmed(r), r == c.written_row ? c.expected : "") << c.row << "," << c.col;
        EXPECT_EQ(text_col(), c.end_col);
        if (c.written_row != 0) {
            // Text that starts left of the screen has its first visible cell in column 1, hence
            // the max.
            EXPECT_EQ(attribute(c.written_row, std::max(c.col, 1)), 0x4F);
        }
    }
}

TEST_F(Video, NewLineMovesDownAndScrollsOnlyOnTheLastRow) {
    fill_rows();
    text_color(7, 1);
    text_locate(10, 40);
    text_new_line();
    EXPECT_EQ(text_row(), 11);
    EXPECT_EQ(text_col(), 1);
    text_locate(25, 5);
    text_new_line();
    EXPECT_EQ(text_row(), 25);
    // 'B' shows exactly one scroll in the whole test; had the move from row 10 scrolled too, this
    // would be 'C'.
    EXPECT_EQ(row(1), std::string(80, 'B'));
    EXPECT_EQ(row(24), std::string(80, 'Y'));
    EXPECT_EQ(row(25), std::string(80, ' '));
    // The freed row takes the current colour, 7 on 1, unlike teletype output, which takes the
    // attribute at the cursor.
    EXPECT_EQ(attribute(25, 1), 0x17);
}

TEST_F(Video, ScrollUpWorksInsideTheRectangleOnly) {
    struct Case {
        const char* name;
        int lines, top, left, bottom, right;
        const char* column_3;  // letters of rows 1..8 in column 3 afterwards
        const char* column_9;
    };
    // The bounds count from 0, so 1, 2, 4, 5 means screen rows 2 to 5 and columns 3 to 6. Column 3
    // lies inside and column 9 outside. Scrolling by two moves D and E up to rows 2 and 3 and
    // blanks rows 4 and 5.
    const Case cases[] = {
        {"one line", 1, 1, 2, 4, 5, "ACDE FGH", "ABCDEFGH"},
        {"two lines", 2, 1, 2, 4, 5, "ADE  FGH", "ABCDEFGH"},
        {"zero blanks", 0, 1, 2, 4, 5, "A    FGH", "ABCDEFGH"},
        {"count past height blanks", 9, 1, 2, 4, 5, "A    FGH", "ABCDEFGH"},
        {"clipped to the screen", 1, -5, -5, 200, 200, "BCDEFGHI", "BCDEFGHI"},
        {"empty rectangle", 1, 4, 2, 1, 5, "ABCDEFGH", "ABCDEFGH"},
    };
    for (const Case& c : cases) {
        fill_rows();
        video_scroll_up(c.lines, 0x40, c.top, c.left, c.bottom, c.right);
        std::string col3, col9;
        for (int r = 1; r <= 8; ++r) {
            col3 += static_cast<char>(video_memory[r - 1][2].character);
            col9 += static_cast<char>(video_memory[r - 1][8].character);
        }
        EXPECT_EQ(col3, c.column_3) << c.name;
        EXPECT_EQ(col9, c.column_9) << c.name;
        // Only the clipped case, the one with a negative top, reaches the bottom right cell.
        EXPECT_EQ(video_memory[24][79].character, c.top < 0 ? ' ' : 'Y') << c.name;
    }
    fill_rows();
    video_scroll_up(1, 0x40, 1, 2, 4, 5);
    EXPECT_EQ(attribute(5, 3), 0x40) << "freed row gets the attribute";
    EXPECT_EQ(attribute(5, 2), 5) << "cells beside the rectangle keep theirs";
}

TEST_F(Video, TeletypeWrapsAndScrollsTheWholeScreen) {
    teletype_write(std::string(85, 'w'));
    EXPECT_EQ(row(1), std::string(80, 'w'));
    EXPECT_EQ(trimmed(2), "wwwww");
    EXPECT_EQ(text_row(), 2);
    EXPECT_EQ(text_col(), 6);

    video_reset();
    for (int line = 1; line <= 26; ++line) teletype_write("line " + std::to_string(line) + "\r\n");
    EXPECT_EQ(trimmed(1), "line 3");
    EXPECT_EQ(trimmed(24), "line 26");
    EXPECT_EQ(trimmed(25), "");
    EXPECT_EQ(text_row(), 25);
}

TEST_F(Video, TeletypeControlCharacters) {
    struct Case { const char* name; std::string bytes; std::string row_1; const char* row_2; int col; };
    // The tab case goes from column 2 to column 9, offset 8 from the left edge, so 'b' ends at
    // column 10. The NUL case gives its length explicitly, as a plain literal would end at the
    // NUL.
    const Case cases[] = {
        {"LF alone starts the next line at column 1", "ab\ncd", "ab", "cd", 3},
        {"CR returns to column 1", "abc\rX", "Xbc", "", 2},
        {"BS moves back without erasing", "abc\b\bY", "aYc", "", 3},
        {"BS stops at column 1", "\b\bZ", "Z", "", 2},
        {"TAB goes to the next multiple of 8", "a\tb", "a       b", "", 10},
        {"NUL is stored like any character", std::string("a\0b", 3), std::string("a\0b", 3), "", 4},
    };
    for (const Case& c : cases) {
        video_reset();
        teletype_write(c.bytes);
        EXPECT_EQ(trimmed(1), c.row_1) << c.name;
        EXPECT_EQ(trimmed(2), c.row_2) << c.name;
        EXPECT_EQ(text_col(), c.col) << c.name;
    }
    teletype_write("\a\a");
    EXPECT_EQ(machine.bells(), 2);
}

TEST_F(Video, TeletypeKeepsAttributesAndFillsFromTheCursorCell) {
    text_color(14, 1);
    text_locate(25, 1);
    text_write("z");  // the cell under the teletype cursor: yellow on blue
    // Back to the same cell, so that 'q' replaces 'z' and shows the cell's 0x1E kept. The cursor
    // then stands on column 2, still 0x07 from the reset, and the line feed fills the new row with
    // that.
    text_locate(25, 1);
    teletype_write("q\n");
    EXPECT_EQ(row(24)[0], 'q');
    EXPECT_EQ(attribute(24, 1), 0x1E);
    EXPECT_EQ(attribute(25, 1), 0x07) << "new row takes the attribute found at the cursor";
}

TEST_F(Video, TeletypeBringsAnOffScreenCursorBack) {
    text_locate(30, 90);
    teletype_write("x");
    // Column 90 does not become column 80: the character is expected in column 1 of the last row.
    EXPECT_EQ(row(25)[0], 'x');
    text_locate(-4, -4);
    teletype_write("y");
    EXPECT_EQ(row(1)[0], 'y');
}

TEST_F(Video, FloodOfTeletypeOutputStaysOnTheScreen) {
    std::string flood;
    for (int i = 0; i < 100000; ++i) flood += "0123456789abcdefghij\t\b\r\n";
    teletype_write(flood);
    EXPECT_EQ(text_row(), 25);
    EXPECT_EQ(trimmed(24), "0123456789abcdefghij");
}

TEST_F(Video, CursorVisibilityAndShape) {
    cursor_show(false);
    // The start line may be greater than the end line; both are kept as given, even while the
    // cursor is hidden.
    cursor_shape(7, 0);
    text_locate(12, 34);
    CursorState cursor = cursor_state();
    EXPECT_FALSE(cursor.visible);
    EXPECT_EQ(cursor.start_line, 7);
    EXPECT_EQ(cursor.end_line, 0);
    EXPECT_EQ(cursor.row, 12);
    EXPECT_EQ(cursor.col, 34);
    cursor_show(true);
    cursor_shape(0, 7);
    cursor = cursor_state();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.start_line, 0);
    EXPECT_EQ(cursor.end_line, 7);
}

TEST_F(Video, ClearBlanksScreenAndHomesTheCursor) {
    fill_rows();
    text_locate(9, 9);
    video_clear();
    for (int r = 1; r <= SCREEN_ROWS; ++r) EXPECT_EQ(row(r), std::string(80, ' '));
    // fill_rows left attribute 13 here, so 0x07 proves that clearing resets attributes too; row 7
    // would hold 7 either way.
    EXPECT_EQ(attribute(13, 40), 0x07);
    EXPECT_EQ(text_row(), 1);
    EXPECT_EQ(text_col(), 1);
}

}  // namespace

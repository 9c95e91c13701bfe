// Screen helpers on the scripted machine: boxes, save and restore, attribute
// fill, scrolling and the shift-flag test, with the clipping that keeps every
// write inside video memory and every read inside its buffer.
#include "general/general.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "screen_fixture.h"

namespace {

using GeneralTest = ScreenTest;

// ---- screen_box

TEST_F(GeneralTest, BoxDrawsFrameAndFillsByFillOption) {
    // Nine characters of the string matter here: 1 to 3 draw the top left corner, top edge and top
    // right corner, 4 the left side, 5 the interior, 6 the right side, 7 and 9 the bottom corners.
    // J onward must not show up on the screen.
    const std::string border = "ABCDEFGHIJKLST";
    // Zero leaves the interior alone; any of the nonzero values, negative included, must fill it.
    for (int16_t fill : {0, 1, -1, 2}) {
        SCOPED_TRACE(testing::Message() << "fill " << fill);
        fill_pattern();
        const Screen before = snapshot();
        // The colours follow the corners, foreground 14 and then background 1, so the attribute is
        // 1 * 16 + 14 = 30, or 1Eh.
        screen_box(5, 10, 9, 20, 14, 1, border, fill);
        const uint8_t attribute = 1 * 16 + 14;
        EXPECT_EQ(row_characters(5, 10, 20), "A" + std::string(9, 'B') + "C");
        // The bottom edge repeats the top edge's character, not character 8.
        EXPECT_EQ(row_characters(9, 10, 20), "G" + std::string(9, 'B') + "I");
        for (int row = 6; row <= 8; ++row) {
            EXPECT_EQ(cell(row, 10).character, 'D');
            EXPECT_EQ(cell(row, 20).character, 'F');
            EXPECT_EQ(cell(row, 20).attribute, attribute);
            for (int col = 11; col <= 19; ++col) {
                // The snapshot is a flat row-major array counted from 0 while rows and columns
                // count from 1: row 6, column 11 is element 5 * 80 + 10 = 410.
                const VideoCell& old = before[(row - 1) * SCREEN_COLS + col - 1];
                const VideoCell& now = cell(row, col);
                if (fill == 0) {
                    EXPECT_TRUE(now.character == old.character && now.attribute == old.attribute);
                } else {
                    EXPECT_TRUE(now.character == 'E' && now.attribute == attribute);
                }
            }
        }
        // The neighbours just left of the top left corner and just below the bottom left one show
        // that the frame does not spill over.
        EXPECT_EQ(cell(5, 9).character, before[4 * SCREEN_COLS + 8].character);
        EXPECT_EQ(cell(10, 10).character, before[9 * SCREEN_COLS + 9].character);
        // The box leaves the text position on its first interior cell, one row and one column in
        // from the corner (5, 10), whether or not it filled.
        EXPECT_EQ(text_row(), 6);
        EXPECT_EQ(text_col(), 11);
    }
}

TEST_F(GeneralTest, ShortBorderFallsBackToSingleFrame) {
    // Eight characters are one short, since the bottom right corner is taken from the ninth. The
    // box is still drawn, with single-line frame characters and a blank interior.
    for (const std::string& border : {std::string(""), std::string("ABCDEFGH")}) {
        SCOPED_TRACE(border);
        screen_box(2, 2, 4, 6, 7, 0, border, 1);
        EXPECT_EQ(row_characters(2, 2, 6), "\xDA\xC4\xC4\xC4\xBF");
        EXPECT_EQ(row_characters(3, 2, 6), "\xB3   \xB3");
        EXPECT_EQ(row_characters(4, 2, 6), "\xC0\xC4\xC4\xC4\xD9");
    }
}

// A box that does not fit is refused whole, not clipped: even the part that lies on the screen
// stays untouched. Three rows by three columns is the least that leaves an interior cell.
TEST_F(GeneralTest, BoxTooSmallOrOffScreenDrawsNothing) {
    struct Rect { int16_t row1, col1, row2, col2; };
    const Rect cases[] = {
        {3, 3, 4, 10},   // two rows
        {3, 3, 10, 4},   // two columns
        {0, 3, 10, 10},  // above row 1
        {3, 0, 10, 10},  // left of column 1
        {20, 3, 26, 10}, // row 26
        {3, 75, 10, 81}, // column 81
        {10, 10, 3, 3},  // reversed
    };
    const Screen before = snapshot();
    for (const Rect& r : cases) {
        SCOPED_TRACE(testing::Message() << r.row1 << "," << r.col1 << "," << r.row2 << "," << r.col2);
        screen_box(r.row1, r.col1, r.row2, r.col2, 15, 4, "", 1);
        EXPECT_TRUE(same(snapshot(), before));
    }
}

TEST_F(GeneralTest, BoxMayFillTheWholeScreen) {
    // Both limits are inclusive, so a box from (1, 1) to (25, 80) is accepted. Black on background
    // 7 gives attribute 70h.
    screen_box(1, 1, 25, 80, 0, 7, "", -1);
    EXPECT_EQ(cell(25, 80).character, 0xD9);
    EXPECT_EQ(cell(25, 80).attribute, 0x70);
    EXPECT_EQ(cell(13, 40).character, ' ');
}

// ---- screen_save / screen_restore

TEST_F(GeneralTest, SaveFullScreenHasHeaderAndCellsInOrder) {
    std::string buffer;
    screen_save(1, 1, 25, 80, buffer);
    // Two header bytes, two bytes for each of the 2000 cells and two trailing blanks make 4004.
    // This is an ASSERT because the indexing below relies on the size.
    ASSERT_EQ(buffer.size(), 4u + 2 * 80 * 25);
    // The header holds width less one, then height less one, so 80 columns by 25 rows is stored as
    // 79 and 24.
    EXPECT_EQ(static_cast<uint8_t>(buffer[0]), 79);
    EXPECT_EQ(static_cast<uint8_t>(buffer[1]), 24);
    const size_t last = 2 + 2 * (24 * 80 + 79);
    EXPECT_EQ(static_cast<uint8_t>(buffer[2]), cell(1, 1).character);
    EXPECT_EQ(static_cast<uint8_t>(buffer[3]), cell(1, 1).attribute);
    EXPECT_EQ(static_cast<uint8_t>(buffer[4]), cell(1, 2).character);
    // Cells run row by row as character and attribute pairs; row 2 starts after 80 pairs, at byte
    // 2 + 160 = 162.
    EXPECT_EQ(static_cast<uint8_t>(buffer[2 + 2 * 80]), cell(2, 1).character);
    EXPECT_EQ(static_cast<uint8_t>(buffer[last]), cell(25, 80).character);
    EXPECT_EQ(static_cast<uint8_t>(buffer[last + 1]), cell(25, 80).attribute);
    EXPECT_EQ(buffer.substr(last + 2), "  ");
}

TEST_F(GeneralTest, RestorePutsTheRectangleBackWhereverAsked) {
    std::string buffer;
    screen_save(3, 4, 5, 8, buffer);
    const Screen original = snapshot();
    // The pattern never contains a dot, so any cell that is not a dot afterwards was written by
    // the restore.
    fill_dots();
    screen_restore(3, 4, buffer);
    for (int row = 3; row <= 5; ++row) EXPECT_EQ(row_characters(row, 4, 8), row_characters(original, row, 4, 8));
    EXPECT_EQ(row_characters(2, 4, 8), ".....");
    EXPECT_EQ(row_characters(3, 3, 3) + row_characters(3, 9, 9), "..");
    // The size comes from the buffer's header and the caller gives just the top left corner, so
    // the block can land elsewhere: saved row 5, column 8 arrives at row 10 + 2, column 20 + 4.
    screen_restore(10, 20, buffer);
    EXPECT_EQ(row_characters(12, 20, 24), row_characters(original, 5, 4, 8));
    EXPECT_EQ(cell(12, 24).attribute, original[4 * 80 + 7].attribute);
}

TEST_F(GeneralTest, RefusedSaveKeepsTheBuffer) {
    struct Rect { int16_t row1, col1, row2, col2; };
    // Four cases leave the screen by one row or column, one at each side; the last two have
    // reversed corners, the final one in its columns alone.
    const Rect cases[] = {{0, 1, 5, 5}, {1, 0, 5, 5}, {1, 1, 26, 5}, {1, 1, 5, 81}, {5, 5, 1, 1}, {5, 5, 5, 1}};
    for (const Rect& r : cases) {
        SCOPED_TRACE(testing::Message() << r.row1 << "," << r.col1 << "," << r.row2 << "," << r.col2);
        std::string buffer = "kept";
        screen_save(r.row1, r.col1, r.row2, r.col2, buffer);
        EXPECT_EQ(buffer, "kept");
    }
}

TEST_F(GeneralTest, RestoreClipsAtTheScreenEdgeAndToItsBuffer) {
    std::string block;
    screen_save(1, 1, 3, 3, block);  // 3 x 3 from the top-left corner
    struct Case {
        const char* name;
        const std::string& buffer;
        int16_t row, col;
        int cells_written;  // row-major over the 3 x 3 block at (row, col), clipped
    };
    const std::string empty;
    const std::string header_only = block.substr(0, 2);
    // Clipping keeps the part of the block that is on the screen: at (24, 79) two rows by two
    // columns remain, 4 cells, and at (10, 80) one column of three rows. A start at row 0 or
    // column 81 writes nothing.
    const Case cases[] = {
        {"row 0", block, 0, 5, 0},
        {"column 81", block, 5, 81, 0},
        {"bottom-right corner", block, 24, 79, 4},
        {"last column", block, 10, 80, 3},
        {"empty buffer", empty, 10, 10, 0},
        {"header only", header_only, 10, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_dots();
        const Screen before = snapshot();
        screen_restore(c.row, c.col, c.buffer);
        int changed = 0;
        const Screen after = snapshot();
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i].character != before[i].character) ++changed;
        }
        EXPECT_EQ(changed, c.cells_written);
    }
}

TEST_F(GeneralTest, ShortBufferRestoresOnlyTheCellsItHolds) {
    std::string buffer;
    screen_save(1, 1, 2, 3, buffer);
    const uint8_t first = cell(1, 1).character, fourth = cell(2, 1).character;
    // Ten bytes hold the header and four of the six cells, so the restore must stop at the
    // buffer's end and not trust the header's size.
    buffer.resize(2 + 2 * 4);  // the header still says 3 x 2
    fill_dots();
    screen_restore(10, 10, buffer);
    EXPECT_EQ(cell(10, 10).character, first);
    EXPECT_EQ(cell(11, 10).character, fourth);  // the fourth cell starts the second row
    EXPECT_EQ(cell(11, 11).character, '.');
}

// ---- screen_set_attribute

TEST_F(GeneralTest, SetAttributeKeepsCharactersAndClipsToTheScreen) {
    struct Case { int16_t row1, col1, row2, col2; int cells; };
    // Unlike the box and the save, this call clips: rows 24 to 26 by columns 79 to 82 shrink to 2
    // x 2 cells, and 0 to 30 by 0 to 90 to the full 2000. Reversed corners shade nothing.
    const Case cases[] = {
        {3, 4, 5, 9, 18},
        {24, 79, 26, 82, 4},
        {0, 0, 30, 90, 2000},
        {5, 5, 4, 4, 0},
        {26, 1, 30, 80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row1 << "," << c.col1 << "," << c.row2 << "," << c.col2);
        fill_pattern();
        const Screen before = snapshot();
        screen_set_attribute(c.row1, c.col1, c.row2, c.col2, SHADOW_ATTRIBUTE);
        const Screen after = snapshot();
        int shaded = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].character, before[i].character);
            // Counting changed attributes gives the shaded cells because the pattern never uses
            // the shadow attribute itself.
            if (after[i].attribute != before[i].attribute) {
                EXPECT_EQ(after[i].attribute, SHADOW_ATTRIBUTE);
                ++shaded;
            }
        }
        EXPECT_EQ(shaded, c.cells);
    }
}

// ---- screen_scroll

TEST_F(GeneralTest, ScrollBlanksWithBackgroundOnly) {
    struct Case { int16_t lines, colour; uint8_t attribute; };
    // Zero lines, or at least as many as the window's three rows, blank the whole window. The
    // colour's low three bits become the background: 12 gives 4, hence 40h, and 15 gives 7, hence
    // 70h.
    const Case cases[] = {{0, 7, 0x70}, {0, 12, 0x40}, {9, 1, 0x10}, {3, 15, 0x70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lines " << c.lines << " colour " << c.colour);
        fill_pattern();
        int16_t row1 = 4, col1 = 6, row2 = 6, col2 = 10;
        screen_scroll(row1, col1, row2, col2, c.lines, c.colour);
        for (int row = 4; row <= 6; ++row) {
            for (int col = 6; col <= 10; ++col) {
                EXPECT_EQ(cell(row, col).character, ' ');
                EXPECT_EQ(cell(row, col).attribute, c.attribute);
            }
        }
        EXPECT_EQ(cell(4, 11).attribute, pattern_attribute(4, 11));
        EXPECT_EQ(cell(7, 6).attribute, pattern_attribute(7, 6));
    }
}

TEST_F(GeneralTest, ScrollMovesRowsUpAndOrdersTheCallersCorners) {
    // Read before the scroll moves it: row 5 is the second row of the window once its corners are
    // ordered, and should end up in row 4.
    const uint8_t second_row = cell(5, 3).character;
    int16_t row1 = 8, col1 = 9, row2 = 4, col2 = 2;
    screen_scroll(row1, col1, row2, col2, 1, 0);
    // The corners are passed by reference and come back sorted, so callers must hand over
    // variables and expect them to change.
    EXPECT_EQ((std::vector<int16_t>{row1, col1, row2, col2}), (std::vector<int16_t>{4, 2, 8, 9}));
    EXPECT_EQ(cell(4, 3).character, second_row);
    EXPECT_EQ(cell(8, 3).character, ' ');
    EXPECT_EQ(cell(8, 3).attribute, 0);
}

TEST_F(GeneralTest, ScrollOffTheScreenDoesNothing) {
    const Screen before = snapshot();
    // One window runs past the bottom row and the other starts above the top; each is refused
    // whole, though most of its rows are on the screen.
    int16_t row1 = 20, col1 = 1, row2 = 26, col2 = 80;
    screen_scroll(row1, col1, row2, col2, 0, 7);
    int16_t top = 0, left = 1, bottom = 3, right = 3;
    screen_scroll(top, left, bottom, right, 0, 7);
    EXPECT_TRUE(same(snapshot(), before));
}

// ---- keyboard_shift_state

TEST_F(GeneralTest, ShiftStateReadsOneFlagBit) {
    // Asks for bits -1 to 8, so element i of the ten answers belongs to bit i - 1. A set flag
    // answers -1, not 1, and a clear one 0.
    auto bits = [] {
        std::vector<int16_t> states;
        for (int16_t bit = -1; bit <= 8; ++bit) states.push_back(keyboard_shift_state(bit));
        return states;
    };
    EXPECT_EQ(bits(), std::vector<int16_t>(10, 0));
    machine.extended(SCAN_INSERT);
    const KeyRead key = keyboard_read();
    ASSERT_TRUE(key.available);
    ASSERT_EQ(key.scan, SCAN_INSERT);
    // Bit 7 (Insert active) is set; bits -1 and 8 never read the flags.
    EXPECT_EQ(bits(), (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 0, 0, -1, 0}));
}

}  // namespace

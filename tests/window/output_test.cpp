// Output into the current window: the print modes and their cursor moves,
// scrolling at the bottom, centring, separator lines, interior scrolling, and
// that nothing lands outside the interior.
#include "window/output.h"

#include "window_fixture.h"

namespace {

// Longer than the main window's 78 columns, so it must be cut or wrapped. The letters run through
// the alphabet, which makes a piece shifted by one column show up in a comparison.
std::string hundred() {
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}

// A position inside the window, counted from 1, so (1,1) is the first cell within the frame.
struct Cursor {
    int16_t row, col;
    bool operator==(const Cursor&) const = default;
};

// Looks up the entry that current_window selects, so it has a meaning only while a window is open.
Cursor cursor() { return {window_table[current_window].cursor_row, window_table[current_window].cursor_col}; }

// Used by failed comparisons and by SCOPED_TRACE to show a position as (row,col).
std::ostream& operator<<(std::ostream& out, const Cursor& c) { return out << "(" << c.row << "," << c.col << ")"; }

// Interior row r of the main window is screen row r + 1, interior column c screen column c + 1.
std::string main_row(int row, int col1, int col2) { return row_characters(row + 1, col1 + 1, col2 + 1); }

TEST_F(WindowTest, ModeOneCutsAtTheEdgeAndStartsANewLine) {
    open_main();
    window_print(1, hundred());
    // Of the 100 letters the first 78 stay and the other 22 are dropped, not carried to the next
    // row.
    EXPECT_EQ(main_row(1, 1, 78), hundred().substr(0, 78));
    // Interior column 78 is screen column 79, so column 80 is the frame, which the cut text must
    // not reach.
    EXPECT_EQ(cell(2, 80).character, 0xB3);
    EXPECT_EQ(cell(2, 2).attribute, 0x70);
    EXPECT_EQ(cursor(), (Cursor{2, 1}));
}

TEST_F(WindowTest, ModeOneOnTheLastRowScrollsTheInteriorUp) {
    open_main();
    window_locate(2, 1);
    window_print(1, "second");
    // Row 23 is the last one inside the main window. Starting a new line there has to scroll:
    // "second" goes from row 2 to 1 and "last" from 23 to 22.
    window_locate(23, 1);
    window_print(1, "last");
    EXPECT_EQ(main_row(1, 1, 6), "second");
    EXPECT_EQ(main_row(22, 1, 4), "last");
    EXPECT_EQ(main_row(23, 1, 78), std::string(78, ' '));
    // The row that scrolled in has the window's colours as well as blanks, and the bottom frame
    // below it has not moved.
    EXPECT_EQ(cell(24, 2).attribute, 0x70);
    EXPECT_EQ(row_characters(25, 1, 3), "\xC0\xC4\xC4");
    EXPECT_EQ(cursor(), (Cursor{23, 1}));
}

TEST_F(WindowTest, ModeMinusOneMovesAlongTheRowAndCapsPastTheEdge) {
    open_main();
    window_locate(2, 5);
    window_print(-1, "abc");
    EXPECT_EQ(cursor(), (Cursor{2, 8}));
    // From column 70 nine characters fit, up to column 78. The cursor stops at 79, one past the
    // edge, and not at 83, where 13 characters would have taken it.
    window_locate(1, 70);
    window_print(-1, "0123456789ABC");
    EXPECT_EQ(main_row(1, 70, 78), "012345678");
    EXPECT_EQ(cursor(), (Cursor{1, 79}));
    const Screen before = snapshot();
    // With the cursor past the edge there is no room left, so another print changes neither the
    // screen nor the cursor.
    window_print(-1, "xyz");
    EXPECT_TRUE(same(snapshot(), before));
    EXPECT_EQ(cursor(), (Cursor{1, 79}));
}

TEST_F(WindowTest, ModeTwoWrapsAndContinuesWhereTheLastPieceBegan) {
    open_main();
    window_locate(5, 2);
    window_print(2, hundred());
    // Starting in column 2 leaves room for 77 letters, and the remaining 23 go to row 6 from
    // column 1. That piece began in column 1, so the cursor ends at (7,1).
    EXPECT_EQ(main_row(5, 2, 78), hundred().substr(0, 77));
    EXPECT_EQ(main_row(6, 1, 23), hundred().substr(77));
    EXPECT_EQ(main_row(6, 24, 24), " ");
    EXPECT_EQ(cursor(), (Cursor{7, 1}));

    // Each of these lines is a single piece that begins in column 2, so the next one starts there
    // too. This is how a block of lines keeps its indent.
    window_locate(17, 2);
    for (const char* line : {"one", "two", "three"}) window_print(2, line);
    EXPECT_EQ(main_row(17, 1, 4), " one");
    EXPECT_EQ(main_row(18, 1, 4), " two");
    EXPECT_EQ(main_row(19, 1, 6), " three");
    EXPECT_EQ(cursor(), (Cursor{20, 2}));

    // Empty text has no last piece, so it doesn't even move to the next row.
    window_print(2, "");
    EXPECT_EQ(cursor(), (Cursor{20, 2}));
}

TEST_F(WindowTest, ModeMinusTwoEndsPastTheLastPiece) {
    open_main();
    window_locate(1, 2);
    window_print(-2, hundred());
    EXPECT_EQ(main_row(2, 1, 23), hundred().substr(77));
    // Wrapped like mode 2, but the cursor stays right after the 23 letters of the last piece
    // instead of going to a new row.
    EXPECT_EQ(cursor(), (Cursor{2, 24}));
}

TEST_F(WindowTest, ModeTwoOnTheLastRowScrolls) {
    open_main();
    window_locate(23, 2);
    window_print(2, "end");
    EXPECT_EQ(main_row(22, 2, 4), "end");
    EXPECT_EQ(main_row(23, 1, 78), std::string(78, ' '));
    // The scroll takes the place of the move down: the row stays 23, and the column is still the
    // one where the piece began.
    EXPECT_EQ(cursor(), (Cursor{23, 2}));
}

TEST_F(WindowTest, ModeFourCentresOnTheCursorRow) {
    // The expected columns follow from the window's middle less half the text's length, with
    // halves rounded to even. For columns 10 to 60 and 5 letters that is 35 - 2.5 = 32.5, so 32;
    // one column further right, 33.5 gives 34.
    const struct { const char* name; int16_t col1, width; const char* text; int screen_col; } cases[] = {
        {"w 31, n 12", 10, 31, "twelve chars", 9 + 10},
        {"w 51, n 5, 32.5 to even", 10, 51, "short", 32},
        {"w 51, n 5, 33.5 to even", 11, 51, "short", 34},
        {"exactly as wide", 10, 10, "0123456789", 10},
        {"longer is cut", 10, 10, "0123456789ABCD", 10},
        {"one short of an even width stays off the frame", 11, 10, "012345678", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill_pattern();
        open_alert(1, {5, c.col1, 10, static_cast<int16_t>(c.col1 + c.width - 1)});
        // The interior starts on screen row 5, so row 3 is screen row 7. Column 7 must have no
        // influence, as the text is placed by its length alone.
        window_locate(3, 7);
        window_print(4, c.text);
        const std::string shown = std::string(c.text).substr(0, c.width);
        EXPECT_EQ(row_characters(7, c.screen_col, c.screen_col + static_cast<int>(shown.size()) - 1), shown);
        EXPECT_EQ(cell(7, c.screen_col).attribute, 0x4F);
        EXPECT_EQ(cell(7, c.col1 - 1).character, 0xB3);
        EXPECT_EQ(cell(7, c.col1 + c.width).character, 0xB3);
        EXPECT_EQ(cursor(), (Cursor{4, 1}));
        window_close(1);
    }
}

TEST_F(WindowTest, OtherModesPrintNothing) {
    open_main();
    window_locate(3, 4);
    const Screen before = snapshot();
    // Centring has no negative twin: -4 is as unknown as 0, 3 or 5.
    for (int16_t mode : {0, 3, -3, 5, -4}) window_print(mode, "text");
    EXPECT_TRUE(same(snapshot(), before));
    EXPECT_EQ(cursor(), (Cursor{3, 4}));
}

TEST_F(WindowTest, CursorOutsideTheInteriorNeverWritesOutsideIt) {
    const Rect r = {10, 20, 14, 40};  // 5 rows, 21 columns
    // Just outside and far outside on each side of the 5 by 21 interior, and one position wrong
    // both ways.
    const Cursor positions[] = {{0, 1}, {6, 1}, {40, 3}, {1, 0}, {1, -5}, {2, 22}, {2, 300}, {-3, -3}};
    for (const Cursor& p : positions) {
        for (int16_t mode : {1, -1, 2, -2, 4}) {
            SCOPED_TRACE(testing::Message() << "cursor " << p << " mode " << mode);
            fill_pattern();
            open_alert(1, r);
            // Taken after opening, so the frame and the shadow are among the cells that must stay
            // as they are.
            const Screen before = snapshot();
            window_locate(p.row, p.col);
            // At 58 characters it is longer than two rows of 21, so the wrapping modes have to go
            // on for several rows if they print at all.
            window_print(mode, "a text longer than the window is wide, twice over at least");
            const Screen after = snapshot();
            for (int row = 1; row <= SCREEN_ROWS; ++row) {
                for (int col = 1; col <= SCREEN_COLS; ++col) {
                    // What happens inside the window is left open here; each cell beyond it must
                    // keep both character and attribute.
                    if (row >= r.row1 && row <= r.row2 && col >= r.col1 && col <= r.col2) continue;
                    ASSERT_EQ(at(after, row, col).character, at(before, row, col).character) << row << "," << col;
                    ASSERT_EQ(at(after, row, col).attribute, at(before, row, col).attribute) << row << "," << col;
                }
            }
            window_close(1);
        }
    }
}

TEST_F(WindowTest, SeparatorLineJoinsTheFrameOrSpansAFramelessWindow) {
    // The interior is 21 columns wide and the frame adds one on each side, so each line has 23
    // cells. With a frame the end cells are junctions; without one the plain line runs through
    // them.
    const struct { const char* name; int16_t border; std::string line; } cases[] = {
        {"single", 1, "\xC3" + std::string(21, '\xC4') + "\xB4"},
        {"double", 2, "\xCC" + std::string(21, '\xCD') + "\xB9"},
        {"no frame", 0, std::string(23, '\xC4')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(1, {5, 10, 10, 30}, 14, 1, c.border);
        window_line(2);
        EXPECT_EQ(row_characters(6, 9, 31), c.line);
        EXPECT_EQ(cell(6, 9).attribute, 0x1E);
        EXPECT_EQ(cell(6, 20).attribute, 0x1E);
        const Screen before = snapshot();
        // The interior has six rows, so 0 and 7 are the nearest rows outside it and must draw
        // nothing.
        window_line(0);
        window_line(7);
        EXPECT_TRUE(same(snapshot(), before));
        window_close(1);
    }
}

TEST_F(WindowTest, ScrollZeroBlanksTheInteriorOnly) {
    open(1, {5, 10, 10, 30}, 14, 3, 1);
    window_print(1, "row one");
    window_print(1, "row two");
    // Taken before both scrolls. Only its interior is blanked below, so the final comparison also
    // proves that the frame and the surroundings stayed put.
    Screen expected = snapshot();
    window_scroll(1);
    EXPECT_EQ(row_characters(5, 10, 16), "row two");
    EXPECT_EQ(row_characters(6, 10, 16), std::string(7, ' '));
    window_scroll(0);
    for (int row = 5; row <= 10; ++row) {
        for (int col = 10; col <= 30; ++col) {
            VideoCell& blank = expected[(row - 1) * SCREEN_COLS + col - 1];
            // Background 3 as passed to open(), but foreground 0 and not the 14 passed with it.
            blank = {' ', 0x30};
        }
    }
    EXPECT_TRUE(same(snapshot(), expected));
}

TEST_F(WindowTest, OutputWithNoWindowOpenDoesNothing) {
    const Screen bare = snapshot();
    // Two states have no window: the one after initialisation and the one after the last window
    // was closed. Output must be ignored in both.
    for (int pass = 0; pass < 2; ++pass) {
        window_locate(1, 1);
        window_print(1, "text");
        window_print(4, "text");
        window_line(1);
        window_scroll(0);
        EXPECT_TRUE(same(snapshot(), bare));
        open_main();  // the second pass runs once the last window has closed
        window_close(1);
    }
}

}  // namespace

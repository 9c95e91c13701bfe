// The toolkit tables after initialisation, and windows: opening, refusals,
// borders, titles, shadows, restacking and exact restoration on close.
#include "window/window.h"

#include "controls/button.h"
#include "window/output.h"
#include "window_fixture.h"

namespace {

// The interior, 6 rows by 40 columns. The frame lies one cell outside it, on rows 8 to 15 and
// columns 19 to 60, and the numbers in the tests below follow from that.
const Rect ALERT = {9, 20, 14, 59};

// The tables are used from index 1. A free window or button has handle -1 but a free edit field
// has 0, so a search for a free entry can't use one marker for all three.
TEST_F(WindowTest, InitLeavesEverySlotFreeAndBothControlTablesEmpty) {
    EXPECT_EQ(window_current(), -1);
    EXPECT_EQ(window_count, 0);
    EXPECT_EQ(button_count, 0);
    EXPECT_EQ(edit_field_count, 0);
    EXPECT_EQ(window_next_free(), 1);
    for (int16_t h = 1; h <= MAX_WINDOWS; ++h) {
        EXPECT_EQ(window_table[h].handle, -1);
        EXPECT_EQ(window_stack[h], -1);
        // Texts are stored at a fixed width, filled with blanks and not ended by a zero byte, so
        // the string must be built with an explicit length.
        EXPECT_EQ(std::string(window_table[h].title, TITLE_LENGTH), std::string(TITLE_LENGTH, ' '));
    }
    for (int16_t i = 1; i <= MAX_BUTTONS; ++i) {
        EXPECT_EQ(button_table[i].handle, -1);
        EXPECT_EQ(button_table[i].window, -1);
        EXPECT_EQ(std::string(button_table[i].text, BUTTON_TEXT_LENGTH), std::string(BUTTON_TEXT_LENGTH, ' '));
    }
    for (int16_t i = 1; i <= MAX_EDIT_FIELDS; ++i) {
        EXPECT_EQ(edit_field_table[i].handle, 0);
        EXPECT_EQ(edit_field_table[i].window, 0);
        EXPECT_EQ(std::string(edit_field_table[i].text, EDIT_TEXT_LENGTH), std::string(EDIT_TEXT_LENGTH, ' '));
    }
}

TEST(FixedText, StoreCutsOrPadsAndTrimmedDropsTrailingBlanks) {
    // Exactly the stored width, with no room for a terminator; "abcdefg" fills it completely with
    // "abcde". Leading blanks belong to the text and survive trimming.
    char field[5];
    const struct { const char* text; const char* stored; const char* trimmed; } cases[] = {
        {"ab", "ab   ", "ab"}, {"abcdefg", "abcde", "abcde"}, {"", "     ", ""}, {" a b ", " a b ", " a b"},
    };
    for (const auto& c : cases) {
        fixed_text_store(field, sizeof field, c.text);
        EXPECT_EQ(std::string(field, sizeof field), c.stored);
        EXPECT_EQ(fixed_text_trimmed(field, sizeof field), c.trimmed);
    }
}

TEST(WindowBorder, StringsByStyleCode) {
    // Twelve drawing characters and "ST". The style is a sum: 8 a single frame, 16 a double one, 1
    // puts \xB0 in second place, 2 puts = in the first corner and 4 puts + in the bottom right
    // one. So 23 is 16 + 4 + 2 + 1. Both frames at once (24) or the code 99 give blanks, and the
    // sign makes no difference. -32768 is included because its positive value doesn't fit in 16
    // bits.
    const struct { int16_t style; const char* border; } cases[] = {
        {1, " \xB0          ST"},
        {6, "=       +   ST"},
        {8, "\xDA\xC4\xBF\xB3 \xB3\xC0\xC4\xD9\xC3\xC4\xB4ST"},
        {-8, "\xDA\xC4\xBF\xB3 \xB3\xC0\xC4\xD9\xC3\xC4\xB4ST"},
        {11, "=\xB0\xBF\xB3 \xB3\xC0\xC4\xD9\xC3\xC4\xB4ST"},
        {16, "\xC9\xCD\xBB\xBA \xBA\xC8\xCD\xBC\xCC\xCD\xB9ST"},
        {23, "=\xB0\xBB\xBA \xBA\xC8\xCD+\xCC\xCD\xB9ST"},
        {0, "            ST"},
        {24, "            ST"},
        {99, "            ST"},
        {-32768, "            ST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(window_border(c.style), c.border);
    }
}

TEST_F(WindowTest, StyleCodeFromTheOptions) {
    // Movable adds 1, closable 2, sizable 4, and the border 8 or 16, so movable and closable with
    // a double frame is 1 + 2 + 16 = 19. Modal turns the sum negative. A border other than 1 or 2
    // gives 99 whatever else is set, and an option counts when it is not zero, as the 5 shows.
    const struct { int16_t movable, closable, sizable, modal, border, style; } cases[] = {
        {0, 0, 0, -1, 1, -8}, {1, 1, 0, 0, 2, 19}, {1, 0, 1, 1, 2, -21}, {0, 0, 0, 0, 0, 99},
        {0, 0, 0, 1, 3, -99}, {0, 5, 0, 0, 1, 10},
    };
    for (const auto& c : cases) {
        // window_open can write the corners back in order, so they are variables, set afresh for
        // each case.
        int16_t row1 = 5, col1 = 5, row2 = 10, col2 = 30;
        window_open(1, row1, col1, row2, col2, 0, 7, 0, 7, 15, c.movable, c.closable, c.sizable, c.modal, c.border, "");
        EXPECT_EQ(window_table[1].style, c.style);
    }
}

TEST_F(WindowTest, ReversedCornersOpenTheSameWindowAndAreOrderedForTheCaller) {
    const Screen bare = snapshot();
    // Both pairs are swapped. The call must order the variables themselves, not just copies,
    // because the next check reads them here.
    int16_t row1 = 24, col1 = 79, row2 = 2, col2 = 2;
    window_open(1, row1, col1, row2, col2, 0, 7, 0, 7, 15, 0, 0, 0, -1, 1, "");
    EXPECT_EQ((std::vector<int16_t>{row1, col1, row2, col2}), (std::vector<int16_t>{2, 2, 24, 79}));
    const Screen reversed = snapshot();
    window_close(1);
    ASSERT_TRUE(same(snapshot(), bare));
    open_main();
    EXPECT_TRUE(same(snapshot(), reversed));
}

TEST_F(WindowTest, MainWindowFramesTheWholeScreenWithoutShadow) {
    open_main();
    EXPECT_EQ(window_current(), 1);
    EXPECT_EQ(window_rows(1), 23);
    EXPECT_EQ(window_cols(1), 78);
    EXPECT_EQ(row_characters(1, 1, 3), "\xDA\xC4\xC4");
    EXPECT_EQ(row_characters(25, 78, 80), "\xC4\xC4\xD9");
    // The frame takes up rows 1 and 25 and columns 1 and 80, which leaves no cell for a shadow. A
    // shaded cell would have attribute 8 instead of 0x70.
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(cell(row, col).attribute, 0x70) << row << "," << col;
            if (row > 1 && row < 25 && col > 1 && col < 80) {
                ASSERT_EQ(cell(row, col).character, ' ');
            }
        }
    }
}

TEST_F(WindowTest, OutOfRangeInteriorOrHandleOpensNothing) {
    // The frame needs a cell on each side, so the interior has to stay within rows 2 to 24 and
    // columns 2 to 79. Each of the first four cases breaks one of these limits by one; the others
    // use handles the table doesn't have.
    const struct { const char* name; int16_t handle; Rect r; } cases[] = {
        {"row1 = 1", 1, {1, 2, 10, 20}}, {"col1 = 1", 1, {2, 1, 10, 20}}, {"row2 = 25", 1, {2, 2, 25, 20}},
        {"col2 = 80", 1, {2, 2, 10, 80}}, {"handle 0", 0, {2, 2, 10, 20}}, {"handle 3", 3, {2, 2, 10, 20}},
        {"handle -1", -1, {2, 2, 10, 20}},
    };
    const Screen bare = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.handle, c.r, 0, 7, 1);
        EXPECT_EQ(window_current(), -1);
        EXPECT_EQ(window_count, 0);
        EXPECT_TRUE(same(snapshot(), bare));
    }
    // A refused reopen leaves the window open under that handle alone.
    open(1, {5, 5, 10, 30}, 0, 7, 1);
    const Screen open_once = snapshot();
    // Row 1 is refused. The corners have to be checked before the old window is closed, or this
    // call would take the first window away and put nothing in its place.
    open(1, {1, 5, 10, 30}, 0, 7, 1);
    EXPECT_EQ(window_table[1].handle, 1);
    EXPECT_TRUE(same(snapshot(), open_once));
}

TEST_F(WindowTest, ReopeningAHandleRestoresTheOldScreenFirst) {
    const Rect second = {10, 30, 20, 70};
    open(1, second, 0, 7, 2, "Two");
    // The second window opened alone serves as the reference, so any remains of the first one
    // would show as a difference.
    const Screen fresh = snapshot();
    window_close(1);
    open(1, {3, 5, 12, 40}, 7, 1, 1, "One");
    open(1, second, 0, 7, 2, "Two");
    EXPECT_EQ(window_count, 1);
    EXPECT_TRUE(same(snapshot(), fresh));
    window_close(1);
    fill_pattern();
    const Screen bare = snapshot();
    open(1, {3, 5, 12, 40}, 7, 1, 1, "One");
    // The reopened window must save its background after the first one's has been put back.
    // Otherwise closing it would bring the first window back instead of the pattern.
    open(1, second, 0, 7, 2, "Two");
    window_close(1);
    EXPECT_TRUE(same(snapshot(), bare));
}

TEST_F(WindowTest, AlertOverMainCastsItsShadowAndCloseGivesTheScreenBack) {
    open_main();
    window_locate(3, 2);
    window_print(1, "Text under the alert box and its shadow, across the middle of the dialog.");
    const Screen dialog = snapshot();
    const int16_t h = window_next_free();
    ASSERT_EQ(h, 2);
    open_alert(h, ALERT);
    // Right strip: rows 9 to 15, columns 61 and 62; bottom strip: row 16, columns 21 to 62.
    Screen expected = dialog;
    // The box is copied from the actual screen, so this comparison judges the shadow and the
    // untouched cells. The box's own colours are checked separately below.
    paste(expected, snapshot(), ALERT.row1 - 1, ALERT.col1 - 1, ALERT.row2 + 1, ALERT.col2 + 1);
    shade(expected, 9, 61, 15, 62);
    shade(expected, 16, 21, 16, 62);
    EXPECT_TRUE(same(snapshot(), expected));
    // The shadow changes the attribute and leaves the character, so the text beneath can still be
    // read.
    EXPECT_EQ(cell(9, 61).character, at(dialog, 9, 61).character);
    EXPECT_EQ(cell(8, 19).attribute, 0x47);   // frame: light grey on red
    EXPECT_EQ(cell(10, 21).attribute, 0x47);  // interior fill in the frame colours
    window_close(h);
    EXPECT_TRUE(same(snapshot(), dialog));
    EXPECT_EQ(window_current(), 1);
    // Closing must also release the saved background, or the slot would keep an old screen for the
    // next window.
    EXPECT_TRUE(save_area[2][SAVE_BACKGROUND].empty());
}

TEST_F(WindowTest, ShadowIsCutAtTheScreenEdge) {
    // A full shadow is two columns wide on the right and one row high below, starting beyond the
    // frame. With col2 = 78 the frame is in column 79, so of columns 80 and 81 only 80 is left. A
    // rectangle of {0, 0, -1, -1} is empty: shade() does nothing with it.
    const struct { const char* name; Rect r; Rect right; Rect bottom; } cases[] = {
        {"col2 = 78: one column", {5, 10, 8, 78}, {5, 80, 9, 80}, {10, 11, 10, 80}},
        {"col2 = 77: two columns", {5, 10, 8, 77}, {5, 79, 9, 80}, {10, 11, 10, 80}},
        {"row2 = 23: bottom on row 25", {5, 10, 23, 40}, {5, 42, 24, 43}, {25, 11, 25, 43}},
        {"row2 = 24: no bottom strip", {5, 10, 24, 40}, {5, 42, 25, 43}, {0, 0, -1, -1}},
        {"col2 = 79: no right strip", {5, 10, 8, 79}, {0, 0, -1, -1}, {10, 11, 10, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill_pattern();
        const Screen bare = snapshot();
        open(1, c.r, 0, 7, 1);
        Screen expected = bare;
        paste(expected, snapshot(), c.r.row1 - 1, c.r.col1 - 1, c.r.row2 + 1, c.r.col2 + 1);
        shade(expected, c.right.row1, c.right.col1, c.right.row2, c.right.col2);
        shade(expected, c.bottom.row1, c.bottom.col1, c.bottom.row2, c.bottom.col2);
        EXPECT_TRUE(same(snapshot(), expected));
        window_close(1);
        EXPECT_TRUE(same(snapshot(), bare));
    }
}

TEST_F(WindowTest, TitleIsCentredInTheTopBorderOrCutToTheWidth) {
    // A blank is put on each side of the title before it is centred. In columns 10 to 21, " ab "
    // would start at 15.5 - 2 = 13.5, and the half goes to the even column 14. When the room runs
    // out the end is cut, including the closing blank: six columns show " ABCDE".
    const struct { const char* name; Rect r; const char* title; int col; const char* written; } cases[] = {
        {"78 wide, 5 letters", {2, 2, 24, 79}, "Hello", 37, " Hello "},
        {"even room", {5, 10, 9, 21}, "ab", 14, " ab "},
        {"longer than width - 2", {5, 10, 9, 15}, "ABCDEFGH", 10, " ABCDE"},
        {"trailing blanks dropped", {5, 10, 9, 21}, "ab    ", 14, " ab "},
        {"cut to 15 characters", {5, 10, 9, 16}, "ABCDEFGHIJKLMNOPQ", 10, " ABCDEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(1, c.r, 0, 7, 1, c.title);
        const std::string written = c.written;
        EXPECT_EQ(row_characters(c.r.row1 - 1, c.col, c.col + static_cast<int>(written.size()) - 1), written);
        // A title that fills the width starts right beside the corner; otherwise the top line of
        // the frame comes before it.
        EXPECT_EQ(cell(c.r.row1 - 1, c.col - 1).character, c.col - 1 == c.r.col1 - 1 ? 0xDA : 0xC4);
        EXPECT_EQ(cell(c.r.row1 - 1, c.col).attribute, 0x7F);  // highlight on the window background
        window_close(1);
    }
    // The table keeps 15 of the 17 letters, more than the seven columns could show, and closing
    // the window doesn't clear them.
    EXPECT_EQ(std::string(window_table[1].title, TITLE_LENGTH), "ABCDEFGHIJKLMNO");
}

TEST_F(WindowTest, BlankTitleWritesNothing) {
    open(1, {5, 10, 9, 30}, 0, 7, 1, "   ");
    // Without this rule the two blanks around an empty title would leave a gap in the top line.
    EXPECT_EQ(row_characters(4, 10, 30), std::string(21, '\xC4'));
}

TEST_F(WindowTest, WindowAtFindsTheTopmostFrameAroundACell) {
    open_main();
    open_alert(2, ALERT);
    // The frame belongs to its window, so the corners (8,19) and (15,60) find the alert. The
    // shadow doesn't: (16,40) lies in it and finds the main window. Positions off the screen give
    // 0.
    const struct { int16_t row, col, handle; } cases[] = {
        {1, 1, 1}, {25, 80, 1}, {8, 19, 2}, {15, 60, 2}, {12, 40, 2}, {16, 40, 1}, {8, 18, 1}, {0, 5, 0}, {26, 5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(window_at(c.row, c.col), c.handle) << c.row << "," << c.col;
    // With both slots taken the answer is 0, which is not a valid handle, so callers have to test
    // for it before opening.
    EXPECT_EQ(window_next_free(), 0);
    window_close(2);
    EXPECT_EQ(window_next_free(), 2);
}

TEST_F(WindowTest, CloseAllClosesTopFirstAndLeavesNoWindow) {
    const Screen bare = snapshot();
    open_main();
    open_alert(2, ALERT);
    // Handle 0 stands for all windows. Each one saved the screen beneath it, so the alert's
    // background still contains the main window and has to be put back first.
    window_close(0);
    // The current window is 0 after the last close, but -1 after initialisation. Code that asks
    // whether a window is open has to accept both.
    EXPECT_EQ(window_current(), 0);
    EXPECT_EQ(window_count, 0);
    EXPECT_EQ(window_table[1].handle, -1);
    EXPECT_EQ(window_table[2].handle, -1);
    EXPECT_TRUE(same(snapshot(), bare));
}

TEST_F(WindowTest, ClosingAWindowClosesItsControls) {
    open_main();
    // No window is named here: the button goes to the current one, which is why the order of the
    // open calls matters in this test.
    button_open(15, PUSH_NORMAL, "Go", 20, 3, 20, 10, BUTTON_PUSH);
    open_alert(2, ALERT);
    button_open(1, PUSH_NORMAL, "OK", 4, 3, 4, 8, BUTTON_PUSH);
    button_open(2, PUSH_NORMAL, "Cancel", 4, 12, 4, 20, BUTTON_PUSH);
    ASSERT_EQ(button_count, 3);
    window_close(2);
    EXPECT_EQ(button_count, 1);
    // A button's handle is not its place in the table: handle 15 sits at index 1.
    EXPECT_EQ(button_table[1].handle, 15);
}

TEST_F(WindowTest, SetCurrentRestacksAndRestoresBothImages) {
    const Rect lower = {4, 5, 12, 40}, upper = {8, 25, 18, 70};
    const Screen bare = snapshot();
    open(1, lower, 7, 1, 1, "One");
    window_print(1, "first window's own text");
    // The one picture in which window 1 is uncovered. The expected screen needs it later, because
    // the second window hides part of the first.
    const Screen one_alone = snapshot();
    open(2, upper, 0, 3, 2, "Two");
    window_print(1, "second window's own text");
    const Screen both = snapshot();

    window_set_current(1);
    EXPECT_EQ(window_current(), 1);
    // The stack runs from the bottom to the top, so the current window comes last.
    EXPECT_EQ((std::vector<int16_t>{window_stack[1], window_stack[2]}), (std::vector<int16_t>{2, 1}));
    // Built from the bottom up: the bare screen, window 2 from the picture where it was on top,
    // window 1 from the one where it stood alone, then window 1's shadow, which falls partly on
    // window 2. Window 2 gets no shadow here because it is no longer current.
    Screen expected = bare;
    paste(expected, both, upper.row1 - 1, upper.col1 - 1, upper.row2 + 1, upper.col2 + 1);
    paste(expected, one_alone, lower.row1 - 1, lower.col1 - 1, lower.row2 + 1, lower.col2 + 1);
    shade(expected, 4, 42, 13, 43);
    shade(expected, 14, 6, 14, 43);
    EXPECT_TRUE(same(snapshot(), expected));
    // Images are needed while the windows are being restacked and must be released afterwards.
    EXPECT_TRUE(save_area[1][SAVE_IMAGE].empty());
    EXPECT_TRUE(save_area[2][SAVE_IMAGE].empty());

    // Going back must give the earlier screen cell for cell, so restacking loses neither text nor
    // shadow.
    window_set_current(2);
    EXPECT_TRUE(same(snapshot(), both));
    window_set_current(1);
    window_close(1);
    // Window 2 comes back whole, with its shadow, over the bare screen.
    Screen two_alone = bare;
    paste(two_alone, both, upper.row1 - 1, upper.col1 - 1, upper.row2 + 1, upper.col2 + 1);
    shade(two_alone, 8, 72, 19, 73);
    shade(two_alone, 20, 26, 20, 73);
    EXPECT_TRUE(same(snapshot(), two_alone));
    window_close(2);
    EXPECT_TRUE(same(snapshot(), bare));
}

TEST_F(WindowTest, HandlesOutsideTheTableAreIgnored) {
    open_main();
    const Screen before = snapshot();
    // The nearest values on either side of the table, one far beyond it and the lowest 16-bit
    // number. Each must be turned away before it is used as an index.
    for (int16_t h : {int16_t{-1}, int16_t{3}, int16_t{100}, int16_t{-32768}}) {
        SCOPED_TRACE(h);
        window_close(h);
        window_set_current(h);
        window_save_background(h);
        window_restore_background(h);
        window_save_image(h);
        window_restore_image(h);
        EXPECT_EQ(window_cols(h), 0);
        EXPECT_EQ(window_rows(h), 0);
    }
    // Handle 2 is within the table but not open, and it also has no rows.
    EXPECT_EQ(window_rows(2), 0);
    EXPECT_EQ(window_current(), 1);
    EXPECT_TRUE(same(snapshot(), before));
}

TEST_F(WindowTest, NothingHappensWithNoWindowOpen) {
    const Screen bare = snapshot();
    window_draw_title();
    window_shadow_draw();
    window_shadow_remove();
    window_close(0);
    window_close(1);
    window_set_current(1);
    EXPECT_EQ(window_at(10, 10), 0);
    // Still -1, so closing with nothing open must return before it sets the current window to 0.
    EXPECT_EQ(window_current(), -1);
    EXPECT_TRUE(same(snapshot(), bare));
}

}  // namespace

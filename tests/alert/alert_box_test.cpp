// The alert box over a full-screen window: its layout, the choice by keys and
// by mouse, the refusals, and the screen given back when it closes.
#include "alert/alert_box.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/video.h"
#include "tests/events/event_scene.h"

namespace {

// The box's interior: screen rows 10..15, columns 20..49 (30 wide, 6 high);
// its buttons sit on row 15.
constexpr int16_t TOP = 10, LEFT_COL = 20, BOTTOM = 15, RIGHT_COL = 49;

// Blanks are cut at both ends and inner ones stay. A row of nothing but blanks gives "": without
// the early return, substr would get npos as its start and throw.
std::string trimmed(std::string text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Screen columns count from 1 and the string from 0, so column 20 is index 19, and 30 cells reach
// column 49. Trimming compares what a row says, not where in the row it stands.
std::string interior_row(int row) { return trimmed(ScriptedBackend::row_text(row).substr(LEFT_COL - 1, 30)); }

// Runs a box with the given labels over the standard rectangle.
int16_t box(std::string_view b1, std::string_view b2, std::string_view b3, std::string_view text = "Message") {
    return alert_box(4, text, TOP, LEFT_COL, BOTTOM, RIGHT_COL, b1, b2, b3);
}

// Leaves the box open and waiting, to look at it.
void box_left_waiting(std::string_view b1, std::string_view b2, std::string_view b3, std::string_view text) {
    // ends is false when the box still waits after the script has run out, so its window and
    // button records can be read afterwards. A box that refused to open would return at once and
    // fail here.
    EXPECT_FALSE(ends([&] { box(b1, b2, b3, text); }));
}

// Characters and attributes of the whole screen, copied at construction and compared byte for
// byte. Make it after the scene is set up and before the box opens. Cursor and window records are
// not in it, so tests check those apart.
struct Snapshot {
    VideoCell cells[SCREEN_ROWS][SCREEN_COLS];
    Snapshot() { std::memcpy(cells, video_memory, sizeof cells); }
    bool unchanged() const { return std::memcmp(cells, video_memory, sizeof cells) == 0; }
};

// The expected columns share out the free cells: YES and NO take 7 + 6 of 30, and the other 17
// make three gaps of 5 with 2 over at the right, so the buttons start at 20 + 5 = 25 and 25 + 7 +
// 5 = 37. Three buttons of 5 cells leave 15, less than four full gaps of 4, so the gaps are 3.
TEST(AlertBox, LaysOutTextSeparatorAndButtons) {
    struct {
        const char* name;
        std::string_view b1, b2, b3;
        std::vector<std::pair<int, std::string>> buttons;  // screen column, look
    } cases[] = {
        {"YES and NO", "YES", "NO", "", {{25, "< YES >"}, {37, "< NO >"}}},
        {"no labels: OK", "", "", "", {{32, "< OK >"}}},
        {"three buttons", "A", "B", "C", {{23, "< A >"}, {31, "< B >"}, {39, "< C >"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        box_left_waiting(c.b1, c.b2, c.b3, "Quit Lumvex?");
        EXPECT_EQ(interior_row(TOP), "Quit Lumvex?");
        std::string separator = ScriptedBackend::row_text(BOTTOM - 1);
        // Index 18 is column 19, the frame just left of the interior, where code page 437's tee
        // (195) joins the line (196). The cast is needed because 195 reads as -61 where char is
        // signed.
        EXPECT_EQ(static_cast<uint8_t>(separator[LEFT_COL - 2]), 195);
        EXPECT_EQ(static_cast<uint8_t>(separator[LEFT_COL - 1]), 196);
        std::string row = ScriptedBackend::row_text(BOTTOM);
        for (const auto& [col, look] : c.buttons) EXPECT_EQ(row.substr(col - 1, look.size()), look);
        EXPECT_EQ(button_inquire(1), PUSH_FOCUS);
        EXPECT_EQ(button_count, static_cast<int16_t>(c.buttons.size()));
    }
}

// The result is the chosen button's number from 1, or 0 when Escape finds no button labelled
// Cancel. An empty second label drops the third too, so "OK", "", "Cancel" has one button and
// Escape gives 0, not 3.
TEST(AlertBox, KeysChooseTheFocusedButtonOrCancel) {
    struct {
        const char* name;
        std::string_view b1, b2, b3;
        std::vector<Key> keys;
        int16_t result;
    } cases[] = {
        {"Enter", "A", "B", "C", {KEY_ENTER}, 1},
        {"Space", "A", "B", "C", {' '}, 1},
        {"Tab", "A", "B", "C", {Key(9, 0), KEY_ENTER}, 2},
        {"Tab round", "A", "B", "C", {Key(9, 0), Key(9, 0), Key(9, 0), ' '}, 1},
        {"Shift+Tab", "A", "B", "C", {extended_key(SCAN_SHIFT_TAB), KEY_ENTER}, 3},
        {"Shift+Tab twice", "A", "B", "C", {extended_key(SCAN_SHIFT_TAB), extended_key(SCAN_SHIFT_TAB), KEY_ENTER},
         2},
        {"one button keeps the focus", "", "", "", {Key(9, 0), extended_key(SCAN_SHIFT_TAB), KEY_ENTER}, 1},
        {"other keys wait", "A", "B", "", {KEY_F1, KEY_HOME, Key(9, 0), KEY_ENTER}, 2},
        {"Escape, no Cancel", "YES", "NO", "", {Key(27, 0)}, 0},
        {"Escape, Cancel dropped with an empty second label", "OK", "", "Cancel", {Key(27, 0)}, 0},
        {"Escape, Cancel in any case", "YES", "Cancel", "", {Key(27, 0)}, 2},
        {"Escape, the last Cancel wins", "cancel", "CANCEL", "", {Key(27, 0)}, 2},
        {"Escape, first is Cancel", "CANCEL", "No", "", {Key(27, 0)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.keys(c.keys);
        EXPECT_EQ(box(c.b1, c.b2, c.b3), c.result);
    }
}

TEST(AlertBox, ClicksChooseTheButtonUnderThePointerWithEitherButton) {
    for (uint16_t mouse_button : {1, 2}) {
        for (int button = 1; button <= 3; button++) {
            SCOPED_TRACE(testing::Message() << "mouse button " << mouse_button << ", box button " << button);
            Scene scene;
            // Columns 24, 32 and 40 are the second cells of the three buttons, which start at 23,
            // 31 and 39.
            scene.backend.click(BOTTOM, 24 + 8 * (button - 1), mouse_button);
            EXPECT_EQ(box("A", "B", "C"), button);
        }
    }
}

TEST(AlertBox, FocusMovesShowInTheButtonStates) {
    Scene scene;
    scene.keys({Key(9, 0)});
    box_left_waiting("A", "B", "C", "");
    EXPECT_EQ(button_inquire(1), PUSH_NORMAL);
    EXPECT_EQ(button_inquire(2), PUSH_FOCUS);
    EXPECT_EQ(button_inquire(3), PUSH_NORMAL);
}

// The frame lies outside the given rectangle, so an interior that touches row 1 or 25, or column 1
// or 80, leaves no place for it.
TEST(AlertBox, RefusesWhatCannotBeShownAndShowsNothing) {
    struct {
        const char* name;
        int16_t row1, col1, row2, col2;
    } cases[] = {
        {"one column too narrow for YES and NO", 10, 20, 15, 40},
        {"two rows", 10, 20, 11, 49},
        {"on the top row", 1, 20, 6, 49},
        {"on the bottom row", 20, 20, 25, 49},
        {"on the first column", 10, 1, 15, 30},
        {"on the last column", 10, 51, 15, 80},
        {"upside down", 15, 20, 10, 49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        Snapshot before;
        int16_t result = -1;
        EXPECT_TRUE(ends([&] { result = alert_box(4, "Text", c.row1, c.col1, c.row2, c.col2, "YES", "NO", ""); }));
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(before.unchanged());
        EXPECT_EQ(window_count, 1);
        EXPECT_EQ(button_count, 0);
    }
}

TEST(AlertBox, TheNarrowestWidthThatFitsOpens) {
    Scene scene;
    scene.keys({KEY_ENTER});
    // Columns 20..41 are 22 cells, one more than the narrowest case refused above: 13 for the two
    // buttons and three gaps of 3.
    EXPECT_EQ(alert_box(4, "Text", 10, 20, 15, 41, "YES", "NO", ""), 1);
}

TEST(AlertBox, WithoutAFreeWindowNothingOpens) {
    Scene scene;
    int16_t row1 = 5, col1 = 5, row2 = 20, col2 = 70;
    // This window takes number 2 beside the scene's own, which leaves none for the box.
    window_open(2, row1, col1, row2, col2, 0, 7, 0, 7, 15, 0, 0, 0, -1, 1, "");
    Snapshot before;
    EXPECT_EQ(box("YES", "NO", ""), 0);
    EXPECT_TRUE(before.unchanged());
    EXPECT_EQ(current_window, 2);
}

TEST(AlertBox, ClosingGivesTheScreenBackExactly) {
    Scene scene;
    scene.open_dialog_controls();
    Snapshot before;
    scene.keys({Key(9, 0), KEY_ENTER});
    EXPECT_EQ(box("YES", "NO", "", "Line one|Line two"), 2);
    EXPECT_TRUE(before.unchanged());
    EXPECT_EQ(current_window, 1);
    // These are the dialog's own controls: the box's two buttons are off the list again.
    EXPECT_EQ(button_count, 4);
}

TEST(AlertBox, TextBeyondItsRowsScrollsTheWindowBeforeTheButtons) {
    Scene scene;
    // Four lines and a button row need five rows and the box has three, so A and B scroll away.
    EXPECT_FALSE(ends([] { alert_box(4, "A|B|C|D", TOP, LEFT_COL, TOP + 2, RIGHT_COL, "", "", ""); }));
    EXPECT_EQ(interior_row(TOP), "C");
    EXPECT_EQ(interior_row(TOP + 1), "D");
    EXPECT_EQ(interior_row(TOP + 2), "< OK >");
}

TEST(AlertBox, EmptyLinesKeepTheirRows) {
    Scene scene;
    box_left_waiting("", "", "", "one||three");
    EXPECT_EQ(interior_row(TOP), "one");
    EXPECT_EQ(interior_row(TOP + 1), "");
    EXPECT_EQ(interior_row(TOP + 2), "three");
}

}  // namespace

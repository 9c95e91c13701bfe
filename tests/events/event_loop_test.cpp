// The wait loop: which keys end it in plain and in editing mode, the event
// report and its pending and taken-over details, and where the text cursor
// rests while the loop waits.
#include <gtest/gtest.h>

#include "platform/video.h"
#include "tests/events/event_scene.h"

namespace {

struct KeyCase {
    const char* name;
    Key key;
    int16_t plain;    // code in plain mode, 0: the loop goes on waiting
    int16_t editing;  // the same while an edit field is edited
};

const KeyCase KEY_CASES[] = {
    {"F1", KEY_F1, EVENT_HELP, EVENT_HELP},
    {"Enter", KEY_ENTER, EVENT_ENTER, EVENT_ENTER},
    {"Tab", Key(9, 0), EVENT_TAB, EVENT_TAB},
    {"Shift+Tab", extended_key(SCAN_SHIFT_TAB), EVENT_BACK_TAB, EVENT_BACK_TAB},
    {"Esc", Key(27, 0), EVENT_ESCAPE, EVENT_ESCAPE},
    {"Up", extended_key(SCAN_UP), EVENT_UP, EVENT_UP},
    {"Down", extended_key(SCAN_DOWN), EVENT_DOWN, EVENT_DOWN},
    {"Left", KEY_LEFT, EVENT_LEFT, 0},
    {"Right", KEY_RIGHT, EVENT_RIGHT, 0},
    {"Space", ' ', EVENT_SPACE, 0},
    {"Home", KEY_HOME, EVENT_HOME, 0},
    {"End", KEY_END, EVENT_END, 0},
    {"PgUp", extended_key(SCAN_PAGE_UP), EVENT_PAGE_UP, 0},
    {"PgDn", extended_key(SCAN_PAGE_DOWN), EVENT_PAGE_DOWN, 0},
    {"Del", KEY_DELETE, 0, 0},
    {"Backspace", KEY_BACKSPACE, 0, 0},
    {"Ctrl+End", KEY_CTRL_END, 0, 0},
    {"Ins", KEY_INSERT, 0, 0},
    {"F2", KEY_F2, 0, 0},
    {"letter", 'a', 0, 0},
    {"Ctrl+A", Key(1, 0), 0, 0},
    {"character 255", Key(255, 0), 0, 0},
};

TEST(EventLoopKeys, EachKeyEndsTheWaitOrNotByMode) {
    for (bool editing : {false, true}) {
        for (const KeyCase& c : KEY_CASES) {
            SCOPED_TRACE(std::string(c.name) + (editing ? " while editing" : " in plain mode"));
            Scene scene;
            scene.open_dialog_controls();
            scene.keys({c.key});
            int16_t expected = editing ? c.editing : c.plain;
            EXPECT_EQ(ends([&] { event_loop(15, editing ? 2 : 0); }), expected != 0);
            EXPECT_EQ(event_inquire(0), expected);
        }
    }
}

TEST(EventLoopReport, DetailsAreTakenOverOnceAndTheCodeStays) {
    Scene scene;
    scene.open_dialog_controls();
    EXPECT_EQ(event_inquire(0), 0);
    scene.backend.click(GO_ROW, GO_COL + 1);
    event_loop(15, 0);
    EXPECT_EQ(event_inquire(0), EVENT_BUTTON);
    EXPECT_EQ(event_inquire(1), 15);
    EXPECT_EQ(event_inquire(2), 0);
    EXPECT_EQ(event_inquire(0), EVENT_BUTTON);
    EXPECT_EQ(event_inquire(1), 0);

    scene.backend.click(GAMMA_ROW, FIELD_COL);
    event_loop(15, 0);
    EXPECT_EQ(event_inquire(0), EVENT_EDIT_FIELD);
    EXPECT_EQ(event_inquire(2), 3);
    for (int16_t selector : {1, 3, 4, 17, 18, 19, 20, -1}) EXPECT_EQ(event_inquire(selector), 0) << selector;
}

TEST(EventLoopReport, WithoutAWindowTheLoopReturnsAndTheReportStays) {
    Scene scene;
    scene.keys({KEY_ENTER});
    event_loop(0, 0);
    window_close(1);
    ASSERT_TRUE(ends([] { event_loop(15, 2); }));
    EXPECT_EQ(event_inquire(0), EVENT_ENTER);
}

struct FocusCase {
    const char* name;
    int16_t button, field;
    bool visible;
    int row, col;
};

// The loop is left waiting (after one ignored key), so the cursor is seen
// where it rests during the wait.
TEST(EventLoopFocus, TheCursorRestsOnTheFocus) {
    const FocusCase cases[] = {
        {"button", 15, 0, true, GO_ROW, GO_COL + 1},
        {"another button", 16, 0, true, GO_ROW, EXIT_COL + 1},
        {"nothing", 0, 0, false, 0, 0},
        {"unknown button", 99, 0, false, 0, 0},
        {"unknown field, known button", 16, 99, true, GO_ROW, EXIT_COL + 1},
        {"field: after its text", 0, 2, true, BRIGHTNESS_ROW, FIELD_COL + 2},
        {"field and button: the field", 15, 3, true, GAMMA_ROW, FIELD_COL + 1},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.open_dialog_controls("50", "1");
        scene.keys({KEY_F2});
        EXPECT_FALSE(ends([&] { event_loop(c.button, c.field); }));
        CursorState cursor = cursor_state();
        EXPECT_EQ(cursor.visible, c.visible);
        if (c.visible) {
            EXPECT_EQ(cursor.row, c.row);
            EXPECT_EQ(cursor.col, c.col);
        }
    }
}

TEST(EventLoopFocus, TheCursorIsHiddenAfterTheLoop) {
    for (int16_t field : {0, 2}) {
        Scene scene;
        scene.open_dialog_controls();
        scene.keys({KEY_ENTER});
        event_loop(15, field);
        EXPECT_FALSE(cursor_state().visible) << field;
    }
}

}  // namespace

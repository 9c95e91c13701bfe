// Mouse hit testing: the hot-spot rectangles, the press loop with the
// pressed look, releases, the right button and primary_click.
#include <gtest/gtest.h>

#include "platform/video.h"
#include "tests/events/event_scene.h"

namespace {

struct Step {
    int row, col;
    uint16_t buttons;  // bit 0 left, bit 1 right
    InputEvent::Kind kind = InputEvent::MOUSE;  // RESIZE, RESUME: row, col and buttons unused
};

const Step RESIZED = {0, 0, 0, InputEvent::RESIZE};
const Step RESUMED = {0, 0, 0, InputEvent::RESUME};

constexpr uint16_t LEFT = 1, RIGHT = 2, UP = 0;

struct ClickCase {
    const char* name;
    int row, col;
    int16_t code;  // 0: no event, the loop goes on waiting
    int16_t id;
};

TEST(HitTest, HotSpotsCoverControlsAndTheirSurroundings) {
    const ClickCase cases[] = {
        {"first field", BRIGHTNESS_ROW, FIELD_COL, EVENT_EDIT_FIELD, 2},
        {"first field, one column past it", BRIGHTNESS_ROW, FIELD_COL + 10, EVENT_EDIT_FIELD, 2},
        {"first field, two columns past it", BRIGHTNESS_ROW, FIELD_COL + 11, 0, 0},
        {"first field, its label", BRIGHTNESS_ROW, FIELD_COL - 1, 0, 0},
        {"first field, row above", BRIGHTNESS_ROW - 1, FIELD_COL + 3, EVENT_EDIT_FIELD, 2},
        {"first field, two rows below", BRIGHTNESS_ROW + 2, FIELD_COL + 3, EVENT_EDIT_FIELD, 2},
        {"first field, two rows above", BRIGHTNESS_ROW - 2, FIELD_COL + 3, 0, 0},
        {"second field", GAMMA_ROW, FIELD_COL, EVENT_EDIT_FIELD, 3},
        {"second field, 19 columns left", GAMMA_ROW, FIELD_COL - 19, EVENT_EDIT_FIELD, 3},
        {"second field, 20 columns left", GAMMA_ROW, FIELD_COL - 20, 0, 0},
        {"second field, one column past it", GAMMA_ROW, FIELD_COL + 10, EVENT_EDIT_FIELD, 3},
        {"second field, two columns past it", GAMMA_ROW, FIELD_COL + 11, 0, 0},
        {"second field, row below", GAMMA_ROW + 1, FIELD_COL, 0, 0},
        {"button, first cell", GO_ROW, GO_COL, EVENT_BUTTON, 15},
        {"button, last cell", GO_ROW, GO_COL + 5, EVENT_BUTTON, 15},
        {"button, next cell", GO_ROW, GO_COL + 6, 0, 0},
        {"button, cell before", GO_ROW, GO_COL - 1, 0, 0},
        {"another button", GO_ROW, EXIT_COL + 7, EVENT_BUTTON, 16},
        {"top row", 1, GO_COL, 0, 0},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.open_dialog_controls();
        scene.backend.click(c.row, c.col);
        EXPECT_EQ(ends([] { event_loop(15, 0); }), c.code != 0);
        EXPECT_EQ(event_inquire(0), c.code);
        EXPECT_EQ(event_inquire(c.code == EVENT_EDIT_FIELD ? 2 : 1), c.id);
    }
}

TEST(HitTest, OverlappingHotSpotsGoToTheFirstBuilt) {
    Scene scene;
    // A button on the row above the first field lies in that field's hot spot
    // too; buttons are built first.
    edit_field_open(2, "", 8, 41, 0, 3, 10, 10);
    button_open(20, PUSH_NORMAL, "Over", 7, 43, 0, 0, BUTTON_PUSH);
    scene.backend.click(BRIGHTNESS_ROW - 1, FIELD_COL + 3);
    event_loop(0, 0);
    EXPECT_EQ(event_inquire(0), EVENT_BUTTON);
    EXPECT_EQ(event_inquire(1), 20);
}

struct PressCase {
    const char* name;
    std::vector<Step> steps;
    int16_t code;  // 0: no event, the loop goes on waiting
    int16_t id;
    int16_t primary;
    int16_t go_state, exit_state;  // afterwards (or while still waiting)
};

TEST(HitTest, PressDragAndRelease) {
    const int G = GO_ROW, g = GO_COL + 1, e = EXIT_COL + 1;
    const PressCase cases[] = {
        {"press and release", {{G, g, LEFT}, {G, g, UP}}, EVENT_BUTTON, 15, -1, PUSH_FOCUS, PUSH_NORMAL},
        {"held", {{G, g, LEFT}}, 0, 0, -1, PUSH_PRESSED, PUSH_NORMAL},
        {"dragged off", {{G, g, LEFT}, {20, 40, LEFT}}, 0, 0, -1, PUSH_FOCUS, PUSH_NORMAL},
        {"dragged off, released off", {{G, g, LEFT}, {20, 40, LEFT}, {20, 40, UP}}, 0, 0, -1, PUSH_FOCUS,
         PUSH_NORMAL},
        {"dragged off and back", {{G, g, LEFT}, {20, 40, LEFT}, {G, g + 2, LEFT}, {G, g + 2, UP}}, EVENT_BUTTON,
         15, -1, PUSH_FOCUS, PUSH_NORMAL},
        {"dragged onto another button", {{G, g, LEFT}, {G, e, LEFT}}, 0, 0, -1, PUSH_FOCUS, PUSH_PRESSED},
        {"released on another button", {{G, g, LEFT}, {G, e, LEFT}, {G, e, UP}}, EVENT_BUTTON, 16, -1,
         PUSH_FOCUS, PUSH_NORMAL},
        {"pressed on nothing, released on a button", {{20, 40, LEFT}, {G, e, LEFT}, {G, e, UP}}, EVENT_BUTTON,
         16, -1, PUSH_FOCUS, PUSH_NORMAL},
        {"dragged onto an edit field", {{G, g, LEFT}, {BRIGHTNESS_ROW, FIELD_COL, LEFT}}, EVENT_EDIT_FIELD, 2,
         -1, PUSH_FOCUS, PUSH_NORMAL},
        {"top row ends the press", {{G, g, LEFT}, {1, g, LEFT}, {1, g, UP}}, 0, 0, -1, PUSH_FOCUS, PUSH_NORMAL},
        {"right click on a button", {{G, e, RIGHT}, {G, e, UP}}, EVENT_BUTTON, 16, 0, PUSH_FOCUS, PUSH_NORMAL},
        {"right button still down", {{G, g, RIGHT}}, EVENT_BUTTON, 15, 0, PUSH_FOCUS, PUSH_NORMAL},
        {"right click on an edit field", {{GAMMA_ROW, FIELD_COL, RIGHT}, {GAMMA_ROW, FIELD_COL, UP}},
         EVENT_EDIT_FIELD, 3, 0, PUSH_FOCUS, PUSH_NORMAL},
        // The machine lets the buttons go: the press is cancelled, nothing clicked.
        {"resize while held on Go", {{G, g, LEFT}, RESIZED}, 0, 0, -1, PUSH_FOCUS, PUSH_NORMAL},
        {"resume while held on Exit", {{G, e, LEFT}, RESUMED}, 0, 0, -1, PUSH_FOCUS, PUSH_NORMAL},
        {"a click after a resize clicks", {{G, g, LEFT}, RESIZED, {G, e, LEFT}, {G, e, UP}}, EVENT_BUTTON, 16,
         -1, PUSH_FOCUS, PUSH_NORMAL},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.open_dialog_controls();
        for (const Step& s : c.steps) {
            if (s.kind == InputEvent::RESIZE)
                scene.backend.resize();
            else if (s.kind == InputEvent::RESUME)
                scene.backend.resume();
            else
                scene.backend.mouse(s.row, s.col, s.buttons);
        }
        EXPECT_EQ(ends([] { event_loop(15, 0); }), c.code != 0);
        EXPECT_EQ(event_inquire(0), c.code);
        EXPECT_EQ(event_inquire(c.code == EVENT_EDIT_FIELD ? 2 : 1), c.id);
        EXPECT_EQ(primary_click, c.primary);
        EXPECT_EQ(button_inquire(15), c.go_state);
        EXPECT_EQ(button_inquire(16), c.exit_state);
    }
}

TEST(HitTest, APressedButtonCarriesTheCursor) {
    Scene scene;
    scene.open_dialog_controls();
    scene.backend.mouse(GO_ROW, EXIT_COL + 4, LEFT);
    EXPECT_FALSE(ends([] { event_loop(15, 0); }));
    CursorState cursor = cursor_state();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.row, GO_ROW);
    EXPECT_EQ(cursor.col, EXIT_COL + 1);
}

// While a field is edited each pass checks the mouse twice; the second check
// must neither turn a right click into a left one nor swallow what follows.
TEST(HitTest, ARightClickStaysARightClickWhileEditing) {
    Scene scene;
    scene.open_dialog_controls();
    scene.backend.click(GO_ROW, GO_COL + 1, RIGHT);
    scene.backend.click(GO_ROW, EXIT_COL + 1, LEFT);
    event_loop(15, 2);
    EXPECT_EQ(event_inquire(0), EVENT_BUTTON);
    EXPECT_EQ(event_inquire(1), 15);
    EXPECT_EQ(primary_click, 0);
    event_loop(15, 2);
    EXPECT_EQ(event_inquire(0), EVENT_BUTTON);
    EXPECT_EQ(event_inquire(1), 16);
    EXPECT_EQ(primary_click, -1);
}

TEST(HitTest, AKeyEventAfterARightClickIsAPrimaryClick) {
    Scene scene;
    scene.open_dialog_controls();
    scene.backend.click(GO_ROW, GO_COL + 1, RIGHT);
    scene.keys({KEY_ENTER});
    event_loop(15, 0);
    EXPECT_EQ(primary_click, 0);
    event_loop(15, 0);
    EXPECT_EQ(event_inquire(0), EVENT_ENTER);
    EXPECT_EQ(primary_click, -1);
}

// With the right button held across calls each call reports the button
// again; a key read in the same pass replaces the code, the detail stays.
TEST(HitTest, AKeyInTheSamePassReplacesTheMouseEventsCode) {
    Scene scene;
    scene.open_dialog_controls();
    scene.backend.mouse(GO_ROW, GO_COL + 1, RIGHT);
    scene.keys({KEY_ENTER});
    // While the button is held, polls wait briefly for more; these ignored
    // keys arrive during those waits.
    for (int i = 0; i < 2; i++) {
        scene.backend.gap();
        scene.keys({KEY_F2});
    }
    event_loop(15, 0);
    EXPECT_EQ(event_inquire(0), EVENT_BUTTON);
    EXPECT_EQ(event_inquire(1), 15);
    event_loop(15, 0);
    EXPECT_EQ(event_inquire(0), EVENT_ENTER);
    EXPECT_EQ(event_inquire(1), 15);
}

// A window may hold more controls than a map has room for: those past the
// 25th hot spot are simply not hot.
TEST(HitTest, ControlsPastTheMapsCapacityAreNoHotSpots) {
    Scene scene;
    for (int16_t i = 1; i <= MAX_BUTTONS; i++)
        button_open(i, PUSH_NORMAL, "", static_cast<int16_t>(1 + (i - 1) / 10),
                    static_cast<int16_t>(1 + 6 * ((i - 1) % 10)), 0, 0, BUTTON_PUSH);
    edit_field_open(30, "", 10, 10, 0, 3, 10, 10);
    scene.backend.click(11, 12);
    EXPECT_FALSE(ends([] { event_loop(0, 0); }));
    EXPECT_EQ(event_inquire(0), 0);

    // The 25th button, window row 3, column 25, is the map's last entry.
    scene.backend.mouse(4, 2 + 6 * 4, LEFT);
    EXPECT_FALSE(ends([] { event_loop(0, 0); }));
    EXPECT_EQ(button_inquire(MAX_BUTTONS), PUSH_PRESSED);
}

TEST(HitTest, WithoutAMouseOnlyKeysEndTheWait) {
    Scene scene(false);
    scene.open_dialog_controls();
    primary_click = 0;
    scene.keys({KEY_ENTER});
    event_loop(15, 2);
    EXPECT_EQ(event_inquire(0), EVENT_ENTER);
    EXPECT_EQ(primary_click, -1);
}

TEST(HitTest, AReleaseOnAnotherWindowCountsOnlyWhenNotModal) {
    for (int16_t modal : {0, -1}) {
        SCOPED_TRACE(modal ? "modal" : "not modal");
        Scene scene;
        int16_t row1 = 10, col1 = 20, row2 = 15, col2 = 50;
        window_open(2, row1, col1, row2, col2, 15, 4, 7, 4, 15, 0, 0, 0, modal, 1, "");
        scene.backend.click(3, 5);
        EXPECT_EQ(ends([] { event_loop(0, 0); }), modal == 0);
        EXPECT_EQ(event_inquire(0), modal == 0 ? EVENT_WINDOW : 0);
        EXPECT_EQ(event_inquire(3), modal == 0 ? 1 : 0);
    }
}

}  // namespace

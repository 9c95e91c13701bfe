// Editing the focused field in place: typing in both modes, caret moves,
// deletion, sideways scrolling, and the text stored back when the wait ends.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/video.h"
#include "tests/events/event_scene.h"

namespace {

// The field sits at screen row 9 from column 42 (window row 8, column 41).
constexpr int16_t FIELD = 2;

std::string shown(int width) { return ScriptedBackend::row_text(BRIGHTNESS_ROW).substr(FIELD_COL - 1, width); }

struct EditCase {
    const char* name;
    std::string text;
    int16_t width, max_length;
    std::vector<Key> keys;  // Enter follows
    std::string stored;
    std::string shown;  // the field's visible columns afterwards
    int caret;          // caret column in the field afterwards
    int bells;
};

TEST(Editing, KeysEditTheTextAndTheView) {
    const EditCase cases[] = {
        {"typing at the end", "ab", 10, 10, {'c', 'd'}, "abcd", "abcd      ", 4, 0},
        {"space is typed", "ab", 10, 10, {' ', 'c'}, "ab c", "ab c      ", 4, 0},
        {"insert at the start", "ab", 10, 10, {KEY_HOME, 'X'}, "Xab", "Xab       ", 1, 0},
        {"Ins: overwrite", "abc", 10, 10, {KEY_HOME, KEY_INSERT, 'X', 'Y'}, "XYc", "XYc       ", 2, 0},
        {"overwrite appends at the end", "ab", 10, 10, {KEY_INSERT, 'c'}, "abc", "abc       ", 3, 0},
        {"Ins twice: insert again", "abc", 10, 10, {KEY_HOME, KEY_INSERT, KEY_INSERT, 'X'}, "Xabc", "Xabc      ",
         1, 0},
        {"full text, insert: bell", "abcde", 10, 5, {'x'}, "abcde", "abcde     ", 5, 1},
        {"full text, overwrite at the end: nothing", "abcde", 10, 5, {KEY_INSERT, 'x'}, "abcde", "abcde     ", 5,
         0},
        {"full text, overwrite inside", "abcde", 10, 5, {KEY_HOME, KEY_INSERT, 'x'}, "xbcde", "xbcde     ", 1, 0},
        {"max_length 0", "", 10, 0, {'a', 'b'}, "", "          ", 0, 2},
        {"text longer than the field: the end is shown", "abcdefgh", 5, 20, {}, "abcdefgh", "efgh ", 4, 0},
        {"typing in the last column scrolls", "abcdefgh", 5, 20, {'X'}, "abcdefghX", "fghX ", 4, 0},
        {"Left to column 0", "abcdefgh", 5, 20, {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT}, "abcdefgh", "efgh ", 0,
         0},
        {"Left in column 0 scrolls", "abcdefgh", 5, 20, {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT},
         "abcdefgh", "cdefg", 0, 0},
        {"Left at the start", "ab", 10, 10, {KEY_HOME, KEY_LEFT}, "ab", "ab        ", 0, 0},
        {"Right stops after the text", "ab", 10, 10, {KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}, "ab",
         "ab        ", 2, 0},
        {"Right in the last column scrolls", "abcdefgh", 5, 20,
         {KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}, "abcdefgh", "bcdef", 4, 0},
        {"Backspace", "abc", 10, 10, {KEY_BACKSPACE}, "ab", "ab        ", 2, 0},
        {"Backspace at the start", "abc", 10, 10, {KEY_HOME, KEY_BACKSPACE}, "abc", "abc       ", 0, 0},
        {"Backspace in column 1 scrolls", "abcdefgh", 5, 20, {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_BACKSPACE},
         "abcdfgh", "dfgh ", 1, 0},
        {"Backspace in column 0 scrolls", "abcdefgh", 5, 20, {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_BACKSPACE},
         "abcefgh", "efgh ", 0, 0},
        {"Del in the middle", "abc", 10, 10, {KEY_HOME, KEY_DELETE}, "bc", "bc        ", 0, 0},
        {"Del at the end", "abc", 10, 10, {KEY_DELETE}, "abc", "abc       ", 3, 0},
        {"Home in a scrolled field", "abcdefgh", 5, 20, {KEY_HOME}, "abcdefgh", "abcde", 0, 0},
        {"End", "abcdefgh", 5, 20, {KEY_HOME, KEY_END}, "abcdefgh", "efgh ", 4, 0},
        {"End after deletions", "abcdefgh", 5, 20,
         {KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_END}, "abcd", "abcd ", 4, 0},
        {"Ctrl+End", "abcdef", 10, 10, {KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_CTRL_END}, "ab", "ab        ", 2, 0},
        {"ignored keys", "ab", 10, 10, {extended_key(SCAN_PAGE_UP), KEY_F2, Key(1, 0)}, "ab", "ab        ", 2, 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        edit_field_open(FIELD, c.text, 8, 41, 0, 3, c.width, c.max_length);
        scene.keys(c.keys);
        scene.keys({KEY_ENTER});
        event_loop(0, FIELD);
        EXPECT_EQ(event_inquire(0), EVENT_ENTER);
        EXPECT_EQ(edit_field_text(FIELD), c.stored);
        EXPECT_EQ(shown(c.width), c.shown);
        EXPECT_EQ(cursor_state().col - FIELD_COL, c.caret);
        EXPECT_EQ(scene.backend.bells(), c.bells);
    }
}

// A field no column wide shows nothing while it is edited, in either mode;
// the caret stays on its cell and the text is kept as typed.
TEST(Editing, AFieldOfWidthZeroDrawsNothing) {
    Scene scene;
    edit_field_open(FIELD, "ab", 8, 41, 0, 3, 0, 10);
    const VideoCell marker = {'#', 0x4E};
    video_memory[BRIGHTNESS_ROW - 1][FIELD_COL - 1] = marker;
    scene.keys({'c', KEY_HOME, KEY_INSERT, 'X', KEY_END, 'd', KEY_ENTER});
    event_loop(0, FIELD);
    EXPECT_EQ(edit_field_text(FIELD), "Xbcd");
    const VideoCell cell = video_memory[BRIGHTNESS_ROW - 1][FIELD_COL - 1];
    EXPECT_EQ(cell.character, marker.character);
    EXPECT_EQ(cell.attribute, marker.attribute);
    EXPECT_EQ(cursor_state().col, FIELD_COL);
}

TEST(Editing, TheCursorShapeFollowsTheMode) {
    struct {
        std::vector<Key> keys;
        int start_line;
    } cases[] = {{{KEY_F2}, 6}, {{KEY_INSERT}, 0}, {{KEY_INSERT, KEY_INSERT}, 6}};
    for (const auto& c : cases) {
        Scene scene;
        edit_field_open(FIELD, "ab", 8, 41, 0, 3, 10, 10);
        scene.keys(c.keys);
        EXPECT_FALSE(ends([] { event_loop(0, FIELD); }));
        EXPECT_EQ(cursor_state().start_line, c.start_line);
        EXPECT_EQ(cursor_state().end_line, 7);
    }
    // After the wait the shape is the insert one again.
    Scene scene;
    edit_field_open(FIELD, "ab", 8, 41, 0, 3, 10, 10);
    scene.keys({KEY_INSERT, KEY_ENTER});
    event_loop(0, FIELD);
    EXPECT_EQ(cursor_state().start_line, 6);
}

TEST(Editing, EveryEventStoresTheTextTypedSoFar) {
    struct {
        const char* name;
        std::function<void(Scene&)> end;
        int16_t code;
    } cases[] = {
        {"Tab", [](Scene& s) { s.keys({Key(9, 0)}); }, EVENT_TAB},
        {"Esc", [](Scene& s) { s.keys({Key(27, 0)}); }, EVENT_ESCAPE},
        {"F1", [](Scene& s) { s.keys({KEY_F1}); }, EVENT_HELP},
        {"Up", [](Scene& s) { s.keys({extended_key(SCAN_UP)}); }, EVENT_UP},
        {"Down", [](Scene& s) { s.keys({extended_key(SCAN_DOWN)}); }, EVENT_DOWN},
        {"Shift+Tab", [](Scene& s) { s.keys({extended_key(SCAN_SHIFT_TAB)}); }, EVENT_BACK_TAB},
        {"click on a button", [](Scene& s) { s.backend.click(GO_ROW, GO_COL + 1); }, EVENT_BUTTON},
        {"click on the other field", [](Scene& s) { s.backend.click(GAMMA_ROW, FIELD_COL); }, EVENT_EDIT_FIELD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.open_dialog_controls("50", "1");
        scene.keys({KEY_BACKSPACE, '7'});
        c.end(scene);
        event_loop(15, 2);
        EXPECT_EQ(event_inquire(0), c.code);
        EXPECT_EQ(edit_field_text(2), "57");
        EXPECT_EQ(edit_field_text(3), "1");
    }
}

TEST(Editing, EachCallStartsAtTheEndInInsertMode) {
    Scene scene;
    edit_field_open(FIELD, "abc", 8, 41, 0, 3, 10, 10);
    scene.keys({KEY_HOME, KEY_INSERT, KEY_ENTER, KEY_LEFT, 'X', KEY_ENTER});
    event_loop(0, FIELD);
    event_loop(0, FIELD);
    EXPECT_EQ(edit_field_text(FIELD), "abXc");
}

TEST(Editing, AStoredTextOf255CharactersReadsBackWhole) {
    Scene scene;
    std::string full(EDIT_TEXT_LENGTH, 'q');
    full.back() = 'z';
    edit_field_open(FIELD, full, 8, 41, 0, 3, 10, EDIT_TEXT_LENGTH);
    scene.keys({'x', KEY_ENTER});
    event_loop(0, FIELD);
    EXPECT_EQ(edit_field_text(FIELD), full);
    EXPECT_EQ(scene.backend.bells(), 1);
}

// The record holds 255 characters: a larger limit must not let the user type
// characters that would then be cut off unseen.
TEST(Editing, ALimitAboveTheRecordsRoomStopsAt255) {
    Scene scene;
    edit_field_open(FIELD, std::string(250, 'a'), 8, 41, 0, 3, 10, 300);
    scene.keys({'1', '2', '3', '4', '5', '6', '7', KEY_ENTER});
    event_loop(0, FIELD);
    EXPECT_EQ(edit_field_text(FIELD), std::string(250, 'a') + "12345");
    EXPECT_EQ(scene.backend.bells(), 2);
}

TEST(Editing, AMarkInTheMiddleEndsTheTextAndTheRestIsReplaced) {
    Scene scene;
    edit_field_open(FIELD, "abc", 8, 41, 0, 3, 10, 10);
    char* record = edit_field_table[edit_field_find(FIELD)].text;
    std::memcpy(record, "ab\0xyz", 6);
    scene.keys({'Q', KEY_ENTER});
    event_loop(0, FIELD);
    EXPECT_EQ(std::string(record, 4), std::string("abQ\0", 4));
    EXPECT_EQ(std::string(record + 4, EDIT_TEXT_LENGTH - 4), std::string(EDIT_TEXT_LENGTH - 4, ' '));
}

TEST(Editing, DrawingStaysInsideTheWindow) {
    Scene scene;
    int16_t row1 = 10, col1 = 20, row2 = 15, col2 = 49;
    window_open(2, row1, col1, row2, col2, 15, 4, 7, 4, 15, 0, 0, 0, -1, 1, "");
    edit_field_open(FIELD, "ab", 2, 25, 0, 3, 10, 10);  // screen columns 44..53
    scene.keys({'c', KEY_HOME, KEY_INSERT, 'X', KEY_ENTER});
    event_loop(0, FIELD);
    std::string row = ScriptedBackend::row_text(11);
    EXPECT_EQ(row.substr(43, 6), "Xbc   ");
    EXPECT_EQ(static_cast<uint8_t>(row[49]), 179);
}

}  // namespace

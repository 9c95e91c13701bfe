// Buttons on windows opened as the program opens them: every kind's look cell
// by cell, erasing, refusals, the table's capacity and packing, handles shared
// between windows, state changes, and drawing that must stay in the window.
#include "controls/button.h"

#include <ostream>
#include <string>
#include <vector>

#include "controls/edit_field.h"
#include "controls_fixture.h"
#include "platform/mouse_driver.h"

namespace {

// A run of neighbouring cells in one attribute. The characters are screen bytes, compared one to
// one with video memory, so a length in bytes is also a length in cells.
struct Span {
    std::string chars;
    uint8_t attribute;
};

// One button and the cells it must produce. Positions are relative to the window. Kinds that take
// their width from the label leave row2 and col2 at 0, and an empty list of spans means that the
// kind draws nothing.
struct Look {
    const char* name;
    bool alert;  // on the alert window, else on the main dialog
    int16_t kind, state;
    const char* label;
    int16_t row1, col1, row2, col2;
    bool vertical;
    std::vector<Span> spans;  // expected cells from (row1, col1) on
};

// The background is the high half of the attribute: 15 on 7 gives 7 * 16 + 15 = 127. The values
// must agree with the colours the fixture passes to window_open.
constexpr uint8_t DIALOG_TEXT = colour(0, 7), DIALOG_HIGHLIGHT = colour(15, 7), DIALOG_PRESSED = colour(7, 0);
constexpr uint8_t ALERT_TEXT = colour(15, 4), ALERT_PRESSED = colour(4, 15), ALERT_FRAME = colour(7, 4);
constexpr uint8_t SCROLL = colour(0, 7);
// Strings of one character rather than chars, so that TRACK + TRACK in the table joins two cells
// instead of adding two numbers.
const std::string TRACK(1, '\xB0'), THUMB(1, '\xDB');

// The scroll bars show how a state becomes a position: it is the thumb's distance from the first
// arrow. The vertical bar on rows 1..6 with state 2 has an arrow, one track cell, the thumb, two
// track cells and an arrow, six cells in all. An option that is on is the one look here whose mark
// has a colour of its own, 4 on 7.
const Look LOOKS[] = {
    {"push_normal_dialog", false, BUTTON_PUSH, PUSH_NORMAL, "Go", 3, 5, 0, 0, false, {{"< Go >", DIALOG_TEXT}}},
    {"push_focus_dialog", false, BUTTON_PUSH, PUSH_FOCUS, "Exit", 3, 5, 0, 0, false,
     {{"<", DIALOG_HIGHLIGHT}, {" Exit ", DIALOG_TEXT}, {">", DIALOG_HIGHLIGHT}}},
    {"push_pressed_dialog", false, BUTTON_PUSH, PUSH_PRESSED, "Help", 3, 5, 0, 0, false, {{"< Help >", DIALOG_PRESSED}}},
    {"push_normal_alert", true, BUTTON_PUSH, PUSH_NORMAL, "YES", 2, 3, 0, 0, false, {{"< YES >", ALERT_TEXT}}},
    {"push_focus_alert", true, BUTTON_PUSH, PUSH_FOCUS, "NO", 2, 3, 0, 0, false,
     {{"<", ALERT_TEXT}, {" NO ", ALERT_TEXT}, {">", ALERT_TEXT}}},
    {"push_pressed_alert", true, BUTTON_PUSH, PUSH_PRESSED, "OK", 2, 3, 0, 0, false, {{"< OK >", ALERT_PRESSED}}},
    {"check_box_off", true, BUTTON_CHECK_BOX, 1, "Sound", 4, 2, 0, 0, false, {{"[ ] Sound", ALERT_TEXT}}},
    {"check_box_on", false, BUTTON_CHECK_BOX, 2, "Sound", 4, 2, 0, 0, false, {{"[X] Sound", DIALOG_TEXT}}},
    {"option_off", false, BUTTON_OPTION, 1, "Red", 6, 10, 0, 0, false, {{"( ) Red", DIALOG_TEXT}}},
    {"option_on", false, BUTTON_OPTION, 2, "Red", 6, 10, 0, 0, false,
     {{"(", DIALOG_TEXT}, {"\xF9", colour(4, 7)}, {") Red", DIALOG_TEXT}}},
    {"vertical_scroll_bar", true, BUTTON_VSCROLL, 2, "", 1, 40, 6, 40, true,
     {{"\x18", SCROLL}, {TRACK, SCROLL}, {THUMB, SCROLL}, {TRACK + TRACK, SCROLL}, {"\x19", SCROLL}}},
    {"horizontal_scroll_bar", false, BUTTON_HSCROLL, 3, "", 10, 4, 10, 10, false,
     {{"\x1B", SCROLL}, {TRACK + TRACK, SCROLL}, {THUMB, SCROLL}, {TRACK + TRACK, SCROLL}, {"\x1A", SCROLL}}},
    {"press_area", false, BUTTON_PRESS_AREA, 7, "Area", 5, 5, 6, 12, false, {}},
    {"release_area", true, BUTTON_RELEASE_AREA, 0, "Area", 5, 5, 6, 12, false, {}},
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure.
// Without it the struct would be shown as raw bytes.
void PrintTo(const Look& look, std::ostream* out) { *out << look.name; }

// Takes the fresh machine and tables from ControlsTest and adds the parameter, so each look runs
// on a screen that no other look has drawn on.
class ButtonLook : public ControlsTest, public ::testing::WithParamInterface<Look> {};

// Screen cell of the k-th cell of a look, counted from the button's first cell.
std::pair<int, int> look_cell(const Look& look, int k) {
    // Both the window's origin and the button's position count from 1, hence the - 1. Row 2,
    // column 3 of the alert window is screen row 9 + 2 - 1 = 10, column 21 + 3 - 1 = 23.
    const int row = (look.alert ? ALERT_ROW1 : 2) + look.row1 - 1;
    const int col = (look.alert ? ALERT_COL1 : 2) + look.col1 - 1;
    return look.vertical ? std::pair{row + k, col} : std::pair{row, col + k};
}

// Follows one button from opening to closing. Markers are planted before the button opens, since a
// draw or an erase that runs one cell too far can be seen only if that cell held something else.
TEST_P(ButtonLook, DrawsEachCellAndErasesExactlyItsExtent) {
    const Look& look = GetParam();
    look.alert ? open_alert_window() : open_dialog_window();
    // Closing must leave blanks in the window's frame colour. On the alert window that is 7 on 4
    // and differs from the text's 15 on 4; on the dialog the two are the same, so either constant
    // would do there.
    const uint8_t fill = look.alert ? ALERT_FRAME : DIALOG_TEXT;
    int extent = 0;
    for (const Span& span : look.spans) extent += static_cast<int>(span.chars.size());
    // The cell just past the last one, below a vertical bar and to the right of other kinds. With
    // an extent of 0 it is the button's own first cell, so a press or release area that drew
    // anything there would destroy the marker.
    const auto [after_row, after_col] = look_cell(look, extent);
    const auto [first_row, first_col] = look_cell(look, 0);
    put_marker(after_row, after_col);
    if (extent == 0) put_marker(first_row, first_col);

    button_open(7, look.state, look.label, look.row1, look.col1, look.row2, look.col2, look.kind);
    ASSERT_EQ(button_count, 1);
    EXPECT_EQ(button_inquire(7), look.state);
    int k = 0;
    for (const Span& span : look.spans) {
        for (char expected : span.chars) {
            // k runs on across the spans, since each span begins where the one before it ended. It
            // has already moved on when the messages are built, so they print k - 1.
            const auto [row, col] = look_cell(look, k++);
            const VideoCell cell = video_memory[row - 1][col - 1];
            EXPECT_EQ(cell.character, static_cast<uint8_t>(expected)) << "cell " << k - 1;
            EXPECT_EQ(cell.attribute, span.attribute) << "cell " << k - 1;
        }
    }
    EXPECT_TRUE(has_marker(after_row, after_col));
    if (extent == 0) {
        EXPECT_TRUE(has_marker(first_row, first_col));
    }

    button_close(7);
    EXPECT_EQ(button_count, 0);
    // The same cells are walked again after closing: each must be a blank in the fill colour,
    // while the marker beyond them has to survive the erasing as well.
    for (k = 0; k < extent; ++k) {
        const auto [row, col] = look_cell(look, k);
        EXPECT_EQ(video_memory[row - 1][col - 1].character, ' ') << "cell " << k;
        EXPECT_EQ(video_memory[row - 1][col - 1].attribute, fill) << "cell " << k;
    }
    EXPECT_TRUE(has_marker(after_row, after_col));
    if (extent == 0) {
        EXPECT_TRUE(has_marker(first_row, first_col));
    }
}

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores and wants no duplicates. A new look needs a name that keeps to this.
INSTANTIATE_TEST_SUITE_P(Kinds, ButtonLook, ::testing::ValuesIn(LOOKS),
                         [](const auto& info) { return std::string(info.param.name); });

// A kind and state that don't go together, with the full message expected on the screen.
struct Refusal {
    int16_t kind, state;
    const char* message;
};

// On a window of fixed size a refusal is spoken: the message goes to the text cursor and the table
// stays empty. The cases lie just outside the accepted ranges, such as 0 and 4 for a push button
// that takes 1 to 3, and kinds 0 and 8 on either side of 1 to 7.
TEST_F(ControlsTest, MismatchedKindAndStateSaysWhyAndOpensNothing) {
    const Refusal refusals[] = {
        {BUTTON_PUSH, 0, "Cannot open button: kind 1 does not take state 0"},
        {BUTTON_PUSH, 4, "Cannot open button: kind 1 does not take state 4"},
        {BUTTON_CHECK_BOX, 3, "Cannot open button: kind 2 does not take state 3"},
        {BUTTON_OPTION, -1, "Cannot open button: kind 3 does not take state -1"},
        {0, 1, "Cannot open button: kind 0 does not take state 1"},
        {8, 1, "Cannot open button: kind 8 does not take state 1"},
    };
    open_dialog_window();
    for (const Refusal& refusal : refusals) {
        // The cursor is set again for every case because each message moves it to the start of the
        // next row. The snapshot leaves out row 20 from column 5 on, where the message goes, so a
        // change anywhere else is reported.
        text_locate(20, 5);
        const std::string before = screen_outside(20, 5, 20, 80);
        button_open(3, refusal.state, "Go", 2, 2, 0, 0, refusal.kind);
        EXPECT_EQ(button_count, 0) << refusal.message;
        const std::string message(refusal.message);
        EXPECT_EQ(screen_chars(20, 5, static_cast<int>(message.size())), message);
        EXPECT_EQ(first_change(before, screen_outside(20, 5, 20, 80)), "") << refusal.message;
        EXPECT_EQ(text_row(), 21);
        EXPECT_EQ(text_col(), 1);
    }
    // The program goes on: a sound button still opens.
    button_open(3, PUSH_NORMAL, "Go", 2, 2, 0, 0, BUTTON_PUSH);
    EXPECT_EQ(button_count, 1);
}

// Here a refusal prints nothing. The test for a sizable window therefore has to come before the
// one for kind and state, or the mismatched buttons would write their message at the cursor.
TEST_F(ControlsTest, SizableWindowTakesOnlyScrollBarsAndRefusesSilently) {
    open_alert_window(2, 1);
    const int16_t silent_kinds[] = {BUTTON_PUSH, BUTTON_CHECK_BOX, BUTTON_OPTION, BUTTON_PRESS_AREA,
                                    BUTTON_RELEASE_AREA};
    text_locate(3, 3);
    const std::string before = whole_screen();
    for (int16_t kind : silent_kinds) {
        button_open(1, 1, "Go", 2, 2, 3, 9, kind);
        button_open(2, 9, "Go", 2, 2, 3, 9, kind);  // a mismatch is refused silently too
    }
    EXPECT_EQ(button_count, 0);
    EXPECT_EQ(first_change(before, whole_screen()), "");
    // A printed message would have moved the cursor to the next row, so its staying at 3, 3
    // confirms the silence independently of the screen comparison.
    EXPECT_EQ(text_row(), 3);
    EXPECT_EQ(text_col(), 3);

    // Scroll bars are accepted on the same window, which shows that the refusals above come from
    // the kind and not from the window as such.
    button_open(1, 1, "", 1, 1, 5, 1, BUTTON_VSCROLL);
    button_open(2, 1, "", 7, 1, 7, 9, BUTTON_HSCROLL);
    EXPECT_EQ(button_count, 2);
}

// SetUp prepares the tables but opens no window, so there is no current window to own a button.
// Opening, showing and closing all must then do nothing, and a search gives 0, which can't be a
// position because entries count from 1.
TEST_F(ControlsTest, NothingHappensWithoutAWindow) {
    const std::string before = whole_screen();
    button_open(1, PUSH_NORMAL, "Go", 2, 2, 0, 0, BUTTON_PUSH);
    button_show(1);
    button_close(0);
    EXPECT_EQ(button_count, 0);
    EXPECT_EQ(button_find(1), 0);
    EXPECT_EQ(first_change(before, whole_screen()), "");
}

// Each call gets handle 5 while only 4 exists. Button 4 is there so that a call falling back on
// the first or last entry would change the count or the screen.
TEST_F(ControlsTest, UnknownHandleChangesNothing) {
    open_dialog_window();
    button_open(4, PUSH_FOCUS, "Go", 2, 2, 0, 0, BUTTON_PUSH);
    const std::string before = whole_screen();
    button_show(5);
    button_set_state(5, 1);
    button_toggle(5);
    button_close(5);
    EXPECT_EQ(button_inquire(5), 0);
    EXPECT_EQ(button_find(5), 0);
    EXPECT_EQ(button_count, 1);
    EXPECT_EQ(first_change(before, whole_screen()), "");
}

// Window-relative cell (r, c) of the main dialog on the screen.
int dialog_row(int r) { return r + 1; }
int dialog_col(int c) { return c + 1; }

// A full table drops a new button without a message, before anything is drawn. A button drawn
// without a table entry could not be found again to be erased.
TEST_F(ControlsTest, TwentySixthButtonIsNotOpenedNorDrawn) {
    open_dialog_window();
    for (int16_t handle = 1; handle <= MAX_BUTTONS; ++handle) {
        // Spreads the buttons so that none covers another: handles 1 to 20 go down rows 1 to 20 in
        // column 1, and handle 21 starts again at row 1 in column 20 / 20 * 10 + 1 = 11.
        button_open(handle, PUSH_NORMAL, "B", static_cast<int16_t>((handle - 1) % 20 + 1),
                    static_cast<int16_t>((handle - 1) / 20 * 10 + 1), 0, 0, BUTTON_PUSH);
    }
    ASSERT_EQ(button_count, MAX_BUTTONS);
    const std::string before = whole_screen();
    // Row 22 is below the rows used so far, so a button drawn there by mistake would meet blank
    // cells and be noticed.
    button_open(26, PUSH_NORMAL, "Full", 22, 40, 0, 0, BUTTON_PUSH);
    EXPECT_EQ(button_count, MAX_BUTTONS);
    EXPECT_EQ(button_find(26), 0);
    EXPECT_EQ(first_change(before, whole_screen()), "");

    // Re-opening a handle that is there still works on a full table.
    button_open(3, PUSH_FOCUS, "Again", 22, 40, 0, 0, BUTTON_PUSH);
    EXPECT_EQ(button_count, MAX_BUTTONS);
    // The old record of handle 3 is taken out first, which frees a place. The new one goes to the
    // end, so the handle is now found at the last position and no longer at 3.
    EXPECT_EQ(button_find(3), MAX_BUTTONS);
    EXPECT_EQ(screen_chars(dialog_row(22), dialog_col(40), 9), "< Again >");
}

struct LabelCase {
    const char* label;
    const char* stored;  // without trailing blanks
    const char* drawn;
};

// The first label has 31 characters and loses its last one. Trailing blanks don't count towards
// the width, leading ones do, and an empty label still draws its two brackets with two blanks
// between them.
TEST_F(ControlsTest, LabelIsCutToThirtyAndDrawnWithoutTrailingBlanks) {
    const LabelCase cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "< ABCDEFGHIJKLMNOPQRSTUVWXYZ0123 >"},
        {"OK  ", "OK", "< OK >"},
        {"  OK", "  OK", "<   OK >"},
        {"", "", "<  >"},
    };
    open_dialog_window();
    for (const LabelCase& c : cases) {
        const std::string drawn(c.drawn);
        const int width = static_cast<int>(drawn.size());
        // The marker sits right behind the expected width. For "OK" with two trailing blanks the
        // button is 6 cells wide, so if the blanks were drawn too, the marker would be
        // overwritten.
        put_marker(dialog_row(5), dialog_col(3) + width);
        button_open(1, PUSH_NORMAL, c.label, 5, 3, 0, 0, BUTTON_PUSH);
        EXPECT_EQ(screen_chars(dialog_row(5), dialog_col(3), width), drawn);
        EXPECT_TRUE(has_marker(dialog_row(5), dialog_col(3) + width)) << c.label;
        EXPECT_EQ(fixed_text_trimmed(button_table[1].text, BUTTON_TEXT_LENGTH), c.stored);
        button_close(1);
        EXPECT_EQ(screen_chars(dialog_row(5), dialog_col(3), width), std::string(width, ' '));
        EXPECT_TRUE(has_marker(dialog_row(5), dialog_col(3) + width)) << c.label;
    }
}

// Opening a handle that is in use in the current window amounts to closing it and opening it anew.
// Order in the table is order of opening, so handle 6 moves up to position 2 and handle 5 takes
// position 3.
TEST_F(ControlsTest, ReopeningAHandleMovesItToTheEndAndBlanksTheOldCells) {
    open_dialog_window();
    button_open(4, PUSH_NORMAL, "Four", 2, 2, 0, 0, BUTTON_PUSH);
    button_open(5, PUSH_NORMAL, "Five", 4, 2, 0, 0, BUTTON_PUSH);
    button_open(6, PUSH_NORMAL, "Six", 6, 2, 0, 0, BUTTON_PUSH);
    button_open(5, PUSH_FOCUS, "Again", 8, 30, 0, 0, BUTTON_PUSH);

    ASSERT_EQ(button_count, 3);
    EXPECT_EQ(button_table[1].handle, 4);
    EXPECT_EQ(button_table[2].handle, 6);
    EXPECT_EQ(button_table[3].handle, 5);
    EXPECT_EQ(button_find(5), 3);
    EXPECT_EQ(button_inquire(5), PUSH_FOCUS);
    // "< Five >" was 8 cells wide at row 4. The new button is elsewhere, so these cells are blank
    // only if the old one was erased by its old position and label.
    EXPECT_EQ(screen_chars(dialog_row(4), dialog_col(2), 8), std::string(8, ' '));
    EXPECT_EQ(screen_chars(dialog_row(8), dialog_col(30), 9), "< Again >");
    EXPECT_EQ(screen_attributes(dialog_row(8), dialog_col(30), 1), std::string(1, char(DIALOG_HIGHLIGHT)));
}

// The handle to close, and the handles expected to remain, in table order.
struct Packing {
    int16_t closed;
    std::vector<int16_t> left;
};

// Closes the first, the middle and the last of three in turn. Entries behind the closed one move
// down by one and keep their order, so the used entries stay at 1 to button_count without a gap.
TEST_F(ControlsTest, ClosingKeepsTheTablePackedWithRecordsIntact) {
    const Packing cases[] = {{1, {2, 3}}, {2, {1, 3}}, {3, {1, 2}}};
    const char* labels[] = {"", "One", "Two", "Three"};
    for (const Packing& c : cases) {
        window_close(0);
        open_dialog_window();
        for (int16_t h = 1; h <= 3; ++h) {
            // State, label and row all depend on the handle, 2 * h for the row. A record that was
            // moved only in part would mix the values of two buttons and fail below.
            button_open(h, static_cast<int16_t>(h), labels[h], static_cast<int16_t>(2 * h), 5, 0, 0, BUTTON_PUSH);
        }
        button_close(c.closed);
        ASSERT_EQ(button_count, 2);
        for (size_t p = 0; p < c.left.size(); ++p) {
            const ButtonRecord& button = button_table[p + 1];
            const int16_t h = c.left[p];
            EXPECT_EQ(button.handle, h);
            EXPECT_EQ(button.window, 1);
            EXPECT_EQ(button.state, h);
            EXPECT_EQ(button.row1, 2 * h);
            EXPECT_EQ(fixed_text_trimmed(button.text, BUTTON_TEXT_LENGTH), labels[h]);
        }
        // Whichever handle was closed, entry 3 is the one vacated, since the others have moved
        // down. In this table a free entry has handle -1.
        EXPECT_EQ(button_table[3].handle, -1) << "the freed entry is free";
    }
}

// A button is identified by its handle together with its window. Calls that take a handle look in
// the current window, so the same number 15 leads to entry 2 or entry 1 depending on which window
// is current.
TEST_F(ControlsTest, SameHandleInTwoWindowsIsTwoButtons) {
    open_dialog_window();
    button_open(15, PUSH_NORMAL, "Go", 20, 2, 0, 0, BUTTON_PUSH);
    open_alert_window();
    button_open(15, PUSH_FOCUS, "OK", 2, 2, 0, 0, BUTTON_PUSH);
    ASSERT_EQ(button_count, 2);
    EXPECT_EQ(button_find(15), 2);
    EXPECT_EQ(button_inquire(15), PUSH_FOCUS);

    window_set_current(1);
    EXPECT_EQ(button_find(15), 1);
    EXPECT_EQ(button_inquire(15), PUSH_NORMAL);
    // Entry 1 goes from normal to focus. Entry 2 was in focus already and would have become normal
    // if the toggle had reached it, so both being in focus shows that only the current window's
    // button changed.
    button_toggle(15);
    EXPECT_EQ(button_table[1].state, PUSH_FOCUS);
    EXPECT_EQ(button_table[2].state, PUSH_FOCUS);
}

// Handle 0 means every button of the current window. The dialog's four come first in the table, so
// the alert window's three must move from entries 5..7 to 1..3 with their contents intact.
TEST_F(ControlsTest, CloseAllTakesOnlyTheCurrentWindowsButtons) {
    open_dialog_window();
    const char* dialog[] = {"Go", "Exit", "Help", "About"};
    for (int16_t i = 0; i < 4; ++i) button_open(static_cast<int16_t>(15 + i), 1, dialog[i], 22, 5 + 10 * i, 0, 0, BUTTON_PUSH);
    open_alert_window();
    const char* alert[] = {"YES", "NO", "CANCEL"};
    // Handle and state both run from 1 to 3, giving each alert button a different state by which
    // its record can be recognised after the move.
    for (int16_t i = 0; i < 3; ++i) button_open(static_cast<int16_t>(1 + i), static_cast<int16_t>(1 + i), alert[i], 6, 2 + 12 * i, 0, 0, BUTTON_PUSH);

    window_set_current(1);
    button_close(0);
    ASSERT_EQ(button_count, 3);
    for (int16_t i = 0; i < 3; ++i) {
        const ButtonRecord& button = button_table[i + 1];
        EXPECT_EQ(button.handle, 1 + i);
        EXPECT_EQ(button.window, 2);
        EXPECT_EQ(button.state, 1 + i);
        EXPECT_EQ(fixed_text_trimmed(button.text, BUTTON_TEXT_LENGTH), alert[i]);
    }
    EXPECT_EQ(screen_chars(dialog_row(22), dialog_col(5), 6), std::string(6, ' '));
}

// Shared by the next two tests. The argument is what button_set_state gets; the toggle test
// doesn't read it.
struct StateChange {
    const char* name;
    int16_t kind, state, argument, expected;
};

// Toggling exchanges 1 and 2 and leaves other values alone, without asking what the kind is. A
// pressed button stays at 3 and an area at 5. Handle 9 is opened again in each pass, which
// replaces the button before it.
TEST_F(ControlsTest, ToggleSwapsOneAndTwoWhateverTheKind) {
    const StateChange cases[] = {
        {"push normal", BUTTON_PUSH, 1, 0, 2}, {"push focus", BUTTON_PUSH, 2, 0, 1},
        {"push pressed", BUTTON_PUSH, 3, 0, 3}, {"check box", BUTTON_CHECK_BOX, 1, 0, 2},
        {"option", BUTTON_OPTION, 2, 0, 1},     {"scroll bar", BUTTON_VSCROLL, 1, 0, 2},
        {"area", BUTTON_PRESS_AREA, 5, 0, 5},
    };
    open_dialog_window();
    for (const StateChange& c : cases) {
        button_open(9, c.state, "Go", 3, 3, 9, 3, c.kind);
        button_toggle(9);
        EXPECT_EQ(button_inquire(9), c.expected) << c.name;
    }
    button_open(9, PUSH_NORMAL, "Go", 3, 3, 0, 0, BUTTON_PUSH);
    button_toggle(9);
    // A focused button has highlighted brackets, so the colour of the first cell shows that the
    // toggle also redrew the button and didn't merely store the state.
    EXPECT_EQ(screen_attributes(dialog_row(3), dialog_col(3), 1), std::string(1, char(DIALOG_HIGHLIGHT)));
}

// A state that the kind doesn't take is ignored: a push button in state 1 that is given 4 stays at
// 1. The button is drawn again all the same, and an area keeps the state it was opened with.
TEST_F(ControlsTest, SetStateKeepsStatesTheKindDoesNotTakeAndRedraws) {
    const StateChange cases[] = {
        {"push to 4", BUTTON_PUSH, 1, 4, 1},           {"push to 0", BUTTON_PUSH, 2, 0, 2},
        {"push to pressed", BUTTON_PUSH, 1, 3, 3},     {"check box to 3", BUTTON_CHECK_BOX, 1, 3, 1},
        {"check box on", BUTTON_CHECK_BOX, 1, 2, 2},   {"option off", BUTTON_OPTION, 2, 1, 1},
        {"area stores nothing", BUTTON_PRESS_AREA, 5, 9, 5},
    };
    open_dialog_window();
    for (const StateChange& c : cases) {
        button_open(9, c.state, "Go", 3, 3, 0, 0, c.kind);
        const std::string drawn = screen_chars(dialog_row(3), dialog_col(3), 6);
        // Overwrites the button's first cell so that a redraw can be seen even when the state, and
        // with it the picture, stays the same.
        put_marker(dialog_row(3), dialog_col(3));
        button_set_state(9, c.argument);
        EXPECT_EQ(button_inquire(9), c.expected) << c.name;
        // Kinds up to BUTTON_OPTION are the push button, check box and option, which have a
        // picture. An area draws nothing, so its marker would rightly still be there.
        if (c.kind <= BUTTON_OPTION) {
            EXPECT_FALSE(has_marker(dialog_row(3), dialog_col(3))) << c.name << " is redrawn";
            if (c.expected == c.state) {
                EXPECT_EQ(screen_chars(dialog_row(3), dialog_col(3), 6), drawn) << c.name;
            }
        }
        button_close(9);
    }
}

// A scroll bar opened with a given state, and the state it must hold afterwards.
struct Track {
    const char* name;
    int16_t kind, row1, col1, row2, col2, state, expected;
};

// Opening forces the state into 1 up to the length less the two arrows. Rows 2..7 make 6 cells, 4
// of them track, so state 9 becomes 4, while 0 and -3 become 1. The corrected value is stored as
// well as drawn.
TEST_F(ControlsTest, ScrollBarThumbIsForcedIntoItsTrack) {
    const Track cases[] = {
        {"vertical state 0", BUTTON_VSCROLL, 2, 10, 8, 10, 0, 1},
        {"vertical below", BUTTON_VSCROLL, 2, 10, 8, 10, -3, 1},
        {"vertical past the end", BUTTON_VSCROLL, 2, 10, 7, 10, 9, 4},
        {"horizontal state 0", BUTTON_HSCROLL, 4, 10, 4, 20, 0, 1},
        {"horizontal past the end", BUTTON_HSCROLL, 4, 10, 4, 15, 9, 4},
    };
    open_dialog_window();
    for (const Track& c : cases) {
        button_open(2, c.state, "", c.row1, c.col1, c.row2, c.col2, c.kind);
        EXPECT_EQ(button_inquire(2), c.expected) << c.name;
        const bool vertical = c.kind == BUTTON_VSCROLL;
        const int length = vertical ? c.row2 - c.row1 + 1 : c.col2 - c.col1 + 1;
        // Offsets 0 and length - 1 are the arrows and are left out. Every cell between them must
        // be track except the one at the stored state, which also rules out a second thumb.
        for (int k = 1; k < length - 1; ++k) {
            const int r = dialog_row(vertical ? c.row1 + k : c.row1), col = dialog_col(vertical ? c.col1 : c.col1 + k);
            EXPECT_EQ(screen_chars(r, col, 1), k == c.expected ? THUMB : TRACK) << c.name << " cell " << k;
        }
        button_close(2);
    }
}

// The bar starts at row 2, so state 1 puts the thumb on row 3 and state 4 on row 6. The old cell
// must turn back into track when the thumb leaves it.
TEST_F(ControlsTest, SetStateMovesTheThumb) {
    open_dialog_window();
    button_open(2, 1, "", 2, 10, 8, 10, BUTTON_VSCROLL);
    button_set_state(2, 4);
    EXPECT_EQ(button_inquire(2), 4);
    EXPECT_EQ(screen_chars(dialog_row(3), dialog_col(10), 1), TRACK);
    EXPECT_EQ(screen_chars(dialog_row(6), dialog_col(10), 1), THUMB);
}

// The edit field test has a different struct of the same name. The unnamed namespace keeps the two
// apart when the tests are linked into one program.
struct OutOfWindow {
    const char* name;
    int16_t kind, state, row1, col1, row2, col2;
    int16_t later_state;  // set afterwards (scroll bars), 0 for none
};

// Everything outside the alert window's interior must stay as it was,
// frame included, whatever a button's position or state says.
TEST_F(ControlsTest, DrawingNeverLeavesTheWindow) {
    // The alert window's interior has 7 rows and 41 columns. A bar on rows 1..7 with its thumb at
    // 7 would put it on row 1 + 7 = 8, which is the bottom frame, and 50 would be below the screen
    // altogether.
    const OutOfWindow cases[] = {
        {"thumb set above the track", BUTTON_VSCROLL, 1, 1, 5, 7, 5, -5},
        {"thumb set on the bottom frame", BUTTON_VSCROLL, 1, 1, 5, 7, 5, 7},
        {"thumb set below the screen", BUTTON_VSCROLL, 1, 1, 5, 7, 5, 50},
        {"thumb set left of the track", BUTTON_HSCROLL, 1, 7, 1, 7, 41, -3},
        {"thumb set right of the track", BUTTON_HSCROLL, 1, 7, 1, 7, 41, 41},
        {"bar without a track", BUTTON_HSCROLL, 1, 3, 1, 3, 1, 0},
        {"bar longer than the window", BUTTON_VSCROLL, 1, 1, 41, 30000, 41, 0},
        {"label past the right edge", BUTTON_PUSH, 1, 4, 36, 0, 0, 0},
        {"label before the left edge", BUTTON_CHECK_BOX, 2, 4, -3, 0, 0, 0},
        {"row above the window", BUTTON_OPTION, 2, 0, 5, 0, 0, 0},
        {"row below the window", BUTTON_PUSH, 2, 8, 5, 0, 0, 0},
    };
    open_dialog_window();
    open_alert_window();
    // Taken with both windows open, so that damage to the frame or to the dialog behind the alert
    // window counts as a change.
    const std::string before = screen_outside(ALERT_ROW1, ALERT_COL1, ALERT_ROW2, ALERT_COL2);
    for (const OutOfWindow& c : cases) {
        button_open(1, c.state, "Cancel", c.row1, c.col1, c.row2, c.col2, c.kind);
        if (c.later_state != 0) {
            button_set_state(1, c.later_state);
            // Unlike opening, setting a scroll bar's state stores the value as given, even outside
            // the track. The drawing code can't rely on the state being in range and has to clip
            // the thumb itself.
            EXPECT_EQ(button_inquire(1), c.later_state) << c.name;
        }
        EXPECT_EQ(first_change(before, screen_outside(ALERT_ROW1, ALERT_COL1, ALERT_ROW2, ALERT_COL2)), "") << c.name;
        // Erasing works out its cells from the same odd position, so it has to be clipped just as
        // drawing is. The comparison is therefore repeated after closing.
        button_close(1);
        EXPECT_EQ(first_change(before, screen_outside(ALERT_ROW1, ALERT_COL1, ALERT_ROW2, ALERT_COL2)), "") << c.name;
    }
}

// Clipping drops the cells outside the window and leaves the rest where they were. From column 36
// of 41 there is room for 6 cells, the first six of "< Cancel >".
TEST_F(ControlsTest, LabelPastTheEdgeShowsItsVisiblePart) {
    open_alert_window();
    button_open(1, PUSH_NORMAL, "Cancel", 4, 36, 0, 0, BUTTON_PUSH);
    EXPECT_EQ(screen_chars(ALERT_ROW1 + 3, ALERT_COL1 + 35, 6), "< Canc");
    // Columns -2, -1 and 0 lie left of the window and take "< C" with them, so the fourth
    // character lands in column 1.
    button_open(2, PUSH_NORMAL, "Cancel", 5, -2, 0, 0, BUTTON_PUSH);
    EXPECT_EQ(screen_chars(ALERT_ROW1 + 4, ALERT_COL1, 7), "ancel >");
}

}  // namespace

// With a mouse, every drawing path hides the pointer and shows it again.
class ControlsWithMouse : public ::testing::Test {
protected:
    // The mouse is reset and shown once, which brings the counter to the 0 that the test starts
    // from.
    void SetUp() override {
        window_init();
        mouse_reset();
        mouse_show();
    }
    ScriptedBackend machine{true};  // the program's state as at start
};

// Each hiding of the pointer must be matched by one showing, also on paths that return early, such
// as a refusal. One step that left the pointer hidden would leave it so for the steps after it.
TEST_F(ControlsWithMouse, PointerIsShownAgainAfterEveryOperation) {
    struct Step {
        const char* name;
        void (*run)();
    };
    // The steps share one machine and build on each other, so their order matters: the thumb can
    // be moved only after button 4 is open, and the refused field needs the sizable window opened
    // just before it.
    const Step steps[] = {
        {"open dialog", [] { open_dialog_window(); }},
        {"open push button", [] { button_open(1, PUSH_FOCUS, "Go", 2, 2, 0, 0, BUTTON_PUSH); }},
        {"open option", [] { button_open(2, 2, "Red", 4, 2, 0, 0, BUTTON_OPTION); }},
        {"open area", [] { button_open(3, 0, "", 4, 2, 6, 9, BUTTON_PRESS_AREA); }},
        {"open scroll bar", [] { button_open(4, 1, "", 2, 30, 9, 30, BUTTON_VSCROLL); }},
        {"move thumb", [] { button_set_state(4, 5); }},
        {"set state", [] { button_set_state(1, PUSH_PRESSED); }},
        {"toggle", [] { button_toggle(2); }},
        {"refused button", [] { button_open(5, 9, "Go", 2, 2, 0, 0, BUTTON_PUSH); }},
        {"close button", [] { button_close(1); }},
        {"open labelled field", [] { edit_field_open_labelled(1, "Gamma", "1.0", 12, 2, 15, 1, 6, 5); }},
        {"close all fields", [] { edit_field_close(0); }},
        {"close all buttons", [] { button_close(0); }},
        {"open sizable window", [] { open_alert_window(2, 1); }},
        {"refused field", [] { edit_field_open(1, "1.0", 2, 2, 15, 1, 6, 5); }},
    };
    // Stops here if the pointer isn't shown at the start, since the comparisons with 0 below would
    // then say nothing about the steps.
    ASSERT_EQ(mouse_driver_show_counter(), 0);
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(mouse_driver_show_counter(), 0) << step.name;
    }
}

// The main dialog on the scripted machine: its first screen, the focus cycles
// with the button looks, the keys and clicks, the help rule, and the start.
#include <algorithm>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "app/message_box.h"
#include "app/profile.h"
#include "app_fixture.h"
#include "codepage/cp437.h"
#include "controls/button.h"
#include "controls/edit_field.h"
#include "events/event_loop.h"
#include "window/window.h"

namespace {

// Rows and columns here are screen positions counted from 1, one more than the window's own.
// video_memory is indexed from 0, hence the "- 1" in the tests.
constexpr int BUTTON_ROW = 24;  // window row 23
constexpr int FIELD_COL = 42;   // window column 41
constexpr int BRIGHTNESS_ROW = 9, GAMMA_ROW = 12;
constexpr uint8_t TAB = 9, ENTER = 13, ESC = 27, SPACE = 32;
constexpr uint8_t F1_SCAN = 59, SHIFT_TAB_SCAN = 15;
// Bits of the mouse button state; a state of 0 means that no button is held.
constexpr uint16_t LEFT = 1, RIGHT = 2;

// col is the screen column of the button's "<", so "< Exit >" with col 23 covers columns 23 to 30.
struct ScreenButton {
    int16_t id;
    int col;
    const char* label;
};
constexpr ScreenButton SCREEN_BUTTONS[] = {
    {BUTTON_GO, 3, "Go"}, {BUTTON_EXIT, 23, "Exit"}, {BUTTON_HELP, 39, "Help"}, {BUTTON_ABOUT, 56, "About"}};

std::string chars_at(int row, int col, int n) { return ScriptedBackend::row_text(row).substr(col - 1, n); }

// For a text of blanks alone, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
// text is erased.
std::string right_trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// One letter per button, Go to About, as drawn: N normal, F focus, P pressed;
// the record's state must agree with the look.
std::string button_looks() {
    // The letters come from the attributes on the screen and are then checked against the button
    // records, so a button drawn one way and recorded another is caught wherever a test compares
    // looks.
    std::string looks;
    for (const ScreenButton& b : SCREEN_BUTTONS) {
        const uint8_t bracket = video_memory[BUTTON_ROW - 1][b.col - 1].attribute;
        // This is the cell after the bracket, a blank inside the button, which has the label's
        // colours.
        const uint8_t label = video_memory[BUTTON_ROW - 1][b.col].attribute;
        char look = '?';
        // The low half of an attribute is the foreground and the high half the background. A
        // focused button differs from a normal one by its bright brackets alone; a pressed one has
        // its colours swapped throughout.
        if (bracket == 0x70 && label == 0x70) look = 'N';
        if (bracket == 0x7F && label == 0x70) look = 'F';
        if (bracket == 0x07 && label == 0x07) look = 'P';
        // While a box is open its window is the current one; only the look counts.
        const char recorded =
            window_current() == MAIN_WINDOW ? "?NFP"[std::clamp<int16_t>(button_inquire(b.id), 0, 3)] : look;
        // The recorded states 1, 2 and 3 index "?NFP" as N, F and P. A button drawn with focus but
        // recorded as normal gives "!", which no expected string contains.
        looks += look == recorded ? look : '!';
    }
    return looks;
}

// The help area's rows 18 to 22 from column 3, blanks on the right removed,
// empty rows at the end left out.
std::vector<std::string> help_rows() {
    std::vector<std::string> rows;
    // 77 cells reach column 79, just short of the frame in column 80.
    for (int row = 18; row <= 22; ++row) rows.push_back(right_trimmed(chars_at(row, 3, 77)));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    // An empty row between two filled ones stays, so a gap in the help text counts in the
    // comparison.
    return rows;
}

// What a help text looks like in the area: each non-empty "|" part on a row.
std::vector<std::string> shown(std::string_view text) {
    // An empty part makes no row: "a||b" gives two. A part of blanks does make one, trimmed to "",
    // which is how a help text leaves a gap.
    std::vector<std::string> rows;
    size_t start = 0;
    // "<=" lets the loop take a last part that ends with the text. Without a further bar, min
    // turns npos into the text's size, so start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        const size_t bar = std::min(text.find('|', start), text.size());
        const std::string part(text.substr(start, bar - start));
        if (!part.empty()) rows.push_back(right_trimmed(part));
        start = bar + 1;
    }
    return rows;
}

// The screen as a dialog snapshot `before` had it, apart from the help area
// (which follows the focus) and the button row (whose looks follow it too).
bool same_dialog_screen(const std::string& before);

// Two bytes a cell, character then attribute, row after row: a row of 80 cells is 160 bytes, and
// row r starts at (r - 1) * 160.
std::string whole_screen() {
    std::string cells;
    for (const auto& row : video_memory) {
        for (const VideoCell& cell : row) {
            cells += static_cast<char>(cell.character);
            cells += static_cast<char>(cell.attribute);
        }
    }
    return cells;
}

bool same_dialog_screen(const std::string& before) {
    std::string now = whole_screen();
    std::string then = before;
    constexpr size_t ROW = SCREEN_COLS * 2;
    for (std::string* cells : {&now, &then}) {
        // The lower row has to go first. Row 24 starts at 23 * 160 = 3680; with the five help rows
        // (800 bytes) already gone, the 4000 bytes would be 3200 and that offset would lie past
        // the end.
        cells->erase((BUTTON_ROW - 1) * ROW, ROW);
        cells->erase(17 * ROW, 5 * ROW);
    }
    return now == then;
}

// A step of a script: a plain key, an extended key, text, or a mouse action.
struct Step {
    // What a, b and c hold depends on the kind: the key or scan code in a for KEY and EXTENDED;
    // row, column and buttons for CLICK and MOUSE. TEXT uses text instead. MOUSE sets the
    // pointer's place and the buttons held, so a press, a drag and a release are three steps.
    enum Kind { KEY, EXTENDED, TEXT, CLICK, MOUSE } kind;
    int a = 0, b = 0, c = 0;
    std::string text;
};
Step key(uint8_t k) { return {Step::KEY, k, 0, 0, {}}; }
Step extended(uint8_t scan) { return {Step::EXTENDED, scan, 0, 0, {}}; }
Step typed(std::string text) { return {Step::TEXT, 0, 0, 0, std::move(text)}; }
Step click(int row, int col, uint16_t button = LEFT) { return {Step::CLICK, row, col, button, {}}; }
Step mouse(int row, int col, uint16_t buttons) { return {Step::MOUSE, row, col, buttons, {}}; }
const Step Tab = key(TAB), Enter = key(ENTER), Esc = key(ESC), Space = key(SPACE);
const Step BackTab = extended(SHIFT_TAB_SCAN), F1 = extended(F1_SCAN);

// What the dialog must show once this key, after all those before it, has been handled. looks has
// a letter for each button from Go to About, as button_looks gives them.
struct FocusStep {
    Step key;
    const char* looks;
    int cursor_row;  // 24 for a button, else the field's row
    int cursor_col;  // checked for buttons only
    std::string_view help;
};

class DialogTest : public AppTest {
protected:
    // Runs the dialog on a script: true when the user left it, false when the
    // script ran out while it waited.
    bool run(const std::vector<Step>& script) {
        // The whole script is queued before the dialog starts, because main_dialog_run does not
        // return between keys.
        for (const Step& s : script) {
            switch (s.kind) {
                case Step::KEY: machine->key(static_cast<uint8_t>(s.a)); break;
                case Step::EXTENDED: machine->extended(static_cast<uint8_t>(s.a)); break;
                case Step::TEXT: machine->text(s.text); break;
                case Step::CLICK: machine->click(s.a, s.b, static_cast<uint16_t>(s.c)); break;
                case Step::MOUSE: machine->mouse(s.a, s.b, static_cast<uint16_t>(s.c)); break;
            }
        }
        // ScriptExhausted breaks out of the dialog where it waits for more input. Its window stays
        // open and the screen as the user would see it, which is what the tests look at after a
        // false. Such a run cannot be resumed: a longer script has to start again from its first
        // step.
        try {
            main_dialog_run();
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    // Starts afresh with these slots and runs the script.
    bool rerun(const std::vector<Step>& script, const char* brightness = " 1   ", const char* gamma = " .8  ") {
        restart();
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            std::filesystem::remove_all(entry.path());
        }
        // nullptr leaves the slot as the fresh start made it, which stands for a value missing
        // from the registry.
        if (brightness != nullptr) value_slot_store(brightness_slot, brightness);
        if (gamma != nullptr) value_slot_store(gamma_slot, gamma);
        return run(script);
    }
    // Each step's key added to the script, run afresh, then the looks, the
    // cursor and the help area checked.
    void check_cycle(const std::vector<FocusStep>& steps) {
        // Every step replays the keys up to its own, so step 3 runs three keys on a fresh dialog.
        // An error in one step is then reported with the number of keys that led to it.
        std::vector<Step> script;
        for (const FocusStep& step : steps) {
            script.push_back(step.key);
            SCOPED_TRACE("after " + std::to_string(script.size()) + " keys");
            ASSERT_FALSE(rerun(script));
            EXPECT_EQ(button_looks(), step.looks);
            const CursorState cursor = cursor_state();
            EXPECT_EQ(cursor.row, step.cursor_row);
            // In a field the column depends on the text's length, so the tables give 0 there and
            // it is not compared.
            if (step.cursor_row == BUTTON_ROW) {
                EXPECT_EQ(cursor.col, step.cursor_col);
            }
            EXPECT_EQ(help_rows(), shown(step.help));
        }
    }
    // The name is relative: SetUp has made the test's own folder the working directory.
    bool wrote() const { return std::filesystem::exists("HALFLIFE.REG"); }
};

TEST_F(DialogTest, FirstScreenFollowsTheLayout) {
    ASSERT_FALSE(rerun({}));
    EXPECT_EQ(chars_at(1, 29, 23), "Lumvex For OEM HalfLife");
    for (int col = 29; col <= 51; ++col) EXPECT_EQ(video_memory[0][col - 1].attribute, 0x4F) << col;
    const struct {
        int row;
        const char* label;
        const char* field;
    } fields[] = {{BRIGHTNESS_ROW, "           Brightness: ", " 1        "},
                  {GAMMA_ROW, "                Gamma: ", " .8       "}};
    for (const auto& f : fields) {
        // The label's 23 cells from column 19 end at 41, so the field begins right behind them.
        // The field shows the five characters of the slot and five blanks more.
        EXPECT_EQ(chars_at(f.row, 19, 23), f.label);
        EXPECT_EQ(chars_at(f.row, FIELD_COL, 10), f.field);
        for (int col = 19; col < FIELD_COL; ++col) EXPECT_EQ(video_memory[f.row - 1][col - 1].attribute, 0x70);
        for (int col = FIELD_COL; col < FIELD_COL + 10; ++col) {
            EXPECT_EQ(video_memory[f.row - 1][col - 1].attribute, 0x30) << "row " << f.row << " col " << col;
        }
        // Index FIELD_COL + 9 is column 52, the first behind the field's 42 to 51.
        EXPECT_EQ(video_memory[f.row - 1][FIELD_COL + 9].attribute, 0x70) << "the field is 10 cells wide";
    }
    // The separators join the single frame; "Help" is printed over the first.
    const std::string separator = "\xC3" + std::string(78, '\xC4') + "\xB4";
    // "Help" replaces columns 3 to 6 of the line, so the tee and one line cell stand before it and
    // the rest follows from index 6.
    EXPECT_EQ(ScriptedBackend::row_text(16), separator.substr(0, 2) + "Help" + separator.substr(6));
    EXPECT_EQ(ScriptedBackend::row_text(23), separator);
    EXPECT_EQ(chars_at(24, 3, 62), "< Go >              < Exit >        < Help >         < About >");
    EXPECT_EQ(button_looks(), "FNNN");
    EXPECT_EQ(help_rows(), shown(HELP_INTRO));
    // help_rows drops empty rows at the end, so a count of three means that the blank row lies
    // above a filled one.
    EXPECT_EQ(help_rows().size(), 3u) << "the blank part gives an empty-looking row";
    const CursorState cursor = cursor_state();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.row, BUTTON_ROW);
    EXPECT_EQ(cursor.col, 4) << "the cursor rests right of Go's first column";
    EXPECT_EQ(cursor.start_line, 4);
    EXPECT_EQ(cursor.end_line, 7);
}

TEST_F(DialogTest, TabGivesTheCursorAShapeThatHidesIt) {
    ASSERT_FALSE(rerun({Tab}));
    const CursorState cursor = cursor_state();
    EXPECT_EQ(cursor.start_line, 7);
    EXPECT_EQ(cursor.end_line, 6);
}

// The screen as text: each row's characters in UTF-8, then a row of attribute
// letters (. for 0 on 7, H for the highlight 15 on 7, F for a field's 0 on 3,
// T for the title's 15 on 4, ? for anything else).
std::string screen_dump() {
    std::string dump;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        std::string attributes;
        for (int col = 1; col <= SCREEN_COLS; ++col) {
            const VideoCell cell = video_memory[row - 1][col - 1];
            const char32_t c = cp437_glyph(cell.character);
            // The glyph is written as UTF-8 in one, two or three bytes, enough because code page
            // 437's characters lie below U+10000. The line character C4 is U+2500 and becomes E2
            // 94 80; 81 is U+00FC and becomes C3 BC.
            if (c < 0x80) {
                dump += static_cast<char>(c);
            } else if (c < 0x800) {
                dump += static_cast<char>(0xC0 | (c >> 6));
                dump += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                dump += static_cast<char>(0xE0 | (c >> 12));
                dump += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                dump += static_cast<char>(0x80 | (c & 0x3F));
            }
            switch (cell.attribute) {
                case 0x70: attributes += '.'; break;
                case 0x7F: attributes += 'H'; break;
                case 0x30: attributes += 'F'; break;
                case 0x4F: attributes += 'T'; break;
                default: attributes += '?'; break;
            }
        }
        // Two lines for a screen row, characters above attributes, so a difference in the stored
        // file shows whether the text or the colour changed.
        dump += "\n" + attributes + "\n";
    }
    return dump;
}

TEST_F(DialogTest, FirstScreenCellForCell) {
    ASSERT_FALSE(rerun({}));
    const std::string golden = TEST_DATA + "/data/first_screen.txt";
    // With LUMVEX_WRITE_GOLDEN set, the stored screen is first replaced by the present one, so
    // such a run records the layout instead of checking it.
    if (getenv("LUMVEX_WRITE_GOLDEN") != nullptr) write_bytes(golden, screen_dump());
    EXPECT_EQ(screen_dump(), file_bytes(golden));
}

TEST_F(DialogTest, HelpCaptionOverTheLine) {
    ASSERT_FALSE(rerun({}));
    EXPECT_EQ(chars_at(16, 3, 4), "Help");
    for (int col = 3; col <= 6; ++col) EXPECT_EQ(video_memory[15][col - 1].attribute, 0x70);
}

TEST_F(DialogTest, MissingValuesShowEmptyFields) {
    ASSERT_FALSE(rerun({}, nullptr, nullptr));
    // The slots' NULs are the fields' end marks: nothing to edit, nothing shown
    // (the screen shows character 0 as a blank).
    for (int row : {BRIGHTNESS_ROW, GAMMA_ROW}) {
        std::string cells = chars_at(row, FIELD_COL, 10);
        // An empty slot may leave character 0 in the cells, which looks like a blank but would not
        // compare equal to one.
        std::replace(cells.begin(), cells.end(), '\0', ' ');
        EXPECT_EQ(cells, std::string(10, ' '));
    }
    EXPECT_EQ(edit_field_text(EDIT_BRIGHTNESS), "");
    EXPECT_EQ(edit_field_text(EDIT_GAMMA), "");
    // Go writes them as empty strings.
    ASSERT_FALSE(rerun({Enter}, nullptr, nullptr));
    // A missing value is not left out of the file: both names are written with "" as their value.
    EXPECT_NE(file_bytes("HALFLIFE.REG").find("\"brightness\"=\"\"\r\n\"gamma\"=\"\"\r\n"), std::string::npos);
}

// The order is Go, Exit, Help, About, Brightness, Gamma and round to Go. The cursor and the help
// area tell where the focus is; the looks do not follow into the fields. About keeps its focus
// look while a field has the focus and beyond, so the seventh Tab shows both Exit and About with
// it.
TEST_F(DialogTest, TabCycleForward) {
    check_cycle(
                {
                    {Tab, "NFNN", BUTTON_ROW, 24, HELP_GO_EXIT},
                    {Tab, "NNFN", BUTTON_ROW, 40, HELP_INTRO},
                    {Tab, "NNNF", BUTTON_ROW, 57, HELP_INTRO},
                    {Tab, "NNNF", BRIGHTNESS_ROW, 0, HELP_BRIGHTNESS},
                    {Tab, "NNNF", GAMMA_ROW, 0, HELP_GAMMA},
                    {Tab, "NNNF", BUTTON_ROW, 4, HELP_GO_EXIT},  // Go keeps its normal look
                    {Tab, "NFNF", BUTTON_ROW, 24, HELP_GO_EXIT},
                });
}

// The same ring the other way, starting with the fields. Go keeps its focus look there until the
// third key reaches About; from then on one button at a time has the look, unlike in the forward
// round.
TEST_F(DialogTest, TabCycleBackward) {
    check_cycle(
                {
                    {BackTab, "FNNN", GAMMA_ROW, 0, HELP_GAMMA},
                    {BackTab, "FNNN", BRIGHTNESS_ROW, 0, HELP_BRIGHTNESS},
                    {BackTab, "NNNF", BUTTON_ROW, 57, HELP_INTRO},
                    {BackTab, "NNFN", BUTTON_ROW, 40, HELP_INTRO},
                    {BackTab, "NFNN", BUTTON_ROW, 24, HELP_GO_EXIT},
                    {BackTab, "FNNN", BUTTON_ROW, 4, HELP_GO_EXIT},
                });
}

TEST_F(DialogTest, KeysOnTheFocus) {
    // The head of the file to import; the brightness and gamma lines added below make the five.
    // Lines end in CR LF.
    const std::string five_lines = "REGEDIT4\r\n\r\n[" + std::string(PROFILE_KEY) + "]\r\n";
    // BackTab goes from Go to Gamma, whose text " .8" is three characters, so three backspaces (8)
    // empty it before the new text is typed. Of "1234567" the first five characters are written,
    // and " 3 4" loses its outer blank but keeps the inner one. After Escape the quit box has its
    // focus on YES, so Enter alone quits and Tab, Enter answers NO.
    const struct {
        const char* name;
        std::vector<Step> script;
        bool leaves;
        size_t imports;
        std::string gamma_line;  // of the last import
    } cases[] = {
        {"Enter on Go writes", {Enter}, false, 1, "\"gamma\"=\".8\""},
        {"Space on Go quits without writing", {Space}, true, 0, ""},
        {"Enter on Exit quits", {Tab, Enter}, true, 0, ""},
        {"Space on Exit quits", {Tab, Space}, true, 0, ""},
        {"Enter in a field writes", {BackTab, key(8), key(8), key(8), typed("2"), Enter}, false, 1, "\"gamma\"=\"2\""},
        {"only five characters are written", {BackTab, key(8), key(8), key(8), typed("1234567"), Enter}, false, 1,
         "\"gamma\"=\"12345\""},
        {"blanks around are dropped", {BackTab, key(8), key(8), key(8), typed(" 3 4"), Enter}, false, 1,
         "\"gamma\"=\"3 4\""},
        {"Go twice imports twice", {Enter, BackTab, key(8), key(8), key(8), typed("7"), Tab, Enter}, false, 2,
         "\"gamma\"=\"7\""},
        {"Escape then YES quits", {Esc, Enter}, true, 0, ""},
        {"Escape then NO goes on", {Esc, Tab, Enter}, false, 0, ""},
        {"Escape then Escape goes on", {Esc, Esc}, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rerun(c.script), c.leaves);
        const auto calls = regedit_calls();
        ASSERT_EQ(calls.size(), c.imports);
        // HALFLIFE.REG has to exist exactly when the registry editor was called.
        EXPECT_EQ(wrote(), c.imports > 0);
        if (c.imports == 0) continue;
        for (const auto& call : calls) EXPECT_EQ(call, std::vector<std::string>{"HALFLIFE.REG"});
        // Imports are numbered from 1, so the count of imports is also the number of the last one.
        // Brightness, stored as " 1   ", is written as "1".
        EXPECT_EQ(imported(static_cast<int>(c.imports)),
                  five_lines + "\"brightness\"=\"1\"\r\n" + c.gamma_line + "\r\n");
    }
}

// One import proves that Enter wrote the values, while the cursor and help show that it did not
// move on to Go.
TEST_F(DialogTest, EnterInAFieldKeepsTheFocusThere) {
    ASSERT_FALSE(rerun({BackTab, Enter}));
    EXPECT_EQ(regedit_calls().size(), 1u);
    EXPECT_EQ(cursor_state().row, GAMMA_ROW);
    EXPECT_EQ(help_rows(), shown(HELP_GAMMA));
}

TEST_F(DialogTest, WithoutAMouseTheKeysDoEverything) {
    // rerun would bring the mouse back, since it restarts with the default, so this test restarts
    // without one and stores the slots itself.
    restart(false);
    value_slot_store(brightness_slot, " 1");
    value_slot_store(gamma_slot, " 2");
    // Enter on Go writes, F1 opens the help box and the second Enter closes it; Tab then goes from
    // Go to Exit, where the last Enter quits.
    EXPECT_TRUE(run({Enter, F1, Enter, Tab, Enter}));
    EXPECT_EQ(regedit_calls().size(), 1u);
    EXPECT_EQ(primary_click, -1);
}

TEST_F(DialogTest, LeavingClosesTheWindowAndPutsTheScreenBack) {
    restart();
    // Taken between restart and run, while no dialog is open, so that it is the screen the dialog
    // has to give back.
    const std::string bare = whole_screen();
    ASSERT_TRUE(run({click(BUTTON_ROW, 25)}));
    EXPECT_EQ(whole_screen(), bare);
    EXPECT_EQ(window_current(), 0);
}

// The place of the release decides: a press on Go let go elsewhere writes nothing, and a press
// elsewhere let go on Exit quits. A right click shows the help of what is under it and starts no
// action. Cases that leave have no help to compare, since the dialog is closed.
TEST_F(DialogTest, ClicksLeftAndRight) {
    const struct {
        const char* name;
        std::vector<Step> script;
        bool leaves;
        size_t imports;
        std::string_view help;
    } cases[] = {
        {"left on Exit quits without asking", {click(BUTTON_ROW, 25)}, true, 0, {}},
        {"right on Exit only helps", {click(BUTTON_ROW, 25, RIGHT)}, false, 0, HELP_GO_EXIT},
        {"right on Go only helps", {click(BUTTON_ROW, 4, RIGHT)}, false, 0, HELP_GO_EXIT},
        {"left on Go writes", {click(BUTTON_ROW, 4)}, false, 1, HELP_GO_EXIT},
        {"left on Go twice", {click(BUTTON_ROW, 4), click(BUTTON_ROW, 8)}, false, 2, HELP_INTRO},
        {"left on Brightness", {click(BRIGHTNESS_ROW, FIELD_COL + 3)}, false, 0, HELP_BRIGHTNESS},
        {"right on the Gamma label", {click(GAMMA_ROW, FIELD_COL - 19, RIGHT)}, false, 0, HELP_GAMMA},
        {"press on Go dragged off", {mouse(BUTTON_ROW, 4, LEFT), mouse(20, 40, LEFT), mouse(20, 40, 0)}, false, 0,
         HELP_INTRO},
        {"press elsewhere released on Exit", {mouse(20, 40, LEFT), mouse(BUTTON_ROW, 25, LEFT), mouse(BUTTON_ROW, 25, 0)},
         true, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rerun(c.script), c.leaves);
        EXPECT_EQ(regedit_calls().size(), c.imports);
        if (c.leaves) continue;
        EXPECT_EQ(help_rows(), shown(c.help));
        EXPECT_EQ(button_looks().find('P'), std::string::npos) << button_looks();
    }
}

TEST_F(DialogTest, DraggedOffGoKeepsItsFocusLook) {
    // The script ends with the mouse button still down, so the pressed look can be seen before the
    // second run lets it go elsewhere.
    ASSERT_FALSE(rerun({mouse(BUTTON_ROW, 4, LEFT)}));
    EXPECT_EQ(button_looks(), "PNNN");
    ASSERT_FALSE(rerun({mouse(BUTTON_ROW, 4, LEFT), mouse(20, 40, LEFT), mouse(20, 40, 0)}));
    EXPECT_EQ(button_looks(), "FNNN");
    EXPECT_FALSE(wrote());
}

// Three runs a case, all from a fresh start: to the state before the box, on to the open box, and
// through Escape back to the dialog. The last screen is compared with the first, apart from the
// help area and the button row, which change when Help or About takes the focus.
TEST_F(DialogTest, BoxesOpenOverTheDialogAndLeaveItAsItWas) {
    const struct {
        const char* name;
        std::vector<Step> before;  // brings the dialog to the state compared
        std::vector<Step> open;    // opens the box
        int text_row;
        const char* text;
        const char* looks_in_box;
    } cases[] = {
        {"F1 from Go", {}, {F1}, 10, "Point the mouse and rightclick on something", "NNFN"},
        {"F1 from a field", {BackTab}, {F1}, 10, "Point the mouse and rightclick on something", "NNFN"},
        {"Enter on Help", {Tab, Tab}, {Enter}, 10, "Point the mouse and rightclick on something", "NNFN"},
        {"left click on About", {}, {click(BUTTON_ROW, 58)}, 8, "Lumvex", "NNNF"},
        {"right click on Help", {}, {click(BUTTON_ROW, 41, RIGHT)}, 10, "Point the mouse", "NNFN"},
        {"Space on About", {Tab, Tab, Tab}, {Space}, 8, "Lumvex", "NNNF"},
        {"Escape", {}, {Esc}, 11, "Quit Lumvex?", "FNNN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(rerun(c.before));
        const std::string before = whole_screen();
        std::vector<Step> script = c.before;
        script.insert(script.end(), c.open.begin(), c.open.end());
        ASSERT_FALSE(rerun(script));
        EXPECT_NE(ScriptedBackend::row_text(c.text_row).find(c.text), std::string::npos)
            << ScriptedBackend::row_text(c.text_row);
        EXPECT_EQ(button_looks(), c.looks_in_box);
        // Escape leaves every box (the quit question with 0, "NO").
        script.push_back(Esc);
        ASSERT_FALSE(rerun(script));
        // The conversion to std::string compares the letters; two const char pointers would
        // compare addresses. The Escape case, whose box leaves the focus on Go, is passed over.
        if (std::string(c.looks_in_box) != "FNNN") {
            EXPECT_EQ(button_looks(), "FNNN") << "Go has the focus look after Help or About";
        }
        EXPECT_TRUE(same_dialog_screen(before)) << "the screen under the box came back";
    }
}

TEST_F(DialogTest, LogModeAppendsHelpAndAboutAndStillAsksToQuit) {
    restart();
    // Set after restart, which starts with an empty command tail, and for the same reason rerun is
    // not used here. The tail "X" turns log mode on.
    command_tail = "X";
    value_slot_store(brightness_slot, " 1");
    ASSERT_FALSE(run({}));
    const std::string first = whole_screen();
    restart();
    command_tail = "X";
    value_slot_store(brightness_slot, " 1");
    // The click puts the focus on About, so BackTab reaches Help and Enter asks for its text
    // again. That gives three entries in the order asked: help, about, help.
    ASSERT_FALSE(run({F1, click(BUTTON_ROW, 58), BackTab, Enter}));
    EXPECT_EQ(file_bytes("Corvane.ERR"),
              std::string(HELP_BOX_TEXT) + "\r\n" + std::string(ABOUT_BOX_TEXT) + "\r\n" +
                  std::string(HELP_BOX_TEXT) + "\r\n");
    EXPECT_TRUE(same_dialog_screen(first)) << "log mode shows no box";
    restart();
    command_tail = "X";
    // The quit question is a box even in log mode, since it needs an answer.
    ASSERT_FALSE(run({Esc}));
    EXPECT_NE(ScriptedBackend::row_text(11).find("Quit Lumvex?"), std::string::npos);
}

// Blanks are skipped at the start alone; "log me 2" keeps its inner ones. A byte above 127 stays
// as it is: E4 is not changed while the z after it becomes Z.
TEST(CommandTail, BlanksSkippedLettersUpperCased) {
    const struct {
        const char* tail;
        const char* kept;
    } cases[] = {{"", ""}, {"   ", ""}, {"x", "X"}, {"  log me 2", "LOG ME 2"}, {"\xE4z", "\xE4Z"}};
    for (const auto& c : cases) EXPECT_EQ(command_tail_from(c.tail), c.kept);
}

TEST_F(DialogTest, StartExportsReadsAndKeepsChildOutputOffTheDialog) {
    restart();  // app_start puts back what restart has set up, the kept child output too
    set_setting("FAKE_REGEDIT_EXPORT", TEST_DATA + "/data/wine-export-cvar.reg");
    set_setting("FAKE_REGEDIT_SAY", "hello from regedit");
    char program[] = "lumvex", argument[] = "x";
    char* argv[] = {program, argument, nullptr};
    dos_set_arguments(2, argv);
    app_start();
    // Puts the arguments back to the program name alone, so that the "x" does not stay set after
    // this test.
    dos_set_arguments(1, argv);
    EXPECT_EQ(command_tail, "X");
    EXPECT_EQ(start_directory, std::filesystem::current_path().string());
    EXPECT_EQ(slot_text(brightness_slot), " 1   ");
    EXPECT_EQ(slot_text(gamma_slot), " 2.5 ");
    EXPECT_NE(ScriptedBackend::row_text(1).find("hello from regedit"), std::string::npos)
        << "before the dialog the export's output is on the bare screen";
    ASSERT_FALSE(run({Enter}));
    EXPECT_EQ(chars_at(BRIGHTNESS_ROW, FIELD_COL, 5), " 1   ");
    EXPECT_EQ(chars_at(GAMMA_ROW, FIELD_COL, 5), " 2.5 ");
    // One call for the export at the start and one for the import that Enter on Go makes.
    EXPECT_EQ(regedit_calls().size(), 2u);
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        EXPECT_EQ(ScriptedBackend::row_text(row).find("hello"), std::string::npos) << "row " << row;
    }
}

}  // namespace

// The click is on column 45, the field's fourth cell, but " 1" ends after two characters, so the
// caret goes to column 44 and not to the cell clicked.
TEST_F(DialogTest, ClickOnAFieldShowsTheCaretThere) {
    // The press reports the field at once; the caret must be at the end of its
    // text, visible, when the program next waits for the user.
    ASSERT_FALSE(rerun({click(BRIGHTNESS_ROW, FIELD_COL + 3)}));
    const CursorState cursor = cursor_state();
    EXPECT_TRUE(cursor.visible);
    // The opposite of the shape a Tab to a button gives, where the start line lies below the end
    // line.
    EXPECT_LE(cursor.start_line, cursor.end_line) << "a shape that shows";
    EXPECT_EQ(cursor.row, BRIGHTNESS_ROW);
    EXPECT_EQ(cursor.col, FIELD_COL + 2) << "after \" 1\"";
}

// The console back end's pure parts: key records to BIOS codes, mouse records
// to reports, cells and the parts of a row that changed, the cursor's size.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "platform/win32/console/console_cells.h"
#include "platform/win32/console/console_input.h"
#include "platform/keyboard.h"

namespace {

// Builds one record as the console would deliver it. Left to the defaults it is a key going down,
// without modifiers; a key-up needs both last arguments.
KEY_EVENT_RECORD key_record(WORD virtual_key, WORD scan, wchar_t character, DWORD modifiers = 0, BOOL down = TRUE) {
    KEY_EVENT_RECORD record{};
    record.bKeyDown = down;
    record.wRepeatCount = 1;
    record.wVirtualKeyCode = virtual_key;
    record.wVirtualScanCode = scan;
    record.uChar.UnicodeChar = character;
    record.dwControlKeyState = modifiers;
    return record;
}

// A character of 0 stands for a key that types nothing, so that the scan code alone tells which
// key it was.
struct KeyCase {
    const char* name;
    KEY_EVENT_RECORD record;
    uint8_t character;
    uint8_t scan;
};

TEST(ConsoleKey, RecordsGiveTheBiosCodesOfAPcKeyboard) {
    // The expected scan is not simply the record's own. F12 arrives with 0x58, which is 88, and
    // must give 134; Shift+Tab arrives with character 9 and must give 0 with a scan code of its
    // own. Where the record has no scan code, the virtual key has to be enough. Typed characters
    // outside ASCII become their code page 437 byte with scan 0: e acute gives 0x82, while beta
    // and sharp s share 225.
    const KeyCase cases[] = {
        {"a", key_record('A', 0x1E, L'a'), 'a', 0x1E},
        {"Shift+A", key_record('A', 0x1E, L'A', SHIFT_PRESSED), 'A', 0x1E},
        {"Enter", key_record(VK_RETURN, 0x1C, L'\r'), 13, 0x1C},
        {"Esc", key_record(VK_ESCAPE, 0x01, 27), 27, 0x01},
        {"Backspace", key_record(VK_BACK, 0x0E, 8), 8, 0x0E},
        {"Tab", key_record(VK_TAB, 0x0F, L'\t'), 9, 0x0F},
        {"Shift+Tab", key_record(VK_TAB, 0x0F, L'\t', SHIFT_PRESSED), 0, SCAN_SHIFT_TAB},
        {"Ctrl+A", key_record('A', 0x1E, 1, LEFT_CTRL_PRESSED), 1, 0x1E},
        {"F1", key_record(VK_F1, 0x3B, 0), 0, SCAN_F1},
        {"F10", key_record(VK_F10, 0x44, 0), 0, SCAN_F1 + 9},
        {"F12", key_record(VK_F12, 0x58, 0), 0, 134},
        {"Insert", key_record(VK_INSERT, 0x52, 0, ENHANCED_KEY), 0, SCAN_INSERT},
        {"Delete", key_record(VK_DELETE, 0x53, 0, ENHANCED_KEY), 0, SCAN_DELETE},
        {"Home", key_record(VK_HOME, 0x47, 0, ENHANCED_KEY), 0, SCAN_HOME},
        {"End", key_record(VK_END, 0x4F, 0, ENHANCED_KEY), 0, SCAN_END},
        {"Ctrl+End", key_record(VK_END, 0x4F, 0, ENHANCED_KEY | RIGHT_CTRL_PRESSED), 0, SCAN_CTRL_END},
        {"Shift+End", key_record(VK_END, 0x4F, 0, ENHANCED_KEY | SHIFT_PRESSED), 0, SCAN_END},
        {"Ctrl+Home", key_record(VK_HOME, 0x47, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED), 0, SCAN_HOME},
        {"keypad End, NumLock off", key_record(VK_END, 0x4F, 0), 0, SCAN_END},
        {"keypad 1, NumLock on", key_record(VK_NUMPAD1, 0x4F, L'1', NUMLOCK_ON), '1', 0x4F},
        {"Up", key_record(VK_UP, 0x48, 0, ENHANCED_KEY), 0, SCAN_UP},
        {"Down", key_record(VK_DOWN, 0x50, 0, ENHANCED_KEY), 0, SCAN_DOWN},
        {"Left", key_record(VK_LEFT, 0x4B, 0, ENHANCED_KEY), 0, SCAN_LEFT},
        {"Right", key_record(VK_RIGHT, 0x4D, 0, ENHANCED_KEY), 0, SCAN_RIGHT},
        {"Page Up", key_record(VK_PRIOR, 0x49, 0, ENHANCED_KEY), 0, SCAN_PAGE_UP},
        {"Page Down", key_record(VK_NEXT, 0x51, 0, ENHANCED_KEY), 0, SCAN_PAGE_DOWN},
        {"F1 without a scan code", key_record(VK_F1, 0, 0), 0, SCAN_F1},
        {"Ctrl+End without a scan code", key_record(VK_END, 0, 0, LEFT_CTRL_PRESSED), 0, SCAN_CTRL_END},
        {"e acute, typed", key_record('E', 0x12, L'\u00E9'), 0x82, 0},
        // The terminal's decoder gives the same bytes: one mapping for both back ends.
        {"Greek beta, typed", key_record('B', 0x30, L'\u03B2'), 225, 0},
        {"sharp s, typed", key_record(VK_OEM_4, 0x0C, L'\u00DF'), 225, 0},
        {"Greek mu, typed", key_record('M', 0x32, L'\u03BC'), 230, 0},
        {"Delete typed as DEL", key_record(VK_BACK, 0x0E, 127), 8, 0x0E},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new event for each case, so that a field the call leaves unset cannot pass with the
        // value of the case before.
        InputEvent event;
        // The fields are compared only after EVENT; any other result ends the test here.
        ASSERT_EQ(console_key(c.record, event), ConsoleKey::EVENT);
        EXPECT_EQ(event.kind, InputEvent::KEY);
        EXPECT_EQ(event.character, c.character);
        EXPECT_EQ(event.scan, c.scan);
    }
}

TEST(ConsoleKey, KeyUpModifiersAloneAndForeignCharactersGiveNothing) {
    const KEY_EVENT_RECORD ignored[] = {
        key_record('A', 0x1E, L'a', 0, FALSE),           // key-up
        key_record(VK_F1, 0x3B, 0, 0, FALSE),            // key-up of an extended key
        key_record(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED),    // Shift alone
        key_record(VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED),
        key_record(VK_MENU, 0x38, 0, LEFT_ALT_PRESSED),
        key_record(VK_CAPITAL, 0x3A, 0),
        key_record('A', 0x1E, L'\u0434'),                // Cyrillic: not in code page 437
    };
    for (const KEY_EVENT_RECORD& record : ignored) {
        InputEvent event;
        EXPECT_EQ(console_key(record, event), ConsoleKey::IGNORED) << record.wVirtualKeyCode;
    }
    InputEvent event;
    // Ctrl+C has a result of its own and is not handed on as character 3, unlike Ctrl+A above,
    // which gives an ordinary key event with character 1.
    EXPECT_EQ(console_key(key_record('C', 0x2E, 3, LEFT_CTRL_PRESSED), event), ConsoleKey::INTERRUPT);
}

// Takes the column first, as Windows does, while the reports are compared row first. Flags of 0
// mean that a button was pressed or let go.
MOUSE_EVENT_RECORD mouse_record(SHORT x, SHORT y, DWORD buttons, DWORD flags = 0) {
    MOUSE_EVENT_RECORD record{};
    record.dwMousePosition = {x, y};
    record.dwButtonState = buttons;
    record.dwEventFlags = flags;
    return record;
}

TEST(ConsoleMouse, PressesDragsAndReleasesWithTheirCellsWhileMovesAloneAndTheWheelAreDropped) {
    // Where reported is false, the row, column and buttons are only fillers and are not compared.
    struct Step {
        MOUSE_EVENT_RECORD record;
        bool reported;
        int16_t row, col;
        uint16_t buttons;
    };
    // The steps form one story and their order counts. Buttons add up as bits: left 1, right 2,
    // middle 4, so left and right together give 3, and 2 remains when the left is let go. A
    // position outside the 80 by 25 screen is moved to its edge: column 200, row 90 becomes column
    // 79, row 24, and -1, -1 becomes 0, 0. In the last step button bit 8 is dropped, so 9 is
    // reported as 1.
    const Step steps[] = {
        {mouse_record(10, 5, 0, MOUSE_MOVED), false, 0, 0, 0},                 // a move, no button
        {mouse_record(10, 5, FROM_LEFT_1ST_BUTTON_PRESSED), true, 5, 10, 1},   // left press
        {mouse_record(12, 6, FROM_LEFT_1ST_BUTTON_PRESSED, MOUSE_MOVED), true, 6, 12, 1},  // drag
        {mouse_record(12, 6, FROM_LEFT_1ST_BUTTON_PRESSED | RIGHTMOST_BUTTON_PRESSED), true, 6, 12, 3},
        {mouse_record(12, 6, 0x00780000 | RIGHTMOST_BUTTON_PRESSED, MOUSE_WHEELED), false, 0, 0, 0},
        {mouse_record(13, 6, RIGHTMOST_BUTTON_PRESSED), true, 6, 13, 2},       // left let go
        {mouse_record(13, 6, 0), true, 6, 13, 0},                              // right let go
        {mouse_record(14, 7, 0, MOUSE_MOVED), false, 0, 0, 0},
        {mouse_record(200, 90, FROM_LEFT_2ND_BUTTON_PRESSED), true, 24, 79, 4},  // clamped, middle
        {mouse_record(-1, -1, FROM_LEFT_1ST_BUTTON_PRESSED | 8, DOUBLE_CLICK), true, 0, 0, 1},
    };
    // One state goes through all the steps, so a record is judged with those before it in mind; a
    // new state for each step would test something else.
    ConsoleMouseState state;
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        InputEvent event;
        ASSERT_EQ(console_mouse(step.record, state, event), step.reported);
        if (!step.reported) continue;
        EXPECT_EQ(event.kind, InputEvent::MOUSE);
        EXPECT_EQ(event.row, step.row);
        EXPECT_EQ(event.col, step.col);
        EXPECT_EQ(event.buttons, step.buttons);
    }
}

TEST(ConsoleCells, CodePage437BytesAsTheirPicturesAndTheAttributeByteAsItIs) {
    struct CellCase {
        VideoCell cell;
        wchar_t character;
        WORD attributes;
    };
    // The low four bits colour the character and the high four the background, in the same places
    // as in the console's attribute word. So 0x4E is background 4, red, and foreground 0xE, which
    // is red, green and intensity. Character 0 must come out as a space, and 0x01 as its picture,
    // not as a control character.
    const CellCase cases[] = {
        {{'A', 0x1F}, L'A', FOREGROUND_BLUE | FOREGROUND_GREEN | FOREGROUND_RED | FOREGROUND_INTENSITY | BACKGROUND_BLUE},
        {{0, 0x07}, L' ', FOREGROUND_BLUE | FOREGROUND_GREEN | FOREGROUND_RED},
        {{0xC9, 0x4E}, L'\u2554', BACKGROUND_RED | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY},
        {{0xB0, 0x70}, L'\u2591', BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE},
        {{0x01, 0x02}, L'\u263A', FOREGROUND_GREEN},
        {{0xF9, 0xC0}, L'\u2219', BACKGROUND_RED | BACKGROUND_INTENSITY},  // bit 7: the bright background
    };
    for (const CellCase& c : cases) {
        const CHAR_INFO info = console_cell(c.cell);
        // The int makes a failure print the character's number instead of a raw byte.
        EXPECT_EQ(info.Char.UnicodeChar, c.character) << int(c.cell.character);
        EXPECT_EQ(info.Attributes, c.attributes) << int(c.cell.character);
    }
}

TEST(ConsoleCells, OnlyTheChangedPartOfARowIsWritten) {
    VideoCell shown[SCREEN_COLS], next[SCREEN_COLS];
    for (int col = 0; col < SCREEN_COLS; ++col) shown[col] = next[col] = {' ', 0x07};
    CellSpan span = console_changed_span(shown, next, SCREEN_COLS);
    EXPECT_GT(span.first, span.last);  // nothing to write
    // With no earlier row to compare with, the whole row counts as changed, even though it is
    // blank.
    span = console_changed_span(nullptr, next, SCREEN_COLS);
    EXPECT_EQ(span.first, 0);
    EXPECT_EQ(span.last, SCREEN_COLS - 1);
    next[7].character = 'x';
    next[41].attribute = 0x70;  // the colour alone counts
    // There is one span from the first change to the last, both included: the unchanged cells 8 to
    // 40 lie inside it and are written too.
    span = console_changed_span(shown, next, SCREEN_COLS);
    EXPECT_EQ(span.first, 7);
    EXPECT_EQ(span.last, 41);
    next[79].character = 'y';
    // Putting cell 7 back moves the start of the span to 41, and the change in the last column
    // moves its end to 79.
    next[7] = shown[7];
    span = console_changed_span(shown, next, SCREEN_COLS);
    EXPECT_EQ(span.first, 41);
    EXPECT_EQ(span.last, 79);
}

TEST(ConsoleCells, CursorScanLinesAsAPercentageOfTheCell) {
    struct CursorCase {
        int start, end;
        DWORD percent;
    };
    // The percentages count lines of a cell eight lines high, rounded down: 6 to 7 is two lines, 2
    // * 100 / 8 = 25, and a single line is 12.5, given as 12 wherever it lies. A start below the
    // end, as in 3 to 2, leaves no line and gives 0.
    const CursorCase cases[] = {{6, 7, 25}, {7, 7, 12}, {0, 7, 100}, {4, 7, 50}, {3, 2, 0}, {0, 0, 12}};
    for (const CursorCase& c : cases)
        EXPECT_EQ(console_cursor_percent(c.start, c.end), c.percent) << c.start << "-" << c.end;
}

}  // namespace

// The wait for one event in the current window: settles the focus, then
// busy-polls mouse and keyboard (the platform blocks a poll or read that has
// nothing to deliver), and leaves what happened in the event report.
#include "events/event_loop.h"

#include "controls/button.h"
#include "controls/edit_field.h"
#include "event_call.h"
#include "platform/program_state.h"
#include "platform/video.h"
#include "window/tables.h"
#include "window/window.h"

EventReport event_report = {};
int16_t primary_click = -1;

namespace {

// A key of the event table: character (0 for an extended key) and scan code,
// the code it reports, and whether it also ends the wait while editing.
struct EventKey {
    uint8_t character;
    uint8_t scan;
    int16_t code;
    bool ends_editing;
};

// An entry with a character is matched by that alone, its scan code 0 being ignored. Left, Right,
// Home and End do not end editing because the edit field uses them itself; Space is typed as text.
constexpr EventKey EVENT_KEYS[] = {
    {0, SCAN_F1, EVENT_HELP, true},
    {13, 0, EVENT_ENTER, true},
    {9, 0, EVENT_TAB, true},
    {0, SCAN_SHIFT_TAB, EVENT_BACK_TAB, true},
    {27, 0, EVENT_ESCAPE, true},
    {0, SCAN_UP, EVENT_UP, true},
    {0, SCAN_DOWN, EVENT_DOWN, true},
    {0, SCAN_LEFT, EVENT_LEFT, false},
    {0, SCAN_RIGHT, EVENT_RIGHT, false},
    {32, 0, EVENT_SPACE, false},
    {0, SCAN_HOME, EVENT_HOME, false},
    {0, SCAN_END, EVENT_END, false},
    {0, SCAN_PAGE_UP, EVENT_PAGE_UP, false},
    {0, SCAN_PAGE_DOWN, EVENT_PAGE_DOWN, false},
};

void event_key_plain(EventCall& call) {
    event_report_key(call, event_key_code(keyboard_read(), false));
}

// Each handle is looked up among the current window's controls, and one that is not found counts
// as none. When both are found, the field is edited but the focus position is the button's.
void settle_focus(EventCall& call, int16_t start_button, int16_t start_edit_field) {
    int16_t field = start_edit_field > 0 ? edit_field_find(start_edit_field) : 0;
    if (field > 0) {
        call.editing = true;
        call.edit.position = field;
        const EditFieldRecord& record = edit_field_table[field];
        event_screen_cell(call.window, record.row, record.col, call.focus_row, call.focus_col);
    }
    int16_t button = start_button > 0 ? button_find(start_button) : 0;
    if (button > 0) {
        const ButtonRecord& record = button_table[button];
        event_screen_cell(call.window, record.row1, record.col1, call.focus_row, call.focus_col);
        // One column into the button, where event_press_action also puts the cursor. In a window
        // with col1 10, a button at column 5 starts at screen column 14 and gets the cursor at 15.
        call.focus_col++;
    }
    // With no control found both are still 0, which event_place_cursor takes as a hidden cursor.
    call.cursor_row = call.focus_row;
    call.cursor_col = call.focus_col;
}

}  // namespace

int16_t event_key_code(const KeyRead& key, bool editing) {
    if (!key.available) return 0;
    for (const EventKey& entry : EVENT_KEYS) {
        // Left gives 12 in a plain wait but 0 while editing, and on 0 edit_pass hands the key to
        // edit_step.
        if (key_matches(key, entry.character, entry.scan)) return editing && !entry.ends_editing ? 0 : entry.code;
    }
    return 0;
}

void event_report_key(EventCall& call, int16_t code) {
    // Code 0 leaves the report and the done flag alone, so the wait goes on.
    if (code == 0) return;
    event_report.event_code = code;
    call.done = true;
}

void event_loop(int16_t start_button, int16_t start_edit_field) {
    EventCall call{};
    call.window = window_current();
    if (call.window <= 0) return;
    // The maps are built once per call, so the hot spots stay where the controls were when the
    // wait began.
    event_build_maps(call);
    settle_focus(call, start_button, start_edit_field);
    if (call.editing) {
        // Needs the table position that settle_focus stored in call.edit.
        edit_begin(call);
        while (!call.done) {
            event_mouse_check(call);
            edit_pass(call);
        }
        // Runs whichever event ended the wait, so the edited text is kept after Escape or a mouse
        // click too.
        edit_finish(call);
    } else {
        event_place_cursor(call);
        while (!call.done) {
            event_mouse_check(call);
            event_key_plain(call);
        }
    }
    cursor_show(false);
}

int16_t event_inquire(int16_t selector) {
    EventReport& r = event_report;
    switch (selector) {
        // Meant for one call per event: event_code is not cleared, so a second take returns the
        // same code but copies zeros over the last_ values.
        case EVENT_TAKE:
            r.last_button = r.event_button;
            r.last_edit_field = r.event_edit_field;
            r.last_window = r.event_window;
            r.last_close_window = r.event_close_window;
            r.last_scroll = r.event_scroll;
            r.last_row = r.event_row;
            r.last_col = r.event_col;
            // A report sets only the fields of its own event, so old ones must go. After a click
            // on button 3 is taken, taking an Enter returns 6 with last_button 0.
            r.event_button = r.event_edit_field = r.event_window = 0;
            r.event_close_window = r.event_scroll = r.event_row = r.event_col = 0;
            return r.event_code;
        case EVENT_LAST_BUTTON: return r.last_button;
        case EVENT_LAST_EDIT_FIELD: return r.last_edit_field;
        case EVENT_LAST_WINDOW: return r.last_window;
        case EVENT_LAST_ROW: return r.last_row;
        case EVENT_LAST_COL: return r.last_col;
        case EVENT_LAST_SCROLL: return r.last_scroll;
        default: return 0;
    }
}

void event_module_reset() {
    event_report = {};
    primary_click = -1;
}

namespace {
const StateReset event_state{ProgramState::EVENTS, event_module_reset};
}  // namespace

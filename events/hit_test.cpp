// The mouse half of the event loop: hot-spot maps over the current window's
// push buttons and edit fields, the press loop that follows a held button,
// the release that clicks a push button, and the right button folded in.
#include <algorithm>

#include "controls/button.h"
#include "event_call.h"
#include "events/event_loop.h"
#include "mouse/mouse.h"
#include "platform/video.h"
#include "window/tables.h"
#include "window/window.h"

namespace {

// A pointer on the screen's top row presses and releases nothing.
constexpr int16_t DEAD_ROW = 1;
// How far the hot spot of the field at table position 1 reaches above and
// below it, and how far a later field's reaches left over its label.
constexpr int16_t FIRST_FIELD_ROWS_ABOVE = 1, FIRST_FIELD_ROWS_BELOW = 2;
constexpr int16_t LABEL_COLUMNS = 19;

// Adds a hot spot unless the map is full: controls past its capacity are
// simply no hot spots.
void map_add(HotSpotMap& map, const HotSpot& spot) {
    if (map.count >= HOT_SPOT_CAPACITY) return;
    map.count++;
    map.spots[map.count] = spot;
}

// Only push buttons act on the mouse here; other kinds get no hot spot.
void add_button_spots(EventCall& call) {
    for (int16_t i = 1; i <= std::min(button_count, MAX_BUTTONS); i++) {
        const ButtonRecord& button = button_table[i];
        if (button.window != call.window || button.kind != BUTTON_PUSH) continue;
        int16_t y, x;
        event_screen_cell(call.window, button.row1, button.col1, y, x);
        int16_t length = static_cast<int16_t>(fixed_text_trimmed(button.text, BUTTON_TEXT_LENGTH).size());
        HotSpot spot{y, y, x, static_cast<int16_t>(x + length + BUTTON_LABEL_EXTRA - 1), HOT_BUTTON, button.handle,
                     button.kind};
        map_add(call.press_map, spot);
        map_add(call.release_map, spot);
    }
}

// The field at table position 1 takes the rows around it and one column
// more; later fields take their row and the label to their left.
void add_edit_field_spots(EventCall& call) {
    for (int16_t i = 1; i <= std::min(edit_field_count, MAX_EDIT_FIELDS); i++) {
        const EditFieldRecord& field = edit_field_table[i];
        if (field.window != call.window) continue;
        int16_t y, x;
        event_screen_cell(call.window, field.row, field.col, y, x);
        int16_t right = static_cast<int16_t>(x + field.width);
        HotSpot spot = i == 1 ? HotSpot{static_cast<int16_t>(y - FIRST_FIELD_ROWS_ABOVE),
                                        static_cast<int16_t>(y + FIRST_FIELD_ROWS_BELOW), x, right, HOT_EDIT_FIELD,
                                        field.handle, 0}
                              : HotSpot{y, y, static_cast<int16_t>(x - LABEL_COLUMNS), right, HOT_EDIT_FIELD,
                                        field.handle, 0};
        map_add(call.press_map, spot);
    }
}

void event_press_action(EventCall& call, const HotSpot& spot) {
    if (spot.kind == HOT_EDIT_FIELD) {
        event_report.event_code = EVENT_EDIT_FIELD;
        event_report.event_edit_field = spot.id;
        call.done = true;
        event_release_look(call);
        return;
    }
    if (!call.pressed_shown || spot.id != call.pressed_handle) {
        // The pointer may go straight from one push button to the next.
        if (call.pressed_shown) button_set_state(call.pressed_handle, call.saved_state);
        call.pressed_handle = spot.id;
        call.saved_state = button_inquire(spot.id);
        call.pressed_shown = true;
        button_set_state(spot.id, PUSH_PRESSED);
    }
    call.cursor_row = spot.row1;
    call.cursor_col = static_cast<int16_t>(spot.col1 + 1);
    event_place_cursor(call);
}

void event_release_action(EventCall& call, const HotSpot& spot) {
    event_report.event_code = EVENT_BUTTON;
    event_report.event_button = spot.id;
    call.done = true;
}

// A release on another window counts only while the current one is not modal.
void event_release_elsewhere(EventCall& call, int16_t row, int16_t col) {
    if (window_table[call.window].style <= 0) return;
    int16_t other = window_at(row, col);
    if (other == 0 || other == call.window) return;
    event_report.event_code = EVENT_WINDOW;
    event_report.event_window = other;
    call.done = true;
}

void event_release(EventCall& call, int16_t row, int16_t col) {
    if (row != DEAD_ROW) {
        int16_t hit = event_hit_test(call.release_map, row, col);
        if (hit > 0)
            event_release_action(call, call.release_map.spots[hit]);
        else
            event_release_elsewhere(call, row, col);
    }
    event_release_look(call);
}

}  // namespace

void event_build_maps(EventCall& call) {
    call.press_map.count = 0;
    call.release_map.count = 0;
    add_button_spots(call);
    add_edit_field_spots(call);
}

int16_t event_hit_test(const HotSpotMap& map, int16_t row, int16_t col) {
    for (int16_t i = 1; i <= map.count; i++) {
        const HotSpot& s = map.spots[i];
        if (s.row1 <= row && row <= s.row2 && s.col1 <= col && col <= s.col2) return i;
    }
    return 0;
}

void event_mouse_check(EventCall& call) {
    // A second check in a pass that has already reported would only overwrite
    // primary_click (the right button's release has arrived by then) and
    // swallow mouse reports meant for the next call.
    if (call.done) return;
    int16_t row = 0, col = 0, left = 0, right = 0;
    mouse_poll(row, col, left, right);
    bool held = left != 0;
    if (right != 0) {
        primary_click = 0;
        held = true;
    } else {
        primary_click = -1;
    }
    if (held) {
        while (row != DEAD_ROW && held && !call.done) {
            int16_t hit = event_hit_test(call.press_map, row, col);
            if (hit > 0)
                event_press_action(call, call.press_map.spots[hit]);
            else
                event_release_look(call);
            mouse_poll(row, col, left, right);
            held = left != 0;
        }
        // A release forced by a resize or a resume cancels the press: the user
        // let go of nothing, and the pointer may no longer be where it was.
        if (!call.done && mouse_release_forced() != 0)
            event_release_look(call);
        else if (!call.done)
            event_release(call, row, col);
    }
    if (!call.editing) {
        call.cursor_row = call.focus_row;
        call.cursor_col = call.focus_col;
        event_place_cursor(call);
    }
}

void event_release_look(EventCall& call) {
    if (!call.pressed_shown) return;
    button_set_state(call.pressed_handle, call.saved_state);
    call.pressed_shown = false;
    event_place_cursor(call);
}

void event_place_cursor(const EventCall& call) {
    if (call.cursor_row == 0 || call.cursor_col == 0) {
        cursor_show(false);
        return;
    }
    text_locate(call.cursor_row, call.cursor_col);
    cursor_show(true);
}

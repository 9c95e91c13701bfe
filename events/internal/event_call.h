// The state of one event_loop call, shared by its steps: the done flag, the
// focus and cursor positions, the two hot-spot maps with the pressed look,
// and the edit state. It lives on event_loop's stack and dies on return.
// Maps never hold more than HOT_SPOT_CAPACITY entries; the caret position
// first_visible + cursor_column stays in 1..length + 1.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "window/tables.h"

constexpr int16_t HOT_BUTTON = 1;
constexpr int16_t HOT_EDIT_FIELD = 2;
constexpr int16_t HOT_SPOT_CAPACITY = 25;

// One rectangle of a map, in absolute screen coordinates, inclusive.
struct HotSpot {
    int16_t row1, row2, col1, col2;
    int16_t kind;  // HOT_BUTTON or HOT_EDIT_FIELD
    int16_t id;    // handle of the button or edit field
    int16_t button_kind;
};

// Positions 1..count are in use; position 0 is never used.
struct HotSpotMap {
    HotSpot spots[HOT_SPOT_CAPACITY + 1];
    int16_t count;
};

// The focused edit field while it is being edited.
struct EditState {
    int16_t position;  // in edit_field_table
    int16_t row, col;  // the field's first cell inside the window
    int16_t y, x;      // the same cell on the screen
    int16_t fore, back;
    int16_t width;       // at least 1, for the caret's arithmetic
    int16_t shown_width;  // the columns drawn: the field's own width, 0 or more
    int16_t max_length;  // never above what the record can hold
    std::string text;
    int16_t first_visible;  // text position (from 1) in the first column
    int16_t cursor_column;  // 0..width - 1
    bool insert_mode;
    int16_t insert_reference;  // the Insert bit when editing began
};

struct EventCall {
    int16_t window;
    bool done;
    bool editing;
    int16_t focus_row, focus_col;    // 0 = no focus position
    int16_t cursor_row, cursor_col;  // 0 in either = cursor hidden
    HotSpotMap press_map, release_map;
    bool pressed_shown;
    int16_t pressed_handle, saved_state;
    EditState edit;
};

// Mouse half (hit_test.cpp).
void event_build_maps(EventCall& call);
int16_t event_hit_test(const HotSpotMap& map, int16_t row, int16_t col);
void event_mouse_check(EventCall& call);
void event_release_look(EventCall& call);
void event_place_cursor(const EventCall& call);

// The screen cell of a position inside window `window`'s interior.
inline void event_screen_cell(int16_t window, int16_t row, int16_t col, int16_t& y, int16_t& x) {
    y = static_cast<int16_t>(window_table[window].row1 + row - 1);
    x = static_cast<int16_t>(window_table[window].col1 + col - 1);
}

// Whether a read key is the one of a table entry (character 0: extended key).
inline bool key_matches(const KeyRead& key, uint8_t character, uint8_t scan) {
    return key.character == 0 ? character == 0 && scan == key.scan : character == key.character;
}

// Keys (event_loop.cpp): the event code a key reports, or 0 when it reports
// none in this mode. In editing mode only the keys that end the wait count.
int16_t event_key_code(const KeyRead& key, bool editing);
void event_report_key(EventCall& call, int16_t code);

// Editing (editing.cpp).
void edit_begin(EventCall& call);  // on the field at call.edit.position
void edit_pass(EventCall& call);
void edit_show_caret(EditState& edit);  // the insert mode, the cursor shape and the caret in the field
void edit_finish(EventCall& call);

// What one editing key left to draw: nothing, the one field column whose
// character it changed (the view did not move), or the whole field.
enum class EditRedraw : uint8_t { NONE, CARET_CELL, FIELD };
struct EditChange {
    EditRedraw redraw;
    int16_t cell_column;  // for CARET_CELL, 0..width - 1
    bool bell;            // a character that found the text full
};
// The text, the caret and the view after one key; draws nothing.
EditChange edit_step(EditState& edit, const KeyRead& key);
// Draws what the change names, clipped to the field's shown width and the window.
void edit_draw(const EditState& edit, const EditChange& change);

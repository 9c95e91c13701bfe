// Editing the focused edit field in place: insert and overwrite typing, caret
// moves, deletion and sideways scrolling inside the field's visible columns.
// The text is written back into the field's record when the wait ends.
#include <algorithm>

#include "controls/control.h"
#include "event_call.h"
#include "general/general.h"
#include "mouse/mouse.h"
#include "platform/video.h"
#include "window/tables.h"

namespace {

constexpr int16_t INSERT_CURSOR_TOP = 6;
constexpr int16_t OVERWRITE_CURSOR_TOP = 0;
constexpr int16_t CURSOR_BOTTOM = 7;
constexpr int16_t INSERT_BIT = 7;

// The caret's text position: where the next typed character goes.
int caret(const EditState& edit) { return edit.first_visible + edit.cursor_column; }

int length(const EditState& edit) { return static_cast<int>(edit.text.size()); }

// The editing steps change the text, the caret and the view for one key and
// say what has to be drawn again; edit_draw does the drawing.
constexpr EditChange NO_CHANGE{};
constexpr EditChange FIELD_CHANGED{EditRedraw::FIELD, 0, false};

// The larger of two redraws: the field covers the caret's cell.
EditChange combined(EditChange first, EditChange second) {
    EditChange change = second.redraw > first.redraw ? second : first;
    change.bell = first.bell || second.bell;
    return change;
}

EditChange edit_cursor_right(EditState& edit) {
    edit.cursor_column++;
    int before = caret(edit) - 1;
    if (before > length(edit) || before > edit.max_length) {
        edit.cursor_column--;
    } else if (edit.cursor_column == edit.width) {
        edit.first_visible++;
        edit.cursor_column--;
        return FIELD_CHANGED;
    }
    return NO_CHANGE;
}

EditChange edit_left(EditState& edit) {
    edit.cursor_column--;
    if (edit.cursor_column >= 0) return NO_CHANGE;
    edit.cursor_column = 0;
    if (edit.first_visible <= 1) return NO_CHANGE;
    edit.first_visible--;
    return FIELD_CHANGED;
}

EditChange edit_delete(EditState& edit) {
    if (caret(edit) > length(edit)) return NO_CHANGE;
    edit.text.erase(static_cast<size_t>(caret(edit) - 1), 1);
    return FIELD_CHANGED;
}

// After the deletion the view scrolls back when the caret stands in one of
// the first two columns of a scrolled field.
EditChange edit_backspace(EditState& edit) {
    if (caret(edit) <= 1) return NO_CHANGE;
    edit.text.erase(static_cast<size_t>(caret(edit) - 2), 1);
    if (edit.cursor_column == 0 || (edit.cursor_column == 1 && edit.first_visible > 1)) {
        edit.first_visible--;
    } else {
        edit.cursor_column--;
    }
    return FIELD_CHANGED;
}

EditChange edit_home(EditState& edit) {
    edit.first_visible = 1;
    edit.cursor_column = 0;
    return FIELD_CHANGED;
}

// The caret just after the last character, the view as at the start of editing.
void edit_end(EditState& edit) {
    if (length(edit) >= edit.width) {
        edit.cursor_column = static_cast<int16_t>(edit.width - 1);
        edit.first_visible = static_cast<int16_t>(length(edit) - edit.width + 2);
    } else {
        edit.first_visible = 1;
        edit.cursor_column = static_cast<int16_t>(length(edit));
    }
}

EditChange edit_end_key(EditState& edit) {
    edit_end(edit);
    return FIELD_CHANGED;
}

EditChange edit_cut_rest(EditState& edit) {
    edit.text.resize(static_cast<size_t>(caret(edit) - 1));
    return FIELD_CHANGED;
}

// Insert mode shifts the rest of the text (a bell when it is full); overwrite
// replaces the character at the caret or, with room left, appends.
EditChange edit_type(EditState& edit, char character) {
    size_t at = static_cast<size_t>(caret(edit) - 1);
    bool room = length(edit) < edit.max_length;
    EditChange change = NO_CHANGE;
    if (edit.insert_mode) {
        if (!room) return {EditRedraw::NONE, 0, true};
        edit.text.insert(at, 1, character);
        change = FIELD_CHANGED;
    } else if (at < edit.text.size() || room) {
        if (at < edit.text.size())
            edit.text[at] = character;
        else
            edit.text.push_back(character);
        change = {EditRedraw::CARET_CELL, edit.cursor_column, false};
    }
    return combined(change, edit_cursor_right(edit));
}

using EditAction = EditChange (*)(EditState&);

struct EditKey {
    uint8_t character;  // 0 for an extended key
    uint8_t scan;
    EditAction action;
};

constexpr EditKey EDIT_KEYS[] = {
    {0, SCAN_RIGHT, edit_cursor_right}, {0, SCAN_LEFT, edit_left},     {0, SCAN_DELETE, edit_delete},
    {8, 0, edit_backspace},             {0, SCAN_HOME, edit_home},     {0, SCAN_END, edit_end_key},
    {0, SCAN_CTRL_END, edit_cut_rest},
};

// Drawing is clipped to the window's interior, as when the field was opened.
void draw(const EditState& edit, int column, std::string_view text) {
    mouse_hide();
    control_write(edit.row, edit.col + column, edit.fore, edit.back, text);
    mouse_show();
}

}  // namespace

void edit_begin(EventCall& call) {
    EditState& edit = call.edit;
    const EditFieldRecord& record = edit_field_table[edit.position];
    edit.row = record.row;
    edit.col = record.col;
    event_screen_cell(call.window, record.row, record.col, edit.y, edit.x);
    edit.fore = record.fore;
    edit.back = record.back;
    // A field narrower than one column would put the caret left of it, so the
    // caret moves as in one column; but such a field draws nothing at all.
    edit.width = std::max<int16_t>(record.width, 1);
    edit.shown_width = std::max<int16_t>(record.width, 0);
    // The record holds 255 characters; a larger limit would lose typed text.
    edit.max_length = std::clamp<int16_t>(record.max_length, 0, EDIT_TEXT_LENGTH);
    std::string stored(record.text, EDIT_TEXT_LENGTH);
    edit.text = stored.substr(0, std::min(stored.find(TEXT_END_MARK), static_cast<size_t>(edit.max_length)));
    edit.insert_mode = true;
    edit.insert_reference = keyboard_shift_state(INSERT_BIT);
    edit_end(edit);
    edit_draw(edit, FIELD_CHANGED);
    // The first mouse check of the wait may block until the user acts; the
    // caret has to be in the field by then, not wherever output left it.
    edit_show_caret(edit);
}

void edit_show_caret(EditState& edit) {
    edit.insert_mode = keyboard_shift_state(INSERT_BIT) == edit.insert_reference;
    cursor_shape(edit.insert_mode ? INSERT_CURSOR_TOP : OVERWRITE_CURSOR_TOP, CURSOR_BOTTOM);
    text_locate(edit.y, edit.x + edit.cursor_column);
    cursor_show(true);
}

EditChange edit_step(EditState& edit, const KeyRead& key) {
    if (!key.available) return NO_CHANGE;
    for (const EditKey& entry : EDIT_KEYS) {
        if (key_matches(key, entry.character, entry.scan)) return entry.action(edit);
    }
    if (key.character >= 32) return edit_type(edit, static_cast<char>(key.character));
    return NO_CHANGE;
}

void edit_draw(const EditState& edit, const EditChange& change) {
    if (change.redraw == EditRedraw::CARET_CELL) {
        if (change.cell_column >= edit.shown_width) return;
        const char character = edit.text[static_cast<size_t>(edit.first_visible - 1 + change.cell_column)];
        draw(edit, change.cell_column, std::string_view(&character, 1));
    } else if (change.redraw == EditRedraw::FIELD && edit.shown_width > 0) {
        const auto width = static_cast<size_t>(edit.shown_width);
        std::string shown = edit.text + std::string(width, ' ');
        size_t from = std::min(static_cast<size_t>(edit.first_visible - 1), shown.size());
        shown = shown.substr(from, width);
        shown.resize(width, ' ');
        draw(edit, 0, shown);
    }
}

void edit_pass(EventCall& call) {
    EditState& edit = call.edit;
    edit_show_caret(edit);
    event_mouse_check(call);
    KeyRead key = keyboard_read();
    int16_t code = event_key_code(key, true);
    if (code != 0) {
        event_report_key(call, code);
        return;
    }
    const EditChange change = edit_step(edit, key);
    if (change.bell) console_bell();
    edit_draw(edit, change);
}

void edit_finish(EventCall& call) {
    EditState& edit = call.edit;
    std::string stored = edit.text;
    stored.push_back(TEXT_END_MARK);
    fixed_text_store(edit_field_table[edit.position].text, EDIT_TEXT_LENGTH, stored);
    cursor_show(false);
    cursor_shape(INSERT_CURSOR_TOP, CURSOR_BOTTOM);
}

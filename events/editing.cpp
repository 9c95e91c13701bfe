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

// Drawing is clipped to the window's interior, as when the field was opened.
void draw(const EditState& edit, int column, std::string_view text) {
    mouse_hide();
    control_write(edit.row, edit.col + column, edit.fore, edit.back, text);
    mouse_show();
}

void draw_at_caret(const EditState& edit, char character) {
    if (edit.cursor_column >= edit.shown_width) return;
    draw(edit, edit.cursor_column, std::string_view(&character, 1));
}

void edit_left(EditState& edit) {
    edit.cursor_column--;
    if (edit.cursor_column >= 0) return;
    edit.cursor_column = 0;
    if (edit.first_visible > 1) {
        edit.first_visible--;
        edit_redraw(edit);
    }
}

void edit_delete(EditState& edit) {
    if (caret(edit) > length(edit)) return;
    edit.text.erase(static_cast<size_t>(caret(edit) - 1), 1);
    edit_redraw(edit);
}

// After the deletion the view scrolls back when the caret stands in one of
// the first two columns of a scrolled field.
void edit_backspace(EditState& edit) {
    if (caret(edit) <= 1) return;
    edit.text.erase(static_cast<size_t>(caret(edit) - 2), 1);
    edit_redraw(edit);
    if (edit.cursor_column == 0 || (edit.cursor_column == 1 && edit.first_visible > 1)) {
        edit.first_visible--;
        edit_redraw(edit);
    } else {
        edit.cursor_column--;
    }
}

void edit_home(EditState& edit) {
    edit.first_visible = 1;
    edit.cursor_column = 0;
    edit_redraw(edit);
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

void edit_end_key(EditState& edit) {
    edit_end(edit);
    edit_redraw(edit);
}

void edit_cut_rest(EditState& edit) {
    edit.text.resize(static_cast<size_t>(caret(edit) - 1));
    edit_redraw(edit);
}

void edit_type(EditState& edit, char character) {
    size_t at = static_cast<size_t>(caret(edit) - 1);
    bool room = length(edit) < edit.max_length;
    if (edit.insert_mode) {
        if (!room) {
            console_bell();
            return;
        }
        edit.text.insert(at, 1, character);
        edit_redraw(edit);
    } else if (at < edit.text.size() || room) {
        if (at < edit.text.size())
            edit.text[at] = character;
        else
            edit.text.push_back(character);
        draw_at_caret(edit, character);
    }
    edit_cursor_right(edit);
}

using EditAction = void (*)(EditState&);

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

void edit_key(EditState& edit, const KeyRead& key) {
    if (!key.available) return;
    for (const EditKey& entry : EDIT_KEYS) {
        if (key_matches(key, entry.character, entry.scan)) {
            entry.action(edit);
            return;
        }
    }
    if (key.character >= 32) edit_type(edit, static_cast<char>(key.character));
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
    edit_redraw(edit);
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

void edit_redraw(const EditState& edit) {
    if (edit.shown_width == 0) return;
    const auto width = static_cast<size_t>(edit.shown_width);
    std::string shown = edit.text + std::string(width, ' ');
    size_t from = std::min(static_cast<size_t>(edit.first_visible - 1), shown.size());
    shown = shown.substr(from, width);
    shown.resize(width, ' ');
    draw(edit, 0, shown);
}

void edit_cursor_right(EditState& edit) {
    edit.cursor_column++;
    int before = caret(edit) - 1;
    if (before > length(edit) || before > edit.max_length) {
        edit.cursor_column--;
    } else if (edit.cursor_column == edit.width) {
        edit.first_visible++;
        edit.cursor_column--;
        edit_redraw(edit);
    }
}

void edit_pass(EventCall& call) {
    EditState& edit = call.edit;
    edit_show_caret(edit);
    event_mouse_check(call);
    KeyRead key = keyboard_read();
    int16_t code = event_key_code(key, true);
    if (code != 0)
        event_report_key(call, code);
    else
        edit_key(edit, key);
}

void edit_finish(EventCall& call) {
    EditState& edit = call.edit;
    std::string stored = edit.text;
    stored.push_back(TEXT_END_MARK);
    fixed_text_store(edit_field_table[edit.position].text, EDIT_TEXT_LENGTH, stored);
    cursor_show(false);
    cursor_shape(INSERT_CURSOR_TOP, CURSOR_BOTTOM);
}

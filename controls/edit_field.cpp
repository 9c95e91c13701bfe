// Edit fields: opening (plain and labelled), reading the text back, and
// removal that keeps edit_field_table packed. Drawing goes through
// control_write, so a field never paints outside its window's interior.
#include "controls/edit_field.h"

#include <algorithm>
#include <cstring>

#include "controls/control.h"
#include "mouse/mouse.h"
#include "platform/video.h"
#include "window/output.h"
#include "window/tables.h"

namespace {

constexpr std::string_view SIZABLE_REFUSAL = "EditField cannot be opened on a window that can be re-sized!";

// The result is a view into the caller's characters, not a copy. A text of blanks alone, or an
// empty one, gives an empty view.
std::string_view without_trailing_blanks(std::string_view text) {
    const size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// What the field's `width` cells show: the text's start, blank-padded.
std::string visible_part(std::string_view text, int16_t width) {
    // Returns before the casts below, which would turn a negative width into a huge size.
    if (width <= 0) return {};
    // With width 3, "Hello" becomes "Hel"; with width 8 it becomes "Hello" and three blanks.
    std::string cells(text.substr(0, static_cast<size_t>(width)));
    cells.resize(static_cast<size_t>(width), ' ');
    return cells;
}

void write_with_pointer_hidden(int row, int col, int fore, int back, std::string_view text) {
    mouse_hide();
    control_write(row, col, fore, back, text);
    mouse_show();
}


// Blanks the field at this position in the window's colours and closes the gap.
void close_at(int16_t position) {
    // A reference into the table, so the blanking has to come before the copy below, which puts
    // the next field's record into this slot.
    const EditFieldRecord& field = edit_field_table[position];
    const WindowRecord& window = window_table[field.window];
    write_with_pointer_hidden(field.row, field.col, window.window_fore, window.window_back,
                              std::string(static_cast<size_t>(std::max<int16_t>(field.width, 0)), ' '));
    // Entries run from 1 to edit_field_count, hence the + 1 at the end. With five fields and
    // position 2, entries 3..5 move to 2..4, slot 5 is freed and the count drops to 4.
    std::copy(edit_field_table + position + 1, edit_field_table + edit_field_count + 1, edit_field_table + position);
    edit_field_table[edit_field_count] = free_edit_field_record();
    --edit_field_count;
}

}  // namespace

int16_t edit_field_find(int16_t handle) { return control_find(edit_field_table, edit_field_count, handle); }

void edit_field_open(int16_t handle, std::string_view text, int16_t row, int16_t col, int16_t fore,
                     int16_t back, int16_t width, int16_t max_length) {
    if (!current_window_valid()) return;
    text = without_trailing_blanks(text);
    if (control_window_sizable()) {
        mouse_hide();
        text_write(SIZABLE_REFUSAL);
        text_new_line();
        mouse_show();
        return;
    }
    // Closing comes before the capacity check, so a field can be reopened in a full table. The new
    // record goes to the end, so a reopened field loses its old position.
    edit_field_close(handle);
    if (fore == 0 && back == 0) {
        fore = window_table[current_window].window_fore;
        back = window_table[current_window].window_back;
    }
    if (edit_field_count >= MAX_EDIT_FIELDS) return;  // a full table takes no more
    EditFieldRecord& field = edit_field_table[++edit_field_count];
    field.handle = handle;
    field.window = current_window;
    // The mark separates the text from the blank padding, so blanks typed at the end survive a
    // read.
    std::string stored(text);
    stored += TEXT_END_MARK;
    fixed_text_store(field.text, EDIT_TEXT_LENGTH, stored);
    field.fore = fore;
    field.back = back;
    field.row = row;
    field.col = col;
    field.width = width;
    field.max_length = max_length;
    write_with_pointer_hidden(row, col, fore, back, visible_part(text, width));
}

void edit_field_open_labelled(int16_t handle, std::string_view label, std::string_view text, int16_t row,
                              int16_t col, int16_t fore, int16_t back, int16_t width, int16_t max_length) {
    // "Name" gives the 6 characters "Name: " and gets 17 blanks in front; a cell over 23
    // characters loses its right end.
    std::string cell = std::string(label) + ": ";
    if (cell.size() < static_cast<size_t>(LABEL_WIDTH)) {
        cell.insert(0, LABEL_WIDTH - cell.size(), ' ');
    } else {
        cell.resize(LABEL_WIDTH);
    }
    window_locate(row, col);
    window_print(1, cell);
    edit_field_open(handle, text, row, static_cast<int16_t>(col + LABEL_WIDTH), fore, back, width, max_length);
}

std::string edit_field_text(int16_t handle) {
    const int16_t position = edit_field_find(handle);
    if (position == 0) return "";
    const std::string_view stored(edit_field_table[position].text, EDIT_TEXT_LENGTH);
    return std::string(stored.substr(0, stored.find(TEXT_END_MARK)));
}

// control_close walks from the last entry down, so the shifting in close_at only moves entries it
// has already passed.
void edit_field_close(int16_t handle) { control_close(edit_field_table, edit_field_count, handle, close_at); }

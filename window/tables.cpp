// The toolkit's global tables and their start values.
#include "window/tables.h"

#include <algorithm>
#include <cstring>

#include "platform/program_state.h"

// Holds the shared state that the window code reads and writes directly, along with helpers that
// put it into a known state. tables_dimension zeroes everything, while window_init marks windows 1
// to MAX_WINDOWS free with handle -1. window_next_free looks for that -1, so it finds no handle in
// a zeroed table until window_init has run. The text helpers convert between strings and the
// blank-padded character arrays inside the records.
WindowRecord window_table[MAX_WINDOWS + 1];
ButtonRecord button_table[MAX_BUTTONS + 1];
EditFieldRecord edit_field_table[MAX_EDIT_FIELDS + 1];
int16_t window_stack[MAX_WINDOWS + 1];
std::string save_area[SHADOW_SLOT + 1][SAVE_IMAGE + 1];

int16_t current_window = 0;
int16_t window_count = 0;
int16_t button_count = 0;
int16_t edit_field_count = 0;

void tables_dimension() {
    for (WindowRecord& window : window_table) window = WindowRecord{};
    for (ButtonRecord& button : button_table) button = ButtonRecord{};
    for (EditFieldRecord& field : edit_field_table) field = EditFieldRecord{};
    std::fill(std::begin(window_stack), std::end(window_stack), 0);
    for (auto& row : save_area) {
        for (std::string& buffer : row) buffer.clear();
    }
    current_window = window_count = button_count = edit_field_count = 0;
}

namespace {
const StateReset tables_state{ProgramState::WINDOW_TABLES, tables_dimension};
}  // namespace

void window_init() {
    current_window = -1;
    window_count = button_count = edit_field_count = 0;
    // The cursor, highlight and text colours of a window are left as they
    // are: window_open sets them all.
    for (int16_t h = 1; h <= MAX_WINDOWS; ++h) {
        WindowRecord& window = window_table[h];
        window.handle = -1;
        window.row1 = window.col1 = window.row2 = window.col2 = 0;
        window.window_fore = window.window_back = window.style = 0;
        // Blanks rather than zero bytes: fixed_text_trimmed strips only blanks, so a zeroed title
        // would count as 15 characters of text.
        fixed_text_store(window.title, TITLE_LENGTH, "");
        window_stack[h] = -1;
    }
    for (int16_t i = 1; i <= MAX_BUTTONS; ++i) button_table[i] = free_button_record();
    for (int16_t i = 1; i <= MAX_EDIT_FIELDS; ++i) edit_field_table[i] = free_edit_field_record();
}

ButtonRecord free_button_record() {
    ButtonRecord button{};
    button.handle = button.window = -1;
    fixed_text_store(button.text, BUTTON_TEXT_LENGTH, "");
    return button;
}

EditFieldRecord free_edit_field_record() {
    EditFieldRecord field{};
    fixed_text_store(field.text, EDIT_TEXT_LENGTH, "");
    return field;
}

void fixed_text_store(char* field, size_t length, std::string_view text) {
    const size_t kept = std::min(length, text.size());
    // An empty string_view may carry a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (kept > 0) std::memcpy(field, text.data(), kept);
    // No terminator is stored. "Menu" in a 15-character title is 4 characters and 11 blanks.
    std::memset(field + kept, ' ', length - kept);
}

std::string fixed_text_trimmed(const char* field, size_t length) {
    size_t end = length;
    while (end > 0 && field[end - 1] == ' ') --end;
    return std::string(field, end);
}

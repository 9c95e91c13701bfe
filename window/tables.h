// The toolkit's global tables: windows, buttons, edit fields, the window
// stack, the saved screens, and four counters. Index 0 of every table exists
// and is never used; control tables stay packed in opening order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int16_t MAX_WINDOWS = 2;
constexpr int16_t MAX_BUTTONS = 25;
constexpr int16_t MAX_EDIT_FIELDS = 10;
constexpr int16_t TITLE_LENGTH = 15;
constexpr int16_t BUTTON_TEXT_LENGTH = 30;
constexpr int16_t EDIT_TEXT_LENGTH = 255;
constexpr int16_t SAVE_BACKGROUND = 1;
constexpr int16_t SAVE_IMAGE = 2;
constexpr int16_t SHADOW_SLOT = 3;
constexpr char TEXT_END_MARK = '\0';

struct WindowRecord {
    int16_t handle;  // -1 free, else its index
    int16_t row1, col1, row2, col2;  // interior, absolute screen coordinates
    int16_t cursor_row, cursor_col;  // relative to the interior, from 1
    int16_t highlight_fore;
    int16_t text_fore, text_back;
    int16_t window_fore, window_back;
    int16_t style;  // border style code; negative while modal
    char title[TITLE_LENGTH];  // blank-padded
};

struct ButtonRecord {
    int16_t handle;  // -1 in a free entry
    int16_t window;  // -1 in a free entry
    char text[BUTTON_TEXT_LENGTH];  // blank-padded
    int16_t state;
    int16_t row1, col1, row2, col2;  // relative to the window's interior
    int16_t kind;
};

struct EditFieldRecord {
    int16_t handle;  // 0 in a free entry
    int16_t window;  // 0 in a free entry
    char text[EDIT_TEXT_LENGTH];  // text, TEXT_END_MARK, blanks
    int16_t fore, back;
    int16_t row, col;  // relative to the window's interior
    int16_t width;
    int16_t max_length;
};

extern WindowRecord window_table[MAX_WINDOWS + 1];
extern ButtonRecord button_table[MAX_BUTTONS + 1];
extern EditFieldRecord edit_field_table[MAX_EDIT_FIELDS + 1];
extern int16_t window_stack[MAX_WINDOWS + 1];
// Row h holds window h's saved screens (SAVE_BACKGROUND, SAVE_IMAGE); row
// SHADOW_SLOT the shadow's strips.
extern std::string save_area[SHADOW_SLOT + 1][SAVE_IMAGE + 1];
static_assert(SHADOW_SLOT > MAX_WINDOWS, "the shadow's row is no window's");

extern int16_t current_window;    // -1 after window_init, 0 once the last window closed
extern int16_t window_count;
extern int16_t button_count;
extern int16_t edit_field_count;

// Whether current_window names a window handle (1..MAX_WINDOWS); that window
// may still be closed.
inline bool current_window_valid() { return current_window >= 1 && current_window <= MAX_WINDOWS; }

// A free entry of each control table: no handle, no window, blank text.
ButtonRecord free_button_record();
EditFieldRecord free_edit_field_record();

// Zeroes every table and counter, as they are when the program starts.
void tables_dimension();

// Gives the tables and counters their initial values.
void window_init();

// Fixed-length text fields: store cuts or blank-pads; trimmed drops trailing blanks.
void fixed_text_store(char* field, size_t length, std::string_view text);
std::string fixed_text_trimmed(const char* field, size_t length);

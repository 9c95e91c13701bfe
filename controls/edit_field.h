// Edit fields inside the current window, and the labelled form. The text is
// kept in the record followed by TEXT_END_MARK and blank-padded to 255;
// edit_field_table stays packed in opening order and holds at most
// MAX_EDIT_FIELDS entries. Editing happens in the event loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int16_t LABEL_WIDTH = 23;

// Opens a field and draws the start of its text (trailing blanks dropped) in
// fore on back; 0 on 0 means the window's own colours. An open field with the
// same handle is blanked and removed first. A re-sizable window gets no field
// and "EditField cannot be opened on a window that can be re-sized!" with a
// line end at the screen cursor; a full table gets nothing.
void edit_field_open(int16_t handle, std::string_view text, int16_t row, int16_t col, int16_t fore,
                     int16_t back, int16_t width, int16_t max_length);
// Prints label + ": " right-aligned in LABEL_WIDTH columns at (row, col), then
// opens the field in the column after it.
void edit_field_open_labelled(int16_t handle, std::string_view label, std::string_view text, int16_t row,
                              int16_t col, int16_t fore, int16_t back, int16_t width, int16_t max_length);
// Blanks the field in the window's colours and removes it; 0: every field of
// the current window. Fields of other windows keep their records.
void edit_field_close(int16_t handle);
// The text up to the first TEXT_END_MARK (all 255 characters without one);
// "" when the current window has no such field.
std::string edit_field_text(int16_t handle);
// Position in edit_field_table of the current window's field, or 0.
int16_t edit_field_find(int16_t handle);

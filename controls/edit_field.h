// Edit fields inside the current window, and the labelled form. The text is
// kept in the record followed by TEXT_END_MARK and blank-padded; editing
// happens in the event loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int16_t LABEL_WIDTH = 23;

void edit_field_open(int16_t handle, std::string_view text, int16_t row, int16_t col, int16_t fore,
                     int16_t back, int16_t width, int16_t max_length);
void edit_field_open_labelled(int16_t handle, std::string_view label, std::string_view text, int16_t row,
                              int16_t col, int16_t fore, int16_t back, int16_t width, int16_t max_length);
void edit_field_close(int16_t handle);
std::string edit_field_text(int16_t handle);
int16_t edit_field_find(int16_t handle);

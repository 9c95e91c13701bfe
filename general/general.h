// Screen helpers (module GENERAL): framed boxes, rectangle save and restore,
// attribute fill, BIOS scrolling and the keyboard shift test. Coordinates are
// absolute screen positions from 1; out-of-range rectangles are ignored or
// clipped, never written outside video memory or a buffer.
#pragma once

#include <cstdint>
#include <string>

// The single-line frame used when a border string is too short.
extern const std::string DEFAULT_BORDER;
constexpr uint8_t SHADOW_ATTRIBUTE = 8;

void screen_box(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t fore, int16_t back,
                const std::string& border, int16_t fill);
void screen_save(int16_t row1, int16_t col1, int16_t row2, int16_t col2, std::string& buffer);
void screen_restore(int16_t row, int16_t col, const std::string& buffer);
void screen_set_attribute(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t attribute);
void screen_scroll(int16_t& row1, int16_t& col1, int16_t& row2, int16_t& col2, int16_t lines, int16_t colour);
int16_t keyboard_shift_state(int16_t bit);

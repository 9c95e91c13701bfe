// Buttons inside the current window: push buttons (and check boxes, option
// buttons, invisible areas and scroll bars, validated and drawn). Handles are
// the caller's, unique within a window; the table stays packed.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int16_t BUTTON_PUSH = 1;
constexpr int16_t BUTTON_CHECK_BOX = 2;
constexpr int16_t BUTTON_OPTION = 3;
constexpr int16_t BUTTON_PRESS_AREA = 4;
constexpr int16_t BUTTON_RELEASE_AREA = 5;
constexpr int16_t BUTTON_VSCROLL = 6;
constexpr int16_t BUTTON_HSCROLL = 7;

constexpr int16_t PUSH_NORMAL = 1;
constexpr int16_t PUSH_FOCUS = 2;
constexpr int16_t PUSH_PRESSED = 3;

void button_open(int16_t handle, int16_t state, std::string_view text, int16_t row1, int16_t col1,
                 int16_t row2, int16_t col2, int16_t kind);
void button_close(int16_t handle);
void button_show(int16_t handle);
void button_set_state(int16_t handle, int16_t state);
void button_toggle(int16_t handle);
int16_t button_inquire(int16_t handle);
int16_t button_find(int16_t handle);

// Buttons inside the current window: push buttons (and check boxes, option
// buttons, invisible areas and scroll bars, validated and drawn). Handles are
// the caller's, unique within a window; button_table stays packed in opening
// order, holds at most MAX_BUTTONS entries, and no drawing ever leaves the
// owning window's interior.
#pragma once

#include <cstdint>
#include <string_view>

#include "controls/control.h"

constexpr int16_t BUTTON_PUSH = 1;
constexpr int16_t BUTTON_CHECK_BOX = 2;
constexpr int16_t BUTTON_OPTION = 3;
constexpr int16_t BUTTON_PRESS_AREA = 4;
constexpr int16_t BUTTON_RELEASE_AREA = 5;
constexpr int16_t BUTTON_VSCROLL = 6;
constexpr int16_t BUTTON_HSCROLL = 7;

// The cells a push button, check box or option button takes besides its
// label: "< " and " >", "[X] ", "( ) ".
constexpr int16_t BUTTON_LABEL_EXTRA = 4;

constexpr int16_t PUSH_NORMAL = 1;
constexpr int16_t PUSH_FOCUS = 2;
constexpr int16_t PUSH_PRESSED = 3;

// Opens and draws a button in the current window; an open button with the same
// handle is erased and removed first, so the new one goes to the end of the
// table. Refused without output for kinds 1 to 5 on a re-sizable window, or
// when the table is full; a kind/state pair that does not go together writes
// "Cannot open button: kind K does not take state S" and a line end at the
// screen cursor. Scroll-bar states are forced into their track.
void button_open(int16_t handle, int16_t state, std::string_view text, int16_t row1, int16_t col1,
                 int16_t row2, int16_t col2, int16_t kind);
// Erases the button in the window's colours and removes it; 0: every button of
// the current window. Buttons of other windows keep their records.
void button_close(int16_t handle);
// Draws the button from its record (kinds 4 and 5 draw nothing).
void button_show(int16_t handle);
// Stores a state the kind accepts (scroll bars: any, moving the thumb), then redraws.
void button_set_state(int16_t handle, int16_t state);
// State 1 becomes 2 and 2 becomes 1, whatever the kind; then redraws.
void button_toggle(int16_t handle);
// The button's state, or 0 when the current window has no such button.
int16_t button_inquire(int16_t handle);
// Position in button_table of the current window's button, or 0.
int16_t button_find(int16_t handle);

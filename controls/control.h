// What every control shares: drawing clipped to the current window's
// interior, the look-up and the closing over a packed control table, and the
// sizable-window test that refuses controls. Every operation here acts on the
// current window and does nothing when no window is current. Closing a window
// closes its edit fields, then its buttons, through the hook control.cpp
// registers with window_close.
#pragma once

#include <cstdint>
#include <string_view>

#include "window/tables.h"

// Writes text at (row, col) of the current window's interior in fore on back,
// dropping every character that falls outside the interior. The caller hides
// the mouse pointer around it.
void control_write(int row, int col, int fore, int back, std::string_view text);

// Whether the current window can be re-sized (a "+" size box in its border
// string); controls other than scroll bars are refused there.
bool control_window_sizable();

// Position of the current window's control with this handle among the
// entries 1..count of a packed control table, or 0.
template <typename Record>
int16_t control_find(const Record* table, int16_t count, int16_t handle) {
    for (int16_t position = 1; position <= count; ++position) {
        if (table[position].handle == handle && table[position].window == current_window) return position;
    }
    return 0;
}

// Closes one control of the current window through close_at(position), or
// with handle 0 all of them, from the last entry down.
template <typename Record, typename CloseAt>
void control_close(const Record* table, int16_t count, int16_t handle, CloseAt close_at) {
    if (!current_window_valid()) return;
    if (handle != 0) {
        const int16_t position = control_find(table, count, handle);
        if (position != 0) close_at(position);
        return;
    }
    for (int16_t position = count; position >= 1; --position) {
        if (table[position].window == current_window) close_at(position);
    }
}

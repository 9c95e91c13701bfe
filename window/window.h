// Windows: framed, overlapping, with titles and shadows. Only the top window
// (the current one) receives output and controls and casts a shadow; closing
// a window puts back exactly what lay beneath it. Handles outside
// 1..MAX_WINDOWS are ignored by every operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Puts the corners in order in the caller's variables; an interior outside rows
// 2..24 / columns 2..79 opens nothing. Closes a window already open under the
// handle, saves the screen beneath, draws frame, title and shadow, and makes the
// window current.
void window_open(int16_t handle, int16_t& row1, int16_t& col1, int16_t& row2, int16_t& col2,
                 int16_t text_fore, int16_t text_back, int16_t window_fore, int16_t window_back,
                 int16_t highlight_fore, int16_t movable, int16_t closable, int16_t sizable,
                 int16_t modal, int16_t border, std::string_view title);
// Closes one window (0 = all, top first): its shadow goes, the close hooks
// run with it current (the controls close theirs), then what lay beneath it
// is put back.
void window_close(int16_t handle);
// Adds a hook that window_close runs for every window it closes, in the order
// they were added; at most MAX_CLOSE_HOOKS, later ones are ignored. Meant for
// static initialisation: whoever puts things into windows takes them out.
using WindowCloseHook = void (*)();
constexpr int MAX_CLOSE_HOOKS = 4;
void window_on_close(WindowCloseHook hook);
// Brings an open, covered window to the top: peels the windows above it off the
// screen and lays them back on.
void window_set_current(int16_t handle);
int16_t window_current();
// Lowest free handle, 0 when all are open.
int16_t window_next_free();
// Interior width and height, 0 for a window that is not open.
int16_t window_cols(int16_t handle);
int16_t window_rows(int16_t handle);
// Topmost open window whose frame contains the screen cell, 0 if none.
int16_t window_at(int16_t row, int16_t col);
// The 14-character border string for |style|; the frameless one outside 1..23.
std::string window_border(int16_t style);
// Title, shadow and save slots of the current window / of a window by handle.
void window_draw_title();
void window_shadow_draw();
void window_shadow_remove();
void window_save_background(int16_t handle);
void window_restore_background(int16_t handle);
void window_save_image(int16_t handle);
void window_restore_image(int16_t handle);

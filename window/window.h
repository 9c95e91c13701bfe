// Windows: framed, overlapping, with titles and shadows. Only the top window
// (the current one) receives output and controls and casts a shadow; closing
// a window puts back exactly what lay beneath it. Handles outside
// 1..MAX_WINDOWS are ignored by every operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void window_open(int16_t handle, int16_t& row1, int16_t& col1, int16_t& row2, int16_t& col2,
                 int16_t text_fore, int16_t text_back, int16_t window_fore, int16_t window_back,
                 int16_t highlight_fore, int16_t movable, int16_t closable, int16_t sizable,
                 int16_t modal, int16_t border, std::string_view title);
void window_close(int16_t handle);
void window_set_current(int16_t handle);
int16_t window_current();
int16_t window_next_free();
int16_t window_cols(int16_t handle);
int16_t window_rows(int16_t handle);
int16_t window_at(int16_t row, int16_t col);
std::string window_border(int16_t style);
void window_draw_title();
void window_shadow_draw();
void window_shadow_remove();
void window_save_background(int16_t handle);
void window_restore_background(int16_t handle);
void window_save_image(int16_t handle);
void window_restore_image(int16_t handle);

// Mouse driver interface (module MOUSE): the one place that calls the driver.
// Presence is decided once, by the first call that gets past the vector test;
// without a driver every operation does nothing. Positions are text rows and
// columns from 1; the driver works in virtual pixels, 8 per cell.
#pragma once

#include <cstdint>

void mouse_driver(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx);
void mouse_reset();
void mouse_show();
void mouse_hide();
// row and col are in/out: without a driver the caller's values are converted as they stand.
void mouse_poll(int16_t& row, int16_t& col, int16_t& left, int16_t& right);
// -1 when the buttons the last poll read as up were let go by the machine (a
// resize, a resume after a suspension), not by the user; 0 otherwise and
// without a driver. Such a release is no click.
int16_t mouse_release_forced();

// Back to the state at program start (tests).
void mouse_module_reset();

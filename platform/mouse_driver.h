// INT 33h mouse driver stand-in, fed by the terminal's mouse reports.
// Functions 0 (reset), 1 (show), 2 (hide) and 3 (position and buttons) with a
// register block, and one a PC driver never needed (MOUSE_FUNCTION_RELEASE_FORCED). Positions are virtual pixels, 8 per cell: columns 0..632,
// rows 0..192. Show and hide only count; the terminal draws its own pointer.
#pragma once

#include <cstdint>

// Answers AX = FFFFh when the buttons that function 3 last read as up were let
// go by the machine (the terminal was resized, or the program resumed after a
// suspension) rather than by the user, and AX = 0 otherwise. A terminal cannot
// tell where the pointer is at such a moment, so such a release clicks nothing.
constexpr uint16_t MOUSE_FUNCTION_RELEASE_FORCED = 0x5F;

// Raises INT 33h with the four registers, which come back as the driver left them.
// With no mouse the call changes nothing (the vector test fails first).
void mouse_interrupt(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx);

// The interrupt table and memory as the presence test reads them.
// 0000:00CC is INT 33h's offset word and 0000:00CE its segment word: both zero
// when the terminal has no mouse, otherwise a handler whose first byte is not
// CFh (IRET).
uint16_t low_memory_word(uint16_t offset);
uint8_t memory_byte(uint16_t segment, uint16_t offset);

// The driver's hide/show counter (0 = shown, negative = hidden), for tests.
int mouse_driver_show_counter();

// A new machine: the counter at hidden (-1). Without a mouse the INT 33h
// vector is 0:0, or, with iret_vector, points at the BIOS's bare IRET
// (tests of the presence check use this).
void mouse_driver_reset(bool iret_vector = false);

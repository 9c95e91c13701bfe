// Keyboard BIOS stand-in: a non-blocking read of what a PC keyboard would give,
// the shift flags with an emulated Insert toggle, and the console bell.
#pragma once

#include <cstdint>

struct KeyRead {
    bool available;     // false: nothing was waiting
    uint8_t character;  // 0 for an extended key
    uint8_t scan;       // BIOS scan code of an extended key (F1 = 59, ...)
};

// Scan codes of the extended keys the terminal back end produces.
constexpr uint8_t SCAN_F1 = 59;  // F2..F10 are 60..68
constexpr uint8_t SCAN_SHIFT_TAB = 15;
constexpr uint8_t SCAN_UP = 72;
constexpr uint8_t SCAN_DOWN = 80;
constexpr uint8_t SCAN_LEFT = 75;
constexpr uint8_t SCAN_RIGHT = 77;
constexpr uint8_t SCAN_HOME = 71;
constexpr uint8_t SCAN_END = 79;
constexpr uint8_t SCAN_PAGE_UP = 73;
constexpr uint8_t SCAN_PAGE_DOWN = 81;
constexpr uint8_t SCAN_INSERT = 82;
constexpr uint8_t SCAN_DELETE = 83;
constexpr uint8_t SCAN_CTRL_END = 117;

// Bit 7 of the shift flags: Insert active.
constexpr uint8_t SHIFT_FLAG_INSERT = 0x80;

// One keyboard read (INT 16h style, without waiting for a key to arrive).
// Follows the input-order rules of the event queue (see input_queue.h); may
// block only when nothing at all is pending and the previous read or mouse
// poll delivered nothing.
KeyRead keyboard_read();

// INT 16h function 02h: the shift flags. Bit 7 flips each time a read takes Ins.
uint8_t keyboard_shift_flags();

// The console bell (the terminal's bell).
void console_bell();

// Clears the shift flags (Insert off), as at power-on (tests use this).
void keyboard_reset();

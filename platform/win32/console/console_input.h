// The console's input records as a PC keyboard and mouse driver see them: a
// key record gives the BIOS character and scan code, a mouse record the cell
// and the button word. Pure functions over the records; the only state is
// what the caller keeps between mouse records.
#pragma once

#include <windows.h>

#include "platform/backend.h"

enum class ConsoleKey : uint8_t {
    EVENT,      // `event` holds the key (wRepeatCount times)
    IGNORED,    // key-up, a modifier alone, a key the BIOS has no code for here
    INTERRUPT,  // Ctrl+C (processed input is off, so it arrives as a key)
};

// The BIOS codes of a key record. Extended keys come by their scan code
// (wVirtualScanCode, the virtual key code where the console gives none) with
// character 0; Shift+Tab and Ctrl+End have codes of their own, every other
// extended key is the same with or without modifiers. A typed character comes
// in code page 437 with its scan code, as INT 16h gives it.
ConsoleKey console_key(const KEY_EVENT_RECORD& record, InputEvent& event);

struct ConsoleMouseState {
    uint16_t buttons = 0;  // the button word of the last report taken
};

// A mouse record as a report for the input queue: presses, releases and
// moves with a button held; moves with none held and the wheel are dropped
// (false), as the terminal's button-event tracking drops them.
bool console_mouse(const MOUSE_EVENT_RECORD& record, ConsoleMouseState& state, InputEvent& event);

// Keyboard BIOS stand-in. The Insert toggle lives here because a terminal has
// none: it flips when a read hands an Ins key to the program.
#include "platform/keyboard.h"

#include "platform/backend.h"
#include "platform/input_queue.h"
#include "platform/program_state.h"

namespace {
uint8_t shift_flags = 0;
}

KeyRead keyboard_read() {
    const KeyRead key = input_read_key();
    if (key.available && key.character == 0 && key.scan == SCAN_INSERT)
        shift_flags ^= SHIFT_FLAG_INSERT;
    return key;
}

uint8_t keyboard_shift_flags() { return shift_flags; }

void keyboard_reset() { shift_flags = 0; }

namespace {
const StateReset keyboard_state{ProgramState::KEYBOARD, keyboard_reset};
}  // namespace

void console_bell() {
    if (Backend* backend = platform_backend()) backend->bell();
}

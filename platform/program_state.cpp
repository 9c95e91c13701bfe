// The registered resets of the program's state, one slot per entry of ProgramState.
#include "platform/program_state.h"

namespace {

struct Slot {
    StateResetFunction reset = nullptr;
    int registrations = 0;
};

// Made on first use, so a registration from any file's static objects finds it.
Slot* slots() {
    static Slot registered[static_cast<size_t>(ProgramState::COUNT)];
    return registered;
}

}  // namespace

StateReset::StateReset(ProgramState state, StateResetFunction reset) {
    Slot& slot = slots()[static_cast<size_t>(state)];
    slot.reset = reset;
    ++slot.registrations;
}

void program_state_reset() {
    for (size_t i = 0; i < static_cast<size_t>(ProgramState::COUNT); ++i)
        if (StateResetFunction reset = slots()[i].reset) reset();
}

int program_state_registrations(ProgramState state) { return slots()[static_cast<size_t>(state)].registrations; }

// The registered resets of the program's state.
#include "platform/program_state.h"

#include <vector>

namespace {

// Made on first use, so a registration from any file's static objects finds it.
std::vector<StateResetFunction>& resets() {
    static std::vector<StateResetFunction> registered;
    return registered;
}

}  // namespace

StateReset::StateReset(StateResetFunction reset) { resets().push_back(reset); }

void program_state_reset() {
    for (StateResetFunction reset : resets()) reset();
}

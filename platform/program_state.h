// One reset of everything the program keeps for the whole run: the machine's
// state here (video memory, input queue, shift flags, mouse driver, kept child
// output) and every module's above (tables, event report, value slots...).
// program_state_reset runs at the program's start and whenever a scripted
// machine is made, so each test starts as the program does. A module registers
// its reset where its state is defined, while static objects are made; the
// resets are independent of each other, so their order does not matter.
#pragma once

using StateResetFunction = void (*)();

// Puts every registered module back to its start values.
void program_state_reset();

// Registers a reset: `const StateReset name{function};` at namespace scope.
struct StateReset {
    explicit StateReset(StateResetFunction reset);
};

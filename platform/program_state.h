// One reset of everything the program keeps for the whole run.
// program_state_reset runs at the program's start and whenever a scripted
// machine is made, so each test starts as the program does. The list below is
// all of that state, one entry each, with the file that holds it; that file
// registers its reset under its entry while static objects are made:
//     const StateReset video_state{ProgramState::VIDEO, video_reset};
// A reset registered under no entry does not compile, and a test of the whole
// program (tests/app/program_state_test.cpp) fails for an entry whose reset is
// missing or registered twice. The resets are independent of each other, so
// their order does not matter.
#pragma once

#include <cstddef>

enum class ProgramState {
    VIDEO,               // platform/video.cpp: video memory, the cursor, the mode
    INPUT_QUEUE,         // platform/input_queue.cpp: input not yet taken
    KEYBOARD,            // platform/keyboard.cpp: the shift flags
    MOUSE_DRIVER,        // platform/mouse_driver.cpp: pointer, buttons, show counter
    CHILD_OUTPUT,        // platform/child_command.cpp: children's output kept and shown
    TERMINFO_VARIABLES,  // platform/terminal/terminfo_expand.cpp: %P's static variables (POSIX host)
    MOUSE,               // mouse/mouse.cpp: the INT 33h registers and button word
    WINDOW_TABLES,       // window/tables.cpp: windows, buttons, edit fields, save areas
    EVENTS,              // events/event_loop.cpp: the event report and the primary click
    FAILURE_BOX,         // app/failure_box.cpp: a failure waiting to be shown
    APP,                 // app/app.cpp: the two value slots, command tail, start folder
    COUNT
};

using StateResetFunction = void (*)();

// Puts every registered module back to its start values.
void program_state_reset();

// Registers the reset of one entry: `const StateReset name{ProgramState::X, function};`
// at namespace scope in the file that holds its state.
struct StateReset {
    StateReset(ProgramState state, StateResetFunction reset);
};

// How many resets are registered under `state` in this program: 1 for every
// entry whose file is linked in, 0 for one that is not.
int program_state_registrations(ProgramState state);

// The Windows console back end: video memory drawn into a screen buffer of the
// program's own, keys and mouse clicks read as the console's input records.
#pragma once

#include "platform/program.h"

// Registers the program's facts, sets the arguments and installs the console
// back end on the console the program was started in; the user's screen
// buffer, console modes and cursor come back at the end. `beside` runs
// before the console is set up, as platform_start says.
void platform_start_console(int argc, char** argv, const ProgramFacts& program, void (*beside)() = nullptr);

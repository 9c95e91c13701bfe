// The terminal back end: video memory drawn on /dev/tty by our own writer, keys
// and mouse reports decoded from the terminal's bytes.
#pragma once

#include "platform/program.h"

// Registers the program's facts, sets the arguments, opens the terminal and
// installs the terminal back end.
// Without a terminal, or with a TERM that cannot show the screen (unset, dumb,
// unknown, no cursor addressing), it says so on standard error and exits 1
// before anything is written to the terminal. From here until the program
// ends the screen is the alternate screen.
// `beside` runs before the terminal is opened, as platform_start says.
void platform_start_terminal(int argc, char** argv, const ProgramFacts& program, void (*beside)() = nullptr);

// The terminal back end: video memory drawn on /dev/tty through ncursesw, keys
// and mouse reports decoded from the terminal's bytes.
#pragma once

// Sets the arguments, opens the terminal (or says there is none and exits 1)
// and installs the terminal back end. The screen is the alternate screen from
// here until the program ends.
void platform_start_terminal(int argc, char** argv);

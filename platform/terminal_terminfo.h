// Terminfo questions asked before ncurses takes the terminal. Kept apart from
// the back end because <term.h> turns every capability name (bell, buttons,
// lines ...) into a macro. Nothing here writes to the terminal.
#pragma once

#include <string>

// "" when TERM names a terminal that can show the screen, otherwise why not.
std::string terminfo_refusal(const char* term, int fd);

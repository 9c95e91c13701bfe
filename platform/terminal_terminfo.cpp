/*
 * Checks the terminal's name first, then loads its terminfo entry just long enough to look for
 * cursor addressing.
 */
#include "platform/terminal_terminfo.h"

#include <cstring>

#include <curses.h>
#include <term.h>

std::string terminfo_refusal(const char* term, int fd) {
    if (term == nullptr || *term == '\0') return "TERM is not set; it must name the terminal";
    if (std::strcmp(term, "dumb") == 0)
        return "TERM=dumb cannot show a full-screen dialog; a terminal such as xterm is needed";
    int error = 0;
    // With &error given, setupterm returns on failure instead of printing a message and exiting
    // the program.
    if (setupterm(term, fd, &error) != OK)
        return std::string("unknown terminal type TERM=") + term + " (no terminfo entry)";
    const char* move = tigetstr("cup");
    bool addressable = move != nullptr && move != reinterpret_cast<const char*>(-1);
    // Frees the entry setupterm loaded; move may point into it, so it is tested beforehand.
    del_curterm(cur_term);
    if (!addressable) return std::string("TERM=") + term + " cannot move the cursor, which a full-screen dialog needs";
    return "";
}

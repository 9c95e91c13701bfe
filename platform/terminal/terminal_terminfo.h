// What the writer needs from TERM's terminfo entry, read with our own reader
// (terminfo_db.h). Nothing here writes to the terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/terminal_writer.h"

// Loads TERM's entry once and reads from it what the writer needs into
// `profile`, whether the terminal reports the mouse among it (kmous or XM;
// an entry with neither goes by the name: xterm, tmux, screen, rxvt and
// names made from them). `utf8`: the locale is UTF-8; `no_color`: draw without colours.
// Returns "" when TERM names a terminal that can show the screen, otherwise
// why not (and `profile` is left as it was).
std::string terminfo_load(const char* term, bool utf8, bool no_color, TerminalProfile& profile);

// The bytes of a parameterised capability, padding taken out; "" for "".
std::string terminfo_format(std::string_view capability, int first, int second = 0);

// `capability` without its padding ($<5>, $<2*/>), which a pseudo-terminal never needs.
std::string terminfo_unpadded(std::string_view capability);

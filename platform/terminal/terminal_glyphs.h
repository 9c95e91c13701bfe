// Code page 437 and PC colours as a terminal shows them.
// Every byte has its screen picture (codepage/cp437.h), a letter of the
// terminal's line-drawing set where one fits, and a 7-bit ASCII stand-in.
// Typed characters map back only to cells that are not control codes.
#pragma once

#include <cstdint>

// The alternate-character-set letter for `c` (the index into ncurses' acs_map,
// 'l' for a top-left corner, 'q' for a horizontal line ...), or 0 when none fits.
char cp437_acs(uint8_t c);

// A printable ASCII character that stands in for `c` on a terminal with neither.
char cp437_ascii(uint8_t c);

// Whether the user's character set is UTF-8, from the locale's name as POSIX
// picks it (the first of LC_ALL, LC_CTYPE and LANG that is set and not empty;
// "C" without one): its codeset, after the '.' and before any '@', is UTF-8
// in any spelling (UTF-8, utf8, Utf-8). The name alone decides, as it does for
// every locale Debian installs; loading the locale (setlocale) to ask it cost
// about 0.1 ms of each start.
bool charset_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// A PC attribute drawn in the terminal's colours: curses colour numbers (red and
// blue swap places against the PC's order) and the bold that stands in for a
// bright foreground when the terminal has fewer than 16 colours. Bit 7 of the
// attribute is the bright background, never blinking.
struct TerminalColor {
    int16_t fore;
    int16_t back;
    bool bold;
};
TerminalColor terminal_color(uint8_t attribute, int colors);

// A PC attribute on a terminal without colours (or with NO_COLOR set): light
// backgrounds (grey, cyan, any bright one) are reverse video, cyan also
// underlined, bright foregrounds bold and dark grey dim. So the dialog (black
// on grey), its fields (black on cyan), the focused button's white brackets,
// a pressed button (grey on black), a red box and its pressed button (red on
// bright white), the title and the shadow (dark grey) all stay apart.
struct MonochromeLook {
    bool reverse;
    bool bold;
    bool dim;
    bool underline;
};
MonochromeLook terminal_monochrome(uint8_t attribute);

// The terminal's output: turns video memory into the fewest bytes that make
// the terminal show it, keeping what the terminal is set to between frames
// (cursor place, rendition, cursor visibility and style) so that only what
// differs is ever sent. Nothing here writes: every function appends to `out`.
// The 80 x 25 screen sits at the top-left of a terminal of rows x cols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"

// What the terminal can do, read from terminfo once. A string is "" where the
// terminal lacks the capability; padding ($<5>) is already taken out.
struct TerminalProfile {
    std::string cup, cr, cub1, cud1, cuf, cub, cud, cuu, hpa, vpa, ech, clear, el;
    std::string sgr0, bold, dim, rev, smul, setaf, setab, op;
    std::string smacs, rmacs, enacs, acsc;
    std::string civis, cnorm, cvvis, bel;
    std::string smcup, rmcup, csr, rmir, smam, rmam, rmkx;
    int colors = 0;             // colours drawn: 0 without colours (or NO_COLOR), else 8 or more
    bool auto_margins = false;  // am: writing the last column wraps ...
    bool wrap_pending = false;  // xenl: ... only with the next character (the VT100 way)
    bool erase_colored = false; // bce: erased cells take the current background
    bool ecma_sgr = false;      // renditions and colours may share one ECMA-48 SGR sequence
    bool cursor_styles = false; // the terminal knows DECSCUSR (terminfo Ss)
    // The terminal reports the mouse: terminfo's kmous or XM, else its name (terminfo_load).
    bool mouse_reports = false;
    bool utf8 = false;          // the locale is UTF-8: cells go out as Unicode
};

// How the terminal draws characters right now: colours are curses colour
// numbers (-1 the terminal's default), acs the line-drawing set.
struct Pen {
    int16_t fore = -1;
    int16_t back = -1;
    bool bold = false, dim = false, reverse = false, underline = false, acs = false;
    bool operator==(const Pen&) const = default;
};

// What a cell byte goes out as: up to 4 bytes, in the line-drawing set or not.
struct Glyph {
    char bytes[4] = {};
    uint8_t length = 0;
    bool acs = false;
};

// What the terminal is known to be in. -1 is unknown everywhere.
struct TerminalState {
    int row = -1, col = -1;  // 0-based cursor place
    bool pen_known = false;
    Pen pen;
    int visibility = -1;     // 0 hidden, 1 normal, 2 very visible
    int style = -1;          // the DECSCUSR style last sent
};

struct TerminalWriter {
    TerminalProfile profile;
    Glyph glyphs[256];  // by cell character
    Pen pens[256];      // by cell attribute
    TerminalState state;
    int rows = SCREEN_ROWS, cols = SCREEN_COLS;  // the terminal's size
};

// Takes the profile and works out every cell byte's glyph and every attribute's pen.
void writer_setup(TerminalWriter& writer, const TerminalProfile& profile);

// Forgets what the terminal is in (after a suspension, or before the first frame).
void writer_forget(TerminalWriter& writer);

// The program's modes on: alternate screen, line-drawing set, full scroll
// region, replace mode, auto margins, then mouse reporting when `mouse`.
void writer_enter(TerminalWriter& writer, bool mouse, std::string& out);

// Everything writer_enter changed back, rendition and cursor style reset,
// the cursor visible at the bottom-left, the user's screen back.
void writer_leave(TerminalWriter& writer, bool mouse, std::string& out);

// One frame: the cells of `next` that differ from `shown`, then the cursor.
// Without `shown` the terminal is cleared and every cell drawn.
void writer_frame(TerminalWriter& writer, const ScreenCells* shown, const ScreenCells& next,
                  const CursorState& cursor, std::string& out);

// The notice for a terminal smaller than the screen, on a cleared terminal,
// the cursor hidden: one line per row from the top, cut at the right edge.
void writer_notice(TerminalWriter& writer, const std::vector<std::string>& lines, std::string& out);

// The terminal's bell.
void writer_bell(const TerminalWriter& writer, std::string& out);

// The ECMA-48 SGR parameter of colour 0..15: 30..37 / 90..97 for a foreground,
// 40..47 / 100..107 for a background; 39 / 49, the default, for a negative one.
int sgr_color_parameter(int color, bool back);

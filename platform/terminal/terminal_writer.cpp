#include "platform/terminal/terminal_writer.h"

#include <iterator>

#include "codepage/cp437.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminal_terminfo.h"

namespace {

// -- glyphs and pens ----------------------------------------------------------

Glyph utf8_glyph(char32_t u) {
    Glyph g;
    auto put = [&g](unsigned byte) { g.bytes[g.length++] = static_cast<char>(byte); };
    if (u < 0x80) {
        put(u);
    } else if (u < 0x800) {
        put(0xC0 | (u >> 6));
        put(0x80 | (u & 0x3F));
    } else {
        put(0xE0 | (u >> 12));
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
    }
    return g;
}

// The terminal's own letter for line-drawing letter `letter` (acsc pairs
// "vt100 letter, terminal letter"), or 0 when the terminal has none.
char acs_letter(const std::string& acsc, char letter) {
    for (size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (acsc[i] == letter) return acsc[i + 1];
    return 0;
}

Glyph cell_glyph(const TerminalProfile& p, uint8_t c) {
    if (p.utf8) return utf8_glyph(cp437_glyph(c));
    Glyph g;
    g.length = 1;
    char letter = cp437_acs(c);
    char drawn = letter && !p.smacs.empty() ? acs_letter(p.acsc, letter) : 0;
    g.bytes[0] = drawn ? drawn : cp437_ascii(c);
    g.acs = drawn != 0;
    return g;
}

Pen attribute_pen(const TerminalProfile& p, uint8_t attribute) {
    Pen pen;
    if (p.colors > 0) {
        TerminalColor color = terminal_color(attribute, p.colors);
        pen.fore = color.fore;
        pen.back = color.back;
        pen.bold = color.bold && !p.bold.empty();
        return pen;
    }
    MonochromeLook look = terminal_monochrome(attribute);
    pen.reverse = look.reverse && !p.rev.empty();
    pen.bold = look.bold && !p.bold.empty();
    pen.dim = look.dim && !p.dim.empty();
    pen.underline = look.underline && !p.smul.empty();
    return pen;
}

bool is_blank(const Glyph& g) { return g.length == 1 && g.bytes[0] == ' ' && !g.acs; }

bool plain(const Pen& pen) { return !pen.bold && !pen.dim && !pen.reverse && !pen.underline; }

// -- rendition ------------------------------------------------------------------

void add_parameter(std::string& parameters, int code) {
    if (!parameters.empty()) parameters += ';';
    parameters += std::to_string(code);
}

// One SGR from `from` (nullptr: unknown) to `to`: the shorter of a reset
// followed by all of `to`, and the changes alone (22 ends bold and dim, 24
// underline, 27 reverse). Empty when nothing changes.
std::string ecma_rendition(const Pen* from, const Pen& to) {
    std::string reset = "0";
    if (to.bold) add_parameter(reset, 1);
    if (to.dim) add_parameter(reset, 2);
    if (to.underline) add_parameter(reset, 4);
    if (to.reverse) add_parameter(reset, 7);
    if (to.fore >= 0) add_parameter(reset, sgr_color_parameter(to.fore, false));
    if (to.back >= 0) add_parameter(reset, sgr_color_parameter(to.back, true));
    if (from == nullptr) return "\x1b[" + reset + "m";
    std::string changes;
    bool faint_off = (from->bold && !to.bold) || (from->dim && !to.dim);
    if (faint_off) add_parameter(changes, 22);
    if (to.bold && (faint_off || !from->bold)) add_parameter(changes, 1);
    if (to.dim && (faint_off || !from->dim)) add_parameter(changes, 2);
    if (to.underline != from->underline) add_parameter(changes, to.underline ? 4 : 24);
    if (to.reverse != from->reverse) add_parameter(changes, to.reverse ? 7 : 27);
    if (to.fore != from->fore) add_parameter(changes, sgr_color_parameter(to.fore, false));
    if (to.back != from->back) add_parameter(changes, sgr_color_parameter(to.back, true));
    if (changes.empty()) return "";
    return "\x1b[" + (changes.size() <= reset.size() ? changes : reset) + "m";
}

// The same through the terminal's own strings: sgr0 when anything must go
// off, then each rendition and colour that must come on.
std::string capability_rendition(const TerminalProfile& p, const Pen* from, const Pen& to) {
    Pen now = from ? *from : Pen{};
    bool off = from == nullptr || (now.bold && !to.bold) || (now.dim && !to.dim) ||
               (now.reverse && !to.reverse) || (now.underline && !to.underline) ||
               (now.fore >= 0 && to.fore < 0) || (now.back >= 0 && to.back < 0);
    std::string out;
    if (off) {
        out += p.sgr0;
        now = Pen{};
    }
    struct Rendition {
        bool Pen::*field;
        const std::string& value;
    };
    const Rendition renditions[] = {
        {&Pen::bold, p.bold}, {&Pen::dim, p.dim}, {&Pen::reverse, p.rev}, {&Pen::underline, p.smul},
    };
    for (const Rendition& r : renditions)
        if (to.*r.field && !(now.*r.field)) out += r.value;
    if (to.fore >= 0 && to.fore != now.fore) out += terminfo_format(p.setaf, to.fore);
    if (to.back >= 0 && to.back != now.back) out += terminfo_format(p.setab, to.back);
    return out;
}

// Sets the terminal's rendition and character set to `to`.
void set_pen(TerminalWriter& w, const Pen& to, std::string& out) {
    const TerminalProfile& p = w.profile;
    TerminalState& s = w.state;
    const Pen* from = s.pen_known ? &s.pen : nullptr;
    bool acs_known = s.pen_known;
    bool acs_on = s.pen.acs;
    Pen same_set = to;
    same_set.acs = s.pen.acs;
    if (!from || !(same_set == s.pen)) {
        std::string sgr = p.ecma_sgr ? ecma_rendition(from, to) : capability_rendition(p, from, to);
        // sgr0 ends the line-drawing set too where it holds rmacs (xterm's ESC ( B, linux's SI).
        if (!p.ecma_sgr && !p.sgr0.empty() && sgr.starts_with(p.sgr0) && !p.rmacs.empty() &&
            p.sgr0.find(p.rmacs) != std::string::npos) {
            acs_known = true;
            acs_on = false;
        }
        out += sgr;
    }
    if (!p.utf8 && (!acs_known || acs_on != to.acs)) out += to.acs ? p.smacs : p.rmacs;
    s.pen = to;
    s.pen_known = true;
}

// -- cursor movement ------------------------------------------------------------

// Moving right from `from` to `to` on `row` by writing again the cells that
// are already there, when they all take the current pen and it costs fewer
// than `limit` bytes.
bool rewrite(const TerminalWriter& w, const ScreenCells& cells, int row, int from, int to, size_t limit,
             std::string& bytes) {
    bytes.clear();
    if (!w.state.pen_known) return false;
    for (int col = from; col < to; ++col) {
        const VideoCell& cell = cells[row][col];
        const Glyph& g = w.glyphs[cell.character];
        Pen pen = w.pens[cell.attribute];
        pen.acs = g.acs;
        if (!(pen == w.state.pen) || bytes.size() + g.length >= limit) return false;
        bytes.append(g.bytes, g.length);
    }
    return true;
}

// Keeps `candidate` in `best` when it is the first or the shortest so far.
void keep_shorter(std::string& best, bool& found, std::string candidate) {
    if (found && candidate.size() >= best.size()) return;
    best = std::move(candidate);
    found = true;
}

std::string repeated(const std::string& step, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += step;
    return out;
}

// The cheapest way along `row` from column `from` (-1: unknown) to `to` in
// fewer than `limit` bytes: nothing, the cells between again, cuf, backspaces,
// cub, a carriage return and then forward, or hpa. False when none is cheaper.
bool horizontal(const TerminalWriter& w, const ScreenCells& cells, int row, int from, int to, size_t limit,
                std::string& best) {
    const TerminalProfile& p = w.profile;
    if (from == to) {
        best.clear();
        return true;
    }
    bool found = false;
    auto budget = [&] { return found ? best.size() : limit; };
    auto forward = [&](const std::string& prefix, int start) {
        if (prefix.size() >= budget()) return;
        if (start == to) return keep_shorter(best, found, prefix);
        if (!p.cuf.empty()) {
            std::string step = prefix + terminfo_format(p.cuf, to - start);
            if (step.size() < budget()) keep_shorter(best, found, step);
        }
        std::string again;
        if (rewrite(w, cells, row, start, to, budget() - prefix.size(), again))
            keep_shorter(best, found, prefix + again);
    };
    auto absolute = [&](std::string step) {
        if (!step.empty() && step.size() < budget()) keep_shorter(best, found, std::move(step));
    };
    if (from >= 0 && to > from) forward("", from);
    if (from >= 0 && to < from) {
        if (!p.cub1.empty() && from - to <= 4) absolute(repeated(p.cub1, from - to));
        absolute(terminfo_format(p.cub, from - to));
    }
    if (!p.cr.empty()) forward(p.cr, 0);
    absolute(terminfo_format(p.hpa, to));
    return found;
}

// The cheapest way from where the cursor is to (row, col): line feeds or a
// relative or absolute vertical move, then the cheapest way along the row;
// cup when nothing beats it.
void move_to(TerminalWriter& w, const ScreenCells& cells, int row, int col, std::string& out) {
    const TerminalProfile& p = w.profile;
    TerminalState& s = w.state;
    if (s.row == row && s.col == col) return;
    std::string best = terminfo_format(p.cup, row, col);
    auto then_across = [&](const std::string& down) {
        if (down.size() >= best.size()) return;
        std::string across;
        if (horizontal(w, cells, row, s.col, col, best.size() - down.size(), across)) best = down + across;
    };
    if (s.row == row) then_across("");
    if (s.row >= 0 && row > s.row) {
        if (!p.cud1.empty() && row - s.row <= 4) then_across(repeated(p.cud1, row - s.row));
        if (!p.cud.empty()) then_across(terminfo_format(p.cud, row - s.row));
    }
    if (s.row >= 0 && row < s.row && !p.cuu.empty()) then_across(terminfo_format(p.cuu, s.row - row));
    if (!p.vpa.empty()) then_across(terminfo_format(p.vpa, row));
    out += best;
    s.row = row;
    s.col = col;
}

// -- cells ----------------------------------------------------------------------

// Where the cursor is after a character went into `col`: the next column,
// except at the screen's last column, where a terminal may wait to wrap (xenl),
// wrap at once, or stay; the row is still known unless it wrapped at once.
void advance(TerminalWriter& w, int col) {
    TerminalState& s = w.state;
    if (col + 1 < SCREEN_COLS && col + 1 < w.cols) {
        s.col = col + 1;
        return;
    }
    s.col = -1;
    if (w.profile.auto_margins && !w.profile.wrap_pending) s.row = -1;
}

// Writing the terminal's bottom-right cell scrolls a terminal that wraps at
// once; auto margins go off for it, or the cell is left alone.
bool scrolls_here(const TerminalWriter& w, int row, int col) {
    return row == w.rows - 1 && col == w.cols - 1 && w.profile.auto_margins && !w.profile.wrap_pending;
}

void draw_cell(TerminalWriter& w, const ScreenCells& cells, int row, int col, std::string& out) {
    const VideoCell& cell = cells[row][col];
    const Glyph& g = w.glyphs[cell.character];
    bool corner = scrolls_here(w, row, col);
    if (corner && (w.profile.rmam.empty() || w.profile.smam.empty())) return;
    move_to(w, cells, row, col, out);
    Pen pen = w.pens[cell.attribute];
    pen.acs = g.acs;
    set_pen(w, pen, out);
    if (corner) out += w.profile.rmam;
    out.append(g.bytes, g.length);
    if (corner) out += w.profile.smam;
    advance(w, col);
}

// How many cells from `col` on are better erased (ECH) than written: blanks
// of one plain pen, up to the last of them that changed. 0 when not worth it.
int erasable_run(const TerminalWriter& w, const ScreenCells* shown, const ScreenCells& cells, int row,
                 int col) {
    const TerminalProfile& p = w.profile;
    if (p.ech.empty()) return 0;
    const VideoCell& first = cells[row][col];
    const Pen& pen = w.pens[first.attribute];
    if (!is_blank(w.glyphs[first.character]) || !plain(pen)) return 0;
    if ((pen.fore >= 0 || pen.back >= 0) && !p.erase_colored) return 0;
    int last = col;
    for (int c = col; c < SCREEN_COLS; ++c) {
        const VideoCell& cell = cells[row][c];
        if (cell.attribute != first.attribute || !is_blank(w.glyphs[cell.character])) break;
        const VideoCell* before = shown ? &(*shown)[row][c] : nullptr;
        if (!before || before->character != cell.character || before->attribute != cell.attribute) last = c;
    }
    int run = last - col + 1;
    std::string past = p.cuf.empty() ? terminfo_format(p.cup, row, col + run) : terminfo_format(p.cuf, run);
    size_t cost = terminfo_format(p.ech, run).size() + past.size();
    return static_cast<size_t>(run) > cost ? run : 0;
}

void erase_run(TerminalWriter& w, const ScreenCells& cells, int row, int col, int run, std::string& out) {
    move_to(w, cells, row, col, out);
    Pen pen = w.pens[cells[row][col].attribute];
    pen.acs = w.state.pen_known && w.state.pen.acs;  // erasing ignores the character set
    set_pen(w, pen, out);
    out += terminfo_format(w.profile.ech, run);
}

// -- cursor ---------------------------------------------------------------------

// 0 hidden, 1 normal, 2 very visible. A hidden cursor becomes very visible
// through cnorm first: screen's cvvis (ESC [ 34 l) does not undo civis.
void set_visibility(TerminalWriter& w, int visibility, std::string& out) {
    if (w.state.visibility == visibility) return;
    const TerminalProfile& p = w.profile;
    if (visibility == 2 && w.state.visibility != 1) out += p.cnorm;
    out += visibility == 0 ? p.civis : visibility == 2 ? p.cvvis : p.cnorm;
    w.state.visibility = visibility;
}

// The caret where video memory has it, in its shape: a start line after the
// end line hides it; tall shapes are a block, thin ones an underline.
void place_cursor(TerminalWriter& w, const ScreenCells& cells, const CursorState& cursor, std::string& out) {
    bool tall = cursor.end_line - cursor.start_line + 1 > 3;  // the normal PC cursor is 2 lines
    int row = cursor.row >= 1 && cursor.row <= SCREEN_ROWS ? cursor.row - 1 : SCREEN_ROWS - 1;
    int col = cursor.col >= 1 && cursor.col <= SCREEN_COLS ? cursor.col - 1 : SCREEN_COLS - 1;
    move_to(w, cells, row, col, out);
    const bool styles = w.profile.cursor_styles;
    set_visibility(w, tall && !styles ? 2 : 1, out);
    int style = tall ? 1 : 3;
    if (styles && style != w.state.style) {
        w.state.style = style;
        out += tall ? "\x1b[1 q"    // DECSCUSR 1: blinking block
                    : "\x1b[3 q";  // DECSCUSR 3: blinking underline
    }
}

bool cursor_hidden(const CursorState& cursor) {
    return !cursor.visible || cursor.start_line > cursor.end_line;
}

// Blanks the whole terminal in its default colours; the cursor goes home.
bool clear_terminal(TerminalWriter& w, std::string& out) {
    if (w.profile.clear.empty()) return false;
    set_pen(w, Pen{}, out);
    out += w.profile.clear;
    w.state.row = 0;
    w.state.col = 0;
    return true;
}

}  // namespace

void writer_setup(TerminalWriter& w, const TerminalProfile& profile) {
    w.profile = profile;
    for (int c = 0; c < 256; ++c) {
        w.glyphs[c] = cell_glyph(profile, static_cast<uint8_t>(c));
        w.pens[c] = attribute_pen(profile, static_cast<uint8_t>(c));
    }
    writer_forget(w);
}

void writer_forget(TerminalWriter& w) { w.state = TerminalState{}; }

void writer_enter(TerminalWriter& w, bool mouse, std::string& out) {
    const TerminalProfile& p = w.profile;
    out += p.smcup;                                // the alternate screen
    out += p.enacs;                                // the line-drawing set at hand
    out += terminfo_format(p.csr, 0, w.rows - 1);  // scrolling region: the whole terminal
    out += p.rmir;                                 // replace, not insert
    out += p.smam;                                 // auto margins, as advance() expects
    if (mouse) {
        out += "\x1b[?1000h";  // report button presses and releases
        out += "\x1b[?1002h";  // ... and motion while a button is held (drags)
        out += "\x1b[?1006h";  // in SGR form: ESC [ < b ; x ; y M/m, no coordinate limit
    }
    writer_forget(w);
}

void writer_leave(TerminalWriter& w, bool mouse, std::string& out) {
    const TerminalProfile& p = w.profile;
    if (mouse) {
        out += "\x1b[?1006l";  // SGR mouse reports off
        out += "\x1b[?1002l";  // drag reporting off
        out += "\x1b[?1000l";  // press and release reporting off
    }
    if (p.cursor_styles) out += "\x1b[0 q";  // DECSCUSR 0: the user's own cursor style
    out += p.sgr0;                             // the renditions this program left set
    out += terminfo_format(p.cup, w.rows - 1, 0);
    out += p.el;     // the bottom line empty for the shell (where there is no alternate screen)
    out += p.rmcup;  // the user's screen back
    out += p.cr;
    out += p.rmkx;   // the cursor keys in their normal form
    out += p.cnorm;  // the cursor visible, as the shell expects
    writer_forget(w);
}

void writer_frame(TerminalWriter& w, const ScreenCells* shown, const ScreenCells& next,
                  const CursorState& cursor, std::string& out) {
    bool hidden = cursor_hidden(cursor);
    if (hidden) set_visibility(w, 0, out);  // before drawing, so no caret runs along
    bool cleared = shown == nullptr && clear_terminal(w, out);
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            const VideoCell& cell = next[row][col];
            if (shown) {
                const VideoCell& before = (*shown)[row][col];
                if (before.character == cell.character && before.attribute == cell.attribute) continue;
            } else if (cleared && is_blank(w.glyphs[cell.character]) && w.pens[cell.attribute] == Pen{}) {
                continue;  // the clear drew it
            }
            if (int run = erasable_run(w, shown, next, row, col)) {
                erase_run(w, next, row, col, run, out);
                col += run - 1;
                continue;
            }
            draw_cell(w, next, row, col, out);
        }
    }
    if (!hidden) place_cursor(w, next, cursor, out);
}

void writer_notice(TerminalWriter& w, const std::vector<std::string>& lines, std::string& out) {
    const auto width = static_cast<size_t>(w.cols > 0 ? w.cols : 0);
    set_visibility(w, 0, out);
    bool home = clear_terminal(w, out);
    if (!home) set_pen(w, Pen{}, out);
    for (int row = 0; row < static_cast<int>(lines.size()) && row < w.rows; ++row) {
        bool below = row > 0 && lines[row - 1].size() < width && !w.profile.cr.empty() && !w.profile.cud1.empty();
        if (row > 0 || !home) out += below ? w.profile.cr + w.profile.cud1 : terminfo_format(w.profile.cup, row, 0);
        out += lines[row].substr(0, width);
    }
    w.state.row = -1;
    w.state.col = -1;
}

int sgr_color_parameter(int color, bool back) {
    if (color < 0) return back ? 49 : 39;
    return (color < 8 ? (back ? 40 : 30) : (back ? 100 : 90)) + color % 8;
}

void writer_bell(const TerminalWriter& w, std::string& out) { out += w.profile.bel; }

#include "platform/terminal/terminal_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/terminal_terminfo.h"
#include "tests/platform/temp_folder.h"

namespace {

// A terminal as terminfo describes it, with the locale and colour choice.
struct Terminal {
    const char* term;
    bool utf8;
    bool no_color;
};
constexpr Terminal XTERM_256 = {"xterm-256color", true, false};
constexpr Terminal XTERM_8 = {"xterm", true, false};
constexpr Terminal XTERM_NO_COLOR = {"xterm-256color", true, true};
constexpr Terminal LINUX_ASCII = {"linux", false, false};
constexpr Terminal VT220 = {"vt220", true, false};
constexpr Terminal SCREEN = {"screen", true, false};

TerminalProfile profile_of(const Terminal& t) {
    TerminalProfile profile;
    EXPECT_EQ(terminfo_load(t.term, t.utf8, t.no_color, profile), "") << t.term;
    return profile;
}

// xterm-256color as if it wrapped at once at the last column (am without xenl).
TerminalProfile wrapping_at_once() {
    TerminalProfile p = profile_of(XTERM_256);
    p.wrap_pending = false;
    return p;
}

// xterm with a foreground string of another form: colours go through tparm, one string each.
TerminalProfile other_color_strings() {
    TerminalProfile p = profile_of(XTERM_8);
    p.setaf = "\x1b[38;5;%p1%dm";
    p.ecma_sgr = false;
    return p;
}

struct Edit {
    int row, col;  // 0-based
    uint8_t character;
    uint8_t attribute;
};

// The screen every case starts from: grey on black, a field of black on
// cyan at row 8, columns 40..49, and a run of x at row 3, columns 10..29.
void base_screen(ScreenCells& cells) {
    for (auto& row : cells)
        for (VideoCell& cell : row) cell = {' ', 0x07};
    for (int col = 40; col < 50; ++col) cells[8][col] = {' ', 0x30};
    for (int col = 10; col < 30; ++col) cells[3][col] = {'x', 0x07};
}

struct Case {
    const char* name;
    TerminalProfile profile;
    int row, col;      // where the terminal's cursor is (-1: unknown)
    int pen;           // the attribute whose pen the terminal has (-1: unknown)
    std::vector<Edit> edits;
    CursorState cursor;  // 1-based, as video memory keeps it
    std::string expected;
    int visibility = 1;  // of the terminal's cursor before the frame
};

constexpr CursorState THIN_AT(int row, int col) { return {row, col, true, 6, 7}; }

std::string frame(const Case& c) {
    TerminalWriter w;
    writer_setup(w, c.profile);
    ScreenCells shown, next;
    base_screen(shown);
    std::memcpy(next, shown, sizeof next);
    for (const Edit& e : c.edits) next[e.row][e.col] = {e.character, e.attribute};
    w.state.row = c.row;
    w.state.col = c.col;
    w.state.pen_known = c.pen >= 0;
    if (c.pen >= 0) w.state.pen = w.pens[c.pen];
    w.state.visibility = c.visibility;
    w.state.style = 3;
    std::string out;
    writer_frame(w, &shown, next, c.cursor, out);
    return out;
}

TEST(TerminalWriter, SendsOnlyWhatDiffersAndMovesCheaply) {
    const TerminalProfile xterm = profile_of(XTERM_256);
    const Case cases[] = {
        {"nothing changed", xterm, 8, 40, 0x30, {}, THIN_AT(9, 41), ""},
        {"typed at the caret", xterm, 8, 40, 0x30, {{8, 40, '2', 0x30}}, THIN_AT(9, 42), "2"},
        {"fore and back in one SGR", xterm, 8, 40, 0x07, {{8, 40, '2', 0x30}}, THIN_AT(9, 42),
         "\x1b[30;46m2"},
        {"the cells between written again, back by backspaces", xterm, 8, 40, 0x30,
         {{8, 42, 'x', 0x30}}, THIN_AT(9, 41), "  x\b\b\b"},
        {"cuf over cells of another pen", xterm, 8, 38, 0x30, {{8, 42, 'x', 0x30}}, THIN_AT(9, 44),
         "\x1b[4Cx"},
        {"next row by line feed and CR", xterm, 8, 45, 0x07, {{9, 0, 'A', 0x07}}, THIN_AT(10, 2), "\n\rA"},
        {"far away by cup", xterm, 8, 45, 0x07, {{20, 70, 'z', 0x07}}, THIN_AT(21, 72), "\x1b[21;71Hz"},
        {"unknown place: absolute moves", xterm, -1, -1, 0x07, {{0, 0, 'A', 0x07}}, THIN_AT(1, 2),
         "\x1b[1d\rA"},
        {"after the last column only the row is known", xterm, 8, 78, 0x07,
         {{8, 78, 'a', 0x07}, {8, 79, 'b', 0x07}, {9, 0, 'c', 0x07}}, THIN_AT(10, 2), "ab\n\rc"},
        {"a terminal that wraps at once loses the row too", wrapping_at_once(), 8, 78, 0x07,
         {{8, 78, 'a', 0x07}, {8, 79, 'b', 0x07}, {9, 0, 'c', 0x07}}, THIN_AT(10, 2), "ab\x1b[10d\rc"},
        {"... and writes its bottom-right cell without auto margins", wrapping_at_once(), 24, 79, 0x07,
         {{24, 79, 'z', 0x07}}, THIN_AT(1, 1), "\x1b[?7lz\x1b[?7h\x1b[1d\r"},
        {"a run of blanks erased", xterm, 3, 10, 0x07,
         [] {
             std::vector<Edit> blanks;
             for (int col = 10; col < 30; ++col) blanks.push_back({3, col, ' ', 0x07});
             return blanks;
         }(),
         THIN_AT(4, 11), "\x1b[20X"},
        {"the pen is set before it is needed", xterm, -1, -1, -1, {{8, 40, '2', 0x30}}, THIN_AT(9, 42),
         "\x1b[9;41H\x1b[0;30;46m2"},
        {"hidden before drawing", xterm, 8, 40, 0x30, {{8, 40, '2', 0x30}}, {9, 42, false, 6, 7},
         "\x1b[?25l2"},
        {"a tall cursor is a block", xterm, 8, 40, 0x30, {}, {9, 41, true, 0, 7}, "\x1b[1 q"},
        {"a tall cursor without DECSCUSR: very visible, shown first", profile_of(SCREEN), 8, 40, 0x30, {},
         {9, 41, true, 0, 7}, "\x1b[34h\x1b[?25h\x1b[34l", 0},
        {"shown again after hiding", xterm, 8, 40, 0x30, {}, THIN_AT(9, 41), "\x1b[?12l\x1b[?25h", 0},
        {"a start line after the end line hides", xterm, 8, 40, 0x30, {}, {9, 41, true, 7, 6},
         "\x1b[?25l"},
        {"a bright foreground with 16 colours", xterm, 8, 45, 0x07, {{8, 45, 'L', 0x1F}}, THIN_AT(9, 47),
         "\x1b[97;44mL"},
        {"bold off in one SGR with 8 colours", profile_of(XTERM_8), 8, 45, 0x1F, {{8, 45, 'L', 0x17}},
         THIN_AT(9, 47), "\x1b[22mL"},
        {"monochrome: the fields' cyan is reverse and underline", profile_of(XTERM_NO_COLOR), 8, 45, 0x07,
         {{8, 45, 'F', 0x30}}, THIN_AT(9, 47), "\x1b[4;7mF"},
        {"terminfo strings where SGR cannot be built: sgr0 first", profile_of(VT220), 8, 45, 0x0F,
         {{8, 45, 'a', 0x07}, {8, 46, 'b', 0x70}}, THIN_AT(9, 48), "\x1b[m\x1b(Ba\x1b[7mb"},
        {"colours through tparm, bold through its string", other_color_strings(), 8, 45, 0x07,
         {{8, 45, 'F', 0x30}, {8, 46, 'W', 0x3F}}, THIN_AT(9, 48), "\x1b[38;5;0m\x1b[46mF\x1b[1m\x1b[38;5;7mW"},
        {"line drawing in and out of the alternate set", profile_of(LINUX_ASCII), 8, 45, 0x07,
         {{8, 45, 0xC4, 0x07}, {8, 46, 'A', 0x07}}, THIN_AT(9, 48), "\x0eq\x0f" "A"},
        {"a box corner drawn as UTF-8", xterm, 8, 45, 0x07, {{8, 45, 0xDA, 0x07}}, THIN_AT(9, 47),
         "\xe2\x94\x8c"},
    };
    for (const Case& c : cases) EXPECT_EQ(frame(c), c.expected) << c.name;
}

TEST(TerminalWriter, FullRedrawClearsAndDrawsAllButWhatTheClearDrew) {
    ScreenCells cells;
    base_screen(cells);
    struct Full {
        const char* name;
        Terminal terminal;
        std::string starts;  // the reset and the clear, then the first cells
        size_t cell_bytes;   // at most, from there on
    };
    const Full cases[] = {
        // Grey on black is not the terminal's default: each row is erased in it.
        {"colours", XTERM_256, "\x1b[0m\x1b[H\x1b[2J\x1b[37;40m\x1b[80X\n\x1b[80X\n", 400},
        // Without colours the blanks are what the clear left: only the field and the x go out.
        {"monochrome", XTERM_NO_COLOR, "\x1b[0m\x1b[H\x1b[2J\x1b[4;11H" "xxxxxxxxxxxxxxxxxxxx", 60},
    };
    for (const Full& c : cases) {
        TerminalWriter w;
        writer_setup(w, profile_of(c.terminal));
        std::string out;
        writer_frame(w, nullptr, cells, THIN_AT(1, 1), out);
        EXPECT_EQ(out.substr(0, c.starts.size()), c.starts) << c.name;
        EXPECT_LE(out.size(), c.starts.size() + c.cell_bytes) << c.name << ": " << out;
        std::string again;
        writer_frame(w, &cells, cells, THIN_AT(1, 1), again);
        EXPECT_EQ(again, "") << c.name;
    }
}

TEST(TerminalWriter, NoticeOnACleanTerminalWithTheCursorHidden) {
    struct Notice {
        int rows, cols;
        std::string expected;
    };
    const Notice cases[] = {
        {24, 80, "\x1b[?25l\x1b[0m\x1b[H\x1b[2JLumvex needs a terminal of 80 x 25.\r\nThis one is 80 x 24.\r\n"
                 "Please enlarge it, or press Ctrl+C to quit."},
        {2, 20, "\x1b[?25l\x1b[0m\x1b[H\x1b[2JLumvex needs a termi\x1b[2;1HThis one is 20 x 2."},
    };
    for (const Notice& c : cases) {
        TerminalWriter w;
        writer_setup(w, profile_of(XTERM_256));
        w.rows = c.rows;
        w.cols = c.cols;
        w.state.visibility = 1;
        std::string out;
        const std::vector<std::string> lines = {"Lumvex needs a terminal of 80 x 25.",
                                                "This one is " + std::to_string(c.cols) + " x " + std::to_string(c.rows) + ".",
                                                "Please enlarge it, or press Ctrl+C to quit."};
        writer_notice(w, lines, out);
        EXPECT_EQ(out, c.expected) << c.rows << " x " << c.cols;
    }
}

TEST(TerminalWriter, LeavingResetsTheRenditionAndGivesEverythingBack) {
    struct Leave {
        Terminal terminal;
        bool mouse;
        std::string expected;
    };
    const Leave cases[] = {
        {XTERM_256, true,
         "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0 q\x1b(B\x1b[m\x1b[25;1H\x1b[K\x1b[?1049l\x1b[23;0;0t\r"
         "\x1b[?1l\x1b>\x1b[?12l\x1b[?25h"},
        {LINUX_ASCII, false, "\x1b[m\x0f\x1b[25;1H\x1b[K\r\x1b[?25h\x1b[?0c"},
    };
    for (const Leave& c : cases) {
        TerminalWriter w;
        writer_setup(w, profile_of(c.terminal));
        std::string out;
        writer_leave(w, c.mouse, out);
        EXPECT_EQ(out, c.expected) << c.terminal.term;
        EXPECT_EQ(w.state.row, -1);
        EXPECT_FALSE(w.state.pen_known);
    }
}

TEST(TerminalProfile, ReadFromTerminfo) {
    struct Expected {
        Terminal terminal;
        int colors;
        bool ecma_sgr, cursor_styles;
        const char* smacs;
    };
    const Expected cases[] = {
        {XTERM_256, 256, true, true, "\x1b(0"},
        {XTERM_8, 8, true, true, "\x1b(0"},
        {XTERM_NO_COLOR, 0, true, true, "\x1b(0"},
        {LINUX_ASCII, 8, true, false, "\x0e"},
        {VT220, 0, false, false, "\x1b(0"},  // its $<2> padding taken out
    };
    for (const Expected& c : cases) {
        TerminalProfile p = profile_of(c.terminal);
        EXPECT_EQ(p.colors, c.colors) << c.terminal.term;
        EXPECT_EQ(p.ecma_sgr, c.ecma_sgr) << c.terminal.term;
        EXPECT_EQ(p.cursor_styles, c.cursor_styles) << c.terminal.term;
        EXPECT_EQ(p.smacs, c.smacs) << c.terminal.term;
    }
}

// Whether the mouse is asked for comes from the entry: kmous or XM; an entry
// with neither goes by the name. The real entries keep what they had before
// the entry decided (xterm, tmux, screen and linux alike); a few compiled here
// tell the entry's word and the name apart.
TEST(TerminalProfile, MouseReportsAsTheEntrySays) {
    TempFolder terminfo;
    const std::string source = terminfo.write(
        "entries.src",
        "lumvex-xm|XM alone, cup=\\E[%i%p1%d;%p2%dH, XM=\\E[?1000%?%p1%{1}%=%th%el%;,\n"
        "lumvex-kmous|kmous alone, cup=\\E[%i%p1%d;%p2%dH, kmous=\\E[M,\n"
        "lumvex-plain|neither, cup=\\E[%i%p1%d;%p2%dH,\n"
        "xterm-lumvex|neither but an xterm by name, cup=\\E[%i%p1%d;%p2%dH,\n");
    const std::string compile = "tic -x -o '" + terminfo.path() + "' '" + source + "' 2>/dev/null";
    if (std::system(compile.c_str()) != 0) GTEST_SKIP() << "no tic (Debian package ncurses-bin) to compile the entries";
    const char* saved = std::getenv("TERMINFO");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("TERMINFO", terminfo.path().c_str(), 1);
    struct Case {
        const char* term;
        bool mouse;
    };
    const Case cases[] = {
        {"xterm", true},            // kmous and XM
        {"xterm-256color", true},   // kmous and XM
        {"tmux", true},             // kmous
        {"screen", true},           // kmous
        {"linux", true},            // kmous (gpm's reports)
        {"screen.minitel1", true},  // XM, its kmous cancelled
        {"screen2", true},          // neither: the name
        {"vt100", false},           // neither, nor the name
        {"vt220", false},
        {"lumvex-xm", true},
        {"lumvex-kmous", true},
        {"lumvex-plain", false},
        {"xterm-lumvex", true},
    };
    for (const Case& c : cases) {
        TerminalProfile profile;
        EXPECT_EQ(terminfo_load(c.term, true, false, profile), "") << c.term;
        EXPECT_EQ(profile.mouse_reports, c.mouse) << c.term;
    }
    if (before)
        setenv("TERMINFO", before->c_str(), 1);
    else
        unsetenv("TERMINFO");
}

TEST(TerminalProfile, PaddingIsTakenOut) {
    EXPECT_EQ(terminfo_unpadded("\x1b(B$<4>"), "\x1b(B");
    EXPECT_EQ(terminfo_unpadded("$<2*/>\x1b[m$<5>x"), "\x1b[mx");
    EXPECT_EQ(terminfo_unpadded("costs $5"), "costs $5");
    EXPECT_EQ(terminfo_format("\x1b[%i%p1%d;%p2%dH$<5>", 4, 9), "\x1b[5;10H");
}

// The plain ECMA-48 forms are written without the terminfo interpreter; texts
// that only look like them must still mean what they say.
TEST(TerminalProfile, ParameterisedCapabilitiesAsTparmGivesThem) {
    struct Case {
        const char* capability;
        int first, second;
        const char* bytes;
    };
    const Case cases[] = {
        {"\x1b[%i%p1%d;%p2%dH", 0, 0, "\x1b[1;1H"},       // cup
        {"\x1b[%i%p1%d;%p2%dH", 24, 79, "\x1b[25;80H"},
        {"\x1b[%i%p1%d;%p2%dr", 0, 24, "\x1b[1;25r"},     // csr
        {"\x1b[%p1%dC", 11, 0, "\x1b[11C"},               // cuf
        {"\x1b[%p1%dC", -2, 0, "\x1b[-2C"},
        {"\x1b[%i%p1%dG", 0, 0, "\x1b[1G"},               // hpa
        {"\x1b[%i%p1%dd", 7, 0, "\x1b[8d"},               // vpa
        {"\x1b[%p2%d;%p1%dH", 3, 4, "\x1b[4;3H"},         // parameters the other way round
        {"\x1b[%i%p1%02d;%p2%02dH", 0, 5, "\x1b[01;06H"},  // widths
        {"\x1b[%p1%dC%p1%d", 3, 0, "\x1b[3C3"},           // more after the final byte
        {"\x1b[%p1%d%%", 3, 0, "\x1b[3%"},                // a final that is no final byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(terminfo_format(c.capability, c.first, c.second), c.bytes) << c.capability;
}

}  // namespace

/*
 * Checks how the cells and colours of a PC text screen are turned into something a terminal can
 * show. Character cells are tested twice, against exact rows for chosen cells and against rules
 * that all 256 must meet. Attribute bytes are checked as curses colours for terminals with 8 or
 * more colours, and as reverse, bold, dim and underline where there are none. The last test
 * decides from locale variables whether UTF-8 may be sent. The tests share no state, and a new
 * case is usually just one more table row.
 */
#include "platform/terminal/terminal_glyphs.h"

#include "codepage/cp437.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// One cell and its three forms. The cell number is an int so that failure messages print it as a
// number, not as a character.
struct Glyph {
    int cp437;
    char32_t unicode;
    // The curses line-drawing letter, or 0 when the cell has none. Mind the character '0', which
    // is a real letter here: cell 219 has '0', cell 220 has 0.
    char acs;
    char ascii;
};

TEST(TerminalGlyphs, CodePage437Cells) {
    // The simpler forms may coincide. The double corner 201 shares 'l' and '+' with the single
    // corner 218, and the shades 177 and 178 share both 'a' and '#', so only Unicode tells them
    // apart.
    const Glyph glyphs[] = {
        {0, U' ', 0, ' '},         {'A', U'A', 0, 'A'},       {1, U'\u263A', 0, 'O'},
        {218, U'\u250C', 'l', '+'}, {191, U'\u2510', 'k', '+'}, {192, U'\u2514', 'm', '+'},
        {217, U'\u2518', 'j', '+'}, {196, U'\u2500', 'q', '-'}, {179, U'\u2502', 'x', '|'},
        {197, U'\u253C', 'n', '+'}, {195, U'\u251C', 't', '+'}, {180, U'\u2524', 'u', '+'},
        {194, U'\u252C', 'w', '+'}, {193, U'\u2534', 'v', '+'},
        {201, U'\u2554', 'l', '+'}, {187, U'\u2557', 'k', '+'}, {200, U'\u255A', 'm', '+'},
        {188, U'\u255D', 'j', '+'}, {205, U'\u2550', 'q', '='}, {186, U'\u2551', 'x', '|'},
        {176, U'\u2591', 'h', '#'}, {177, U'\u2592', 'a', '#'}, {178, U'\u2593', 'a', '#'},
        {219, U'\u2588', '0', '#'}, {220, U'\u2584', 0, '_'},   {223, U'\u2580', 0, '~'},
        {24, U'\u2191', '-', '^'},  {25, U'\u2193', '.', 'v'},  {26, U'\u2192', '+', '>'},
        {27, U'\u2190', ',', '<'},  {16, U'\u25BA', '+', '>'},  {31, U'\u25BC', '.', 'v'},
        {249, U'\u2219', '~', '.'}, {250, U'\u00B7', '~', '.'}, {254, U'\u25A0', '0', '#'},
        {248, U'\u00B0', 'f', 'o'}, {241, U'\u00B1', 'g', '+'}, {127, U'\u2302', 0, '^'},
        {128, U'\u00C7', 0, 'C'},   {130, U'\u00E9', 0, 'e'},   {154, U'\u00DC', 0, 'U'},
        {225, U'\u00DF', 0, 'B'},   {227, U'\u03C0', '{', 'p'}, {156, U'\u00A3', '}', 'L'},
        {255, U'\u00A0', 0, ' '},
    };
    for (const Glyph& g : glyphs) {
        auto c = static_cast<uint8_t>(g.cp437);
        EXPECT_EQ(cp437_glyph(c), g.unicode) << "cell " << g.cp437;
        EXPECT_EQ(cp437_acs(c), g.acs) << "cell " << g.cp437;
        EXPECT_EQ(cp437_ascii(c), g.ascii) << "cell " << g.cp437;
    }
}

TEST(TerminalGlyphs, EveryCellHasItsOwnPrintableForms) {
    const char* acs_letters = "lkmjqxtuvwnah0`~+,-.{}gzyf";
    std::set<char32_t> seen;
    for (int c = 0; c < 256; ++c) {
        auto byte = static_cast<uint8_t>(c);
        char32_t u = cp437_glyph(byte);
        // Keeps out the control characters: below 0x20, 0x7F, and 0x80 to 0x9F. 0xA0 has to pass,
        // as it is the glyph of cell 255.
        EXPECT_TRUE(u >= 0x20 && u != 0x7F && (u < 0x80 || u >= 0xA0)) << "cell " << c;
        // Cell 0 is shown as a blank, the same U+0020 as the space in cell 32, so it is left out
        // of the search for repeats.
        if (c != 0) {
            EXPECT_TRUE(seen.insert(u).second) << "cell " << c << " repeats another";
        }
        char ascii = cp437_ascii(byte);
        EXPECT_TRUE(ascii >= 32 && ascii < 127) << "cell " << c;
        char acs = cp437_acs(byte);
        EXPECT_TRUE(acs == 0 || std::strchr(acs_letters, acs) != nullptr) << "cell " << c;
    }
}

struct ColorCase {
    uint8_t attribute;
    int colors;
    TerminalColor expected;
};

// The PC counts blue as 1 and red as 4, curses the other way round, so those two bits change
// places. With 16 colours 0x4E gives fore 11 (6 becomes 3, plus 8 for bright) and back 1 (4
// becomes 1). With 8 colours a bright foreground turns into bold, while a bright background loses
// its brightness: 0xC7 gives back 1 instead of 9.
TEST(TerminalGlyphs, PcColoursOnTheTerminal) {
    // curses numbers: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
    const ColorCase cases[] = {
        {0x07, 16, {7, 0, false}},   {0x01, 16, {4, 0, false}},  {0x04, 16, {1, 0, false}},
        {0x03, 16, {6, 0, false}},   {0x06, 16, {3, 0, false}},  {0x05, 16, {5, 0, false}},
        {0x1F, 16, {15, 4, false}},  {0x4E, 16, {11, 1, false}}, {0x08, 256, {8, 0, false}},
        {0xC7, 16, {7, 9, false}},   {0xF0, 16, {0, 15, false}},  // bit 7: bright background
        {0x1F, 8, {7, 4, true}},     {0x08, 8, {0, 0, true}},     // bright foreground as bold
        {0xC7, 8, {7, 1, false}},    {0x17, 8, {7, 4, false}},
    };
    for (const ColorCase& c : cases) {
        TerminalColor got = terminal_color(c.attribute, c.colors);
        // The attribute is cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(got.fore, c.expected.fore) << "attribute " << int(c.attribute) << " colors " << c.colors;
        EXPECT_EQ(got.back, c.expected.back) << "attribute " << int(c.attribute) << " colors " << c.colors;
        EXPECT_EQ(got.bold, c.expected.bold) << "attribute " << int(c.attribute) << " colors " << c.colors;
    }
}

}  // namespace

namespace {

// Compares every flag by hand, so a flag added to MonochromeLook must be added here or looks
// differing only in it would count as the same.
bool same_look(MonochromeLook a, MonochromeLook b) {
    return a.reverse == b.reverse && a.bold == b.bold && a.dim == b.dim && a.underline == b.underline;
}

// Without colours the dialog's looks must still differ where the colours did.
TEST(TerminalGlyphs, MonochromeKeepsTheDialogsDistinctions) {
    // The high four bits are the background and the low four the foreground: 0x70 is black on
    // light grey, 0x30 black on cyan.
    const uint8_t DIALOG = 0x70, FOCUS_BRACKET = 0x7F, PRESSED = 0x07, FIELD = 0x30,
                  TITLE = 0x4F, BOX_FRAME = 0x47, BOX_PRESSED = 0xF4, SHADOW = 0x08;
    const struct {
        const char* what;
        uint8_t a, b;
    } pairs[] = {
        {"dialog / focused button bracket", DIALOG, FOCUS_BRACKET},
        {"dialog / pressed button", DIALOG, PRESSED},
        {"dialog / field", DIALOG, FIELD},
        {"field / pressed button", FIELD, PRESSED},
        {"dialog / title", DIALOG, TITLE},
        {"dialog / box", DIALOG, BOX_FRAME},
        {"box text / box's pressed button", TITLE, BOX_PRESSED},
        {"box frame / box text", BOX_FRAME, TITLE},
        {"dialog / shadow", DIALOG, SHADOW},
        {"pressed button / shadow", PRESSED, SHADOW},
    };
    // Only the listed pairs have to differ. Others may share a look, such as the title and the
    // focused button's bracket.
    for (const auto& pair : pairs)
        EXPECT_FALSE(same_look(terminal_monochrome(pair.a), terminal_monochrome(pair.b))) << pair.what;
    MonochromeLook field = terminal_monochrome(FIELD);
    EXPECT_TRUE(field.reverse && field.underline && !field.bold);
    // Light grey on black is ordinary text and gets no flag at all. PRESSED has the same value, so
    // a pressed button stands out from the dialog by looking plain.
    MonochromeLook plain = terminal_monochrome(0x07);
    EXPECT_TRUE(!plain.reverse && !plain.bold && !plain.dim && !plain.underline);
}

// The locale's name says whether the terminal takes UTF-8.
TEST(TerminalGlyphs, CharsetFromTheLocaleName) {
    // The three variables in order of precedence, with a null pointer for one that is not set.
    struct Case {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    };
    // The first variable that is set and not empty decides alone, even if a later one names UTF-8.
    // In it the part after the dot counts, in any mix of case and with or without the hyphen;
    // "UTF-16" shows that a matching start is not enough.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},             // nothing set: C
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "C.utf8", true},
        {nullptr, nullptr, "de_DE.Utf-8@euro", true},   // a modifier after the codeset
        {nullptr, nullptr, "en_US", false},             // the locale's own codeset: not UTF-8 on Debian
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, "sr_RS@latin", false},
        {nullptr, nullptr, "xx.UTF-16", false},
        {nullptr, "C", "C.UTF-8", false},               // LC_CTYPE before LANG
        {"", "C.UTF-8", "C", true},                     // an empty LC_ALL counts as unset
        {"C", "C.UTF-8", "C.UTF-8", false},             // LC_ALL before everything
        {"en_GB.UTF8", "C", "C", true},
    };
    for (const Case& c : cases) {
        // Unset variables are printed as "-", because a null pointer must not be streamed as text.
        EXPECT_EQ(charset_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace

#include "platform/terminal_glyphs.h"

namespace {

// Bytes 0..31 and 127..255; 32..126 are ASCII. 0 is drawn as a blank.
constexpr char16_t LOW[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// Indexed by byte minus 127, so 128 is at 1 and 255 at 128, the last.
constexpr char16_t HIGH[129] = {
    0x2302,  // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Line-drawing letters: bytes 176..223 in order (doubled lines draw as single
// ones), then the scattered symbols.
constexpr char BOX_ACS[49] = "haaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl0    ";
struct AcsSymbol {
    uint8_t cp437;
    char acs;
};
// Found by a scan of the whole list, so its order does not matter.
constexpr AcsSymbol SYMBOL_ACS[] = {
    {4, '`'},   {7, '~'},   {16, '+'},  {17, ','},  {24, '-'},  {25, '.'},  {26, '+'},
    {27, ','},  {30, '-'},  {31, '.'},  {156, '}'}, {227, '{'}, {241, 'g'}, {242, 'z'},
    {243, 'y'}, {248, 'f'}, {249, '~'}, {250, '~'}, {254, '0'},
};

// 32 characters and the closing NUL; each position is the byte itself, so a dropped character
// would shift those after it.
constexpr char ASCII_LOW[33] = " OOv*+*o#o#mfdd*><|!PS_|^v><L-^v";
constexpr char ASCII_HIGH[130] =
    "^"                  // 127
    "CueaaaaceeeiiiAA"   // 128
    "EaAooouuyOUcLYPf"   // 144
    "aiounNao?--24!<>"   // 160
    "###|++++++|+++++"   // 176
    "++++-++++++++=++"   // 192
    "+++++++++++#_||~"   // 208
    "aBGpSsutFTOd8fen"   // 224
    "=+><||/=o..Vn2# ";  // 240

}  // namespace

char32_t cp437_to_unicode(uint8_t c) {
    if (c < 32) return LOW[c];
    if (c < 127) return c;
    return HIGH[c - 127];
}

char cp437_acs(uint8_t c) {
    // Byte 196 is at index 20, 'q'. A space in the table means no letter: 220..223 fall through to
    // the symbols and end as 0, the answer for no equivalent.
    if (c >= 176 && c <= 223 && BOX_ACS[c - 176] != ' ') return BOX_ACS[c - 176];
    for (const AcsSymbol& symbol : SYMBOL_ACS)
        if (symbol.cp437 == c) return symbol.acs;
    return 0;
}

char cp437_ascii(uint8_t c) {
    if (c < 32) return ASCII_LOW[c];
    if (c < 127) return static_cast<char>(c);
    return ASCII_HIGH[c - 127];
}

// Covers 32..126 and 128..255 only: a glyph drawn for a low byte, such as 0x2665 for 3, gives -1.
int cp437_from_unicode(char32_t code_point) {
    if (code_point >= 32 && code_point < 127) return static_cast<int>(code_point);
    for (int c = 128; c < 256; ++c)
        if (HIGH[c - 127] == code_point) return c;
    if (code_point == 0x03B2) return 225;  // Greek beta, drawn like the sharp s
    if (code_point == 0x03BC) return 230;  // Greek mu, drawn like the micro sign
    return -1;
}

// The PC has blue in bit 0 and red in bit 2, curses the reverse, hence the table. Attribute 0x1E
// is foreground 14 on background 1: with 16 colours it gives 11 on 4, with 8 it gives 3 on 4 and
// bold.
TerminalColor terminal_color(uint8_t attribute, int colors) {
    // PC order: black, blue, green, cyan, red, magenta, brown, light grey.
    static constexpr int16_t CURSES_ORDER[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fore = attribute & 15;
    int back = attribute >> 4;  // bit 7 included: the bright background
    TerminalColor color{CURSES_ORDER[fore & 7], CURSES_ORDER[back & 7], false};
    if (colors >= 16) {
        color.fore = static_cast<int16_t>(color.fore + (fore & 8));
        color.back = static_cast<int16_t>(color.back + (back & 8));
    } else {
        // Bold stands in for a bright foreground; a bright background has no such substitute and
        // becomes its plain colour.
        color.bold = (fore & 8) != 0;
    }
    return color;
}

MonochromeLook terminal_monochrome(uint8_t attribute) {
    int fore = attribute & 15;
    int back = attribute >> 4;
    bool cyan = (back & 7) == 3;
    // Backgrounds 1, 2, 4, 5 and 6 set nothing, so they look like black. Foreground 8, dark grey,
    // has a field of its own and is left out of the bright ones from 9 up. Attribute 0x30 sets the
    // first and last fields.
    return {back == 7 || cyan || back >= 8, fore >= 9, fore == 8, cyan};
}

/*
 * Maps code page 437 bytes to line-drawing letters or plain ASCII, PC attributes to colours or
 * monochrome looks, and locale settings to a UTF-8 answer. Each function works from its arguments
 * and constant tables alone, so calls need no order. The line-drawing lookup can fail with 0,
 * while the ASCII one has an answer for every byte.
 */
#include "platform/terminal/terminal_glyphs.h"

#include <cctype>
#include <cstring>
#include <string>

#include "codepage/cp437.h"

namespace {

// Line-drawing letters: bytes 176..223 in order (doubled lines draw as single
// ones), then the scattered symbols.
constexpr char BOX_ACS[49] = "haaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl0    ";
struct AcsSymbol {
    uint8_t cp437;
    char acs;
};
constexpr AcsSymbol SYMBOL_ACS[] = {
    {4, '`'},   {7, '~'},   {16, '+'},  {17, ','},  {24, '-'},  {25, '.'},  {26, '+'},
    {27, ','},  {30, '-'},  {31, '.'},  {156, '}'}, {227, '{'}, {241, 'g'}, {242, 'z'},
    {243, 'y'}, {248, 'f'}, {249, '~'}, {250, '~'}, {254, '0'},
};

constexpr char ASCII_LOW[33] = " OOv*+*o#o#mfdd*><|!PS_|^v><L-^v";
// Entry 0 is byte 127, so the 129 entries reach 255.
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

char cp437_acs(uint8_t c) {
    if (c >= 176 && c <= 223 && BOX_ACS[c - 176] != ' ') return BOX_ACS[c - 176];
    for (const AcsSymbol& symbol : SYMBOL_ACS)
        if (symbol.cp437 == c) return symbol.acs;
    return 0;
}

bool charset_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* name = "C";
    // The first non-empty setting decides alone: LC_ALL "C" gives false even when LANG names
    // UTF-8.
    for (const char* setting : {lc_all, lc_ctype, lang}) {
        if (setting != nullptr && *setting != '\0') {
            name = setting;
            break;
        }
    }
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) return false;
    // The codeset compared as glibc normalises it: letters and digits only, in lower case.
    std::string codeset;
    for (const char* c = dot + 1; *c != '\0' && *c != '@'; ++c) {
        // The cast keeps bytes above 127 from reaching the ctype calls as negative values, which
        // is undefined.
        if (std::isalnum(static_cast<unsigned char>(*c))) codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return codeset == "utf8";
}

char cp437_ascii(uint8_t c) {
    if (c < 32) return ASCII_LOW[c];
    if (c < 127) return static_cast<char>(c);
    return ASCII_HIGH[c - 127];
}

TerminalColor terminal_color(uint8_t attribute, int colors) {
    // PC order: black, blue, green, cyan, red, magenta, brown, light grey.
    static constexpr int16_t CURSES_ORDER[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fore = attribute & 15;
    int back = attribute >> 4;  // bit 7 included: the bright background
    TerminalColor color{CURSES_ORDER[fore & 7], CURSES_ORDER[back & 7], false};
    // Attribute 9Eh gives 11 on 12 with 16 colours; with 8 it gives bold 3 on 4, and the
    // background loses its brightness.
    if (colors >= 16) {
        color.fore = static_cast<int16_t>(color.fore + (fore & 8));
        color.back = static_cast<int16_t>(color.back + (back & 8));
    } else {
        color.bold = (fore & 8) != 0;
    }
    return color;
}

MonochromeLook terminal_monochrome(uint8_t attribute) {
    int fore = attribute & 15;
    int back = attribute >> 4;
    // Masking off the bright bit makes backgrounds 3 and 11 both underlined.
    bool cyan = (back & 7) == 3;
    return {back == 7 || cyan || back >= 8, fore >= 9, fore == 8, cyan};
}

/*
 * Translates single bytes to Unicode and back, with byte values below 80h handled by rule or by a
 * small picture table and the upper half by one table used in both directions. The text readings
 * keep control codes as they are, while the glyph readings replace them with pictures and fall
 * back on the text reading for the rest. The tables are constant, so no call depends on an earlier
 * one.
 */
#include "codepage/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Pictures of the control codes 00h..1Fh; 00h shows as a blank.
constexpr char16_t CONTROL_GLYPHS[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t DELETE_GLYPH = 0x2302;  // 7Fh

// Bytes 80h..FFh, text and picture alike.
constexpr char16_t HIGH_HALF[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The upper half sorted by character, for the way back (imports map every
// character of a file through it).
using ReverseEntry = std::pair<char16_t, uint8_t>;

// Pairs compare by character first, so sorting them readies the table for a binary search. Index
// 2, for example, gives {0x00E9, 0x82}.
constexpr std::array<ReverseEntry, 128> make_reverse() {
    std::array<ReverseEntry, 128> table{};
    for (int i = 0; i < 128; ++i) table[i] = {HIGH_HALF[i], static_cast<uint8_t>(0x80 + i)};
    std::sort(table.begin(), table.end());
    return table;
}

constexpr std::array<ReverseEntry, 128> HIGH_REVERSE = make_reverse();

}  // namespace

char16_t cp437_to_unicode(uint8_t byte) { return byte < 0x80 ? byte : HIGH_HALF[byte - 0x80]; }

int cp437_from_unicode(char32_t code_point) {
    if (code_point < 0x80) return static_cast<int>(code_point);
    // Must precede the narrowing to char16_t: 0x100E9 would otherwise be cut to 0x00E9 and found
    // as byte 82h.
    if (code_point > 0xFFFF) return -1;
    // Byte 0 sorts before every real entry of the same character, so lower_bound lands on that
    // entry if there is one.
    const ReverseEntry wanted{static_cast<char16_t>(code_point), 0};
    const auto it = std::lower_bound(HIGH_REVERSE.begin(), HIGH_REVERSE.end(), wanted);
    if (it == HIGH_REVERSE.end() || it->first != wanted.first) return -1;
    return it->second;
}

char16_t cp437_glyph(uint8_t byte) {
    if (byte < 0x20) return CONTROL_GLYPHS[byte];
    if (byte == 0x7F) return DELETE_GLYPH;
    return cp437_to_unicode(byte);
}

int cp437_from_glyph(char32_t code_point) {
    // Starts at 1 because bytes 0 and 32 both show a blank; a space therefore gives 32. The scan
    // also finds control pictures that the text lookup refuses: 0x00A7 gives 21 here, but -1 from
    // cp437_from_unicode.
    for (int byte = 1; byte <= 0xFF; ++byte)
        if (cp437_glyph(static_cast<uint8_t>(byte)) == code_point) return byte;
    return -1;
}

int cp437_from_typed(char32_t code_point) {
    // cp437_from_unicode would pass these through unchanged as ASCII, so they are stopped first.
    if (code_point < 32 || code_point == 127) return -1;
    if (code_point == 0x03B2) return 225;  // Greek beta, drawn like the sharp s
    if (code_point == 0x03BC) return 230;  // Greek mu, drawn like the micro sign
    return cp437_from_unicode(code_point);
}

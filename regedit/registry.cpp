/*
 * Compares registry names without regard to case and converts text between code page 437, UTF-16,
 * stored little-endian bytes and UTF-8. Name and path comparisons go through one folding function,
 * so ordering, equality and prefix tests agree on which names are the same. The conversions keep
 * no state; the only shared data are constant tables, one of them sorted at startup for reverse
 * lookup.
 */
#include "regedit/registry.h"

#include <algorithm>
#include <array>
#include <utility>

namespace regedit {

namespace {

// Code units of the bytes 80h to FFh; the lower half is ASCII.
constexpr char16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

using ReverseEntry = std::pair<char16_t, uint8_t>;

std::array<ReverseEntry, 128> make_reverse() {
    std::array<ReverseEntry, 128> table{};
    for (int i = 0; i < 128; ++i) table[i] = {CP437_HIGH[i], static_cast<uint8_t>(0x80 + i)};
    // Pairs sort by code unit first, which the binary search in cp437_from_unicode depends on.
    std::sort(table.begin(), table.end());
    return table;
}

// Filled during static initialization, so an initializer in another source file must not count on
// it being ready.
const std::array<ReverseEntry, 128> CP437_REVERSE = make_reverse();

// Ranges of capital letters and the distance to their small letters.
struct FoldRange {
    char16_t first, last;
    int16_t shift;
};

// The ranges must not overlap, since the first match wins. The gap at 0x00D7 is deliberate: it is
// the multiplication sign, and adding 32 would make it equal to the division sign 0x00F7.
constexpr FoldRange FOLD_RANGES[] = {
    {u'A', u'Z', 32},      {0x00C0, 0x00D6, 32}, {0x00D8, 0x00DE, 32}, {0x0391, 0x03A1, 32},
    {0x03A3, 0x03A9, 32},  {0x0400, 0x040F, 80}, {0x0410, 0x042F, 32},
};

}  // namespace

char16_t fold_case(char16_t c) {
    if (c < u'A') return c;
    // This capital's small letter lies below it, back in Latin-1, so no range covers it.
    if (c == 0x0178) return 0x00FF;
    for (const FoldRange& range : FOLD_RANGES) {
        if (c >= range.first && c <= range.last) return static_cast<char16_t>(c + range.shift);
    }
    return c;
}

int compare_names(std::u16string_view a, std::u16string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = fold_case(a[i]);
        char16_t y = fold_case(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool same_name(std::u16string_view a, std::u16string_view b) {
    // Folding maps one unit to one unit, so names of different lengths can never match and the
    // scan is skipped.
    return a.size() == b.size() && compare_names(a, b) == 0;
}

std::u16string folded_name(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out) c = fold_case(c);
    return out;
}

// The first differing component decides, so a key's whole subtree sorts before its next sibling.
int compare_paths(const KeyPath& a, const KeyPath& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int order = compare_names(a[i], b[i]);
        if (order != 0) return order;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Whole components are compared, so "Soft" is no prefix of "Software"; an empty prefix matches
// every path.
bool path_starts_with(const KeyPath& path, const KeyPath& prefix) {
    if (prefix.size() > path.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (!same_name(path[i], prefix[i])) return false;
    }
    return true;
}

char16_t cp437_to_unicode(uint8_t byte) {
    return byte < 0x80 ? byte : CP437_HIGH[byte - 0x80];
}

// Gives the byte, or -1 when the code page lacks the character; 0x00C7 gives 80h, 0x20AC gives -1.
int cp437_from_unicode(char16_t c) {
    if (c < 0x80) return c;
    // Byte 0 is below every stored byte, so the search lands on the entry for `c` itself if there
    // is one.
    auto it = std::lower_bound(CP437_REVERSE.begin(), CP437_REVERSE.end(), ReverseEntry{c, 0});
    if (it == CP437_REVERSE.end() || it->first != c) return -1;
    return it->second;
}

std::u16string utf16_from_data(std::string_view data) {
    std::u16string text(data.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the uint8_t casts a signed char such as E9h would sign-extend and overwrite the
        // high byte.
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(data[2 * i]) |
                                        static_cast<uint8_t>(data[2 * i + 1]) << 8);
    }
    return text;
}

std::string data_from_utf16(std::u16string_view text) {
    std::string data(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        data[2 * i] = static_cast<char>(text[i] & 0xFF);
        data[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return data;
}

std::string string_data(std::u16string_view text) {
    std::string data = data_from_utf16(text);
    data.append(2, '\0');
    return data;
}

// On false `text` is left untouched. Only the final NUL is dropped, so embedded ones stay, and two
// zero bytes give an empty text.
bool string_from_data(std::string_view data, std::u16string& text) {
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    if (data[data.size() - 1] != '\0' || data[data.size() - 2] != '\0') return false;
    text = utf16_from_data(data.substr(0, data.size() - 2));
    return true;
}

std::string to_utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // For example 0x00E9 becomes C3 A9: the top bits give 3, the low six 29h.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Each char is widened unchanged, so the input must stay below 80h; where char is signed, a higher
// byte would turn into 0xFFxx.
std::u16string from_ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace regedit

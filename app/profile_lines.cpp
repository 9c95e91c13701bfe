// Line reading for the profile scan, with the UTF-16LE decoding of exports.
//
// The platform reads lines split at every 0x0A byte. In UTF-16LE a line feed
// is the pair 0A 00, so a raw line that begins with a 00 byte starts a new
// decoded line (that 00 is the line feed's high byte); a raw line that does
// not was split at a 0A inside some other character and is joined back on.
#include "app/profile_lines.h"

#include <array>

#include "platform/dos.h"

namespace {

// Unicode code points of the code page 437 glyphs 0x80 to 0xFF.
constexpr std::array<uint16_t, 128> HIGH_HALF = {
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

// Unicode code points of the glyphs code page 437 shows for 0x01 to 0x1F.
constexpr std::array<uint16_t, 31> LOW_GLYPHS = {
    0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8,
    0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA,
    0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
    0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr uint16_t HOUSE = 0x2302;  // the glyph of 0x7F

constexpr char UTF16LE_MARK[] = "\xFF\xFE";

bool starts_with_mark(const std::string& raw) { return raw.rfind(UTF16LE_MARK, 0) == 0; }

}  // namespace

uint8_t cp437_from_unicode(uint32_t code_point) {
    if (code_point < 0x80) return static_cast<uint8_t>(code_point);
    for (size_t i = 0; i < HIGH_HALF.size(); ++i) {
        if (HIGH_HALF[i] == code_point) return static_cast<uint8_t>(0x80 + i);
    }
    for (size_t i = 0; i < LOW_GLYPHS.size(); ++i) {
        if (LOW_GLYPHS[i] == code_point) return static_cast<uint8_t>(0x01 + i);
    }
    return code_point == HOUSE ? 0x7F : '?';
}

std::string cp437_from_utf16le(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint32_t unit = static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8;
        const bool high_surrogate = unit >= 0xD800 && unit <= 0xDBFF;
        if (high_surrogate && i + 3 < bytes.size()) {
            const uint32_t next = static_cast<uint8_t>(bytes[i + 2]) | static_cast<uint8_t>(bytes[i + 3]) << 8;
            if (next >= 0xDC00 && next <= 0xDFFF) i += 2;  // one character beyond the BMP
        }
        text += static_cast<char>(cp437_from_unicode(unit));
    }
    return text;
}

void profile_lines_open(ProfileLines& lines, int file) {
    lines = ProfileLines{};
    lines.file = file;
    if (dos_eof(file)) return;
    lines.pending = dos_read_line(file, PROFILE_LINE_KEEP);
    lines.have_pending = true;
    if (starts_with_mark(lines.pending)) {
        lines.utf16 = true;
        lines.pending.erase(0, 2);
    }
}

bool profile_lines_at_end(const ProfileLines& lines) { return !lines.have_pending && dos_eof(lines.file); }

std::string profile_lines_next(ProfileLines& lines) {
    if (!lines.utf16) {
        if (lines.have_pending) {
            lines.have_pending = false;
            return std::move(lines.pending);
        }
        return dos_read_line(lines.file, PROFILE_LINE_KEEP);
    }
    std::string raw = lines.have_pending ? std::move(lines.pending) : std::string{};
    lines.have_pending = false;
    while (!dos_eof(lines.file)) {
        std::string piece = dos_read_line(lines.file, PROFILE_LINE_KEEP);
        // The 0A that ended the raw line was a line feed's low byte only at an
        // even offset; past the kept length the offset is unknown, so the 00
        // alone decides.
        const bool at_unit_start = raw.size() % 2 == 0 || raw.size() >= PROFILE_LINE_KEEP;
        if (!piece.empty() && piece[0] == '\0' && at_unit_start) {
            lines.pending = piece.substr(1);
            lines.have_pending = true;
            break;
        }
        if (raw.size() < PROFILE_LINE_KEEP) {
            raw += '\n';
            raw += piece;
        }
    }
    if (raw.size() > PROFILE_LINE_KEEP) raw.resize(PROFILE_LINE_KEEP);
    std::string text = cp437_from_utf16le(raw);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

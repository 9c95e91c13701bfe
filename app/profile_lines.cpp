// Line reading for the profile scan, with the UTF-16LE decoding of exports.
//
// The platform reads lines split at every 0x0A byte. In UTF-16LE a line feed
// is the pair 0A 00, so a raw line that begins with a 00 byte starts a new
// decoded line (that 00 is the line feed's high byte); a raw line that does
// not was split at a 0A inside some other character and is joined back on.
// The 00 alone decides, so a line always starts afresh after a real line
// feed, whatever was dropped of an overlong line before it.
#include "profile_lines.h"

#include "codepage/cp437.h"
#include "platform/dos.h"

namespace {

constexpr char UTF16LE_MARK[] = "\xFF\xFE";

bool starts_with_mark(const std::string& raw) { return raw.rfind(UTF16LE_MARK, 0) == 0; }

}  // namespace

uint8_t cp437_byte_of(uint32_t code_point) {
    if (code_point < 0x80) return static_cast<uint8_t>(code_point);
    // The screen's pictures read backwards: the control codes' symbols too.
    const int byte = cp437_from_glyph(code_point);
    return byte < 0 ? '?' : static_cast<uint8_t>(byte);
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
        text += static_cast<char>(cp437_byte_of(unit));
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
        if (!piece.empty() && piece[0] == '\0') {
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

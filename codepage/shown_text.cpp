/*
 * Walks the input once, copying what may be displayed and spelling out the rest. Bytes from 80h up
 * go through the strict UTF-8 decoder, whose length result decides how far the walk moves on.
 */
#include "codepage/shown_text.h"

namespace {

void hex_byte(std::string& out, unsigned char byte) {
    const char* digits = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

}  // namespace

// The caller must pass `at` below bytes.size(), since the first byte is read unchecked.
Utf8Char utf8_decode(std::string_view bytes, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return {first, 1};
    const size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    // Lead bytes above F4h were given length 3 by the line before, so they need their own test
    // here.
    if (first > 0xF4 || length == 0 || at + length > bytes.size()) return {0, 0};
    // Keeps the lead byte's payload bits: for C3 A9 the mask is 1Fh, leaving 3, and the loop makes
    // 3 << 6 | 29h = E9h.
    char32_t code_point = first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        code_point = code_point << 6 | (byte(at + i) & 0x3F);
    }
    // Indexed by length; E0 80 AF decodes to 2Fh, below 0x800, and is refused as overlong.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < smallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return {0, 0};
    return {code_point, length};
}

std::string shown_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        const bool line_end = c == '\n' || c == '\t' || (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n');
        if (line_end || (c >= 0x20 && c < 0x7F)) {
            out += static_cast<char>(c);
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            out += '^';
            // Flipping bit 40h turns 1Bh into '[' and 7Fh into '?'.
            out += static_cast<char>(c ^ 0x40);
            ++at;
        } else if (const Utf8Char decoded = utf8_decode(bytes, at); decoded.length > 0 && decoded.code_point >= 0xA0) {
            out.append(bytes.substr(at, decoded.length));
            at += decoded.length;
        } else {
            // An invalid sequence gives up just one byte, so decoding resumes at the next and the
            // loop still advances.
            const size_t length = decoded.length > 0 ? decoded.length : 1;
            for (size_t i = 0; i < length; ++i) hex_byte(out, static_cast<unsigned char>(bytes[at + i]));
            at += length;
        }
    }
    return out;
}

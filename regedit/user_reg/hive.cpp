/*
 * Reads and writes the text of a Wine registry file. For reading, `HiveReader::next` takes one
 * entry at a time, passes keys and values to their own parsers and leaves the results in members
 * that the next key or value overwrites. The position, line number and current section carry over
 * from call to call, and a failure stops the reading. For writing, the `hive_write_` functions
 * append to the caller's string, with escapes chosen so that the reader gets the same text back.
 * Other functions find sections and line ends in the raw text, so that reading can begin in the
 * middle.
 */
#include "regedit/user_reg/hive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <ctime>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "regedit/hex_lines.h"

namespace regedit {

namespace {

// Times are counts of 100-nanosecond ticks since 1601; these two constants convert them to and
// from seconds since 1970.
constexpr uint64_t TICKS_PER_SECOND = 10000000;
constexpr uint64_t SECONDS_1601_TO_1970 = 11644473600;

// C escapes Wine uses for control characters; '.' where it writes octal.
constexpr char CONTROL_ESCAPES[33] = ".......abtnvfr.............e....";

// The value of each byte as a hex digit, -1 for the bytes that are none.
constexpr std::array<int8_t, 256> hex_digits() {
    std::array<int8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = c >= '0' && c <= '9' ? static_cast<int8_t>(c - '0')
                   : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                   : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                          : int8_t{-1};
    }
    return table;
}
constexpr std::array<int8_t, 256> HEX_DIGITS = hex_digits();

// The cast matters where `char` is signed: a byte above 127 would otherwise be a negative index.
int hex_digit(char c) { return HEX_DIGITS[static_cast<uint8_t>(c)]; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The words looked for are a few bytes long: compared in place, not by memcmp.
bool starts_with(std::string_view text, size_t pos, std::string_view word) {
    // The first test keeps the unsigned subtraction in the second from wrapping round.
    if (pos > text.size() || text.size() - pos < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (text[pos + i] != word[i]) return false;
    }
    return true;
}

// Reads up to `max_digits` hex digits at `pos`; false when there is none.
bool read_hex(std::string_view text, size_t& pos, int max_digits, uint32_t& number) {
    // `pos` is left on the first character not taken: with "1f," `number` becomes 31 and `pos`
    // stands on the comma. Callers allow at most 8 digits, which is what 32 bits hold.
    number = 0;
    int count = 0;
    for (int digit = 0; pos < text.size() && count < max_digits && (digit = hex_digit(text[pos])) >= 0;
         ++pos, ++count) {
        number = number << 4 | static_cast<uint32_t>(digit);
    }
    return count > 0;
}

// True when only blanks and a carriage return are left before the line's end.
bool rest_is_blank(std::string_view text, size_t pos) {
    while (pos < text.size() && (is_blank(text[pos]) || text[pos] == '\r')) ++pos;
    return pos >= text.size() || text[pos] == '\n';
}

bool is_string_type(uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

namespace {

// Bytes that end a run of plain characters: the closing one, a backslash, a line end.
constexpr std::array<bool, 256> special_bytes(char stop) {
    std::array<bool, 256> table{};
    table[static_cast<uint8_t>(stop)] = table['\\'] = table['\n'] = true;
    return table;
}
constexpr std::array<bool, 256> SPECIAL_IN_KEY = special_bytes(']');
constexpr std::array<bool, 256> SPECIAL_IN_VALUE = special_bytes('"');

// Eight bytes with `c` in each.
constexpr uint64_t bytes_of(char c) { return 0x0101010101010101ULL * static_cast<uint8_t>(c); }

// The high bit of each zero byte of `word`; above the lowest zero byte a
// byte may be marked wrongly, the lowest mark is always right.
constexpr uint64_t zero_bytes(uint64_t word) {
    // An example of a wrong mark: where the lowest byte is 00 and the next is 01, the subtraction
    // borrows from the second byte and both get marked, though only the first is zero.
    return (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
}

// The end of the run of plain characters from `pos`: sixteen bytes are
// compared at once where the processor has SSE2, then eight are looked at
// together (the first special one found by its mark, the lowest on a
// little-endian machine), the last few one by one.
size_t plain_run_end(std::string_view text, size_t pos, char stop, const bool* special) {
#ifdef __SSE2__
    const __m128i stops16 = _mm_set1_epi8(stop), backslashes16 = _mm_set1_epi8('\\'),
                  line_ends16 = _mm_set1_epi8('\n');
    while (pos + 16 <= text.size()) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, stops16), _mm_cmpeq_epi8(bytes, backslashes16)),
            _mm_cmpeq_epi8(bytes, line_ends16));
        const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(hits));
        // Bit i of `marks` stands for byte i of the block, so the count of trailing zeros is the
        // offset of the first special byte: marks of 0x0008 give `pos` + 3.
        if (marks != 0) return pos + static_cast<size_t>(std::countr_zero(marks));
        pos += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t stops = bytes_of(stop), backslashes = bytes_of('\\'), line_ends = bytes_of('\n');
        while (pos + 8 <= text.size()) {
            uint64_t word;
            // Copied rather than read through a cast pointer, because `pos` need not be aligned
            // for a 64-bit load.
            std::memcpy(&word, text.data() + pos, 8);
            const uint64_t marks = zero_bytes(word ^ stops) | zero_bytes(word ^ backslashes) |
                                   zero_bytes(word ^ line_ends);
            // A mark is the top bit of its byte, so the division drops the bit's place within the
            // byte: a hit in the third byte has its mark at bit 23, and 23 / 8 = 2.
            if (marks != 0) return pos + static_cast<size_t>(std::countr_zero(marks) / 8);
            pos += 8;
        }
    }
    while (pos < text.size() && !special[static_cast<uint8_t>(text[pos])]) ++pos;
    return pos;
}

// Decodes into `out`, or only checks the text where `out` is null.
bool unescape(std::string_view text, size_t& pos, char stop, std::u16string* out) {
    // `pos` starts just after the opening character and, on success, ends just after the closing
    // one. A line end or the end of the text before the closing character is a failure, and `out`
    // may then hold part of the text.
    if (out != nullptr) out->clear();
    std::u16string ignored;
    std::u16string& sink = out != nullptr ? *out : ignored;
    const bool* special = stop == ']' ? SPECIAL_IN_KEY.data() : SPECIAL_IN_VALUE.data();
    while (pos < text.size()) {
        // Plain characters are taken a run at a time.
        const size_t run = plain_run_end(text, pos, stop, special);
        if (run > pos) {
            if (out != nullptr) {
                size_t old = sink.size();
                sink.resize(old + (run - pos));
                // Each byte becomes one UTF-16 unit of the same number: byte 0xE9 gives 0x00E9.
                // Without the cast to unsigned, a signed `char` would give 0xFFE9.
                for (size_t i = pos; i < run; ++i) sink[old + (i - pos)] = static_cast<uint8_t>(text[i]);
            }
            pos = run;
            continue;
        }
        char c = text[pos++];
        if (c == '\n') return false;
        if (c == stop) return true;
        if (c != '\\') {
            sink += static_cast<char16_t>(static_cast<uint8_t>(c));
            continue;
        }
        if (pos >= text.size() || text[pos] == '\n') return false;
        char e = text[pos++];
        const char* known = "abefnrtv";
        const char16_t codes[] = {7, 8, 27, 12, 10, 13, 9, 11};
        uint32_t number = 0;
        if (e == 'x') {
            // Takes as many hex digits as follow, up to four; `hive_escape` has to allow for this
            // when a digit comes after the escape.
            if (!read_hex(text, pos, 4, number)) return false;
            sink += static_cast<char16_t>(number);
        } else if (e >= '0' && e <= '7') {
            number = static_cast<uint32_t>(e - '0');
            // Two more octal digits at most after the first: "\101" gives 65, and the largest,
            // "\777", gives 511, which still fits a UTF-16 unit.
            for (int i = 0; i < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++i) {
                number = number * 8 + static_cast<uint32_t>(text[pos++] - '0');
            }
            sink += static_cast<char16_t>(number);
        } else if (const char* hit = std::char_traits<char>::find(known, 8, e)) {
            // `known` and `codes` run in parallel: 'n' is at index 4, and `codes[4]` is 10, a line
            // feed. A letter added to one needs its code at the same index in the other, and the
            // length 8 above changed.
            sink += codes[hit - known];
        } else {
            sink += static_cast<char16_t>(static_cast<uint8_t>(e));
        }
    }
    return false;
}

}  // namespace

bool hive_unescape(std::string_view text, size_t& pos, char stop, std::u16string& out) {
    return unescape(text, pos, stop, &out);
}

void hive_escape(std::u16string_view text, char quote, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // After the last character 0xFFFF stands in for the next one; it passes neither digit test
        // below, so no padding is asked for.
        char16_t next = i + 1 < text.size() ? text[i + 1] : 0xFFFF;
        if (c > 127) {
            // The reader would take a following hex digit as part of the number: 0xE9 and then
            // 'a', written as "\xe9a", would come back as the single unit 0x0E9A. With four digits
            // the escape is full and the 'a' stays a character.
            bool digit_follows = next < 128 && hex_digit(static_cast<char>(next)) >= 0;
            out += "\\x";
            append_number(out, c, 16, digit_follows ? 4 : 0);
        } else if (c < 32) {
            if (CONTROL_ESCAPES[c] != '.') {
                out += '\\';
                out += CONTROL_ESCAPES[c];
            } else {
                // The same care for octal, where three digits are the limit: the character 1
                // followed by '7' would, as "\17", be read back as 15.
                bool digit_follows = next >= u'0' && next <= u'7';
                out += '\\';
                append_number(out, c, 8, digit_follows ? 3 : 0);
            }
        } else {
            if (c == u'\\' || c == quote || (quote == ']' && c == u'[')) out += '\\';
            out += static_cast<char>(c);
        }
    }
}

std::string hive_seconds(uint64_t filetime) {
    std::string out = " ";
    // Rounds down to whole seconds: 116444736010000000 ticks are 11644473601 seconds since 1601,
    // which gives 1.
    append_number(out, filetime / TICKS_PER_SECOND - SECONDS_1601_TO_1970, 10);
    return out;
}

void hive_write_time_line(uint64_t filetime, std::string& out) {
    out += "#time=";
    append_number(out, filetime >> 32, 16);
    // The low half needs its full 8 digits, since the two halves are read as one number:
    // 0x100000002 is "1" followed by "00000002".
    append_number(out, filetime & 0xFFFFFFFF, 16, 8);
    out += '\n';
}

void hive_write_key_lines(const KeyPath& path, uint64_t filetime, std::string& out) {
    out += '[';
    for (size_t i = 0; i < path.size(); ++i) {
        // The separator is an escaped backslash. The reader undoes the escapes first and then
        // splits at each single backslash, so the path Software, Wine is written with two
        // backslashes between the names.
        if (i > 0) out += "\\\\";
        hive_escape(path[i], ']', out);
    }
    out += ']';
    out += hive_seconds(filetime);
    out += '\n';
    hive_write_time_line(filetime, out);
}

void hive_write_value(const RegValue& value, std::string& out) {
    // Remembered because the name and type already on the line count towards the width of the
    // first line of hex digits.
    size_t line_start = out.size();
    if (value.name.empty()) {
        out += "@=";
    } else {
        out += '"';
        hive_escape(value.name, '"', out);
        out += "\"=";
    }
    std::u16string text;
    // Data that `string_from_data` refuses is written as hex digits further down, under its own
    // type, so no bytes are lost.
    if (is_string_type(value.type) && string_from_data(value.data, text)) {
        if (value.type != REG_SZ) {
            out += "str(";
            append_number(out, value.type, 16);
            out += "):";
        }
        out += '"';
        hive_escape(text, '"', out);
        out += "\"\n";
        return;
    }
    // A REG_DWORD of any other length has no dword form and goes out as hex digits too.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t number = 0;
        // The lowest byte is stored first, so the loop starts from the last: 02 01 00 00 gives
        // 0x00000102.
        for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<uint8_t>(value.data[i]);
        out += "dword:";
        append_number(out, number, 16, 8);
        out += '\n';
        return;
    }
    append_hex_head(out, value.type);
    append_hex_lines(value.data, out.size() - line_start, HIVE_HEX_WIDTH, "\n", out);
    out += '\n';
}

uint64_t hive_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<uint64_t>(now.tv_sec) + SECONDS_1601_TO_1970) * TICKS_PER_SECOND +
           static_cast<uint64_t>(now.tv_nsec) / 100;
}

// Jumps from one '[' to the next and accepts it only when nothing but blanks stands before it on
// its line; a bracket inside a value is passed over. `from` itself counts as a line start, so it
// should be one. The result is the start of the line, blanks included, or the text's size when
// there is no section.
size_t hive_section_start(std::string_view text, size_t from) {
    size_t at = from;
    while (at < text.size()) {
        const void* hit = std::memchr(text.data() + at, '[', text.size() - at);
        if (hit == nullptr) break;
        at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
        size_t line = at;
        while (line > from && is_blank(text[line - 1])) --line;
        if (line == from || text[line - 1] == '\n') return line;
        ++at;
    }
    return text.size();
}

size_t hive_line_after(std::string_view text, size_t at) {
    const void* end = at < text.size() ? std::memchr(text.data() + at, '\n', text.size() - at) : nullptr;
    return end == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(end) - text.data()) + 1;
}

HiveReader::HiveReader(std::string_view text) : text_(text) {}

HiveReader::HiveReader(std::string_view text, size_t start)
    : text_(text), pos_(start), line_number_(start > 0 ? 1 : 0) {}

bool HiveReader::fail(const std::string& what) {
    error_ = "line " + std::to_string(line_number_) + ": " + what;
    fault_ = what;
    // The offset is kept beside the message without its number, so that the true line can be
    // worked out with `hive_line_number` when reading began in the middle.
    fault_at_ = line_begin_;
    return false;
}

void HiveReader::seek(size_t start) {
    pos_ = start;
    line_number_ = 1;
    // Values are refused until a section line has been read, so `start` should be at or before
    // one.
    in_section_ = false;
    section_named_ = false;
    error_.clear();
}

size_t hive_line_number(std::string_view text, size_t at) {
    size_t line = 1;
    for (const char* p = text.data(), *end = text.data() + std::min(at, text.size());
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p) {
        ++line;
    }
    return line;
}

size_t HiveReader::line_end(size_t from) const {
    size_t end = text_.find('\n', from);
    return end == std::string_view::npos ? text_.size() : end + 1;
}

// False means either the end of the text or a failure; `failed()` tells them apart. For a value
// with continuation lines, `line` runs from the first line's start to the last one's end.
bool HiveReader::next(HiveLine& line) {
    if (failed() || pos_ >= text_.size()) return false;
    size_t start = pos_;
    ++line_number_;
    line.begin = line_begin_ = start;
    line.kind = HiveLineKind::Other;
    if (line_number_ == 1) {
        size_t end = line_end(start);
        std::string_view first = text_.substr(start, end - start);
        while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.remove_suffix(1);
        if (first != HIVE_SIGNATURE) {
            return fail("not a Wine registry file (the first line is not \"" +
                        std::string(HIVE_SIGNATURE) + "\")");
        }
        pos_ = line.end = end;
        return true;
    }
    size_t p = start;
    while (p < text_.size() && is_blank(text_[p])) ++p;
    // The end of the text is treated as a line end, so a last line of blanks alone is accepted.
    char c = p < text_.size() ? text_[p] : '\n';
    if (c == '[') {
        line.kind = HiveLineKind::Section;
        if (!read_section(p)) return false;
    } else if (c == '@' || c == '"') {
        if (!in_section_) return fail("a value outside a key");
        line.kind = HiveLineKind::Value;
        if (!read_value(p)) return false;
    } else if (c == '#' || c == ';' || c == '\n' || c == '\r') {
        if (in_section_ && starts_with(text_, p, "#time=")) line.kind = HiveLineKind::Time;
        pos_ = line_end(p);
    } else {
        return fail("unrecognized line");
    }
    line.end = pos_;
    return true;
}

bool HiveReader::read_section(size_t p) {
    section_named_ = false;
    ++p;
    if (!unescape(text_, p, ']', &scratch_)) return fail("bad key name");
    name_end_ = p;
    // Components are reused from the previous section to spare allocations;
    // a reader that keeps no paths only checks them.
    size_t count = 0;
    // Splitting comes after unescaping. Empty brackets give a path of no components, while a
    // leading, trailing or doubled separator gives an empty component and is refused.
    std::u16string_view rest = scratch_;
    while (!scratch_.empty()) {
        size_t end = rest.find(u'\\');
        std::u16string_view part = rest.substr(0, end);
        if (part.empty()) return fail("empty component in key name");
        if (count == MAX_KEY_DEPTH) return fail(too_deep_message());
        if (!keep_paths_) {
        } else if (count < path_.size()) {
            path_[count].assign(part);
        } else {
            path_.emplace_back(part);
        }
        ++count;
        if (end == std::u16string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // Drops what a longer path left behind: after a section of three components, one of two would
    // otherwise keep the old third.
    if (keep_paths_) path_.resize(count);
    // Set before the rest of the line is checked, so it stays true when only the text after the
    // name is at fault.
    section_named_ = true;
    while (p < text_.size() && is_blank(text_[p])) ++p;
    while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') ++p;
    if (!rest_is_blank(text_, p)) return fail("unexpected text after the key name");
    in_section_ = true;
    pos_ = line_end(p);
    return true;
}

bool HiveReader::read_value(size_t p) {
    value_.name.clear();
    // The increment steps past '@' or the opening quote alike; '@' leaves the name empty. Without
    // `decode_` the escapes are still checked but nothing is stored.
    if (text_[p++] == '"' && !unescape(text_, p, '"', decode_ ? &value_.name : nullptr)) {
        return fail("bad value name");
    }
    if (p >= text_.size() || text_[p] != '=') return fail("missing = after the value name");
    ++p;
    value_.data.clear();
    if (starts_with(text_, p, "str(")) {
        p += 4;
        if (!read_hex(text_, p, 8, value_.type) || !starts_with(text_, p, "):\"")) {
            return fail("bad str(N): type");
        }
        // Steps over "):" only and leaves `p` on the quote, so that the string branch below reads
        // the text and keeps the type just read.
        p += 2;
    } else {
        value_.type = REG_SZ;
    }
    if (p < text_.size() && text_[p] == '"') {
        ++p;
        if (!unescape(text_, p, '"', decode_ ? &scratch_ : nullptr)) return fail("bad string value");
        // Two bytes for each unit, low byte first, and two zero bytes to end the string: "A"
        // becomes 41 00 00 00, and an empty string becomes 00 00.
        if (decode_) value_.data.resize(2 * scratch_.size() + 2);
        for (size_t i = 0; decode_ && i < scratch_.size(); ++i) {
            value_.data[2 * i] = static_cast<char>(scratch_[i] & 0xFF);
            value_.data[2 * i + 1] = static_cast<char>(scratch_[i] >> 8);
        }
        if (decode_) value_.data[2 * scratch_.size()] = value_.data[2 * scratch_.size() + 1] = '\0';
    } else if (starts_with(text_, p, "dword:")) {
        p += 6;
        uint32_t number = 0;
        if (!read_hex(text_, p, 8, number)) return fail("bad dword value");
        value_.type = REG_DWORD;
        // Low byte first: dword:00000102 is stored as 02 01 00 00.
        for (int i = 0; decode_ && i < 4; ++i) value_.data += static_cast<char>(number >> (8 * i));
    } else if (starts_with(text_, p, "hex")) {
        p += 3;
        value_.type = REG_BINARY;
        if (p < text_.size() && text_[p] == '(') {
            ++p;
            if (!read_hex(text_, p, 8, value_.type) || p >= text_.size() || text_[p] != ')') {
                return fail("bad hex(N): type");
            }
            ++p;
        }
        if (p >= text_.size() || text_[p] != ':') return fail("missing : after hex");
        ++p;
        // Each turn takes one byte of one or two digits and the comma after it, if any. The first
        // thing that is neither a byte nor a continuation ends the loop, and the check after the
        // branches refuses it unless the line ends there. No digits at all give empty data.
        for (;;) {
            while (p < text_.size() && is_blank(text_[p])) ++p;
            if (p < text_.size() && text_[p] == '\\' && rest_is_blank(text_, p + 1)) {
                // Moves the fault position and the line count to the continuation line, so that an
                // error is reported where it stands; `line.begin` was set in `next` and still
                // marks the value's first line.
                p = line_begin_ = line_end(p);
                ++line_number_;
                if (p >= text_.size()) return fail("the file ends after a \\ continuation");
                continue;
            }
            uint32_t byte = 0;
            if (!read_hex(text_, p, 2, byte)) break;
            if (decode_) value_.data += static_cast<char>(byte);
            if (p < text_.size() && text_[p] == ',') ++p;
        }
    } else {
        return fail("unknown value type");
    }
    if (!rest_is_blank(text_, p)) return fail("unexpected text after the value");
    pos_ = line_end(p);
    return true;
}

}  // namespace regedit

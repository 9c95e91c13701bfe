// Lines of an exported registry file, read one at a time from an open file.
// A file that starts with the UTF-16LE byte-order mark is decoded into code
// page 437 text (characters it lacks become "?"); any other file is passed
// through byte for byte. No line ever holds more than PROFILE_LINE_KEEP bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t PROFILE_LINE_KEEP = 4096;

struct ProfileLines {
    int file = 0;
    bool utf16 = false;
    bool have_pending = false;  // a raw line already read, not yet handed out
    std::string pending;
};

// Reads the first raw line (if any) to see whether the file is UTF-16LE.
void profile_lines_open(ProfileLines& lines, int file);
bool profile_lines_at_end(const ProfileLines& lines);
std::string profile_lines_next(ProfileLines& lines);

// One UTF-16 code point as a code page 437 byte ('?' when it has none).
uint8_t cp437_byte_of(uint32_t code_point);
// UTF-16LE bytes as code page 437 text; a trailing odd byte is dropped.
std::string cp437_from_utf16le(std::string_view bytes);

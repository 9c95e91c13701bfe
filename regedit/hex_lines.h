// Hex data as every text format here writes it, "xx,xx,...": after a comma
// that takes a line past its width the line ends in "\" and the next begins
// with two blanks. The widths are the ones Wine writes with.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "regedit/registry.h"

namespace regedit {

constexpr size_t HIVE_HEX_WIDTH = 76;      // user.reg, as the Wine server saves it
constexpr size_t REG_FILE_HEX_WIDTH = 75;  // import and export files, as Wine's regedit writes them

// Appends `number` to `out` (a std::string or std::u16string) in `base` (8, 10
// or 16, lower-case digits), with zeros in front up to `width` digits. Not
// through printf: the import and the export need no other part of stdio.
template <typename String>
void append_number(String& out, uint64_t number, int base, size_t width = 0) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, number, base).ptr;
    const size_t count = static_cast<size_t>(end - digits);
    if (count < width) out.append(width - count, static_cast<typename String::value_type>('0'));
    out.insert(out.end(), digits, end);
}

// What comes before a value's hex data: "hex:" for REG_BINARY, "hex(TYPE):"
// for any other type.
template <typename String>
void append_hex_head(String& out, uint32_t type) {
    using Char = typename String::value_type;
    for (char c : std::string_view(type == REG_BINARY ? "hex:" : "hex(")) out += static_cast<Char>(c);
    if (type == REG_BINARY) return;
    append_number(out, type, 16);
    out += static_cast<Char>(')');
    out += static_cast<Char>(':');
}

// Appends `data` to `out` (a std::string or std::u16string); `column` is the
// length of the line so far, `eol` the line end the format uses.
template <typename String>
void append_hex_lines(std::string_view data, size_t column, size_t width,
                      const typename String::value_type* eol, String& out) {
    constexpr char DIGITS[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t byte = static_cast<uint8_t>(data[i]);
        out += static_cast<typename String::value_type>(DIGITS[byte >> 4]);
        out += static_cast<typename String::value_type>(DIGITS[byte & 15]);
        column += 2;
        if (i + 1 == data.size()) break;
        out += static_cast<typename String::value_type>(',');
        if (++column > width) {
            out += static_cast<typename String::value_type>('\\');
            out += eol;
            out.append(2, static_cast<typename String::value_type>(' '));
            column = 2;
        }
    }
}

}  // namespace regedit

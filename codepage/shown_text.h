// Text from elsewhere (a child's output, a file's name) made fit to be
// written to a terminal as it is: what would be a command to the terminal
// is shown, never sent. Both the failure box and the end's standard error
// read UTF-8 the same way through utf8_decode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The code point of the UTF-8 sequence at `at` and its length; length 0 when
// the bytes there are no valid sequence (overlong, a surrogate, cut short).
struct Utf8Char {
    char32_t code_point;
    size_t length;
};
Utf8Char utf8_decode(std::string_view bytes, size_t at);

// `bytes` with line feeds, tabs, a CR before a line feed, printable ASCII and
// printable UTF-8 characters kept; every other control character shown in
// caret notation (^[ for ESC, ^M for a lone CR, ^? for DEL) and every byte of
// a C1 control or of no valid sequence as \xNN.
std::string shown_text(std::string_view bytes);

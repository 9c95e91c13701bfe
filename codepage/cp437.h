// Code page 437, the character set of the program, its screen and its files.
// Two readings of the same 256 bytes: as text, the bytes below 80h are ASCII
// (control codes included); on the screen, every byte is a picture (the control
// codes' symbols, a house for 7Fh, a blank for 0). This folder includes nothing.
#pragma once

#include <cstdint>

// The Unicode character of byte `byte` read as text.
char16_t cp437_to_unicode(uint8_t byte);

// The byte of a text character, or -1 where code page 437 has no such character.
int cp437_from_unicode(char32_t code_point);

// The Unicode character that shows byte `byte` on the screen.
char16_t cp437_glyph(uint8_t byte);

// The byte whose screen picture is `code_point` (the lowest one, 0 never), or
// -1 where no cell shows it.
int cp437_from_glyph(char32_t code_point);

// The byte of a character typed on a keyboard, for every back end's key
// input: 32..126 or 128..255, or -1 where code page 437 lacks it or it would
// read as a control key (a typed "←" is not Esc). The Greek beta and mu its
// pictures show (225, 230) count as typed too.
int cp437_from_typed(char32_t code_point);

/*
 * Checks the code page 437 conversions against literal anchors and against each other. A byte has
 * a text character and a picture, and a character is mapped back by text, by picture or as typed,
 * with -1 when no byte fits. Loops over the byte range take each byte out and back, so an entry
 * wrong in one direction shows up.
 */
#include "codepage/cp437.h"

#include <gtest/gtest.h>

namespace {

// Bytes whose text and picture part: the control codes, 7Fh; above it both agree.
TEST(CodePage437, TextAndPictureOfABytePartOnlyBelow20hAnd7Fh) {
    struct Case { uint8_t byte; char16_t text; char16_t picture; };
    const Case cases[] = {
        {0x00, u'\0', u' '},          {0x01, u'\x01', u'\u263A'},   {0x0D, u'\r', u'\u266A'},
        {0x1B, u'\x1B', u'\u2190'},  {0x20, u' ', u' '},           {'A', u'A', u'A'},
        {0x7F, u'\x7F', u'\u2302'},  {0x80, u'\u00C7', u'\u00C7'}, {0xB0, u'\u2591', u'\u2591'},
        {0xC4, u'\u2500', u'\u2500'}, {0xE1, u'\u00DF', u'\u00DF'}, {0xFF, u'\u00A0', u'\u00A0'},
    };
    for (const Case& c : cases) {
        // The byte is widened to int so that a failure prints its number, not a raw character.
        EXPECT_EQ(cp437_to_unicode(c.byte), c.text) << int{c.byte};
        EXPECT_EQ(cp437_glyph(c.byte), c.picture) << int{c.byte};
    }
    for (int byte = 0x20; byte < 0x100; ++byte) {
        if (byte != 0x7F) {
            EXPECT_EQ(cp437_glyph(byte), cp437_to_unicode(byte)) << byte;
        }
    }
}

TEST(CodePage437, EveryByteMapsBackBothWays) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<uint8_t>(byte);
        EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(b)), byte) << byte;
        // Byte 0 has a blank as its picture, the same as 20h, so its picture can't lead back to 0.
        if (byte != 0) {
            EXPECT_EQ(cp437_from_glyph(cp437_glyph(b)), byte) << byte;
        }
    }
}

TEST(CodePage437, CharactersItLacksHaveNoByte) {
    // U+100C7 would be C-cedilla (80h) if it were cut to 16 bits.
    for (char32_t absent : {U'\u20AC', U'\u00C0', U'\u03B2', U'\U0001F600', U'\U000100C7'}) {
        EXPECT_EQ(cp437_from_unicode(absent), -1) << static_cast<uint32_t>(absent);
        EXPECT_EQ(cp437_from_glyph(absent), -1) << static_cast<uint32_t>(absent);
    }
    EXPECT_EQ(cp437_from_glyph(U'\u2302'), 0x7F);
    EXPECT_EQ(cp437_from_unicode(U'\u2302'), -1) << "the house is 7Fh's picture, not its text";
}

TEST(CodePage437, TypedCharactersMapBackOnlyToPrintableCells) {
    for (int c = 32; c < 256; ++c) {
        if (c == 127) continue;
        EXPECT_EQ(cp437_from_typed(cp437_glyph(static_cast<uint8_t>(c))), c) << "cell " << c;
    }
    // Starts at 1 because the picture of 0 is a blank, which as a typed character rightly gives
    // 32.
    for (int control = 1; control < 32; ++control)
        EXPECT_EQ(cp437_from_typed(cp437_glyph(static_cast<uint8_t>(control))), -1) << "cell " << control;
    for (char32_t absent : {U'\t', U'\x7F', U'\u2302', U'\u20AC', U'\u00C0', U'\U0001F600'})
        EXPECT_EQ(cp437_from_typed(absent), -1) << static_cast<uint32_t>(absent);
}

}  // namespace

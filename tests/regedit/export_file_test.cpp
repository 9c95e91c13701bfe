/*
 * Checks the REGEDIT4 text that export_regedit4 makes of a key tree. Trees come from hive text
 * through tree_from_hive or are built with tree_set_value, and the result is held against Wine's
 * own export, against exact text, or against the tree that parse_import and tree_apply make of it.
 * The function appends to the string it is given, so a test that wants a complete file puts
 * EXPORT_HEADER there first. It returns a count of characters outside code page 437, 0 when all of
 * them fit.
 */
#include "regedit/export_file.h"

#include <gtest/gtest.h>

#include "regedit/user_reg/hive.h"
#include "regedit/import_file.h"
#include "regedit/tree_testing.h"
#include "regedit_run.h"

using namespace regedit;
using namespace std::string_literals;

namespace {

// Wine's export in its UTF-16 form, brought to bytes under the REGEDIT4 header.
std::string wine_export_as_regedit4(const std::string& name) {
    std::u16string text = utf16_from_data(regedit_test::fixture(name).substr(2));
    std::string bytes;
    // Keeps the low byte of a code unit, which is right for ASCII; most characters above U+007F
    // have another number in code page 437.
    for (char16_t c : text) bytes += static_cast<char>(c);
    // Cuts at the first CR LF and keeps it, so just the header line is exchanged.
    return "REGEDIT4" + bytes.substr(bytes.find("\r\n"));
}

TEST(RegeditExport, ProfileKeyAsWineWritesIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"wine-user-before.reg", "wine-export-cvar.reg"},
        {"wine-user-after.reg", "wine-export-cvar-after.reg"},
    };
    for (const auto& [hive, wine_export] : cases) {
        TreeKey tree;
        bool found = false;
        std::string error;
        KeyPath cvar = {u"Software", u"Valve", u"Half-Life", u"Player Profiles", u"Player", u"CVAR"};
        ASSERT_TRUE(tree_from_hive(regedit_test::fixture(hive), cvar, tree, found, error));
        std::string out(EXPORT_HEADER);
        EXPECT_EQ(export_regedit4(tree, from_ascii(regedit_test::PROFILE_KEY), out), 0u);
        EXPECT_EQ(out, wine_export_as_regedit4(wine_export)) << hive;
    }
}

// Names and values with awkward characters come back from their export whole.
TEST(RegeditExport, AwkwardNamesAndValuesRoundTrip) {
    std::u16string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += cp437_to_unicode(static_cast<uint8_t>(b));
    std::u16string long_text(20000, u'x');
    TreeKey root;
    TreeKey& odd = tree_ensure(root, {u"a]b[c=d", u"\"quoted\"", u"back slash?", u"\u00e9\u2591"});
    tree_set_value(odd, {u"q\"u\\o=t[e]", REG_SZ, string_data(u"\"\\\r\n\0;[x]=\"y\""s)});
    tree_set_value(odd, {u"", REG_SZ, string_data(every_byte)});
    tree_set_value(odd, {every_byte, REG_DWORD, "\x01\x02\x03\x04"s});
    tree_set_value(odd, {u"long", REG_SZ, string_data(long_text)});
    tree_set_value(odd, {u"blob", REG_BINARY, std::string(300, '\xab')});
    tree_set_value(odd, {u"expand", REG_EXPAND_SZ, string_data(u"%PATH%\u00e9")});
    tree_set_value(odd, {u"multi", REG_MULTI_SZ, data_from_utf16(u"a\0b\0\0"s)});
    // data_from_utf16 adds no closing NUL, unlike string_data, so this string has to come back
    // still unterminated.
    tree_set_value(odd, {u"open", REG_SZ, data_from_utf16(u"no end")});
    tree_set_value(odd, {u"odd", 0x12345678, "\x00\xff"s});
    // One byte under a type that holds four: the round trip must keep the length, not pad it to a
    // full dword.
    tree_set_value(odd, {u"short", REG_DWORD, "\x01"s});
    KeyPath deep;
    for (int i = 0; i < 200; ++i) deep.push_back(u"level" + from_ascii(std::to_string(i)));
    tree_ensure(root, deep);

    std::string text(EXPORT_HEADER);
    EXPECT_EQ(export_regedit4(root, u"HKEY_CURRENT_USER", text), 0u);
    // At three characters a byte, the 300 bytes of blob need some 900 characters and have to wrap.
    // Its first line and the lines indented by two spaces may hold at most 80 characters, CR LF
    // not counted.
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        if (text.compare(at, 6, "\"blob\"") == 0 || text.compare(at, 2, "  ") == 0) {
            EXPECT_LE(end - at, 80u);
        }
    }
    std::vector<ImportOp> ops;
    std::string error;
    ASSERT_TRUE(parse_import(text, ops, error)) << error;
    TreeKey back;
    // The ops carry paths below HKEY_CURRENT_USER, so applied to an empty root they rebuild the
    // tree exported under that name.
    tree_apply(back, ops);
    EXPECT_TRUE(trees_equal(root, back)) << tree_dump(root) << "---\n" << tree_dump(back);
}

// The key is found in whatever case it is given, beyond ASCII too (\x100 is
// A with macron, U+0101 its small letter), and all its sections are read as
// Wine reads them: a later value replaces an earlier one of the same name.
TEST(RegeditExport, TheKeyInAnotherCaseWithAllItsSections) {
    const std::string hive =
        "WINE REGISTRY Version 2\n\n#arch=win64\n"
        "\n[\\x100\\\\Sub] 1\n\"z\"=\"1\"\n"
        "\n[\\x100] 1\n\"b\"=\"old\"\n\"c\"=\"3\"\n"
        "\n[\\x101] 2\n\"b\"=\"new\"\n\"a\"=\"0\"\n";
    TreeKey tree;
    bool found = false;
    std::string error;
    ASSERT_TRUE(tree_from_hive(hive, {u"\u0101"}, tree, found, error)) << error;
    EXPECT_TRUE(found);
    std::string out;
    EXPECT_EQ(export_regedit4(tree, u"HKCU\\K", out), 0u);
    EXPECT_EQ(out,
              "[HKCU\\K]\r\n\"a\"=\"0\"\r\n\"b\"=\"new\"\r\n\"c\"=\"3\"\r\n\r\n"
              "[HKCU\\K\\Sub]\r\n\"z\"=\"1\"\r\n\r\n");
}

TEST(RegeditExport, CharactersOutsideCodePage437AreCountedAndReplaced) {
    TreeKey key;
    tree_set_value(key, {u"smile", REG_SZ, string_data(u"\u263a!")});
    tree_set_value(key, {u"expand", REG_EXPAND_SZ, string_data(u"\u20ac")});
    std::string out;
    // Two characters are counted but one becomes a question mark: the expandable string goes out
    // as hex of its UTF-16 bytes, U+20AC as ac,20 and the closing NUL as 00,00.
    EXPECT_EQ(export_regedit4(key, u"HKCU\\K", out), 2u);
    EXPECT_EQ(out,
              "[HKCU\\K]\r\n\"expand\"=hex(2):ac,20,00,00\r\n\"smile\"=\"?!\"\r\n\r\n");
}

}  // namespace

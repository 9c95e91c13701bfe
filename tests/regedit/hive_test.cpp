/*
 * Checks the reading and writing of Wine's user.reg text, piece by piece and as a whole. Escapes,
 * value lines and key lines are compared as exact text, partly with files written by Wine, and a
 * whole tree is written with tree_to_hive and read back. A HiveReader is stepped with next() until
 * it gives false, which it does at the end of the text and at a fault alike, so failed() and
 * error() are asked after the loop. One test runs the command itself and looks at the files it
 * leaves.
 */
#include "regedit/user_reg/hive.h"

#include <gtest/gtest.h>

#include "describe.h"
#include "regedit/tree.h"
#include "regedit/tree_testing.h"
#include "regedit_run.h"

using namespace regedit;
using namespace std::string_literals;

namespace {

TEST(RegeditHive, EscapesAsWineDoesAndReadsItBack) {
    struct Case {
        std::u16string text;
        char quote;
        std::string written;
    };
    // The closing character decides what is escaped: quotes before a quote, brackets before a
    // bracket. A number is padded when the next character could be read as one of its digits: \xe9
    // before g but \x00e9 before a, and \1 before x but \001 before 7.
    const Case cases[] = {
        {u"C:\\Sierra", '"', "C:\\\\Sierra"},
        {u"say \"hi\" [x]", '"', "say \\\"hi\\\" [x]"},
        {u"[x] \"q\"", ']', "\\[x\\] \"q\""},
        {u"\u00e9g\u00e9a\u263a", '"', "\\xe9g\\x00e9a\\x263a"},
        {u"\n\t\r\x1b\a\b\v\f", '"', "\\n\\t\\r\\e\\a\\b\\v\\f"},
        {u"\x01x\x01" u"7\0end"s, '"', "\\1x\\0017\\0end"},
        {u"\xd83c\xdf0e", ']', "\\xd83c\\xdf0e"},
    };
    for (const Case& c : cases) {
        std::string out;
        hive_escape(c.text, c.quote, out);
        EXPECT_EQ(out, c.written) << to_utf8(c.text);
        // The closing character is added because hive_unescape reads up to it; pos must then stand
        // just past it, at the end of the string.
        std::string quoted = out + c.quote;
        size_t pos = 0;
        std::u16string back;
        EXPECT_TRUE(hive_unescape(quoted, pos, c.quote, back)) << out;
        EXPECT_EQ(back, c.text) << out;
        EXPECT_EQ(pos, quoted.size()) << out;
    }
}

// Every value line of a real Wine file comes out of our writer byte for byte.
TEST(RegeditHive, WritesEveryValueOfAWineFileAsWineDid) {
    std::string text = regedit_test::fixture("wine-user-before.reg");
    HiveReader reader(text);
    HiveLine line;
    int values = 0;
    while (reader.next(line)) {
        if (line.kind != HiveLineKind::Value) continue;
        std::string out;
        hive_write_value(reader.value(), out);
        EXPECT_EQ(out, text.substr(line.begin, line.end - line.begin));
        ++values;
    }
    // A fault would end the loop early with the values so far all matching, so both the fault and
    // the number of values are checked.
    EXPECT_FALSE(reader.failed()) << reader.error();
    EXPECT_GT(values, 400);
}

TEST(RegeditHive, ReadsTheValuesOfAWineFile) {
    TreeKey tree;
    bool found = false;
    std::string error;
    KeyPath cvar = {u"Software", u"Valve", u"Half-Life", u"Player Profiles", u"Player", u"CVAR"};
    ASSERT_TRUE(tree_from_hive(regedit_test::fixture("wine-user-before.reg"), cvar, tree, found, error))
        << error;
    ASSERT_TRUE(found);
    std::string values;
    for (const RegValue& v : tree.values) values += regedit_test::describe_value(v) + "\n";
    // Values come in order of name. A dword shows its bytes low one first: 64 00 00 00 is 0x64, or
    // 100.
    EXPECT_EQ(values,
              "\"blob\" type3 de ad be ef\n\"brightness\" sz \"1.000000\"\n"
              "\"fps_max\" type4 64 00 00 00\n\"gamma\" sz \"2.500000\"\n"
              "\"name\" sz \"Gordon \"G\" Freeman\"\n\"path\" sz \"C:\\Sierra\\Half-Life\"\n");
    ASSERT_EQ(tree.subkeys.size(), 1u);
    EXPECT_EQ(tree.subkeys[0].name, u"Sub Key");
}

// A section line's key of `count` components, as the file writes it.
std::string deep_key(size_t count) {
    // Backslashes are doubled as in the file, so a count of 3 gives k\\k\\k. A count of 0 still
    // gives one k.
    std::string out = "k";
    for (size_t i = 1; i < count; ++i) out += "\\\\k";
    return out;
}

TEST(RegeditHive, NamesTheLineOfAFault) {
    const std::string head = "WINE REGISTRY Version 2\n;; c\n\n#arch=win64\n\n";
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"REGEDIT4\n", "line 1: not a Wine registry file"},
        {head + "\"a\"=\"b\"\n", "line 6: a value outside a key"},
        {head + "[A] 1\n\"a\"=\"b\n", "line 7: bad string value"},
        {head + "[A] 1\n\"a\"=dword:\n", "line 7: bad dword value"},
        {head + "[A] 1\n\"a\"=hex:01,\\\n", "line 8: the file ends after a \\ continuation"},
        {head + "[A] 1\n\"a\"=hex:01,\\\n  02,zz\n", "line 8: unexpected text after the value"},
        {head + "[A] 1\n\"a\"=qword:1\n", "line 7: unknown value type"},
        {head + "[A\\\\\\\\B] 1\n", "line 6: empty component in key name"},
        {head + "[A 1\n", "line 6: bad key name"},
        {head + "[A] 1 x\n", "line 6: unexpected text after the key name"},
        {head + "[A] 1\nxyz\n", "line 7: unrecognized line"},
        {head + "[A] 1\n\"a\"=\"\\x\"\n", "line 7: bad string value"},
        {head + "[" + deep_key(512) + "] 1\n", ""},
        {head + "[A] 1\n\n[" + deep_key(513) + "] 1\n",
         "line 8: the key is more than 512 levels deep, deeper than the Windows registry allows"},
    };
    for (const Case& c : cases) {
        HiveReader reader(c.text);
        HiveLine line;
        while (reader.next(line)) {
        }
        EXPECT_EQ(reader.failed(), *c.error != 0) << c.text;
        // Matches at position 0 or not at all, so a case gives just the start of its message. The
        // empty message stands for text that must be read without a fault.
        EXPECT_EQ(reader.error().rfind(c.error, 0), 0u) << c.text << " gave " << reader.error();
    }
}

// A user.reg that holds a key deeper than Windows allows is refused whole,
// by import and export alike, with the file and the line named.
TEST(RegeditHive, TheCommandRefusesARegistryHoldingAKeyTooDeep) {
    regedit_test::Scratch scratch;
    const std::string hive = "WINE REGISTRY Version 2\n\n#arch=win64\n\n[A] 1\n\"a\"=\"1\"\n\n[" +
                             deep_key(600) + "] 1\n\"v\"=\"1\"\n";
    std::string registry = scratch.put("user.reg", hive);
    scratch.put("HALFLIFE.REG", regedit_test::fixture("import-five-lines.reg"));
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"HALFLIFE.REG"}, "imported"},
        {{"/e", "out.reg", "HKEY_CURRENT_USER\\A"}, "exported"},
    };
    for (const auto& [args, what] : cases) {
        regedit_test::Outcome outcome =
            regedit_test::run_regedit(args, regedit_test::with_registry(registry, scratch.path()));
        EXPECT_EQ(outcome.status, 1) << what;
        EXPECT_EQ(outcome.err, "regedit: the registry file " + registry +
                                   " cannot be parsed: line 8: the key is more than 512 levels deep, "
                                   "deeper than the Windows registry allows; nothing was " + what + "\n");
    }
    EXPECT_EQ(scratch.get("user.reg"), hive);
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.reg"));
}

TEST(RegeditHive, WrittenTreeReadsBackTheSame) {
    TreeKey tree;
    bool found = false;
    std::string error;
    ASSERT_TRUE(tree_from_hive(regedit_test::fixture("wine-user-after.reg"), {}, tree, found, error));
    std::string written;
    // The keys are stamped with the present time, not the fixture's, so the comparison below is
    // about names and values, not times.
    tree_to_hive(tree, hive_now(), written);
    TreeKey again;
    ASSERT_TRUE(tree_from_hive(written, {}, again, found, error)) << error;
    EXPECT_TRUE(trees_equal(tree, again));
}

TEST(RegeditHive, TimeStampsAsWineWritesThem) {
    // 1798693206 s after 1970, as in the fixture written by Wine.
    uint64_t filetime = 0x1dd98e3cd8104ecULL;
    std::string out;
    // The number after the bracket is in whole seconds, while #time keeps the full count of 100 ns
    // steps since 1601: 13443166806.38 s less the 11644473600 s up to 1970 gives 1798693206.
    hive_write_key_lines({u"Software", u"A[1]"}, filetime, out);
    EXPECT_EQ(out, "[Software\\\\A\\[1\\]] 1798693206\n#time=1dd98e3cd8104ec\n");
}

}  // namespace

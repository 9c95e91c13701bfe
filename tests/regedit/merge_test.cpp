/*
 * Checks HiveMerge, which applies the ops of an import to the text of a user.reg and leaves the
 * sections it has no reason to change as they were. prepare() takes the text, the ops and the time
 * for changed keys, and may refuse the text; write() then hands the result to a sink in pieces,
 * and changed() tells whether the import altered anything. Most tests go through merged(), which
 * also applies the ops to a whole tree and wants the same registry from both ways. The cases then
 * compare the exact text as well, so order, spelling and time stamps count too.
 */
#include "regedit/user_reg/merge.h"

#include <gtest/gtest.h>

#include <sstream>

#include "regedit/user_reg/hive.h"
#include "regedit/import_file.h"
#include "regedit/tree.h"
#include "regedit/tree_testing.h"
#include "regedit_run.h"

using namespace regedit;

namespace {

// The time Wine gave the profile key in the fixture's second import.
constexpr uint64_t NOW = 0x1dd98e3cd8104ecULL;
// Follows the closing bracket of a section renewed at NOW, giving the same time in seconds and in
// hex. Where a result shows " 100" and "#time=1" instead, that section must not have been renewed.
const std::string T = " 1798693206\n#time=1dd98e3cd8104ec\n";

// Ends without a blank line; the sections below bring their own in front, so they can be put
// together in any choice.
const std::string HEAD =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
    "#arch=win64\n";
// C has no section of its own and exists as the parent of C\D. Several cases below depend on that.
const std::string BASE = HEAD +
                         "\n[A] 100\n#time=1\n\"b\"=\"1\"\n\"d\"=\"2\"\n"
                         "\n[A\\\\Sub] 100\n#time=1\n; kept comment\n\"x\"=dword:00000001\n"
                         "\n[C\\\\D] 100\n#time=1\n\"v\"=\"3\"\n";

// Takes the import without its header. The check is EXPECT because ASSERT returns without a value
// and so can't stand in a function that returns one.
std::vector<ImportOp> ops_of(const std::string& body) {
    std::vector<ImportOp> ops;
    std::string error;
    EXPECT_TRUE(parse_import("REGEDIT4\r\n\r\n" + body, ops, error)) << error;
    return ops;
}

// Merges and also checks the result against the same import on a whole tree.
std::string merged(const std::string& hive, const std::vector<ImportOp>& ops, bool& changed) {
    // The order matters: prepare() works out the merge, write() produces it, and changed() is
    // asked afterwards.
    HiveMerge merge;
    std::string error;
    EXPECT_TRUE(merge.prepare(hive, ops, NOW, error)) << error;
    std::string out;
    EXPECT_TRUE(merge.write([&](std::string_view piece) {
        out += piece;
        return true;
    }));
    changed = merge.changed();
    TreeKey expected, actual;
    bool found = false;
    EXPECT_TRUE(tree_from_hive(hive, {}, expected, found, error));
    // The plain way to the same end: read everything, apply the ops in memory. It knows nothing of
    // sections, so a mistake in the merging of text shows as a difference between the trees.
    tree_apply(expected, ops);
    // When nothing changed the old file stays in force, so it is the hive and not the output that
    // is compared.
    EXPECT_TRUE(tree_from_hive(changed ? out : hive, {}, actual, found, error)) << error << "\n" << out;
    EXPECT_TRUE(trees_equal(expected, actual)) << tree_dump(expected) << "---\n" << tree_dump(actual);
    return out;
}

// import is the body of a REGEDIT4 file without its header line.
struct Case {
    const char* what;
    std::string import;
    std::string result;  // the text after the header
};

TEST(RegeditMerge, ChangesOnlyWhatTheImportSays) {
    // A section is renewed when its own values change or when it gains or loses a direct subkey: a
    // new c\d\New renews C\D, while a new value in A leaves A\Sub alone. Names already in the file
    // keep their spelling, so \"B\" changes b in place. New keys are sorted without regard to
    // case, which puts b between A\Sub and C\D. When C\D is deleted, C would vanish with it,
    // having no section, and so it is given an empty one. Parents of a new deep key get none, as
    // the path in its section line implies them.
    const Case cases[] = {
        {"a new value goes in sorted order and renews the time",
         "[HKCU\\A]\r\n\"c\"=\"new\"\r\n",
         "\n[A]" + T + "\"b\"=\"1\"\n\"c\"=\"new\"\n\"d\"=\"2\"\n"
         "\n[A\\\\Sub] 100\n#time=1\n; kept comment\n\"x\"=dword:00000001\n"
         "\n[C\\\\D] 100\n#time=1\n\"v\"=\"3\"\n"},
        {"a changed value keeps its name and place",
         "[HKCU\\a]\r\n\"B\"=dword:00000009\r\n\"D\"=-\r\n\"z\"=\"last\"\r\n",
         "\n[A]" + T + "\"b\"=dword:00000009\n\"z\"=\"last\"\n"
         "\n[A\\\\Sub] 100\n#time=1\n; kept comment\n\"x\"=dword:00000001\n"
         "\n[C\\\\D] 100\n#time=1\n\"v\"=\"3\"\n"},
        {"a new key goes in Wine's order, the names the file has kept",
         "[HKCU\\b]\r\n\"n\"=\"1\"\r\n[HKCU\\c\\d\\New]\r\n",
         "\n[A] 100\n#time=1\n\"b\"=\"1\"\n\"d\"=\"2\"\n"
         "\n[A\\\\Sub] 100\n#time=1\n; kept comment\n\"x\"=dword:00000001\n"
         "\n[b]" + T + "\"n\"=\"1\"\n"
         "\n[C\\\\D]" + T + "\"v\"=\"3\"\n"
         "\n[C\\\\D\\\\New]" + T},
        {"a new key below an existing one touches it; one at the end follows a blank line",
         "[HKCU\\A\\Sub\\Deep]\r\n[HKCU\\ZZ]\r\n@=\"z\"\r\n",
         "\n[A] 100\n#time=1\n\"b\"=\"1\"\n\"d\"=\"2\"\n"
         "\n[A\\\\Sub]" + T + "; kept comment\n\"x\"=dword:00000001\n"
         "\n[A\\\\Sub\\\\Deep]" + T +
         "\n[C\\\\D] 100\n#time=1\n\"v\"=\"3\"\n"
         "\n[ZZ]" + T + "@=\"z\"\n"},
        {"deleting a key takes its subkeys",
         "[-HKCU\\A]\r\n",
         "\n[C\\\\D] 100\n#time=1\n\"v\"=\"3\"\n"},
        {"a key whose last subkey goes keeps an empty section",
         "[-HKCU\\C\\D]\r\n",
         "\n[A] 100\n#time=1\n\"b\"=\"1\"\n\"d\"=\"2\"\n"
         "\n[A\\\\Sub] 100\n#time=1\n; kept comment\n\"x\"=dword:00000001\n"
         "\n[C]" + T},
        {"a key deleted and made again starts empty, named as the import names it",
         "[-HKCU\\A]\r\n[HKCU\\a]\r\n\"n\"=\"1\"\r\n",
         "\n[a]" + T + "\"n\"=\"1\"\n"
         "\n[C\\\\D] 100\n#time=1\n\"v\"=\"3\"\n"},
        {"the dialog's profile key in an empty registry",
         "[HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR\\]\r\n"
         "\"brightness\"=\"1\"\r\n\"gamma\"=\"2.5\"\r\n",
         "\n[A] 100\n#time=1\n\"b\"=\"1\"\n\"d\"=\"2\"\n"
         "\n[A\\\\Sub] 100\n#time=1\n; kept comment\n\"x\"=dword:00000001\n"
         "\n[C\\\\D] 100\n#time=1\n\"v\"=\"3\"\n"
         "\n[Software\\\\Valve\\\\Half-Life\\\\Player Profiles\\\\Player\\\\CVAR]" + T +
         "\"brightness\"=\"1\"\n\"gamma\"=\"2.5\"\n"},
    };
    for (const Case& c : cases) {
        bool changed = false;
        std::string out = merged(BASE, ops_of(c.import), changed);
        EXPECT_TRUE(changed) << c.what;
        EXPECT_EQ(out, HEAD + c.result) << c.what;
    }
}

// Wine reads every section of a key in turn, a later one adding values to
// the earlier ones' and replacing those of the same name; names match
// case-blind, beyond ASCII too (\x100 is A with macron, the key ā names).
const std::string FIRST = "\n[A] 100\n#time=1\n\"b\"=\"1\"\n\"f\"=\"first\"\n";
// A key between the two sections of A, which must come through unchanged when A is edited.
const std::string MACRON = "\n[\\x100] 100\n#time=1\n\"u\"=\"1\"\n";
// The same key as in FIRST, in small letters. Read after it, this makes b \"2\", keeps f and adds
// l.
const std::string LAST = "\n[a] 200\n#time=2\n\"b\"=\"2\"\n\"l\"=\"last\"\n";

// Needed for names like ā, which code page 437 lacks and a REGEDIT4 file therefore can't hold.
std::string utf16_import(const std::u16string& body) {
    return "\xFF\xFE" + data_from_utf16(u"Windows Registry Editor Version 5.00\r\n\r\n" + body);
}

TEST(RegeditMerge, ActsOnTheSectionsAsWineReadsThem) {
    // Setting b leaves the old \"1\" in the first section, since the last section overrides it.
    // Deleting b has to reach both sections: taken from the last one alone, the \"1\" of the first
    // would come back. The first section loses both its values this way and stays as an empty,
    // renewed one.
    const Case cases[] = {
        {"a value goes to the last section, whose values Wine reads last",
         "[HKCU\\A]\r\n\"b\"=\"3\"\r\n",
         FIRST + MACRON + "\n[a]" + T + "\"b\"=\"3\"\n\"l\"=\"last\"\n"},
        {"so does a value only an earlier section holds",
         "[HKCU\\A]\r\n\"f\"=\"now\"\r\n",
         FIRST + MACRON + "\n[a]" + T + "\"b\"=\"2\"\n\"f\"=\"now\"\n\"l\"=\"last\"\n"},
        {"a deleted value goes from every section that holds it",
         "[HKCU\\A]\r\n\"b\"=-\r\n\"f\"=-\r\n",
         "\n[A]" + T + MACRON + "\n[a]" + T + "\"l\"=\"last\"\n"},
        {"a deleted key takes every section (the blank line before the last stays)",
         "[-HKCU\\a]\r\n", MACRON + "\n"},
    };
    for (const Case& c : cases) {
        bool changed = false;
        std::string out = merged(HEAD + FIRST + MACRON + LAST, ops_of(c.import), changed);
        EXPECT_TRUE(changed) << c.what;
        EXPECT_EQ(out, HEAD + c.result) << c.what;
    }
    bool changed = true;
    // The first section still says \"1\", but the later \"2\" is what counts, so there is nothing
    // to write.
    merged(HEAD + FIRST + MACRON + LAST, ops_of("[HKCU\\A]\r\n\"b\"=\"2\"\r\n"), changed);
    EXPECT_FALSE(changed) << "the value Wine reads is already the one imported";
}

TEST(RegeditMerge, AKeyInAnotherCaseBeyondAsciiIsTheSameKey) {
    // The import says ā, but the file's \x100 stays, also as the parent in the new subkey's
    // section line. The new component U+0416 is written as the escape \x416.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"[HKEY_CURRENT_USER\\\u0101]\r\n\"v\"=\"1\"\r\n",
         FIRST + "\n[\\x100]" + T + "\"u\"=\"1\"\n\"v\"=\"1\"\n"},
        {u"[HKEY_CURRENT_USER\\\u0101\\\u0416]\r\n",
         FIRST + "\n[\\x100]" + T + "\"u\"=\"1\"\n\n[\\x100\\\\\\x416]" + T},
    };
    for (const auto& [import, result] : cases) {
        std::vector<ImportOp> ops;
        std::string error;
        ASSERT_TRUE(parse_import(utf16_import(import), ops, error)) << error;
        bool changed = false;
        std::string out = merged(HEAD + FIRST + MACRON, ops, changed);
        EXPECT_EQ(out, HEAD + result) << to_utf8(import);
    }
}

// A name read from its bytes ends a component only at "\\\\": "\\x42" goes on
// the name, "\\x5c" is a backslash, so these are the keys AB and A\C.
TEST(RegeditMerge, AnEscapeAfterAKeysNameIsReadAsWineReadsIt) {
    const std::string hive = HEAD + "\n[A\\x42] 1\n#time=1\n\"b\"=\"1\"\n\n[A\\x5c\\x43] 1\n#time=1\n";
    // A itself exists as the parent of A\C, so naming it changes nothing, while giving it a value
    // does. Deleting it must take A\C and leave AB, whose section line also begins with an A.
    const char* imports[] = {"[HKCU\\A]\r\n", "[HKCU\\A]\r\n\"v\"=\"1\"\r\n", "[-HKCU\\A]\r\n",
                             "[HKCU\\AB]\r\n\"b\"=\"2\"\r\n"};
    const bool changes[] = {false, true, true, true};
    for (size_t i = 0; i < std::size(imports); ++i) {
        // Starts as the wrong answer, so a pass can't come from a value that was never set.
        bool changed = !changes[i];
        merged(hive, ops_of(imports[i]), changed);
        EXPECT_EQ(changed, changes[i]) << imports[i];
    }
}

// The deepest key allowed comes in whole; deleting it again and again, or
// its ancestors, leaves one empty section for the top key.
TEST(RegeditMerge, TheDeepestKeyAllowed) {
    // The same path in two spellings: single backslashes for the import, doubled ones for the
    // section line.
    std::string path = "[HKCU", section = "[";
    for (size_t i = 0; i < MAX_KEY_DEPTH; ++i) {
        path += "\\k";
        section += i == 0 ? "k" : "\\\\k";
    }
    bool changed = false;
    std::string out = merged(HEAD, ops_of(path + "]\r\n\"v\"=\"1\"\r\n"), changed);
    // One section for 512 levels: the ancestors get none of their own.
    EXPECT_EQ(out, HEAD + "\n" + section + "]" + T + "\"v\"=\"1\"\n");
    std::string deletions = path + "]\r\n";
    // Each level adds two characters, so taking two off gives the parent. The shortest cut is 9,
    // [HKCU\k\k, so the deletions run from level 512 up to level 2 and the top key is never
    // deleted itself. substr(1) leaves out the bracket, which is written again with the minus
    // sign.
    for (size_t cut = path.size(); cut > 8; cut -= 2) deletions += "[-" + path.substr(1, cut - 1) + "]\r\n";
    out = merged(out, ops_of(deletions), changed);
    EXPECT_EQ(out, HEAD + "\n[k]" + T);
}

TEST(RegeditMerge, AnImportThatChangesNothingWritesNothing) {
    // In turn: a value that is the same already, a value that isn't there to delete, a key that
    // isn't there to delete, and C, which exists through C\D and needs no section made for it.
    const char* imports[] = {
        "[HKCU\\A]\r\n\"b\"=\"1\"\r\n",
        "[HKCU\\A\\Sub]\r\n\"gone\"=-\r\n",
        "[-HKCU\\Missing\\Key]\r\n",
        "[HKCU\\C]\r\n",
    };
    for (const char* import : imports) {
        bool changed = true;
        merged(BASE, ops_of(import), changed);
        EXPECT_FALSE(changed) << import;
    }
}

TEST(RegeditMerge, WineFixtureImportGivesWhatWineWrote) {
    std::string before = regedit_test::fixture("wine-user-before.reg");
    std::string after = regedit_test::fixture("wine-user-after.reg");
    std::vector<ImportOp> ops;
    std::string error;
    ASSERT_TRUE(parse_import(regedit_test::fixture("import-five-lines.reg"), ops, error));
    bool changed = false;
    // Works out to Wine's own bytes because NOW is the time Wine stamped on the key in the second
    // fixture.
    std::string out = merged(before, ops, changed);
    // Wine's own session also renewed Software\Wine\Fonts; an import does not.
    std::string fonts_before = before.substr(before.find("[Software\\\\Wine\\\\Fonts]"), 60);
    // 60 characters reach over the section line and its #time line, the part that differs. Both
    // pieces have the same length, so the exchange moves nothing else.
    std::string fonts_after = after.substr(after.find("[Software\\\\Wine\\\\Fonts]"), 60);
    after.replace(after.find(fonts_after), 60, fonts_before);
    EXPECT_EQ(out, after);
}

TEST(RegeditMerge, KeepsOddTextOfUntouchedSections) {
    // CR LF lines, a comment between sections, keys out of order, no final newline.
    const std::string hive =
        "WINE REGISTRY Version 2\r\n;; x\r\n\r\n[Z] 5\r\n\"a\"=\"1\"\r\n; between\r\n\r\n"
        "[B] 5\r\n#time=5\r\n  \"k\"=hex:01,\\\r\n     02\r\n[M] 7\n\"q\"=\"r\"";
    bool changed = false;
    std::string out = merged(hive, ops_of("[HKCU\\M]\r\n\"s\"=\"t\"\r\n"), changed);
    size_t m = hive.find("[M]");
    EXPECT_EQ(out.substr(0, m), hive.substr(0, m));
    // The changed section is written anew: it gains the #time line it lacked and a line end after
    // its last value. Everything before it, CR LF and unsorted keys included, has to stay byte for
    // byte.
    EXPECT_EQ(out.substr(m), "[M]" + T + "\"q\"=\"r\"\n\"s\"=\"t\"\n");
}

TEST(RegeditMerge, RefusesAFileItCannotParse) {
    // No text at all, a wrong first line, and a string left open inside the very key the import
    // names.
    const std::string cases[] = {"", "not a registry\n", HEAD + "\n[A] 1\n\"a\"=\"open\n"};
    for (const std::string& hive : cases) {
        HiveMerge merge;
        std::string error;
        EXPECT_FALSE(merge.prepare(hive, ops_of("[HKCU\\A]\r\n\"a\"=\"1\"\r\n"), NOW, error));
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
}

TEST(RegeditMerge, StopsWhenTheSinkFails) {
    HiveMerge merge;
    std::string error;
    ASSERT_TRUE(merge.prepare(BASE, ops_of("[HKCU\\A]\r\n\"c\"=\"1\"\r\n"), NOW, error));
    int pieces = 0;
    // The sink takes the first piece and refuses the second. A count of 2 afterwards shows that
    // write() did not call it again, and its false result tells the caller that the output is
    // incomplete.
    EXPECT_FALSE(merge.write([&](std::string_view) { return ++pieces < 2; }));
    EXPECT_EQ(pieces, 2);
}

}  // namespace

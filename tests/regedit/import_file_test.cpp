/*
 * Checks parse_import, which turns the text of a .reg file into a list of ImportOps, and
 * parse_key_name, which reads a key name as the command line gives it. Accepted files are compared
 * through describe, which writes the ops out one to a line, so their order counts as well as their
 * content. Refused files must give no ops and an error with the expected words. The last test runs
 * the command on a refused file and checks its message, its exit status and the untouched
 * registry.
 */
#include "regedit/import_file.h"

#include <gtest/gtest.h>

#include "describe.h"
#include "regedit_run.h"

using namespace regedit;
using regedit_test::describe;

namespace {

// Puts the byte order mark FF FE in front of the UTF-16 bytes.
std::string utf16_file(const std::u16string& text) {
    return "\xFF\xFE" + data_from_utf16(text);
}

using namespace std::string_literals;

// "k\k\...": `levels` components, with `separator` between them.
std::string levels(size_t count, const std::string& separator = "\\") {
    // The first component is there before the loop, so a count of 0 gives one as well; levels(3)
    // is k\k\k.
    std::string out = "k";
    for (size_t i = 1; i < count; ++i) out += separator + "k";
    return out;
}

// input and ops are std::string because some cases hold NUL characters, at which a plain C string
// would end.
struct Good {
    const char* what;
    std::string input;
    std::string ops;
};

TEST(RegeditImport, ReadsEveryForm) {
    // Numbers to follow: dword:0000abCD is stored low byte first as cd ab 00 00. Under REGEDIT4
    // the bytes of hex(2) are code page 437 text and are widened, so 25,82,00 becomes 25 00 e9 00
    // 00 00, since 82 is é there. Under version 5 they are UTF-16 already and stay as written. A
    // repeated name is not merged here: both default values come out as ops, in file order.
    const Good cases[] = {
        {"the dialog's five lines", regedit_test::fixture("import-five-lines.reg"),
         "key Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR\n"
         "set \"brightness\" sz \"1\"\nset \"gamma\" sz \"2.5\"\n"},
        {"LF lines, HKCU, comments, blanks, default value",
         "REGEDIT4\n; note\n\n  [HKCU\\A\\\\B\\]\n@=\"d\"\n\"\"=\"e\"\n",
         "key A\\B\nset \"\" sz \"d\"\nset \"\" sz \"e\"\n"},
        {"escapes in names and text; unknown escapes stay",
         "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\\\"b\\\\\"=\"x\\n\\r\\0y\\q\"\r\n",
         "key K\nset \"a\"b\\\" sz \"x\n\r\0y\\q\"\n"s},
        {"dword, hex, hex(N) with continuations and a trailing comma",
         "REGEDIT4\r\n[HKCU\\K]\r\n\"d\"=DWORD:0000abCD\r\n\"h\"=hex:de,ad,\\\r\n  be,ef,\r\n"
         "\"n\"=hex(0):\r\n\"b\"=hex(b):01 , 02\r\n",
         "key K\nset \"d\" type4 cd ab 00 00\nset \"h\" type3 de ad be ef\nset \"n\" type0\n"
         "set \"b\" type11 01 02\n"},
        {"REGEDIT4 string hex holds code page 437 bytes",
         "REGEDIT4\r\n[HKCU\\K]\r\n\"e\"=hex(2):25,82,00\r\n",
         "key K\nset \"e\" type2 25 00 e9 00 00 00\n"},
        {"code page 437 text", "REGEDIT4\r\n[HKCU\\\x8e]\r\n\"\x81\"=\"\xe1\"\r\n",
         "key \xc3\x84\nset \"\xc3\xbc\" sz \"\xc3\x9f\"\n"},
        {"deletions; values under a deleted key are ignored",
         "REGEDIT4\r\n[-HKCU\\Old]\r\n\"x\"=\"1\"\r\n[HKCU\\K]\r\n\"gone\"=-\r\n@=-\r\n",
         "delete Old\nkey K\nunset \"gone\"\nunset \"\"\n"},
        {"a key as deep as the Windows registry allows; empty components do not count",
         "REGEDIT4\r\n[HKCU\\" + levels(512, "\\\\") + "\\]\r\n", "key " + levels(512) + "\n"},
        {"a key name with brackets and an equals sign",
         "REGEDIT4\r\n[HKCU\\a]b[=c]\r\n", "key a]b[=c\n"},
        {"UTF-16 version 5 with NUL and non-437 characters; its hex strings are UTF-16",
         utf16_file(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\\u263a]\r\n"
                    u"\"a\u0000b\"=\"\u20ac\"\r\n\"e\"=hex(2):41,00,00,00\r\n"s),
         "key \xe2\x98\xba\nset \"a\0b\" sz \"\xe2\x82\xac\"\nset \"e\" type2 41 00 00 00\n"s},
    };
    for (const Good& c : cases) {
        std::vector<ImportOp> ops;
        std::string error;
        // EXPECT and not ASSERT, so that one failing case does not keep the later ones from
        // running.
        EXPECT_TRUE(parse_import(c.input, ops, error)) << c.what << ": " << error;
        EXPECT_EQ(describe(ops), c.ops) << c.what;
    }
}

// error is a piece of the expected message, not the whole of it.
struct Bad {
    const char* what;
    std::string input;
    const char* error;
};

TEST(RegeditImport, RefusesTheWholeFileAndNamesTheLine) {
    const Bad cases[] = {
        {"empty", "", "line 1: empty file"},
        {"no header", "[HKCU\\A]\r\n", "line 1: the first line is not"},
        {"value before a key", "REGEDIT4\r\n\"a\"=\"b\"\r\n", "line 2: a value before the first key"},
        {"unclosed key", "REGEDIT4\r\n[HKCU\\A\r\n", "line 2: key name without a closing ]"},
        {"text after key", "REGEDIT4\r\n[HKCU\\A] x\r\n", "line 2: text after the key name"},
        {"other root", "REGEDIT4\r\n[HKCU\\A]\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n",
         "line 3: key \"HKEY_LOCAL_MACHINE\\Software\" is outside HKEY_CURRENT_USER"},
        {"unknown root", "REGEDIT4\r\n[Software\\X]\r\n", "does not start with HKEY_CURRENT_USER"},
        {"root deletion", "REGEDIT4\r\n[-HKCU]\r\n", "line 2: HKEY_CURRENT_USER itself cannot"},
        {"unclosed string", "REGEDIT4\r\n[HKCU\\A]\r\n\"a\"=\"b\\\"\r\n", "line 3: missing closing quote"},
        {"unclosed name", "REGEDIT4\r\n[HKCU\\A]\r\n\"a=\"b\r\n", "line 3: missing = after"},
        {"no equals", "REGEDIT4\r\n[HKCU\\A]\r\n\"a\" \"b\"\r\n", "line 3: missing = after the value name"},
        {"junk after string", "REGEDIT4\r\n[HKCU\\A]\r\n\"a\"=\"b\"c\r\n", "line 3: unexpected text"},
        {"bad dword", "REGEDIT4\r\n[HKCU\\A]\r\n\"a\"=dword:xyz\r\n", "line 3: dword: needs"},
        {"long dword", "REGEDIT4\r\n[HKCU\\A]\r\n\"a\"=dword:123456789\r\n", "line 3: unexpected text"},
        {"bad hex byte on a continuation line",
         "REGEDIT4\r\n[HKCU\\A]\r\n\"a\"=hex:01,\\\r\n  0g\r\n", "line 4: missing , between"},
        {"continuation at the end", "REGEDIT4\r\n[HKCU\\A]\r\n\"a\"=hex:01,\\\r\n", "line 3: the file ends"},
        {"unknown type", "REGEDIT4\r\n[HKCU\\A]\r\n\"a\"=qword:1\r\n", "line 3: unknown value type"},
        {"stray line", "REGEDIT4\r\n[HKCU\\A]\r\nhello\r\n", "line 3: not a key, a value or a comment"},
        {"odd UTF-16", "\xFF\xFEW", "odd number of bytes"},
        {"a key deeper than the Windows registry allows",
         "REGEDIT4\r\n\r\n[HKCU\\A]\r\n[HKCU\\" + levels(513) + "]\r\n",
         "line 4: the key is more than 512 levels deep"},
        {"a deleted key just as deep", "REGEDIT4\r\n[-HKCU\\" + levels(30000) + "]\r\n",
         "line 2: the key is more than 512 levels deep"},
    };
    for (const Bad& c : cases) {
        std::vector<ImportOp> ops;
        std::string error;
        EXPECT_FALSE(parse_import(c.input, ops, error)) << c.what;
        EXPECT_TRUE(ops.empty()) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(RegeditImport, KeyNamesOfTheCommandLine) {
    struct Case {
        std::u16string text;
        bool ok;
        const char* path;
    };
    // The root may be given in short form and in small letters, and empty components are dropped.
    // The root alone is a valid name with an empty path, although an import may not delete it.
    // Other roots, the empty name and a path of 513 levels are refused.
    const Case cases[] = {
        {u"HKEY_CURRENT_USER\\Software\\Valve\\", true, "Software\\Valve"},
        {u"hkcu\\Software\\\\Valve", true, "Software\\Valve"},
        {u"HKEY_CURRENT_USER", true, ""},
        {u"HKLM\\Software", false, ""},
        {u"HKEY_USERS\\.DEFAULT", false, ""},
        {u"", false, ""},
        {u"HKCU\\" + from_ascii(levels(513)), false, ""},
    };
    for (const Case& c : cases) {
        KeyPath path;
        std::string error;
        EXPECT_EQ(parse_key_name(c.text, path, error), c.ok) << to_utf8(c.text);
        // The path is looked at after a success and the error after a failure; what the other one
        // holds is left open.
        if (c.ok) EXPECT_EQ(regedit_test::join_path(path), c.path);
        else EXPECT_FALSE(error.empty());
    }
}

// The command names the file and the line of a key too deep to import, and
// leaves the registry as it was.
TEST(RegeditImport, TheCommandNamesTheFileAndLineOfAKeyTooDeep) {
    regedit_test::Scratch scratch;
    std::string registry = scratch.put("user.reg", regedit_test::fixture("wine-user-before.reg"));
    scratch.put("deep.reg", "REGEDIT4\r\n\r\n[HKCU\\" + levels(10000) + "]\r\n\"v\"=\"1\"\r\n");
    regedit_test::Outcome outcome =
        regedit_test::run_regedit({"deep.reg"}, regedit_test::with_registry(registry, scratch.path()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "regedit: deep.reg: line 3: the key is more than 512 levels deep, deeper than the "
              "Windows registry allows; nothing was imported\n");
    // Compared byte for byte with the fixture, so even a rewrite with the same keys and new times
    // would show.
    EXPECT_EQ(scratch.get("user.reg"), regedit_test::fixture("wine-user-before.reg"));
}

}  // namespace

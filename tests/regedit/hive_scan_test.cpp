#include "regedit/user_reg/hive_scan.h"

#include <gtest/gtest.h>

#include "regedit/user_reg/hive.h"
#include "regedit/tree.h"
#include "regedit/tree_testing.h"
#include "regedit_run.h"

using namespace regedit;

namespace {

const KeyPath CVAR = {u"Software", u"Valve", u"Half-Life", u"Player Profiles", u"Player", u"CVAR"};

struct Section {
    std::string text;
    bool kept;  // may belong to Software\Valve\CVAR or a subkey
};

std::string with_line_ends(std::string text, bool crlf) {
    if (!crlf) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void expect_same_key(std::string_view whole, std::string_view picked, const KeyPath& under) {
    TreeKey from_whole, from_picked;
    bool found_whole = false, found_picked = false;
    std::string error;
    ASSERT_TRUE(tree_from_hive(whole, under, from_whole, found_whole, error)) << error;
    ASSERT_TRUE(tree_from_hive(picked, under, from_picked, found_picked, error)) << error;
    EXPECT_EQ(found_picked, found_whole);
    EXPECT_TRUE(trees_equal(from_picked, from_whole)) << tree_dump(from_picked) << "\n--\n" << tree_dump(from_whole);
}

// Sections that name the key, in other case or through an escape, and its
// subkeys are kept; keys that only look alike are left out.
TEST(RegeditHiveScan, KeepsTheSectionsThatMayBelongToTheKey) {
    const KeyPath under = {u"Software", u"Valve", u"CVAR"};
    const Section sections[] = {
        {"[AABench\\\\Copy1\\\\Software\\\\Valve\\\\CVAR] 1\n\"brightness\"=\"9\"\n\n", false},
        {"[Software\\\\Valve] 1\n\"x\"=\"[Software\\\\Valve\\\\CVAR]\"\n\n", false},
        {"[Software\\\\Valve\\\\CVA] 1\n\"gamma\"=\"8\"\n\n", false},
        {"[Software\\\\Valve\\\\CVAR] 1798693164\n#time=1dd98e3b47dd538\n\"brightness\"=\"1\"\n\n", true},
        {"[Software\\\\Valve\\\\CVARS] 1\n\"gamma\"=\"7\"\n\n", false},
        {"  [software\\\\VALVE\\\\cvar\\\\Sub Key] 1\n@=\"s\"\n\n", true},
        {"[Software\\\\\\x56alve\\\\CVAR] 1\n\"gamma\"=\"2.5\"\n\"brightness\"=\"3\"\n\n", true},
        {"[Software\\\\Walve\\\\CVAR] 1\n\"gamma\"=\"0\"\n\n", false},
        {"[Z" + std::string(1600, 'z') + "] 1\n\"long\"=\"1\"\n\n", true},
        {"[ZZBench\\\\Software\\\\Valve\\\\CVAR\\\\Sub Key] 1\n\"v\"=hex:01,\\\n  02\n\n", false},
    };
    for (bool crlf : {false, true}) {
        std::string whole = with_line_ends("WINE REGISTRY Version 2\n\n#arch=win64\n\n", crlf);
        std::string expected = with_line_ends("WINE REGISTRY Version 2\n", crlf);
        for (const Section& section : sections) {
            whole += with_line_ends(section.text, crlf);
            if (section.kept) expected += with_line_ends(section.text, crlf);
        }
        const std::string picked = hive_sections_under(whole, under);
        EXPECT_EQ(picked, expected) << (crlf ? "CR LF" : "LF");
        expect_same_key(whole, picked, under);
    }
}

// A real Wine file grown with copies of its keys under other keys, before and
// after its own, as the benchmark's hives are: only the key's two sections stay.
TEST(RegeditHiveScan, PicksOnlyTheKeyOutOfARealFileGrownWithCopies) {
    const std::string original = regedit_test::fixture("wine-user-before.reg");
    const size_t first = original.find("\n[") + 1;
    const std::string header = original.substr(0, first), body = original.substr(first);
    auto copy = [&](const std::string& root) {
        std::string moved;
        for (size_t at = 0; at < body.size();) {
            size_t end = body.find("\n[", at);
            end = end == std::string::npos ? body.size() : end + 1;
            moved += "[" + root + "\\\\" + body.substr(at + 1, end - at - 1);
            at = end;
        }
        return moved;
    };
    const std::string whole = header + copy("AABench\\\\Copy1") + copy("AABench\\\\Copy2") + body +
                              copy("ZZBench\\\\Copy3");
    const std::string picked = hive_sections_under(whole, CVAR);
    std::string expected = "WINE REGISTRY Version 2\n";
    for (const char* name : {"[Software\\\\Valve\\\\Half-Life\\\\Player Profiles\\\\Player\\\\CVAR]",
                             "[Software\\\\Valve\\\\Half-Life\\\\Player Profiles\\\\Player\\\\CVAR\\\\Sub Key]"}) {
        const size_t at = body.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        expected += body.substr(at, body.find("\n[", at) + 1 - at);
    }
    EXPECT_EQ(picked, expected);
    expect_same_key(whole, picked, CVAR);

    // Fed in parts cut at line ends, as an export reads the file, the same sections.
    for (size_t lines_per_part : {1, 2, 7, 1000}) {
        SectionPicker picker(CVAR);
        size_t from = 0, lines = 0;
        for (size_t at = 0; at < whole.size(); ++at) {
            if (whole[at] == '\n' && ++lines % lines_per_part == 0) {
                picker.feed(std::string_view(whole).substr(from, at + 1 - from));
                from = at + 1;
            }
        }
        picker.feed(std::string_view(whole).substr(from));
        EXPECT_EQ(picker.take(), expected) << lines_per_part << " lines a part";
    }
}

// An export decodes only its key's sections, so a line it cannot read
// elsewhere in the file no longer keeps it from exporting the key.
TEST(RegeditHiveScan, TheCommandExportsAKeyWhatEverLiesOutsideIt) {
    regedit_test::Scratch scratch;
    const std::string registry = scratch.put(
        "user.reg", "WINE REGISTRY Version 2\n\n[A] 1\n\"a\"=\"1\"\n\n[B] 1\nnot a registry line\n");
    regedit_test::Outcome outcome = regedit_test::run_regedit(
        {"/e", "out.reg", "HKEY_CURRENT_USER\\A"}, regedit_test::with_registry(registry, scratch.path()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(scratch.get("out.reg"), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"1\"\r\n\r\n");
}

}  // namespace

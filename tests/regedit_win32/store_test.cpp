// The Win32 registry store against the registry of the test run's Wine
// prefix: each test works below a key of its own, removed before and after.
#include "regedit/win32/win32_registry_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regedit/files.h"
#include "regedit/import_file.h"
#include "regedit/tree.h"
#include "regedit/tree_testing.h"

// Last: it defines REG_SZ and the other type numbers as macros.
#include <windows.h>

using namespace regedit;

namespace {

// Ends in a backslash because the test's name is appended directly. The tests that call the Win32
// API repeat this path as wide literals without the root, so a change here must be made there too.
const std::string BASE = "HKEY_CURRENT_USER\\Software\\LumvexStoreTest\\";

// Adds the REGEDIT4 header and its blank line, so callers pass only the sections. A failed parse
// is an EXPECT, not an ASSERT, because an ASSERT cannot return from a function that has a result.
std::vector<ImportOp> ops_of(const std::string& body) {
    std::vector<ImportOp> ops;
    std::string error;
    EXPECT_TRUE(parse_import("REGEDIT4\r\n\r\n" + body, ops, error)) << error;
    return ops;
}

KeyPath path_of(const std::string& name) {
    KeyPath path;
    std::string error;
    EXPECT_TRUE(parse_key_name(from_ascii(name), path, error)) << error;
    return path;
}

class Win32Store : public ::testing::Test {
protected:
    void SetUp() override {
        // The key is named after the running test, for example
        // HKEY_CURRENT_USER\Software\LumvexStoreTest\AMissingKeyIsReadAsNotFound, so a test's name
        // must also be a valid key name.
        name_ = BASE + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        remove();
    }
    void TearDown() override { remove(); }

    // Deletes through the store under test, with a "[-key]" section. The key is usually absent
    // when SetUp calls this, so deleting a missing key has to count as success.
    void remove() {
        std::string error;
        EXPECT_TRUE(store_.apply(ops_of("[-" + name_ + "]\r\n"), error)) << error;
    }

    // The key of the test as the store reads it; `found` false when it is missing.
    TreeKey read(bool& found, const std::string& below = "") {
        TreeKey key;
        std::string error;
        // `below` is joined on as it is and so must bring its own leading backslash.
        EXPECT_TRUE(store_.read_key(path_of(name_ + below), key, found, error)) << error;
        return key;
    }

    Win32RegistryStore store_;
    std::string name_;
};

// What the import means, applied to an empty tree: the test key's part, as
// read_key gives it (without a name of its own).
TreeKey meant(const std::vector<ImportOp>& ops, const std::string& name) {
    TreeKey root;
    tree_apply(root, ops);
    TreeKey* key = tree_find(root, path_of(name));
    // A copy, so clearing its name leaves the tree alone. A key that the import deleted or never
    // made comes out as an empty one.
    TreeKey part = key == nullptr ? TreeKey{} : *key;
    part.name.clear();
    return part;
}

TEST_F(Win32Store, ImportsReadBackAsTheyWereMeant) {
    struct Case {
        const char* what;
        std::string body;  // "@K" stands for the test's key
    };
    std::string long_data;  // 1000 bytes: the line goes on over many continuations
    // Builds "07,ab,07,ab" and so on: no comma before the first byte, 2999 characters in all.
    for (int i = 0; i < 1000; ++i) long_data += std::string(i > 0 ? "," : "") + (i % 2 ? "ab" : "07");
    // The deleting cases first create what they delete. In the one with subkeys, x\y and w are
    // made, then x goes together with y, and only w is left below the test's key.
    const std::vector<Case> cases = {
        {"every type", "[@K]\r\n\"s\"=\"text\"\r\n\"d\"=dword:0000002a\r\n\"b\"=hex:00,ff,10\r\n"
                       "\"e\"=hex(2):25,00,50,00,00,00\r\n\"m\"=hex(7):61,00,00,00,00,00\r\n"
                       "\"n\"=hex(0):\r\n@=\"default\"\r\n"},
        {"code page 437 text", "[@K\\K\x84y]\r\n\"\x94\"=\"\x81\xe1\"\r\n"},
        {"nested keys, some without values", "[@K\\a\\b\\c]\r\n\"x\"=\"1\"\r\n[@K\\a\\d]\r\n[@K\\Z]\r\n"},
        {"a value deleted", "[@K]\r\n\"keep\"=\"1\"\r\n\"gone\"=\"2\"\r\n\"gone\"=-\r\n"},
        {"a key and its subkeys deleted", "[@K\\x\\y]\r\n\"v\"=\"1\"\r\n[@K\\w]\r\n[-@K\\x]\r\n"},
        {"a value replaced", "[@K]\r\n\"v\"=\"old\"\r\n\"v\"=dword:00000001\r\n"},
        {"long binary data", "[@K]\r\n\"big\"=hex:" + long_data + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one key. What an earlier case left would show up in `got` but not in
        // `want`, which starts from an empty tree.
        remove();
        std::string body = c.body;
        // Searches from the start after each replacement, which ends because name_ itself holds no
        // "@K".
        for (size_t at; (at = body.find("@K")) != std::string::npos;) body.replace(at, 2, name_);
        const std::vector<ImportOp> ops = ops_of(body);
        std::string error;
        ASSERT_TRUE(store_.apply(ops, error)) << error;
        bool found = false;
        TreeKey got = read(found);
        TreeKey want = meant(ops, name_);
        // The comparison alone cannot tell a missing key from an empty one, since both give a tree
        // without values or subkeys.
        EXPECT_TRUE(found);
        EXPECT_TRUE(trees_equal(want, got)) << tree_dump(want) << "---\n" << tree_dump(got);
    }
}

// Reads with the Win32 API instead of read_key, so that a mistake made alike in the store's
// writing and reading cannot cancel itself out.
TEST_F(Win32Store, ValuesLandInTheRegistryItself) {
    std::string error;
    ASSERT_TRUE(store_.apply(ops_of("[" + name_ + "]\r\n\"brightness\"=\"1.5\"\r\n\"n\"=dword:00000102\r\n"), error))
        << error;
    const std::wstring key = L"Software\\LumvexStoreTest\\ValuesLandInTheRegistryItself";
    wchar_t text[16] = {};
    // Counted in bytes, not characters, and overwritten by the call with the size of the data. It
    // must therefore be set again before the next read.
    DWORD size = sizeof text;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"brightness", RRF_RT_REG_SZ, nullptr, text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(text), L"1.5");
    DWORD number = 0;
    size = sizeof number;
    // The type flag makes the call fail if the value was stored as anything but a DWORD. 0x102 has
    // two different low bytes, so a swapped byte order would show.
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"n", RRF_RT_REG_DWORD, nullptr, &number, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 0x102u);
}

TEST_F(Win32Store, AMissingKeyIsReadAsNotFound) {
    // Starts as the opposite of the expected answer, so a store that never sets it fails the test.
    bool found = true;
    TreeKey key = read(found, "\\nothing here");
    EXPECT_FALSE(found);
    EXPECT_TRUE(key.values.empty() && key.subkeys.empty());
}

// A name the registry refuses anywhere in the import stops it before the first write.
TEST_F(Win32Store, WhatTheRegistryRefusesStopsTheImportBeforeAnyWrite) {
    // Each name is one character over its limit: first a key's, then a value's below a key whose
    // own name is fine.
    const std::vector<std::string> refused = {
        "[" + name_ + "\\" + std::string(MAX_KEY_NAME + 1, 'k') + "]\r\n",
        "[" + name_ + "\\v]\r\n\"" + std::string(MAX_VALUE_NAME + 1, 'v') + "\"=\"1\"\r\n",
    };
    for (const std::string& bad : refused) {
        std::string error;
        // The refused name comes last, after a key and a value that could be written. ops_of
        // expects the text to parse, so the refusal has to come from apply.
        EXPECT_FALSE(store_.apply(ops_of("[" + name_ + "]\r\n\"first\"=\"1\"\r\n" + bad), error));
        EXPECT_NE(error.find("which the registry refuses; nothing was imported"), std::string::npos) << error;
        bool found = true;
        read(found);
        EXPECT_FALSE(found) << "the change before the refused one was made";
    }
}

// A key below a volatile key must be volatile too, which an import never
// makes: its creation fails in the middle of the writes, which stop there.
TEST_F(Win32Store, TheWritesStopAtTheFirstThatFails) {
    std::string error;
    // Made by the store as an ordinary key, so that only the branch below "volatile" refuses new
    // keys and "before" and "after" could both be created.
    ASSERT_TRUE(store_.apply(ops_of("[" + name_ + "]\r\n"), error)) << error;
    const std::wstring volatile_key = L"Software\\LumvexStoreTest\\TheWritesStopAtTheFirstThatFails\\volatile";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, volatile_key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(store_.apply(ops_of("[" + name_ + "\\before]\r\n\"v\"=\"1\"\r\n[" + name_ +
                                     "\\volatile\\child]\r\n[" + name_ + "\\after]\r\n\"v\"=\"1\"\r\n"),
                              error));
    EXPECT_NE(error.find("cannot create the key " + name_ + "\\volatile\\child: "), std::string::npos) << error;
    // The five changes are the key "before", its value, the key "volatile\child", the key "after"
    // and its value. The third fails, so two were made.
    EXPECT_NE(error.find("; the import stopped there, after 2 of 5 changes"), std::string::npos) << error;
    bool found = false;
    read(found, "\\before");
    EXPECT_TRUE(found);
    read(found, "\\after");
    EXPECT_FALSE(found);
}

// Whole files on Windows: written whole over an older file, read back, and
// one file told apart from another.
TEST(Win32Files, WrittenWholeAndReadBack) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    char folder_name[MAX_PATH];
    // The file functions take narrow paths, so the folder is converted to the ANSI code page that
    // the A calls below use. The length -1 converts the closing null as well.
    WideCharToMultiByte(CP_ACP, 0, temp, -1, folder_name, MAX_PATH, nullptr, nullptr);
    // The temporary path already ends in a backslash. The process id keeps test runs going on at
    // the same time apart.
    const std::string folder = std::string(folder_name) + "lumvex-files-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = folder + "\\export.reg";
    std::string error, text;
    bool missing = false;
    EXPECT_FALSE(read_whole_file(file, text, missing, error));
    EXPECT_TRUE(missing) << error;
    // The second content is shorter than the first, 8 bytes after 27, so a leftover end of the old
    // file would show. It holds a null byte, which is why its length is given.
    for (const std::string& bytes : {std::string("REGEDIT4\r\n\r\nfirst, longer\r\n"), std::string("second\0x", 8)}) {
        ASSERT_TRUE(write_whole_file(file, bytes, error)) << error;
        ASSERT_TRUE(read_whole_file(file, text, missing, error)) << error;
        EXPECT_EQ(text, bytes);
    }
    // Reading a folder fails too, but `missing` must stay false: callers can tell "not there" from
    // "there but unreadable".
    EXPECT_FALSE(read_whole_file(folder, text, missing, error));
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
    ASSERT_TRUE(write_whole_file(folder + "\\other.reg", "x", error)) << error;
    // The same file spelled with a forward slash. Two different files, or a file and a name that
    // does not exist, are not the same.
    EXPECT_TRUE(same_file(file, folder + "/export.reg"));
    EXPECT_FALSE(same_file(file, folder + "\\other.reg"));
    EXPECT_FALSE(same_file(file, folder + "\\none.reg"));
    EXPECT_EQ(folder_of(file), folder);
    WIN32_FIND_DATAA entry;
    HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &entry);
    std::vector<std::string> names;
    if (listing != INVALID_HANDLE_VALUE) {
        // FindFirstFileA has already filled in the first entry, so it is stored before the next
        // one is asked for. If the listing failed, `names` stays empty and the count below fails.
        do names.push_back(entry.cFileName);
        while (FindNextFileA(listing, &entry));
        FindClose(listing);
    }
    EXPECT_EQ(names.size(), 4u) << "a new copy was left behind";  // ".", "..", and the two files
    // RemoveDirectoryA removes only an empty folder, so both files go first.
    DeleteFileA(file.c_str());
    DeleteFileA((folder + "\\other.reg").c_str());
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

}  // namespace

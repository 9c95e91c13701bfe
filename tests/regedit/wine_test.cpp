// Our regedit against Wine's own, each test on a fresh prefix in a temporary
// folder: a copy of the one the test run prepared. Skipped where Wine is not
// installed.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "describe.h"
#include "regedit/user_reg/hive.h"
#include "regedit/import_file.h"
#include "regedit/tree.h"
#include "regedit/tree_testing.h"
#include "regedit/wine/wine_server.h"
#include "regedit_run.h"

using namespace regedit;
using namespace regedit_test;
using namespace std::string_literals;

namespace {

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (size_t start = 0;;) {
        size_t end = rest.find(':', start);
        std::string folder = rest.substr(start, end - start);
        if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool wine_server_running(const std::string& prefix) { return find_wine_server(prefix).running; }

// The TMPDIR of the Wine commands run for a prefix, unless they are given one.
std::string wine_temp(const std::string& prefix) { return prefix + ".tmp"; }

// Runs a command with WINEPREFIX set; gives its exit status, stdout in `out`.
int run_wine(const std::string& prefix, const std::vector<std::string>& words, std::string* out = nullptr,
             const std::string& cwd = "", const std::string& tmpdir = "") {
    std::string out_file = prefix + ".out";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(fd, 1);
        dup2(null, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        setenv("WINEPREFIX", prefix.c_str(), 1);
        // Wine writes menu entries below HOME; keep them in the test's folder.
        std::string home = prefix + ".home";
        mkdir(home.c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        unsetenv("DISPLAY");
        // Wine's server folder stays in TMPDIR after the server has ended:
        // keep it in the test's folder too.
        std::string temp = tmpdir.empty() ? wine_temp(prefix) : tmpdir;
        mkdir(temp.c_str(), 0700);
        setenv("TMPDIR", temp.c_str(), 1);
        std::vector<std::string> copy = words;
        std::vector<char*> argv;
        for (std::string& w : copy) argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = wait_status(pid);
    if (out != nullptr) *out = read_file(out_file);
    unlink(out_file.c_str());
    return status;
}

class WineRegedit : public testing::Test {
protected:
    void SetUp() override {
        if (!on_path("wine") || !on_path("wineboot") || !on_path("wineserver")) {
            GTEST_SKIP() << "Wine is not installed (Debian package wine); the Wine tests are skipped";
        }
        prefix_ = scratch_ / "prefix";
        // A copy of the prefix the test run prepared (tests/wine/prefix.sh
        // prepare), else one made here, when the program runs on its own.
        const char* prepared = std::getenv("LUMVEX_WINE_PREPARED");
        if (prepared != nullptr && std::filesystem::is_directory(prepared)) {
            std::error_code error;
            std::filesystem::copy(prepared, prefix_,
                                  std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                                  error);
            ASSERT_FALSE(error) << "copying " << prepared << ": " << error.message();
        } else {
            ASSERT_EQ(run_wine(prefix_, {"wineboot", "-i"}), 0);
        }
        wait_for_server();
        ASSERT_TRUE(std::filesystem::exists(prefix_ + "/user.reg"));
    }
    void TearDown() override {
        if (!prefix_.empty()) run_wine(prefix_, {"wineserver", "-k"}, nullptr, "", server_tmpdir_);
    }

    void wait_for_server() { run_wine(prefix_, {"wineserver", "-w"}, nullptr, "", server_tmpdir_); }

    // A server that stays until it is told to end, started with TMPDIR
    // `tmpdir` (the one our regedit is given when empty); TearDown ends it.
    void start_persistent_server(const std::string& tmpdir = "") {
        wait_for_server();
        server_tmpdir_ = tmpdir;
        ASSERT_EQ(run_wine(prefix_, {"wineserver", "-p"}, nullptr, "", tmpdir), 0);
        for (int i = 0; i < 100 && !wine_server_running(prefix_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    Outcome ours(const std::vector<std::string>& args) {
        RunOptions options;
        options.env = {{"WINEPREFIX", prefix_}, {"HOME", scratch_.path()}, {"PATH", "/usr/bin:/bin"},
                       {"TMPDIR", wine_temp(prefix_)}};
        options.cwd = scratch_.path();
        return run_regedit(args, options);
    }

    TreeKey tree_of(const std::string& file) {
        std::vector<ImportOp> ops;
        std::string error;
        EXPECT_TRUE(parse_import(read_file(file), ops, error)) << file << ": " << error;
        TreeKey tree;
        tree_apply(tree, ops);
        return tree;
    }

    Scratch scratch_;
    std::string prefix_;
    std::string server_tmpdir_;
};

// Values of every type, with the characters that need escaping.
const std::string OUR_IMPORT =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Lumvex Test\\]\r\n"
    "\"plain\"=\"1.000000\"\r\n"
    "\"quotes\"=\"say \\\"hi\\\" [x] = y; z\"\r\n"
    "\"path\"=\"C:\\\\Sierra\\\\Half-Life\\\\\"\r\n"
    "\"accents \x82\x81\"=\"caf\x82 \xe1 \xb0\"\r\n"
    "\"fps\"=dword:00000064\r\n"
    "\"blob\"=hex:de,ad,be,ef,00,01\r\n"
    "\"expand\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,00\r\n"
    "\"multi\"=hex(7):61,00,62,63,00,00\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKCU\\Software\\Lumvex Test\\Sub Key]\r\n"
    "\"x\"=\"y\"\r\n";

TEST_F(WineRegedit, WineReadsWhatWeImported) {
    scratch_.put("ours.reg", OUR_IMPORT);
    Outcome import = ours({"ours.reg"});
    ASSERT_EQ(import.status, 0) << import.err;
    // File names are relative: Wine's regedit takes a leading slash for a switch.
    ASSERT_EQ(run_wine(prefix_, {"wine", "regedit", "/e", "wine.reg",
                                 "HKEY_CURRENT_USER\\Software\\Lumvex Test"}, nullptr, scratch_.path()), 0);
    wait_for_server();
    TreeKey expected = tree_of(scratch_ / "ours.reg");
    TreeKey* key = tree_find(expected, {u"Software", u"Lumvex Test"});
    ASSERT_NE(key, nullptr);
    TreeKey exported = tree_of(scratch_ / "wine.reg");
    TreeKey* seen = tree_find(exported, {u"Software", u"Lumvex Test"});
    ASSERT_NE(seen, nullptr) << read_file(scratch_ / "wine.reg");
    // Wine lists values by name; compare them as sets.
    for (TreeKey* k : {key, seen, &key->subkeys[0], &seen->subkeys[0]}) {
        std::sort(k->values.begin(), k->values.end(),
                  [](const RegValue& a, const RegValue& b) { return compare_names(a.name, b.name) < 0; });
    }
    EXPECT_TRUE(trees_equal(*key, *seen)) << tree_dump(*key) << "---\n" << tree_dump(*seen);
}

TEST_F(WineRegedit, WeExportWhatWineImported) {
    std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR]\r\n"
        u"\"brightness\"=\"0.800000\"\r\n\"gamma\"=\"3\"\r\n"
        u"\"quote\"=\"a \\\"b\\\" c\\\\d\"\r\n\"caf\u00e9\"=\"\u00df\u2591\"\r\n"
        u"\"n\"=dword:ffffffff\r\n\"h\"=hex:00,ff\r\n"
        u"\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n";
    scratch_.put("wine-in.reg", "\xFF\xFE" + data_from_utf16(text));
    ASSERT_EQ(run_wine(prefix_, {"wine", "regedit", "wine-in.reg"}, nullptr, scratch_.path()), 0);
    wait_for_server();
    Outcome exported = ours({"/e", "HALFLIFE.REG", PROFILE_KEY});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::string file = scratch_.get("HALFLIFE.REG");
    EXPECT_NE(file.find("\r\n\"brightness\"=\"0.800000\"\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\n\"gamma\"=\"3\"\r\n"), std::string::npos) << file;
    TreeKey wrote = tree_of(scratch_ / "wine-in.reg");
    TreeKey read = tree_of(scratch_ / "HALFLIFE.REG");
    EXPECT_TRUE(trees_equal(wrote, read)) << tree_dump(wrote) << "---\n" << tree_dump(read);
}

// The section headers of a user.reg, in file order, without time stamps.
std::vector<std::string> section_names(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[", 0) == 0) names.push_back(line.substr(0, line.rfind(']') + 1));
    }
    return names;
}

// Our new sections stand where Wine puts them when it saves the file itself.
TEST_F(WineRegedit, NewKeysStandInWinesOrder) {
    scratch_.put("keys.reg",
                 "REGEDIT4\r\n\r\n[HKCU\\Software\\Lumvex_A]\r\n\"v\"=\"1\"\r\n"
                 "[HKCU\\Software\\LumvexB]\r\n\"v\"=\"1\"\r\n[HKCU\\Software\\lumvex a]\r\n\"v\"=\"1\"\r\n"
                 "[HKCU\\Software\\Lumvex\\Sub]\r\n\"v\"=\"1\"\r\n[HKCU\\Software\\Lumvex-]\r\n\"v\"=\"1\"\r\n"
                 "[HKCU\\Software\\Lumvex\x82]\r\n\"v\"=\"1\"\r\n[HKCU\\AAA First]\r\n\"v\"=\"1\"\r\n"
                 "[HKCU\\zzz Last]\r\n\"v\"=\"1\"\r\n");
    ASSERT_EQ(ours({"keys.reg"}).status, 0);
    std::string our_text = read_file(prefix_ + "/user.reg");
    std::vector<std::string> our_order = section_names(our_text);
    // Any change makes Wine's server save the whole file when it ends.
    ASSERT_EQ(run_wine(prefix_, {"wine", "reg", "add", "HKCU\\Software\\Wine\\LumvexTouch", "/f"}), 0);
    wait_for_server();
    std::string wine_text = read_file(prefix_ + "/user.reg");
    std::vector<std::string> wine_order = section_names(wine_text);
    std::vector<std::string> common;
    for (const std::string& name : our_order) {
        if (std::find(wine_order.begin(), wine_order.end(), name) != wine_order.end()) common.push_back(name);
    }
    EXPECT_GT(common.size(), our_order.size() / 2);
    for (const char* ours_only : {"[Software\\\\Lumvex_A]", "[zzz Last]", "[Software\\\\Lumvex\\xe9]"}) {
        EXPECT_NE(std::find(common.begin(), common.end(), ours_only), common.end()) << ours_only;
        // Wine kept the section as we wrote it, time stamps included.
        auto section = [&](const std::string& text) {
            size_t at = text.find(std::string("\n") + ours_only + " ");
            return at == std::string::npos ? std::string() : text.substr(at, text.find("\n\n", at + 1) - at);
        };
        EXPECT_EQ(section(our_text), section(wine_text)) << ours_only;
        EXPECT_FALSE(section(our_text).empty()) << ours_only;
    }
    std::vector<std::string> wine_common;
    for (const std::string& name : wine_order) {
        if (std::find(common.begin(), common.end(), name) != common.end()) wine_common.push_back(name);
    }
    EXPECT_EQ(common, wine_common);
}

TEST_F(WineRegedit, WineStartsAfterOurImport) {
    // The first import makes the key, the second changes its section in place.
    scratch_.put("HALFLIFE.REG", fixture("import-five-lines.reg"));
    ASSERT_EQ(ours({"HALFLIFE.REG"}).status, 0);
    std::string second = fixture("import-five-lines.reg");
    second.replace(second.find("2.5"), 3, "1.8");
    scratch_.put("HALFLIFE.REG", second);
    ASSERT_EQ(ours({"HALFLIFE.REG"}).status, 0);
    std::string out;
    EXPECT_EQ(run_wine(prefix_, {"wine", "reg", "query",
                                 "HKCU\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR",
                                 "/v", "gamma"}, &out), 0);
    EXPECT_NE(out.find("1.8"), std::string::npos) << out;
}

// Started in the game's folder inside a prefix that wineboot made, with no
// WINEPREFIX and a ~/.wine of its own, our regedit changes the game's
// prefix, and Wine reads the value there; with the game's server running too.
TEST_F(WineRegedit, StartedInTheGamesFolderTheGamesPrefixGetsTheValues) {
    const std::string game = prefix_ + "/drive_c/Sierra/Half-Life";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(scratch_ / ".wine/dosdevices");
    const std::string other = scratch_.put(".wine/user.reg", fixture("wine-user-before.reg"));
    write_file(game + "/HALFLIFE.REG", fixture("import-five-lines.reg"));
    RunOptions options;
    options.env = {{"HOME", scratch_.path()}, {"PATH", "/usr/bin:/bin"}, {"TMPDIR", wine_temp(prefix_)}};
    options.cwd = game;
    Outcome imported = run_regedit({"HALFLIFE.REG"}, options);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(read_file(other), fixture("wine-user-before.reg"));
    std::string out;
    EXPECT_EQ(run_wine(prefix_, {"wine", "reg", "query",
                                 "HKCU\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR",
                                 "/v", "gamma"}, &out), 0);
    EXPECT_NE(out.find("2.5"), std::string::npos) << out;
    // While the game runs, the change goes through its server all the same.
    start_persistent_server();
    std::string second = fixture("import-five-lines.reg");
    second.replace(second.find("2.5"), 3, "1.8");
    write_file(game + "/HALFLIFE.REG", second);
    Outcome through_server = run_regedit({"HALFLIFE.REG"}, options);
    ASSERT_EQ(through_server.status, 0) << through_server.err;
    EXPECT_EQ(run_wine(prefix_,
                       {"wine", "reg", "query", "HKCU\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR", "/v",
                        "gamma"},
                       &out),
              0);
    EXPECT_NE(out.find("1.8"), std::string::npos) << out;
    EXPECT_EQ(read_file(other), fixture("wine-user-before.reg"));
}

// The keys of OUR_IMPORT as an export of ours gives them, values by name.
TreeKey sorted_test_key(TreeKey tree) {
    TreeKey* key = tree_find(tree, {u"Software", u"Lumvex Test"});
    if (key == nullptr) return {};
    std::vector<TreeKey*> keys = {key};
    for (TreeKey& sub : key->subkeys) keys.push_back(&sub);
    for (TreeKey* k : keys) {
        std::sort(k->values.begin(), k->values.end(),
                  [](const RegValue& a, const RegValue& b) { return compare_names(a.name, b.name) < 0; });
    }
    return *key;
}

// While a server runs (the game), our regedit hands imports and exports to
// Wine's: the server has the values at once and keeps them when it ends. A
// server started with another TMPDIR than ours is reached all the same,
// never a second server started beside it.
TEST_F(WineRegedit, WhileTheServerRunsWineMakesTheChange) {
    for (bool other_tmpdir : {false, true}) {
        std::string tmpdir = other_tmpdir ? scratch_ / "other-tmp" : "";
        if (other_tmpdir) std::filesystem::create_directory(tmpdir);
        start_persistent_server(tmpdir);
        ASSERT_TRUE(wine_server_running(prefix_));
        std::string import = OUR_IMPORT;
        std::string value = other_tmpdir ? "second" : "first";
        import.replace(import.find("1.000000"), 8, value);
        // Deletions too (a key made and removed again, a value removed), and
        // a string of control characters.
        import += "\r\n[HKCU\\Software\\Lumvex Test\\Gone]\r\n\"x\"=\"1\"\r\n"
                  "[-HKCU\\Software\\Lumvex Test\\Gone]\r\n[HKCU\\Software\\Lumvex Test]\r\n\"blob\"=-\r\n"
                  "\"ctl\"=\"line\\nbreak\\r\ttab\"\r\n";
        scratch_.put("ours.reg", import);
        Outcome imported = ours({"ours.reg"});
        ASSERT_EQ(imported.status, 0) << imported.err;

        // The server has the values now: Wine and our export read them from it.
        std::string out;
        EXPECT_EQ(run_wine(prefix_, {"wine", "reg", "query", "HKCU\\Software\\Lumvex Test", "/v", "plain"},
                           &out, "", tmpdir), 0);
        EXPECT_NE(out.find(value), std::string::npos) << out;
        Outcome exported = ours({"/e", "live.reg", "HKEY_CURRENT_USER\\Software\\Lumvex Test"});
        EXPECT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exported.err.find("warning"), std::string::npos) << exported.err;
        std::string live = scratch_.get("live.reg");
        EXPECT_EQ(live.rfind("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumvex Test]\r\n", 0), 0u) << live;
        EXPECT_NE(live.find("\r\n\"accents \x82\x81\"=\"caf\x82 \xe1 \xb0\"\r\n"), std::string::npos) << live;
        EXPECT_EQ(live.find("Gone"), std::string::npos) << live;
        EXPECT_EQ(live.find("\"blob\""), std::string::npos) << live;
        TreeKey wrote = sorted_test_key(tree_of(scratch_ / "ours.reg"));
        TreeKey read = sorted_test_key(tree_of(scratch_ / "live.reg"));
        EXPECT_TRUE(trees_equal(wrote, read)) << tree_dump(wrote) << "---\n" << tree_dump(read);

        // The server keeps them in user.reg when it ends, in a file that parses.
        run_wine(prefix_, {"wineserver", "-k"}, nullptr, "", tmpdir);
        wait_for_server();
        ASSERT_FALSE(wine_server_running(prefix_));
        std::string hive = read_file(prefix_ + "/user.reg");
        TreeKey whole;
        bool found = false;
        std::string error;
        EXPECT_TRUE(tree_from_hive(hive, {}, whole, found, error)) << error;
        EXPECT_NE(hive.find("\"plain\"=\"" + value + "\"\n"), std::string::npos);
        Outcome from_file = ours({"/e", "file.reg", "HKEY_CURRENT_USER\\Software\\Lumvex Test"});
        EXPECT_EQ(from_file.status, 0) << from_file.err;
        EXPECT_EQ(scratch_.get("file.reg"), live);
    }
}

}  // namespace

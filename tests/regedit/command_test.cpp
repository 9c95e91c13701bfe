// The regedit executable as the dialog and users run it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "regedit/user_reg/hive.h"
#include "regedit/import_file.h"
#include "regedit/tree.h"
#include "regedit/tree_testing.h"
#include "regedit/user_reg/hive_store.h"
#include "regedit_run.h"

using namespace regedit_test;

namespace {

const std::string HALFLIFE_REG = fixture("import-five-lines.reg");

TEST(RegeditCommand, UnknownCommandLinesPrintUsageAndExit2) {
    Scratch scratch;
    const std::vector<std::vector<std::string>> cases = {
        {}, {"/s"}, {"/x", "a.reg"}, {"-"}, {"--e", "f", "HKCU"}, {"/e", "only-file"},
        {"/e", "f", "HKCU", "extra"}, {"/e", "/e", "f", "HKCU"}, {"-help"}, {"--help", "a.reg"},
        {"/?", "/e", "f", "HKCU"}, {"--which-registry", "a.reg"},
    };
    for (const auto& args : cases) {
        Outcome outcome = run_regedit(args, with_registry(scratch / "user.reg", scratch.path()));
        EXPECT_EQ(outcome.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(outcome.err.rfind("usage: regedit", 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_EQ(scratch.names(), std::vector<std::string>{});
}

TEST(RegeditCommand, HelpAndVersionGoToTheStandardOutput) {
    Scratch scratch;
    const std::pair<std::string, std::string> cases[] = {
        {"--help", "usage: regedit"}, {"/?", "usage: regedit"}, {"-?", "usage: regedit"},
        {"--version", "regedit (lumvex) " LUMVEX_VERSION "\n"},
    };
    for (const auto& [arg, start] : cases) {
        Outcome outcome = run_regedit({arg}, with_registry(scratch / "user.reg", scratch.path()));
        EXPECT_EQ(outcome.status, 0) << arg;
        EXPECT_EQ(outcome.out.rfind(start, 0), 0u) << arg << ": " << outcome.out;
        EXPECT_EQ(outcome.err, "") << arg;
    }
    EXPECT_EQ(scratch.names(), std::vector<std::string>{});
}

// Lumvex's own round trip on a machine with nothing: export, import, export.
TEST(RegeditCommand, DialogRoundTripOnABareMachine) {
    Scratch home;
    RunOptions options;
    options.env = {{"HOME", home.path()}, {"PATH", "/usr/bin:/bin"}};
    options.cwd = home.path();
    const std::vector<std::string> export_args = {"/e", "HALFLIFE.REG", PROFILE_KEY};

    Outcome first = run_regedit(export_args, options);
    EXPECT_EQ(first.status, 3);
    EXPECT_NE(first.err.find("does not exist"), std::string::npos) << first.err;
    EXPECT_EQ(home.get("HALFLIFE.REG"), "REGEDIT4\r\n\r\n");

    home.put("HALFLIFE.REG", HALFLIFE_REG);
    Outcome import = run_regedit({"HALFLIFE.REG"}, options);
    EXPECT_EQ(import.status, 0) << import.err;
    std::string registry = home.get(".local/share/lumvex/user.reg");
    EXPECT_EQ(registry.rfind("WINE REGISTRY Version 2\n;; All keys relative to", 0), 0u) << registry;
    // The new key is stamped now, in seconds and as a FILETIME that agree.
    const std::string header = "[Software\\\\Valve\\\\Half-Life\\\\Player Profiles\\\\Player\\\\CVAR] ";
    size_t at = registry.find(header);
    ASSERT_NE(at, std::string::npos) << registry;
    unsigned long long seconds = 0, filetime = 0;
    ASSERT_EQ(std::sscanf(registry.c_str() + at + header.size(), "%llu\n#time=%llx", &seconds, &filetime), 2);
    EXPECT_LE(std::llabs(static_cast<long long>(seconds) - static_cast<long long>(time(nullptr))), 60);
    EXPECT_EQ(filetime / 10000000 - 11644473600ULL, seconds);

    Outcome again = run_regedit({"-E", "HALFLIFE.REG", PROFILE_KEY, "/S"}, options);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(home.get("HALFLIFE.REG"),
              "REGEDIT4\r\n\r\n[" + std::string(PROFILE_KEY) +
                  "]\r\n\"brightness\"=\"1\"\r\n\"gamma\"=\"2.5\"\r\n\r\n");
}

TEST(RegeditCommand, ChoosesTheRegistryFile) {
    Scratch scratch;
    std::filesystem::create_directories(scratch / "prefix/dosdevices");
    std::filesystem::create_directories(scratch / "home/.wine");
    std::filesystem::create_directories(scratch / "bare");
    std::filesystem::create_directories(scratch / "not-a-prefix");
    scratch.put("a-file", "");
    struct Case {
        std::map<std::string, std::string> env;
        std::string path;  // empty: refused with `message`
        bool create_folder;
        std::string message;
    };
    const std::string s = scratch.path();
    const Case cases[] = {
        {{{"LUMVEX_REGISTRY", s + "/own.reg"}, {"WINEPREFIX", s + "/prefix"}}, s + "/own.reg", false, ""},
        {{{"WINEPREFIX", s + "/prefix"}, {"HOME", s + "/home"}}, s + "/prefix/user.reg", false, ""},
        {{{"HOME", s + "/bare"}, {"XDG_DATA_HOME", s + "/data"}}, s + "/data/lumvex/user.reg", true, ""},
        {{{"HOME", s + "/bare"}, {"XDG_DATA_HOME", "relative"}},
         s + "/bare/.local/share/lumvex/user.reg", true, ""},
        // A setting naming something missing never falls back to another registry.
        {{{"WINEPREFIX", s + "/missing"}, {"HOME", s + "/home"}}, "", false,
         "WINEPREFIX names " + s + "/missing, which is not an existing folder"},
        {{{"WINEPREFIX", s + "/a-file"}, {"HOME", s + "/bare"}}, "", false,
         "WINEPREFIX names " + s + "/a-file, which is not an existing folder"},
        {{{"WINEPREFIX", s + "/not-a-prefix"}, {"HOME", s + "/home"}}, "", false,
         "WINEPREFIX names " + s + "/not-a-prefix, which Wine has not set up as a prefix (a Wine prefix holds "
         "the folder dosdevices, or the folder drive_c beside system.reg or user.reg); name the folder that "
         "holds the game's drive_c"},
        {{{"LUMVEX_REGISTRY", s + "/gone/user.reg"}, {"HOME", s + "/home"}}, "", false,
         "LUMVEX_REGISTRY names " + s + "/gone/user.reg, whose folder " + s + "/gone does not exist"},
    };
    const char* names[] = {"LUMVEX_REGISTRY", "WINEPREFIX", "STEAM_COMPAT_DATA_PATH", "HOME", "XDG_DATA_HOME"};
    std::map<std::string, std::string> saved;
    for (const char* name : names) {
        if (const char* value = std::getenv(name)) saved[name] = value;
    }
    scratch.put("HALFLIFE.REG", HALFLIFE_REG);
    const std::vector<std::string> before = scratch.names();
    // The place is looked for from the working folder, here one in no prefix.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(s);
    for (const Case& c : cases) {
        for (const char* name : names) {
            auto it = c.env.find(name);
            if (it == c.env.end()) unsetenv(name);
            else setenv(name, it->second.c_str(), 1);
        }
        regedit::RegistryPlace place;
        std::string error;
        EXPECT_EQ(regedit::registry_place(place, error), c.message.empty()) << c.message;
        EXPECT_EQ(place.path, c.path);
        EXPECT_EQ(place.create_folder, c.create_folder) << c.path;
        EXPECT_EQ(error, c.message);
        if (c.message.empty()) continue;
        RunOptions options;
        options.env = c.env;
        options.cwd = s;
        for (const auto& [args, what] : {std::pair<std::vector<std::string>, std::string>{
                                             {"HALFLIFE.REG"}, "; nothing was imported"},
                                         {{"/e", "out.reg", PROFILE_KEY}, "; nothing was exported"}}) {
            Outcome outcome = run_regedit(args, options);
            EXPECT_EQ(outcome.status, 1) << outcome.err;
            EXPECT_NE(outcome.err.find(c.message + what), std::string::npos) << outcome.err;
        }
        EXPECT_EQ(scratch.names(), before);
        EXPECT_EQ(std::filesystem::is_empty(scratch / "home/.wine"), true);
    }
    for (const char* name : names) {
        if (saved.count(name)) setenv(name, saved[name].c_str(), 1);
        else unsetenv(name);
    }
    std::filesystem::current_path(was);
}

TEST(RegeditCommand, ExportRefusals) {
    Scratch scratch;
    std::string registry = scratch.put("user.reg", fixture("wine-user-before.reg"));
    RunOptions options = with_registry(registry, scratch.path());
    Outcome other = run_regedit({"/e", "out.reg", "HKEY_LOCAL_MACHINE\\Software"}, options);
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("outside HKEY_CURRENT_USER"), std::string::npos) << other.err;
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.reg"));

    // A key not there yet is no failure: its own status, the registry named.
    Outcome missing = run_regedit({"/e", "out.reg", "HKCU\\Software\\Nothing\\"}, options);
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("does not exist in " + registry + "; out.reg holds only the header"),
              std::string::npos) << missing.err;
    EXPECT_EQ(scratch.get("out.reg"), "REGEDIT4\r\n\r\n");

    // A failure names the registry that was read.
    Outcome unwritable = run_regedit({"/e", "no-folder/out.reg", "HKCU\\Software"}, options);
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("; nothing was exported from " + registry + "\n"), std::string::npos)
        << unwritable.err;

    Outcome onto_registry = run_regedit({"/e", "user.reg", "HKCU\\Software"}, options);
    EXPECT_EQ(onto_registry.status, 1);
    EXPECT_NE(onto_registry.err.find("is the registry file itself"), std::string::npos);
    EXPECT_EQ(read_file(registry), fixture("wine-user-before.reg"));

    const std::pair<std::string, std::string> unparsable[] = {
        {"WINE REGISTRY Version 2\n\n[A] 1\nbroken\n", " cannot be parsed: line 4"},
        {"", " cannot be parsed: line 1: empty file"},
        // A file of NULs, as a crash can leave it: no line ends at all.
        {std::string(1000, '\0'), " cannot be parsed: line 1: not a Wine registry file"},
    };
    for (const auto& [text, message] : unparsable) {
        scratch.put("user.reg", text);
        Outcome broken = run_regedit({"/e", "out2.reg", "HKCU\\A"}, options);
        EXPECT_EQ(broken.status, 1);
        EXPECT_NE(broken.err.find(registry + message), std::string::npos) << broken.err;
        EXPECT_FALSE(std::filesystem::exists(scratch / "out2.reg"));
    }
}

TEST(RegeditCommand, ImportOfABadFileChangesNothing) {
    Scratch scratch;
    std::string before = fixture("wine-user-before.reg");
    std::string registry = scratch.put("user.reg", before);
    scratch.put("good.reg", HALFLIFE_REG);
    scratch.put("bad.reg", "REGEDIT4\r\n\r\n[HKCU\\X]\r\n\"a\"=\"unclosed\r\n");
    scratch.put("other.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"good.reg", "bad.reg"}, "bad.reg: line 4: missing closing quote"},
        {{"other.reg"}, "other.reg: line 3: key \"HKEY_LOCAL_MACHINE\\X\" is outside"},
        {{"good.reg", "absent.reg"}, "cannot open absent.reg: No such file"},
    };
    for (const auto& [args, message] : cases) {
        Outcome outcome = run_regedit(args, with_registry(registry, scratch.path()));
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
        EXPECT_EQ(scratch.get("user.reg"), before);
    }
}

// Keys and values made of awkward bytes go into the registry and come out of
// an export as they went in; no name makes the editor touch another file.
TEST(RegeditCommand, AwkwardBytesRoundTripThroughTheRegistry) {
    Scratch scratch;
    std::string all_bytes;
    for (int b = 1; b < 256; ++b) {
        if (b != '\n' && b != '\r') all_bytes += static_cast<char>(b);
    }
    std::string quoted;  // the bytes as a quoted REGEDIT4 text
    for (char c : all_bytes) quoted += c == '"' ? "\\\"" : c == '\\' ? "\\\\" : std::string(1, c);
    std::string import = "REGEDIT4\r\n\r\n[HKCU\\Software\\..\\..\\etc/passwd\\[x]=y\\" +
                         all_bytes.substr(0, 40) + "]\r\n\"" + quoted + "\"=\"" + quoted +
                         "\\0\\n\\r\"\r\n@=hex(7):" + "41,00,\\\r\n  42,00,00\r\n" +
                         "\"big\"=\"" + std::string(100000, 'z') + "\"\r\n";
    scratch.put("in.reg", import);
    RunOptions options = with_registry(scratch / "user.reg", scratch.path());
    Outcome in = run_regedit({"in.reg"}, options);
    ASSERT_EQ(in.status, 0) << in.err;
    Outcome out = run_regedit({"/e", "out.reg", "HKCU\\Software"}, options);
    ASSERT_EQ(out.status, 0) << out.err;
    std::vector<regedit::ImportOp> sent, got;
    std::string error;
    ASSERT_TRUE(regedit::parse_import(import, sent, error)) << error;
    ASSERT_TRUE(regedit::parse_import(scratch.get("out.reg"), got, error)) << error;
    regedit::TreeKey a, b;
    regedit::tree_apply(a, sent);
    regedit::tree_apply(b, got);
    EXPECT_TRUE(regedit::trees_equal(a, b)) << regedit::tree_dump(a) << "---\n" << regedit::tree_dump(b);
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"in.reg", "out.reg", "user.reg"}));
}

// A registry file that is a link stays a link; the file it names changes, and
// keeps its mode.
TEST(RegeditCommand, ImportFollowsALinkedRegistryFile) {
    Scratch scratch;
    std::filesystem::create_directories(scratch / "prefix");
    std::filesystem::create_directories(scratch / "elsewhere");
    std::string target = scratch.put("elsewhere/user.reg", fixture("wine-user-before.reg"));
    chmod(target.c_str(), 0600);
    std::string link = scratch / "prefix/user.reg";
    std::filesystem::create_symlink(target, link);
    scratch.put("HALFLIFE.REG", HALFLIFE_REG);
    Outcome outcome = run_regedit({"HALFLIFE.REG"}, with_registry(link, scratch.path()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(read_file(target).find("\"gamma\"=\"2.5\"\n"), std::string::npos);
    struct stat st{};
    stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// An export file of a linked name replaces the link; the file it named,
// the registry included, is never written through it or imported.
TEST(RegeditCommand, LinksNamedLikeTheFileAreReplacedNeverFollowed) {
    const std::string victim_text = "someone else's file\n";
    for (bool symbolic : {true, false}) {
        Scratch scratch;
        std::string registry = scratch.put("user.reg", fixture("wine-user-before.reg"));
        std::string victim = scratch.put("victim", victim_text);
        auto link = [&](const std::string& target, const std::string& name) {
            std::filesystem::remove(scratch / name);
            if (symbolic) std::filesystem::create_symlink(target, scratch / name);
            else std::filesystem::create_hard_link(target, scratch / name);
        };
        RunOptions options = with_registry(registry, scratch.path());
        link(victim, "HALFLIFE.REG");
        Outcome exported = run_regedit({"/e", "HALFLIFE.REG", PROFILE_KEY}, options);
        EXPECT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(read_file(victim), victim_text) << symbolic;
        EXPECT_FALSE(std::filesystem::is_symlink(scratch / "HALFLIFE.REG"));
        EXPECT_NE(scratch.get("HALFLIFE.REG").find("\"brightness\"=\"1.000000\""), std::string::npos);
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"HALFLIFE.REG", "user.reg", "victim"}));

        link(registry, "HALFLIFE.REG");
        for (const std::string& name : {std::string("HALFLIFE.REG"), registry}) {
            Outcome imported = run_regedit({name}, options);
            EXPECT_EQ(imported.status, 1) << name;
            EXPECT_NE(imported.err.find(name + " is the registry file itself; nothing was imported"),
                      std::string::npos) << imported.err;
            EXPECT_EQ(read_file(registry), fixture("wine-user-before.reg"));
        }
    }
}

// An export that would write the very bytes HALFLIFE.REG holds leaves that
// file as it is; anything else in its place, links holding the same bytes
// included, is replaced as always.
TEST(RegeditCommand, AnExportOfUnchangedBytesKeepsOnlyOurOwnPlainFile) {
    struct Case {
        const char* before;  // what HALFLIFE.REG is before the export
        bool kept;           // the same file afterwards
    };
    const Case cases[] = {
        {"our file, same bytes", true},
        {"our file, other bytes of the same size", false},
        {"link to a file with the same bytes", false},
        {"second name of a file with the same bytes", false},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        RunOptions options = with_registry(scratch.put("user.reg", fixture("wine-user-before.reg")), scratch.path());
        Outcome first = run_regedit({"/e", "fresh.reg", PROFILE_KEY}, options);
        ASSERT_EQ(first.status, 0) << first.err;
        const std::string bytes = scratch.get("fresh.reg");
        const std::string before(c.before);
        const std::string name = scratch / "HALFLIFE.REG";
        if (before.starts_with("our file, same")) {
            scratch.put("HALFLIFE.REG", bytes);
        } else if (before.starts_with("our file, other")) {
            std::string other = bytes;
            other[other.size() / 2] ^= 1;
            scratch.put("HALFLIFE.REG", other);
        } else if (before.starts_with("link")) {
            std::filesystem::create_symlink(scratch.put("other", bytes), name);
        } else {
            std::filesystem::create_hard_link(scratch.put("other", bytes), name);
        }
        struct stat was{};
        ASSERT_EQ(lstat(name.c_str(), &was), 0);
        Outcome exported = run_regedit({"/e", "HALFLIFE.REG", PROFILE_KEY}, options);
        EXPECT_EQ(exported.status, 0) << c.before << ": " << exported.err;
        struct stat now{};
        ASSERT_EQ(lstat(name.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino == was.st_ino, c.kept) << c.before;
        EXPECT_TRUE(S_ISREG(now.st_mode)) << c.before;
        EXPECT_EQ(now.st_nlink, 1u) << c.before;
        EXPECT_EQ(scratch.get("HALFLIFE.REG"), bytes) << c.before;
        if (std::filesystem::exists(scratch / "other")) {
            EXPECT_EQ(scratch.get("other"), bytes) << c.before;
        }
    }
}

// Whether `user` may run the executable (its folders may be closed to others).
bool user_can_run_regedit(uid_t user) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(user) != 0 || setuid(user) != 0) _exit(1);
        _exit(access(REGEDIT_BINARY, X_OK) == 0 ? 0 : 1);
    }
    return wait_status(pid) == 0;
}

// The section of the key HALFLIFE_REG writes, as user.reg names it.
const std::string PROFILE_SECTION = "[Software\\\\Valve\\\\Half-Life\\\\Player Profiles\\\\Player\\\\CVAR] 1\n";

// A registry of several MiB whose last section, the one the import changes,
// has a fault on its last line; `line` is that line's number.
std::string large_hive_with_a_fault(size_t& line) {
    std::string hive = "WINE REGISTRY Version 2\n\n#arch=win64\n\n";
    line = 5;
    for (int key = 0; hive.size() < (size_t{3} << 20); ++key, line += 5) {
        hive += "[Bulk\\\\" + std::to_string(key) + "] 1\n#time=1\n\"v\"=\"value\"\n\"w\"=dword:00000001\n\n";
    }
    return hive + PROFILE_SECTION + "\"v\"=dword:\n";
}

// Each way the registry file can be unusable: a message naming the file and
// the cause, exit 1, the file as it was and nothing left beside it.
TEST(RegeditCommand, UnusableRegistryFileIsLeftAlone) {
    const std::string before = fixture("wine-user-before.reg");
    size_t fault_line = 0;
    const std::string large = large_hive_with_a_fault(fault_line);
    const std::string large_fault = "/user.reg cannot be parsed: line " + std::to_string(fault_line + 1) +
                                    ": bad dword value";
    const uid_t nobody = 65534;
    const bool root = geteuid() == 0;
    const bool nobody_runs = !root || user_can_run_regedit(nobody);
    std::vector<std::string> skipped;
    struct Case {
        const char* what;
        std::string hive;       // the registry's text, or empty for a folder
        mode_t file_mode;
        mode_t folder_mode;
        bool lock_exists;
        long size_limit;
        std::string message;
    };
    const Case cases[] = {
        {"unparsable", "WINE REGISTRY Version 2\n\n" + PROFILE_SECTION + "\"v\"=dword:\n", 0644, 0755, false, -1,
         "/user.reg cannot be parsed: line 4: bad dword value"},
        {"not a registry", "REGEDIT4\r\n", 0644, 0755, false, -1, "not a Wine registry file"},
        {"a folder", "", 0755, 0755, false, -1, "/user.reg: it is a folder"},
        {"unreadable", before, 0000, 0755, true, -1, "cannot open " /* path */},
        {"read-only folder", before, 0644, 0555, false, -1, "cannot create the lock file"},
        {"read-only folder, lock present", before, 0644, 0555, true, -1,
         "cannot create a new copy of the registry file in "},
        {"disk full", before, 0644, 0755, false, 4096, "cannot write the new copy"},
        // The fault outweighs any failure to write the copy, as when nothing is written before the check.
        {"a fault at the end of a large file", large, 0644, 0755, false, -1, large_fault},
        {"a fault at the end of a large file, disk full", large, 0644, 0755, false, 4096, large_fault},
        {"a fault at the end of a large file, read-only folder, lock present", large, 0644, 0555, true, -1,
         large_fault},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        std::string folder = scratch / "prefix";
        std::filesystem::create_directory(folder);
        std::string registry = folder + "/user.reg";
        if (c.hive.empty()) std::filesystem::create_directory(registry);
        else write_file(registry, c.hive);
        if (c.lock_exists) write_file(registry + ".lock", "");
        write_file(scratch / "HALFLIFE.REG", HALFLIFE_REG);
        RunOptions options = with_registry(registry, scratch.path());
        options.file_size_limit = c.size_limit;
        bool needs_other_user = c.file_mode == 0000 || c.folder_mode == 0555;
        if (needs_other_user && !nobody_runs) {
            skipped.push_back(c.what);
            continue;
        }
        if (needs_other_user && root) {
            options.user = nobody;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path())) {
                chown(entry.path().c_str(), nobody, nobody);
            }
            chown(scratch.path().c_str(), nobody, nobody);
        }
        if (!c.hive.empty()) chmod(registry.c_str(), c.file_mode);
        chmod(folder.c_str(), c.folder_mode);

        Outcome outcome = run_regedit({"HALFLIFE.REG"}, options);
        chmod(folder.c_str(), 0755);
        chmod(registry.c_str(), 0644);
        EXPECT_EQ(outcome.status, 1) << c.what << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.what << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(folder), std::string::npos) << c.what << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("nothing was imported"), std::string::npos) << outcome.err;
        if (!c.hive.empty()) {
            EXPECT_EQ(read_file(registry), c.hive) << c.what;
        }
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            if (name != "user.reg" && !(c.lock_exists && name == "user.reg.lock")) left.push_back(name);
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << c.what;
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << "running as root, and user nobody cannot run " << REGEDIT_BINARY
                     << ", so these permission cases were skipped: " << testing::PrintToString(skipped);
    }
}

// A registry that Wine still loads though some of its lines cannot be read
// (a junk line, a block of NULs, a cut last line, a key name that cannot be
// read): where the faults lie in sections the import leaves alone, it makes
// its change, keeps every other byte as it was and names the first faulty
// line of each such section in a warning.
TEST(RegeditCommand, FaultsInSectionsTheImportLeavesAloneAreKept) {
    const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";
    const std::string a = "[A] 1\n#time=1\n\"a\"=\"1\"\n\n";
    struct Case {
        const char* what;
        std::string hive;
        std::string lines;  // the faulty lines the warning names
    };
    const Case cases[] = {
        {"a junk line", head + a + "[B] 1\njunk\n\"b\"=\"2\"\n\n", "line 11: unrecognized line"},
        {"a NUL block", head + a + "[B] 1\n" + std::string(300, '\0') + "\n\"b\"=\"2\"\n\n", "line 11: unrecognized line"},
        {"a cut last line", head + a + "[Zebra] 1\n\"b\"=\"2\"\n\"c\"=\"cut", "line 12: bad string value"},
        {"a cut continuation", head + a + "[Zebra] 1\n\"b\"=hex:01,\\\n", "line 12: the file ends after a \\ continuation"},
        {"a key name that cannot be read", head + a + "[B\\\\\n\"b\"=\"2\"\n\n", "line 10: bad key name"},
        {"a value before the first key", head + "\"x\"=\"1\"\n\n" + a, "line 6: a value outside a key"},
        {"faults in two sections", head + "[A] 1\n?\n\n[B] 1\n\"b\"=dword:\n\n", "line 7: unrecognized line; line 10: bad dword value"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        const std::string registry = scratch.put("user.reg", c.hive);
        scratch.put("HALFLIFE.REG", HALFLIFE_REG);
        const Outcome outcome = run_regedit({"HALFLIFE.REG"}, with_registry(registry, scratch.path()));
        EXPECT_EQ(outcome.status, 0) << c.what << ": " << outcome.err;
        EXPECT_EQ(outcome.err, "regedit: warning: the registry file " + registry +
                                   " has lines that cannot be read, which Wine passes over and this import kept as "
                                   "they were (" + c.lines + ")\n")
            << c.what;
        // The old text is there byte for byte, the new section added to it.
        const std::string text = scratch.get("user.reg");
        const size_t added = text.find(PROFILE_SECTION.substr(0, PROFILE_SECTION.size() - 3));
        ASSERT_NE(added, std::string::npos) << c.what << ": " << text;
        const size_t end = text.find("\n[", added);
        std::string without = text.substr(0, added) + (end == std::string::npos ? "" : text.substr(end + 1));
        if (without.size() == c.hive.size() + 1 && without.back() == '\n') without.pop_back();
        EXPECT_EQ(without, c.hive) << c.what;
        EXPECT_NE(text.find("\"brightness\"=\"1\"\n\"gamma\"=\"2.5\"\n", added), std::string::npos) << c.what;
    }
}

// A fault in a section the import must change (rewrite or drop) refuses it,
// naming the line, the file as it was.
TEST(RegeditCommand, AFaultInASectionTheImportChangesRefusesIt) {
    const std::string head = "WINE REGISTRY Version 2\n\n#arch=win64\n\n[A] 1\n\"a\"=\"1\"\n\n";
    const std::string deletes = "REGEDIT4\r\n\r\n[-HKEY_CURRENT_USER\\Doomed]\r\n";
    struct Case {
        const char* what;
        std::string hive;
        std::string import;
        std::string message;
    };
    const Case cases[] = {
        {"junk in the key's section", head + PROFILE_SECTION + "\"gamma\"=\"1\"\njunk\n", HALFLIFE_REG,
         "line 10: unrecognized line"},
        {"a cut line in the key's last section", head + PROFILE_SECTION + "\n" + PROFILE_SECTION + "\"x\"=\"cut",
         HALFLIFE_REG, "line 11: bad string value"},
        {"text after the key's name", head + PROFILE_SECTION.substr(0, PROFILE_SECTION.size() - 1) + " x\n", HALFLIFE_REG,
         "line 8: unexpected text after the key name"},
        {"junk in a key the import deletes", head + "[Doomed\\\\Sub] 1\n\"d\"=dword:\n", deletes,
         "line 9: bad dword value"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        const std::string registry = scratch.put("user.reg", c.hive);
        scratch.put("in.reg", c.import);
        const Outcome outcome = run_regedit({"in.reg"}, with_registry(registry, scratch.path()));
        EXPECT_EQ(outcome.status, 1) << c.what;
        EXPECT_EQ(outcome.err, "regedit: the registry file " + registry + " cannot be parsed: " + c.message +
                                   "; nothing was imported\n")
            << c.what;
        EXPECT_EQ(scratch.get("user.reg"), c.hive) << c.what;
    }
}

TEST(RegeditCommand, NewRegistryFileFollowsTheUmask) {
    const std::pair<mode_t, mode_t> cases[] = {{077, 0600}, {022, 0644}, {002, 0664}};
    for (const auto& [mask, mode] : cases) {
        Scratch scratch;
        scratch.put("HALFLIFE.REG", HALFLIFE_REG);
        RunOptions options = with_registry(scratch / "user.reg", scratch.path());
        options.umask = mask;
        ASSERT_EQ(run_regedit({"HALFLIFE.REG"}, options).status, 0);
        struct stat st{};
        ASSERT_EQ(stat((scratch / "user.reg").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mask;
    }
}

// Root importing into a user's prefix leaves every file there to the user,
// and a lock file root left behind does not lock the user out.
TEST(RegeditCommand, ImportAsRootLeavesTheFolderToItsOwner) {
    const uid_t nobody = 65534;
    if (geteuid() != 0 || !user_can_run_regedit(nobody)) {
        GTEST_SKIP() << "needs root, and user nobody able to run " << REGEDIT_BINARY;
    }
    for (bool registry_exists : {true, false}) {
        Scratch scratch;
        std::string prefix = scratch / "prefix";
        std::filesystem::create_directory(prefix);
        if (registry_exists) write_file(prefix + "/user.reg", fixture("wine-user-before.reg"));
        scratch.put("HALFLIFE.REG", HALFLIFE_REG);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path())) {
            chown(entry.path().c_str(), nobody, nobody);
        }
        chown(scratch.path().c_str(), nobody, nobody);
        RunOptions options = with_registry(prefix + "/user.reg", scratch.path());
        ASSERT_EQ(run_regedit({"HALFLIFE.REG"}, options).status, 0);
        for (const auto& entry : std::filesystem::directory_iterator(prefix)) {
            struct stat st{};
            lstat(entry.path().c_str(), &st);
            EXPECT_EQ(st.st_uid, nobody) << entry.path() << (registry_exists ? "" : " (new registry)");
            EXPECT_EQ(st.st_gid, nobody) << entry.path();
        }
        // A lock file root's killed import left, as root made it before.
        write_file(prefix + "/user.reg.lock", "");
        chmod((prefix + "/user.reg.lock").c_str(), 0644);
        chown((prefix + "/user.reg.lock").c_str(), 0, 0);
        options.user = nobody;
        Outcome as_owner = run_regedit({"HALFLIFE.REG"}, options);
        EXPECT_EQ(as_owner.status, 0) << as_owner.err;
        // A lock file the owner made a hard link to a file of root's: root's
        // import takes the lock on it and leaves that file root's.
        std::string secret = scratch.put("secret", "root's own");
        chown(secret.c_str(), 0, 0);
        chmod(secret.c_str(), 0600);
        ASSERT_EQ(link(secret.c_str(), (prefix + "/user.reg.lock").c_str()), 0);
        options.user = 0;
        Outcome linked = run_regedit({"HALFLIFE.REG"}, options);
        EXPECT_EQ(linked.status, 0) << linked.err;
        struct stat st{};
        ASSERT_EQ(stat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(read_file(secret), "root's own");
        EXPECT_FALSE(std::filesystem::exists(prefix + "/user.reg.lock"));
    }
}

// Links where a file is expected are never followed to a missing place.
TEST(RegeditCommand, LinksToNothingAreRefused) {
    struct Case {
        const char* link;             // the name made a link to a missing file
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"prefix/user.reg.lock", {"HALFLIFE.REG"}, "cannot create the lock file "},
        {"prefix/user.reg", {"HALFLIFE.REG"}, ", which does not exist; nothing was imported"},
        {"prefix/user.reg", {"/e", "out.reg", PROFILE_KEY}, ", which does not exist; nothing was exported"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        std::filesystem::create_directory(scratch / "prefix");
        if (std::string(c.link) != "prefix/user.reg") {
            write_file(scratch / "prefix/user.reg", fixture("wine-user-before.reg"));
        }
        std::filesystem::create_symlink(scratch / "missing", scratch / c.link);
        scratch.put("HALFLIFE.REG", HALFLIFE_REG);
        Outcome outcome = run_regedit(c.args, with_registry(scratch / "prefix/user.reg", scratch.path()));
        EXPECT_EQ(outcome.status, 1) << c.link;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.link << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(scratch / c.link), std::string::npos) << outcome.err;
        EXPECT_TRUE(std::filesystem::is_symlink(scratch / c.link)) << c.link;
        EXPECT_FALSE(std::filesystem::exists(scratch / "missing")) << c.link;
        EXPECT_FALSE(std::filesystem::exists(scratch / "out.reg")) << c.link;
    }
}

// The name of the server folder of `prefix`: "server-<device>-<inode>".
std::string server_folder_name(const std::string& prefix) {
    struct stat st{};
    stat(prefix.c_str(), &st);
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return name;
}

// A Wine server for the prefix holds the lock in its server folder.
class FakeWineServer {
public:
    // The server's folder goes under `temp` (the tests' TMPDIR unless a test
    // gives a folder of its own, so that tests running at once never share a top folder).
    FakeWineServer(const std::string& prefix, const std::string& session,
                   const std::string& temp = temp_root()) {
        std::string top = temp + "/" + (session.empty() ? ".wine-" + std::to_string(getuid()) : session);
        if (!session.empty()) write_file(prefix + "/wineserver", session);
        made_top_ = !std::filesystem::exists(top);
        top_ = top;
        folder_ = top + "/" + server_folder_name(prefix);
        std::filesystem::create_directories(folder_);
        // Wine's own modes: a folder of the user's alone.
        chmod(top.c_str(), 0700);
        chmod(folder_.c_str(), 0700);
        fd_ = open((folder_ + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        fcntl(fd_, F_SETLK, &lock);
    }
    ~FakeWineServer() {
        close(fd_);
        std::filesystem::remove_all(folder_);
        if (made_top_) std::filesystem::remove_all(top_);
    }

private:
    std::string top_, folder_;
    bool made_top_ = false;
    int fd_ = -1;
};

// With no wine program to hand the work to (the lock's holder is no
// wineserver and PATH is unset), an import is refused and an export warns.
TEST(RegeditCommand, RunningWineServerRefusesImportsAndWarnsOnExports) {
    for (const std::string& session : {std::string("wine-lumvex") + std::to_string(getpid()), std::string()}) {
        Scratch scratch;
        std::string prefix = scratch / "prefix";
        std::filesystem::create_directories(prefix + "/dosdevices");
        std::string before = fixture("wine-user-before.reg");
        write_file(prefix + "/user.reg", before);
        scratch.put("HALFLIFE.REG", HALFLIFE_REG);
        RunOptions options;
        options.env = {{"WINEPREFIX", prefix}, {"HOME", "/nonexistent"}, {"TMPDIR", temp_root()}};
        options.cwd = scratch.path();
        {
            FakeWineServer server(prefix, session);
            Outcome import = run_regedit({"HALFLIFE.REG"}, options);
            EXPECT_EQ(import.status, 1) << session;
            EXPECT_NE(import.err.find("a Wine server is running for the prefix " + prefix),
                      std::string::npos) << import.err;
            EXPECT_EQ(read_file(prefix + "/user.reg"), before);
            Outcome exported = run_regedit({"/e", "out.reg", PROFILE_KEY}, options);
            EXPECT_EQ(exported.status, 0);
            EXPECT_NE(exported.err.find("warning: a Wine server is running"), std::string::npos);
            EXPECT_NE(scratch.get("out.reg").find("\"brightness\"=\"1.000000\""), std::string::npos);
        }
        // Once the server has ended its lock is free again.
        Outcome after = run_regedit({"HALFLIFE.REG"}, options);
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_NE(read_file(prefix + "/user.reg").find("\"brightness\"=\"1\"\n"), std::string::npos);
    }
}

// A holder removes the lock file before it lets go; an importer that was
// waiting on the removed file must wait again on the one the name now has.
TEST(RegeditCommand, AWaiterWhoseLockFileWasRemovedLocksAgain) {
    Scratch scratch;
    std::string registry = scratch.put("user.reg", fixture("wine-user-before.reg"));
    std::string lock_path = registry + ".lock";
    scratch.put("HALFLIFE.REG", HALFLIFE_REG);
    int first = open(lock_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(first, LOCK_EX), 0);
    pid_t waiter = start_regedit({"HALFLIFE.REG"}, with_registry(registry, scratch.path()), scratch / "err");
    // The waiter has opened the first file once it waits on it.
    for (int i = 0; i < 200; ++i) {
        bool opened = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(waiter) + "/fd")) {
            std::error_code ignored;
            opened = opened || std::filesystem::read_symlink(entry.path(), ignored) == lock_path;
        }
        if (opened) break;
        usleep(10000);
    }
    usleep(50000);
    unlink(lock_path.c_str());
    int second = open(lock_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(second, LOCK_EX), 0);
    close(first);
    usleep(300000);
    int status = 0;
    EXPECT_EQ(waitpid(waiter, &status, WNOHANG), 0) << "the import ran without the lock";
    EXPECT_EQ(read_file(registry), fixture("wine-user-before.reg"));
    unlink(lock_path.c_str());
    close(second);
    EXPECT_EQ(wait_status(waiter), 0);
    EXPECT_NE(read_file(registry).find("\"gamma\"=\"2.5\"\n"), std::string::npos);
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"HALFLIFE.REG", "err", "user.reg"}));
}

// A stand-in for wine on PATH: "wine regedit /S FILE" keeps FILE as the
// server's registry, "wine regedit /e FILE KEY" gives that back; FAKE_WINE
// makes it do nothing, or fail.
const char FAKE_WINE[] =
    "#!/bin/sh\n"
    "echo \"$0 uid=$(id -u) WINEPREFIX=$WINEPREFIX $*\" >> \"$FAKE_WINE_LOG\"\n"
    "case \"$FAKE_WINE\" in\n"
    "  fail) echo 'wine: something broke' >&2; exit 3 ;;\n"
    "  ignore) exit 0 ;;\n"
    "esac\n"
    "held=\"$FAKE_WINE_LOG.held\"\n"
    "case \"$2\" in\n"
    "  /S) cp \"$3\" \"$held\" ;;\n"
    "  /e) if [ -f \"$held\" ]; then cp \"$held\" \"$3\"; else echo \"regedit: Unable to open the registry key '$4'.\"; fi ;;\n"
    "esac\n";

// While a server runs for the prefix, the work goes to wine, never to the
// file; what wine did not do is a failure, not a success.
TEST(RegeditCommand, WhileAServerRunsTheWorkGoesToWine) {
    Scratch scratch;
    std::string prefix = scratch / "prefix";
    std::filesystem::create_directories(scratch / "bin");
    std::filesystem::create_directories(prefix + "/dosdevices");
    std::string before = fixture("wine-user-before.reg");
    write_file(prefix + "/user.reg", before);
    std::string wine = scratch.put("bin/wine", FAKE_WINE);
    chmod(wine.c_str(), 0755);
    scratch.put("HALFLIFE.REG", HALFLIFE_REG);
    RunOptions options;
    options.env = {{"WINEPREFIX", prefix}, {"HOME", "/nonexistent"}, {"TMPDIR", scratch.path()},
                   {"PATH", scratch / "bin" + ":/usr/bin:/bin"}, {"FAKE_WINE_LOG", scratch / "log"}};
    options.cwd = scratch.path();
    FakeWineServer server(prefix, "", scratch.path());

    Outcome imported = run_regedit({"HALFLIFE.REG"}, options);
    EXPECT_EQ(imported.status, 0) << imported.err;
    std::string held = scratch.get("log.held");
    EXPECT_EQ(held.rfind("\xff\xfeW\0i\0n\0d\0o\0w\0s\0 \0R\0e\0g\0", 0), 0u);
    std::vector<regedit::ImportOp> sent, kept;
    std::string error;
    ASSERT_TRUE(regedit::parse_import(HALFLIFE_REG, sent, error)) << error;
    ASSERT_TRUE(regedit::parse_import(held, kept, error)) << error;
    regedit::TreeKey a, b;
    regedit::tree_apply(a, sent);
    regedit::tree_apply(b, kept);
    EXPECT_TRUE(regedit::trees_equal(a, b)) << regedit::tree_dump(a) << "---\n" << regedit::tree_dump(b);
    EXPECT_EQ(read_file(prefix + "/user.reg"), before);
    Outcome exported = run_regedit({"/e", "out.reg", PROFILE_KEY}, options);
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(scratch.get("out.reg"), "REGEDIT4\r\n\r\n[" + std::string(PROFILE_KEY) +
                                          "]\r\n\"brightness\"=\"1\"\r\n\"gamma\"=\"2.5\"\r\n\r\n");
    std::string log = scratch.get("log");
    EXPECT_NE(log.find("WINEPREFIX=" + prefix + " regedit /S import.reg\n"), std::string::npos) << log;
    EXPECT_NE(log.find("WINEPREFIX=" + prefix + " regedit /e export.reg HKEY_CURRENT_USER\\Software\\Valve"),
              std::string::npos) << log;

    const std::pair<std::string, std::string> failures[] = {
        {"ignore", "Wine's regedit exported nothing for HKEY_CURRENT_USER\\Software\\Valve"
                   "\\Half-Life\\Player Profiles\\Player\\CVAR; the import through Wine did not complete"},
        {"fail", "regedit ended with status 3 (wine: something broke); the import through Wine did not complete"},
    };
    std::filesystem::remove(scratch / "log.held");
    for (const auto& [mode, message] : failures) {
        options.env["FAKE_WINE"] = mode;
        Outcome outcome = run_regedit({"HALFLIFE.REG"}, options);
        EXPECT_EQ(outcome.status, 1) << mode;
        EXPECT_NE(outcome.err.find(message), std::string::npos) << mode << ": " << outcome.err;
        EXPECT_EQ(read_file(prefix + "/user.reg"), before);
    }
    // An import that only deletes is not taken for made either when Wine
    // said it succeeded and did nothing.
    options.env["FAKE_WINE"] = "ignore";
    std::string deletion = scratch.put("delete.reg", "REGEDIT4\r\n\r\n[-HKEY_CURRENT_USER\\Software\\Valve]\r\n");
    Outcome deleted = run_regedit({"delete.reg"}, options);
    EXPECT_EQ(deleted.status, 1);
    EXPECT_NE(deleted.err.find("Wine's regedit exported nothing for HKEY_CURRENT_USER\\Software\\Valve;"),
              std::string::npos) << deleted.err;
    std::filesystem::remove(deletion);
    options.env["FAKE_WINE"] = "fail";
    Outcome failed_export = run_regedit({"/e", "failed.reg", PROFILE_KEY}, options);
    EXPECT_EQ(failed_export.status, 1);
    EXPECT_NE(failed_export.err.find("; nothing was exported"), std::string::npos) << failed_export.err;
    EXPECT_FALSE(std::filesystem::exists(scratch / "failed.reg"));
    // Wine's files went through a folder of our own, removed afterwards; what
    // is left beside the test's files is the stand-in server's own folder.
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{".wine-" + std::to_string(getuid()), "HALFLIFE.REG",
                                                         "bin", "log", "out.reg", "prefix"}));
}

// Prefixes as the game managers lay them out, each with only what Wine makes
// there, in one folder: Lutris's, Bottles' (drive_c beside the registry files),
// PlayOnLinux's (set up, no user.reg saved yet), a plain one, Steam's for a
// game it runs through Proton, and folders that are no prefix.
class PrefixLayouts {
public:
    PrefixLayouts() {
        const std::string hive = fixture("wine-user-before.reg");
        for (const char* prefix : {"home/Games/half-life", "home/.local/share/bottles/bottles/Half-Life",
                                   "home/.PlayOnLinux/wineprefix/HalfLife", "home/hl-prefix",
                                   "home/.steam/steam/steamapps/compatdata/70/pfx", "home/.wine", "wine-home/.wine"}) {
            std::filesystem::create_directories(root_ / prefix + "/drive_c/Sierra/Half-Life");
            if (std::string(prefix).find("bottles") == std::string::npos) {
                std::filesystem::create_directories(root_ / prefix + "/dosdevices");
            }
            if (std::string(prefix).find("PlayOnLinux") == std::string::npos) {
                root_.put(std::string(prefix) + "/user.reg", hive);
                root_.put(std::string(prefix) + "/system.reg", "WINE REGISTRY Version 2\n");
            }
        }
        // Not Wine's: a copy of a drive_c alone, Steam's game folder, an empty
        // ~/.wine some tool made and one holding something else.
        std::filesystem::create_directories(root_ / "home/backup/drive_c/Sierra/Half-Life");
        std::filesystem::create_directories(root_ / "home/.steam/steam/steamapps/common/Half-Life");
        std::filesystem::create_directories(root_ / "home/.steam/steam/steamapps/compatdata/80");
        std::filesystem::create_directories(root_ / "empty-home/.wine");
        std::filesystem::create_directories(root_ / "odd-home/.wine/Sierra");
        std::filesystem::create_directories(root_ / "bare-home");
    }
    const Scratch& root() const { return root_; }
    std::string operator/(const std::string& name) const { return root_ / name; }

    // Every file's bytes, by its path below the root.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
            if (entry.is_regular_file()) {
                out[entry.path().string().substr(root_.path().size() + 1)] = read_file(entry.path());
            }
        }
        return out;
    }

private:
    Scratch root_;
};

// Which registry an import changes, started in the game's folder as players
// start it; a refusal changes nothing anywhere.
TEST(RegeditCommand, TheGamesPrefixIsFoundFromItsFolder) {
    PrefixLayouts layouts;
    const std::string game = "/drive_c/Sierra/Half-Life";
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;  // HOME is "home" unless given; paths below the root
        std::string cwd;
        std::string changed;  // the registry file that gets the values; empty: refused with `message`
        std::string message;  // or, for a registry found, why that one
    };
    const Case cases[] = {
        {"Lutris, with ~/.wine", {}, "home/Games/half-life" + game, "home/Games/half-life/user.reg", "the Wine prefix ~/Games/half-life, which holds this folder"},
        {"Lutris, at the prefix itself", {}, "home/Games/half-life", "home/Games/half-life/user.reg", "the Wine prefix ~/Games/half-life, which is this folder"},
        {"Bottles", {}, "home/.local/share/bottles/bottles/Half-Life" + game,
         "home/.local/share/bottles/bottles/Half-Life/user.reg", "the Wine prefix ~/.local/share/bottles/bottles/Half-Life, which holds this folder"},
        {"PlayOnLinux, no user.reg yet", {{"HOME", "bare-home"}}, "home/.PlayOnLinux/wineprefix/HalfLife" + game,
         "home/.PlayOnLinux/wineprefix/HalfLife/user.reg", "@/home/.PlayOnLinux/wineprefix/HalfLife, which holds this folder"},
        {"WINEPREFIX wins over the folder", {{"WINEPREFIX", "home/hl-prefix"}}, "home/Games/half-life" + game,
         "home/hl-prefix/user.reg", "the Wine prefix ~/hl-prefix, which WINEPREFIX names"},
        {"Steam through Proton", {{"STEAM_COMPAT_DATA_PATH", "home/.steam/steam/steamapps/compatdata/70"}},
         "home/.steam/steam/steamapps/common/Half-Life", "home/.steam/steam/steamapps/compatdata/70/pfx/user.reg", "the Wine prefix ~/.steam/steam/steamapps/compatdata/70/pfx of the game Steam runs through Proton (STEAM_COMPAT_DATA_PATH)"},
        {"no prefix holds the folder: ~/.wine", {}, "home/backup/drive_c/Sierra/Half-Life", "home/.wine/user.reg", "the Wine prefix ~/.wine, Wine's default, as no Wine prefix holds this folder"},
        {"no prefix, no ~/.wine", {{"HOME", "bare-home"}}, "home/backup/drive_c",
         "bare-home/.local/share/lumvex/user.reg", "Lumvex's own registry file, which no game reads: no Wine prefix holds this folder and there is no ~/.wine"},
        {"no prefix, an empty ~/.wine", {{"HOME", "empty-home"}}, "home/backup",
         "empty-home/.local/share/lumvex/user.reg", "Lumvex's own registry file, which no game reads: no Wine prefix holds this folder and ~/.wine is empty (Wine has not set it up)"},
        {"~/.wine that is no prefix", {{"HOME", "odd-home"}}, "home/backup", "",
         "/odd-home/.wine is a folder that Wine has not set up as a prefix (a Wine prefix holds the folder "
         "dosdevices, or the folder drive_c beside system.reg or user.reg)"},
        {"WINEPREFIX naming the game's folder", {{"WINEPREFIX", "home/Games/half-life" + game}}, "home", "",
         "Half-Life, which Wine has not set up as a prefix (a Wine prefix holds the folder dosdevices, or the "
         "folder drive_c beside system.reg or user.reg); the Wine prefix that holds it is "},
        {"WINEPREFIX naming drive_c", {{"WINEPREFIX", "home/Games/half-life/drive_c"}}, "home", "",
         "/drive_c, which Wine has not set up as a prefix"},
        {"WINEPREFIX naming ~/Games", {{"WINEPREFIX", "home/Games"}}, "home/Games/half-life" + game, "",
         "/Games, which Wine has not set up as a prefix"},
        {"Steam before the game's first start", {{"STEAM_COMPAT_DATA_PATH", "home/.steam/steam/steamapps/compatdata/80"}},
         "home/.steam/steam/steamapps/common/Half-Life", "",
         "/80, whose pfx Wine has not set up as a prefix yet (a Wine prefix holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layouts.root().put(c.cwd + "/HALFLIFE.REG", HALFLIFE_REG);
        const std::map<std::string, std::string> before = layouts.files();
        RunOptions options;
        options.env = {{"HOME", layouts / "home"}, {"PATH", "/usr/bin:/bin"}};
        for (const auto& [name, value] : c.env) options.env[name] = layouts / value;
        options.cwd = layouts / c.cwd;
        Outcome which = run_regedit({"--which-registry"}, options);
        Outcome outcome = run_regedit({"HALFLIFE.REG"}, options);
        std::map<std::string, std::string> after = layouts.files();
        // A reason starting with "@" names a prefix outside HOME, from the root.
        std::string why = c.message[0] == '@' ? "the Wine prefix " + layouts.root().path() + c.message.substr(1)
                                              : c.message;
        if (c.changed.empty()) {
            EXPECT_EQ(outcome.status, 1);
            EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
            EXPECT_EQ(which.status, 1);
            EXPECT_EQ(which.out, "");
            EXPECT_EQ(which.err, outcome.err.substr(0, outcome.err.rfind("; nothing was imported")) + "\n");
            EXPECT_NE(outcome.err.find("; nothing was imported"), std::string::npos) << outcome.err;
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(which.status, 0) << which.err;
            EXPECT_EQ(which.out, "registry: " + (layouts / c.changed) + "\nwhy:      " + why + "\n");
            EXPECT_NE(after[c.changed].find("\"gamma\"=\"2.5\"\n"), std::string::npos) << after[c.changed];
            after.erase(c.changed);
            std::map<std::string, std::string> unchanged = before;
            unchanged.erase(c.changed);
            EXPECT_EQ(after, unchanged) << "only " << c.changed << " changes; its lock is gone again";
        }
        std::filesystem::remove(layouts / (c.cwd + "/HALFLIFE.REG"));
        std::filesystem::remove_all(layouts / "bare-home/.local");
        std::filesystem::remove_all(layouts / "empty-home/.local");
        layouts.root().put("home/.PlayOnLinux/wineprefix/HalfLife/user.reg", "");
        std::filesystem::remove(layouts / "home/.PlayOnLinux/wineprefix/HalfLife/user.reg");
        for (const char* prefix : {"home/Games/half-life", "home/.local/share/bottles/bottles/Half-Life",
                                   "home/hl-prefix", "home/.steam/steam/steamapps/compatdata/70/pfx", "home/.wine"}) {
            layouts.root().put(std::string(prefix) + "/user.reg", fixture("wine-user-before.reg"));
        }
    }
}

// The prefix found from the folder is the one whose Wine server is looked
// for, and the one handed to wine while that server runs.
TEST(RegeditCommand, ThePrefixFoundFromTheFolderIsServedAsWINEPREFIX) {
    PrefixLayouts layouts;
    const std::string prefix = layouts / "home/Games/half-life";
    const std::string game = prefix + "/drive_c/Sierra/Half-Life";
    layouts.root().put("home/Games/half-life/drive_c/Sierra/Half-Life/HALFLIFE.REG", HALFLIFE_REG);
    std::filesystem::create_directories(layouts / "bin");
    std::string wine = layouts.root().put("bin/wine", FAKE_WINE);
    chmod(wine.c_str(), 0755);
    const std::string before = read_file(prefix + "/user.reg");
    RunOptions options;
    options.env = {{"HOME", layouts / "home"}, {"TMPDIR", layouts.root().path()}, {"PATH", "/nonexistent"},
                   {"FAKE_WINE_LOG", layouts / "log"}};
    options.cwd = game;
    FakeWineServer server(prefix, "", layouts.root().path());
    Outcome refused = run_regedit({"HALFLIFE.REG"}, options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("a Wine server is running for the prefix " + prefix + ";"), std::string::npos)
        << refused.err;
    options.env["PATH"] = layouts / "bin" + ":/usr/bin:/bin";
    Outcome handed = run_regedit({"HALFLIFE.REG"}, options);
    EXPECT_EQ(handed.status, 0) << handed.err;
    EXPECT_NE(read_file(layouts / "log").find("WINEPREFIX=" + prefix + " regedit /S import.reg\n"),
              std::string::npos) << read_file(layouts / "log");
    EXPECT_EQ(read_file(prefix + "/user.reg"), before);
    EXPECT_EQ(read_file(layouts / "home/.wine/user.reg"), fixture("wine-user-before.reg"));
}

// A process of `user` (0: ours) doing `body` in a child, ended with the object.
class Process {
public:
    Process(uid_t user, const std::function<void()>& body) {
        pid_ = fork();
        if (pid_ != 0) return;
        if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(126);
        body();
        _exit(127);
    }
    ~Process() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A stand-in Wine server process: a copy of sleep named wineserver in
// `bin`, working in a folder named as the prefix's server folder.
std::unique_ptr<Process> server_process(uid_t user, const std::string& bin, const std::string& prefix) {
    std::string program = bin + "/wineserver";
    std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
    chmod(program.c_str(), 0755);
    std::string work = std::filesystem::path(bin).parent_path().string() + "/" + server_folder_name(prefix);
    std::filesystem::create_directories(work);
    if (user != 0) chown(work.c_str(), user, user);
    auto process = std::make_unique<Process>(user, [=] {
        if (chdir(work.c_str()) != 0) _exit(126);
        execl(program.c_str(), "wineserver", "60", static_cast<char*>(nullptr));
    });
    // Ready once /proc shows the program working there.
    for (int i = 0; i < 200; ++i) {
        std::error_code ignored;
        auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(process->pid()) + "/exe", ignored);
        if (exe == program) break;
        usleep(10000);
    }
    return process;
}

// A process of `user` holding the lock of `lock_file`, which it opens.
std::unique_ptr<Process> lock_holder_process(uid_t user, const std::string& lock_file) {
    auto process = std::make_unique<Process>(user, [=] {
        int fd = open(lock_file.c_str(), O_RDWR);
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) _exit(126);
        pause();
    });
    for (int i = 0; i < 200; ++i) {
        int fd = open(lock_file.c_str(), O_RDONLY);
        struct flock probe{};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        bool held = fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        if (fd >= 0) close(fd);
        if (held) break;
        usleep(10000);
    }
    return process;
}

uid_t nobody_user() {
    const passwd* entry = getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

// A prefix, a stand-in wine on PATH that logs, and the options to import as
// we are; every folder open to others, so that they can run there.
struct HandOffScene {
    Scratch scratch;
    std::string prefix = scratch / "prefix";
    std::string before = fixture("wine-user-before.reg");
    RunOptions options;
    HandOffScene() {
        chmod(scratch.path().c_str(), 0755);
        for (const char* folder : {"prefix/dosdevices", "bin", "tmp", "log"}) {
            std::filesystem::create_directories(scratch / folder);
        }
        chmod((scratch / "log").c_str(), 0777);
        write_file(prefix + "/user.reg", before);
        std::string wine = scratch.put("bin/wine", FAKE_WINE);
        chmod(wine.c_str(), 0755);
        scratch.put("HALFLIFE.REG", HALFLIFE_REG);
        options.env = {{"WINEPREFIX", prefix}, {"HOME", "/nonexistent"}, {"TMPDIR", scratch / "tmp"},
                       {"PATH", scratch / "bin" + ":/usr/bin:/bin"}, {"FAKE_WINE_LOG", scratch / "log/wine"}};
        options.cwd = scratch.path();
    }
    std::string log() const { return scratch.get("log/wine"); }
};

// Root's regedit takes no other user's process or lock for a Wine server:
// such a server neither runs a program beside it as root nor holds an
// import back, which goes to the file as with no server at all.
TEST(RegeditCommand, OtherUsersWineServersAreNotTrusted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
    const uid_t nobody = nobody_user();
    enum Attack { PROCESS, LOCK_IN_THEIR_FOLDER, LOCK_THEY_HOLD };
    for (Attack attack : {PROCESS, LOCK_IN_THEIR_FOLDER, LOCK_THEY_HOLD}) {
        HandOffScene scene;
        std::unique_ptr<Process> attacker;
        if (attack == PROCESS) {
            // Their own "wineserver" with a "wine" beside it that would run as root.
            std::string bin = scene.scratch / "evil/bin";
            std::filesystem::create_directories(bin);
            std::string evil = scene.scratch.put("evil/bin/wine", "#!/bin/sh\ntouch " + scene.scratch / "log/ran-as-root" + "\n");
            chmod(evil.c_str(), 0755);
            chown((scene.scratch / "evil").c_str(), nobody, nobody);
            chown(bin.c_str(), nobody, nobody);
            chown(evil.c_str(), nobody, nobody);
            attacker = server_process(nobody, bin, scene.prefix);
        } else {
            // Wine's folders for root's servers in TMPDIR, made by someone else
            // or with a lock file someone else holds.
            std::string top = scene.scratch / "tmp/.wine-0";
            std::string folder = top + "/" + server_folder_name(scene.prefix);
            std::filesystem::create_directories(folder);
            chmod(top.c_str(), attack == LOCK_IN_THEIR_FOLDER ? 0700 : 0711);
            chmod(folder.c_str(), attack == LOCK_IN_THEIR_FOLDER ? 0700 : 0711);
            write_file(folder + "/lock", "");
            chown((folder + "/lock").c_str(), nobody, nobody);
            if (attack == LOCK_IN_THEIR_FOLDER) {
                chown(folder.c_str(), nobody, nobody);
                chown(top.c_str(), nobody, nobody);
            }
            attacker = lock_holder_process(nobody, folder + "/lock");
        }
        Outcome imported = run_regedit({"HALFLIFE.REG"}, scene.options);
        EXPECT_EQ(imported.status, 0) << attack << ": " << imported.err;
        EXPECT_NE(read_file(scene.prefix + "/user.reg").find("\"gamma\"=\"2.5\"\n"), std::string::npos) << attack;
        EXPECT_EQ(scene.log(), "") << attack;
        EXPECT_FALSE(std::filesystem::exists(scene.scratch / "log/ran-as-root")) << attack;
    }
}

// The wine beside the server's wineserver runs only where no group and no
// user but root and the server's own can change it or a folder above it;
// else the one on PATH does.
TEST(RegeditCommand, WineBesideTheServerRunsOnlyWhenNoOneElseCanChangeIt) {
    struct Case {
        const char* what;
        mode_t wine_mode, bin_mode, above_mode;
        bool other_owner;  // the wine program belongs to another user (root only)
        bool beside;
    };
    const Case cases[] = {
        {"the server's own", 0755, 0755, 0755, false, true},
        {"wine writable by its group", 0775, 0755, 0755, false, false},
        {"wine writable by others", 0757, 0755, 0755, false, false},
        {"its folder writable by others", 0755, 0777, 0755, false, false},
        {"a folder above writable by its group", 0755, 0755, 0775, false, false},
        {"wine of another user", 0755, 0755, 0755, true, false},
    };
    for (const Case& c : cases) {
        if (c.other_owner && geteuid() != 0) continue;
        HandOffScene scene;
        std::string above = scene.scratch / "wine-install";
        std::string bin = above + "/bin";
        std::filesystem::create_directories(bin);
        std::string wine = scene.scratch.put("wine-install/bin/wine", FAKE_WINE);
        chmod(wine.c_str(), c.wine_mode);
        chmod(bin.c_str(), c.bin_mode);
        if (c.other_owner) chown(wine.c_str(), nobody_user(), nobody_user());
        std::unique_ptr<Process> server = server_process(0, bin, scene.prefix);
        chmod(above.c_str(), c.above_mode);
        Outcome imported = run_regedit({"HALFLIFE.REG"}, scene.options);
        EXPECT_EQ(imported.status, 0) << c.what << ": " << imported.err;
        std::string log = scene.log();
        EXPECT_EQ(log.rfind(c.beside ? wine : scene.scratch / "bin/wine", 0), 0u) << c.what << ": " << log;
        EXPECT_EQ(log.find(c.beside ? scene.scratch / "bin/wine" : wine), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(read_file(scene.prefix + "/user.reg"), scene.before) << c.what;
    }
}

// Root reaches the server of the prefix's owner as that owner: Wine never
// runs as root for another user's prefix.
TEST(RegeditCommand, RootRunsWineAsThePrefixOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
    const uid_t nobody = nobody_user();
    HandOffScene scene;
    chown(scene.prefix.c_str(), nobody, nobody);
    std::string bin = scene.scratch / "server-bin";
    std::filesystem::create_directories(bin);
    std::unique_ptr<Process> server = server_process(nobody, bin, scene.prefix);
    Outcome imported = run_regedit({"HALFLIFE.REG"}, scene.options);
    EXPECT_EQ(imported.status, 0) << imported.err;
    std::string log = scene.log();
    EXPECT_NE(log.find(" uid=" + std::to_string(nobody) + " WINEPREFIX=" + scene.prefix + " regedit /S import.reg\n"),
              std::string::npos) << log;
    EXPECT_EQ(log.find(" uid=0 "), std::string::npos) << log;
    EXPECT_EQ(read_file(scene.prefix + "/user.reg"), scene.before);
    // Nothing of the hand-off is left in TMPDIR.
    EXPECT_TRUE(std::filesystem::is_empty(scene.scratch / "tmp"));
}

// The temporary folder root hands to the prefix's owner is that user's to
// change: one they swap for a link to another folder gets root to empty
// nothing but the folder it made.
TEST(RegeditCommand, RootEmptiesOnlyTheTemporaryFolderItMade) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
    const uid_t nobody = nobody_user();
    HandOffScene scene;
    chown(scene.prefix.c_str(), nobody, nobody);
    // Root's TMPDIR is open to all, as /tmp is.
    chmod((scene.scratch / "tmp").c_str(), 01777);
    std::filesystem::create_directories(scene.scratch / "victim");
    std::string victim = scene.scratch.put("victim/keep", "root's");
    std::string wine = scene.scratch.put("bin/wine", "#!/bin/sh\nhere=$(pwd)\nmv \"$here\" \"$here.moved\" && ln -s " +
                                                         scene.scratch / "victim" + " \"$here\"\n");
    chmod(wine.c_str(), 0755);
    std::string bin = scene.scratch / "server-bin";
    std::filesystem::create_directories(bin);
    std::unique_ptr<Process> server = server_process(nobody, bin, scene.prefix);
    run_regedit({"HALFLIFE.REG"}, scene.options);
    EXPECT_EQ(read_file(victim), "root's");
}

// The prefix's wineserver file is read only as a small regular file: a FIFO
// there holds no run, a link to a device fills no memory.
TEST(RegeditCommand, AWineserverFileIsReadOnlyAsASmallFile) {
    enum Kind { FIFO, DEVICE_LINK, LARGE };
    for (Kind kind : {FIFO, DEVICE_LINK, LARGE}) {
        Scratch scratch;
        std::string prefix = scratch / "prefix";
        std::filesystem::create_directories(prefix + "/dosdevices");
        write_file(prefix + "/user.reg", fixture("wine-user-before.reg"));
        std::string named = prefix + "/wineserver";
        if (kind == FIFO) mkfifo(named.c_str(), 0644);
        if (kind == DEVICE_LINK) std::filesystem::create_symlink("/dev/zero", named);
        if (kind == LARGE) write_file(named, std::string(1 << 20, 'w'));
        scratch.put("HALFLIFE.REG", HALFLIFE_REG);
        RunOptions options;
        options.env = {{"WINEPREFIX", prefix}, {"HOME", "/nonexistent"}, {"TMPDIR", scratch.path()}};
        options.cwd = scratch.path();
        pid_t pid = start_regedit({"HALFLIFE.REG"}, options, scratch / "err");
        int status = -1;
        bool ended = false;
        for (int i = 0; i < 1000 && !ended; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) usleep(10000);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << kind << ": regedit did not end";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << kind << ": " << scratch.get("err");
        EXPECT_NE(read_file(prefix + "/user.reg").find("\"gamma\"=\"2.5\"\n"), std::string::npos) << kind;
    }
}

// A hive of about `bytes` bytes: the fixture's header and many small keys.
std::string big_hive(size_t bytes) {
    std::string hive = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
    for (int i = 0; hive.size() < bytes; ++i) {
        hive += "\n[Filler\\\\Key" + std::to_string(100000 + i) + "] 1798693145\n#time=1dd98e3a91a37d6\n"
                "\"Name\"=\"some text of a value\"\n\"Number\"=dword:00000064\n";
    }
    return hive;
}

TEST(RegeditCommand, KilledImportsNeverLeaveATornFile) {
    Scratch scratch;
    std::string registry = scratch.put("user.reg", big_hive(1 << 20));
    RunOptions options = with_registry(registry, scratch.path());
    // Kills land from the start of a run to past its end.
    scratch.put("in.reg", "REGEDIT4\r\n\r\n[HKCU\\Killed]\r\n\"v\"=\"first\"\r\n");
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_regedit({"in.reg"}, options).status, 0);
    long run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start).count();
    int seen_new = 0;
    for (int round = 0; round < 40; ++round) {
        std::string value = "round " + std::to_string(round);
        scratch.put("in.reg", "REGEDIT4\r\n\r\n[HKCU\\Killed]\r\n\"v\"=\"" + value + "\"\r\n");
        std::string old_text = read_file(registry);
        pid_t pid = start_regedit({"in.reg"}, options, scratch / "err");
        usleep(static_cast<useconds_t>(run_us * 3 / 2 * round / 40));
        kill(pid, SIGKILL);
        wait_status(pid);
        std::string text = read_file(registry);
        bool is_new = text.find("\"v\"=\"" + value + "\"\n") != std::string::npos;
        seen_new += is_new;
        if (!is_new) {
            EXPECT_EQ(text, old_text) << round;
        }
        regedit::TreeKey tree;
        bool found = false;
        std::string error;
        EXPECT_TRUE(regedit::tree_from_hive(text, {}, tree, found, error)) << round << ": " << error;
    }
    // A later import clears copies and the lock file that killed runs left behind.
    scratch.put("in.reg", "REGEDIT4\r\n\r\n[HKCU\\Killed]\r\n\"v\"=\"last\"\r\n");
    EXPECT_EQ(run_regedit({"in.reg"}, options).status, 0);
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"err", "in.reg", "user.reg"}));
    std::printf("%d of 40 killed imports had finished\n", seen_new);
}

// Runs regedit and waits at most five seconds for it; a run still going then
// is killed and reported as status -1.
Outcome run_regedit_bounded(const std::vector<std::string>& args, const RunOptions& options, const Scratch& scratch) {
    const pid_t pid = start_regedit(args, options, scratch / "err");
    Outcome outcome;
    for (int waited = 0; waited < 500; ++waited) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            outcome.err = scratch.get("err");
            return outcome;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    wait_status(pid);
    outcome.err = scratch.get("err");
    return outcome;
}

// A registry name that reaches a FIFO or a device is refused at once by
// import and export alike, naming what it is: never read until a writer
// comes, or for ever, and before any lock file is made beside it.
TEST(RegeditCommand, RegistryThatIsNoRegularFileIsRefused) {
    struct Case {
        const char* what;
        const char* kind;
    };
    const Case cases[] = {{"fifo", "a FIFO"}, {"/dev/zero", "a character device"}, {"/dev/urandom", "a character device"}};
    for (const Case& c : cases) {
        Scratch scratch;
        const std::string registry = scratch / "user.reg";
        if (std::string(c.what) == "fifo") {
            ASSERT_EQ(mkfifo(registry.c_str(), 0600), 0);
            // A link where the lock file would go: an import that took the
            // lock before it looked at the file would fail on it instead.
            std::filesystem::create_symlink("nowhere", registry + ".lock");
        } else {
            std::filesystem::create_symlink(c.what, registry);
        }
        scratch.put("HALFLIFE.REG", HALFLIFE_REG);
        const RunOptions options = with_registry(registry, scratch.path());
        const std::pair<std::vector<std::string>, const char*> runs[] = {
            {{"HALFLIFE.REG"}, "nothing was imported"},
            {{"/e", "out.reg", PROFILE_KEY}, "nothing was exported"},
        };
        for (const auto& [args, said] : runs) {
            const Outcome outcome = run_regedit_bounded(args, options, scratch);
            EXPECT_EQ(outcome.status, 1) << c.what << " " << args[0] << ": " << outcome.err;
            EXPECT_NE(outcome.err.find(std::string("it is ") + c.kind + ", not a regular file"), std::string::npos)
                << c.what << ": " << outcome.err;
            EXPECT_NE(outcome.err.find(said), std::string::npos) << outcome.err;
        }
        EXPECT_FALSE(std::filesystem::exists(scratch / "out.reg")) << c.what;
        std::filesystem::remove(registry + ".lock");
        std::filesystem::remove(registry);
    }
}

// So is a file to import that reaches a FIFO or a device, before the
// registry is touched.
TEST(RegeditCommand, AnImportFileThatIsNoRegularFileIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"fifo", "a FIFO"}, {"/dev/zero", "a character device"}, {"/dev/urandom", "a character device"}};
    for (const auto& [what, kind] : cases) {
        Scratch scratch;
        const std::string registry = scratch.put("user.reg", fixture("wine-user-before.reg"));
        const std::string file = scratch / "HALFLIFE.REG";
        if (std::string(what) == "fifo") {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink(what, file);
        }
        const Outcome outcome = run_regedit_bounded({"HALFLIFE.REG"}, with_registry(registry, scratch.path()), scratch);
        EXPECT_EQ(outcome.status, 1) << what << ": " << outcome.err;
        EXPECT_NE(
            outcome.err.find(std::string("HALFLIFE.REG: it is ") + kind + ", not a regular file; nothing was imported"),
            std::string::npos)
            << what << ": " << outcome.err;
        EXPECT_EQ(read_file(registry), fixture("wine-user-before.reg")) << what;
    }
}

// Another program rewrites user.reg in place, without the lock, over and
// over while imports run: in place at the same size (a torn read would mix
// the two versions), and cut to nothing and written again. Every import either
// refuses, saying the file changed while it was read (or that it was empty,
// read between a cut and the write after it), or gives one whole version with
// its own change added; the file never holds a mix.
TEST(RegeditCommand, ARegistryRewrittenInPlaceDuringTheImportIsNeverMixed) {
    const std::string one = big_hive(1 << 20);
    std::string two = one;
    for (size_t at = two.find("some text"); at != std::string::npos; at = two.find("some text", at)) {
        two.replace(at, 9, "SOME TEXT");
    }
    ASSERT_EQ(two.size(), one.size());
    Scratch scratch;
    const std::string registry = scratch / "user.reg";
    const RunOptions options = with_registry(registry, scratch.path());
    int refused = 0, imported = 0;
    for (int round = 0; round < 30; ++round) {
        const std::string value = "round " + std::to_string(round);
        scratch.put("in.reg", "REGEDIT4\r\n\r\n[HKCU\\Raced]\r\n\"v\"=\"" + value + "\"\r\n");
        write_file(registry, one);
        // The writer keeps the file it opened: once the import has renamed its
        // copy over the name, what it writes no longer reaches the registry.
        const int fd = open(registry.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (int n = 0; !stop.load(); ++n) {
                const std::string& version = n % 2 == 0 ? two : one;
                if (n % 3 == 2 && ftruncate(fd, 0) != 0) return;
                if (pwrite(fd, version.data(), version.size(), 0) != static_cast<ssize_t>(version.size())) return;
                // Pauses of different lengths, so that some reads fall between two writes.
                usleep(static_cast<useconds_t>(n % 4 * 500));
            }
        });
        const Outcome outcome = run_regedit({"in.reg"}, options);
        stop = true;
        writer.join();
        close(fd);
        const std::string text = read_file(registry);
        if (outcome.status == 0) {
            ++imported;
            const std::string base = text.substr(0, one.size());
            EXPECT_TRUE(base == one || base == two) << round << ": not one whole version";
            const std::string added = text.substr(std::min(text.size(), one.size()));
            EXPECT_EQ(added.rfind("\n[Raced] ", 0), 0u) << round << ": " << added.substr(0, 200);
            EXPECT_NE(added.find("\"v\"=\"" + value + "\"\n"), std::string::npos) << round;
            EXPECT_EQ(added.find("\n[", 1), std::string::npos) << round;
        } else {
            ++refused;
            EXPECT_EQ(outcome.status, 1) << round;
            // Read between the cut and the write that follows it, the file was empty then.
            const bool changed = outcome.err.find(registry + " changed while it was read") != std::string::npos;
            const bool empty = outcome.err.find(registry + " cannot be parsed: line 1: empty file") != std::string::npos;
            EXPECT_TRUE(changed || empty) << round << ": " << outcome.err;
            EXPECT_TRUE(text == one || text == two) << round;
        }
    }
    std::printf("%d imports refused, %d imported\n", refused, imported);
}

TEST(RegeditCommand, SixteenConcurrentImportsAllLand) {
    Scratch scratch;
    std::string registry = scratch.put("user.reg", big_hive(256 << 10));
    RunOptions options = with_registry(registry, scratch.path());
    std::vector<pid_t> pids;
    for (int i = 0; i < 16; ++i) {
        std::string name = "in" + std::to_string(i) + ".reg";
        scratch.put(name, "REGEDIT4\r\n\r\n[HKCU\\Software\\Concurrent\\K" + std::to_string(i) +
                              "]\r\n\"v\"=dword:" + std::to_string(10000000 + i) + "\r\n");
        pids.push_back(start_regedit({name}, options, scratch / ("err" + std::to_string(i))));
    }
    for (pid_t pid : pids) EXPECT_EQ(wait_status(pid), 0);
    EXPECT_FALSE(std::filesystem::exists(registry + ".lock"));
    std::string text = read_file(registry);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NE(text.find("[Software\\\\Concurrent\\\\K" + std::to_string(i) + "] "), std::string::npos) << i;
        EXPECT_NE(text.find("\"v\"=dword:" + std::to_string(10000000 + i) + "\n"), std::string::npos) << i;
    }
}

// Exports of one file at once, as lumvex started twice in a game's folder
// makes them: each clears the copies killed runs left, and never takes the
// one another export is writing.
TEST(RegeditCommand, ConcurrentExportsOfOneFileAllSucceed) {
    Scratch scratch;
    std::string registry = scratch.put("user.reg", fixture("wine-user-before.reg"));
    RunOptions options = with_registry(registry, scratch.path());
    for (int round = 0; round < 40; ++round) {
        std::vector<pid_t> pids;
        for (int i = 0; i < 16; ++i) {
            pids.push_back(
                start_regedit({"/e", "out.reg", PROFILE_KEY}, options, scratch / ("err" + std::to_string(i))));
        }
        for (size_t i = 0; i < pids.size(); ++i) {
            EXPECT_EQ(wait_status(pids[i]), 0) << round << ": " << scratch.get("err" + std::to_string(i));
        }
        std::filesystem::remove(scratch / "out.reg");
        if (testing::Test::HasFailure()) break;
    }
    for (const std::string& name : scratch.names()) EXPECT_EQ(name.find(".out.reg.lumvex-new-"), std::string::npos);
}

// An export leaves no new copy beside its file: not when a file-size limit
// that would end the run makes it fail, nor when SIGTERM ends it; copies
// that killed runs left are cleared by the next export, a live writer's
// (locked) never.
TEST(RegeditCommand, AnExportLeavesNoCopyBeside) {
    Scratch scratch;
    std::string registry = scratch.put("user.reg", big_hive(4 << 20));
    RunOptions options = with_registry(registry, scratch.path());
    options.file_size_limit = 16;
    options.file_size_signal = true;
    Outcome limited = run_regedit({"/e", "out.reg", "HKEY_CURRENT_USER\\Filler"}, options);
    EXPECT_EQ(limited.status, 1) << limited.err;  // its message too is cut at the limit
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"user.reg"}));

    options = with_registry(registry, scratch.path());
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_regedit({"/e", "out.reg", "HKEY_CURRENT_USER\\Filler"}, options).status, 0);
    long run_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    for (int round = 0; round < 20; ++round) {
        std::filesystem::remove(scratch / "out.reg");
        pid_t pid = start_regedit({"/e", "out.reg", "HKEY_CURRENT_USER\\Filler"}, options, scratch / "err");
        usleep(static_cast<useconds_t>(run_us * (10 + round) / 30));
        kill(pid, SIGTERM);
        wait_status(pid);
        for (const std::string& name : scratch.names()) {
            EXPECT_EQ(name.find(".out.reg.lumvex-new-"), std::string::npos) << round << ": " << name;
        }
    }

    std::string stale = scratch.put(".out.reg.lumvex-new-Stale1", "half");
    std::string live = scratch.put(".out.reg.lumvex-new-Live01", "busy");
    int held = open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Outcome exported = run_regedit({"/e", "out.reg", "HKEY_CURRENT_USER\\Filler"}, options);
    EXPECT_EQ(exported.status, 0) << exported.err;
    close(held);
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{".out.reg.lumvex-new-Live01", "err", "out.reg", "user.reg"}));
}

// Where no new copy can be made beside the export file (a folder we may not
// write) or renamed over it (a sticky folder, the file another user's), a
// regular file of one link that we may write is written in place; a link
// of that name is not written through.
TEST(RegeditCommand, AnExportWritesInPlaceWhereNoCopyCanBeMade) {
    const bool root = geteuid() == 0;
    const uid_t nobody = 65534;
    if (root && !user_can_run_regedit(nobody)) GTEST_SKIP() << "user nobody cannot run " << REGEDIT_BINARY;
    const uid_t runner = root ? nobody : geteuid();
    enum Kind { PLAIN, STICKY, SYMLINK, HARD_LINK };
    for (Kind kind : {PLAIN, STICKY, SYMLINK, HARD_LINK}) {
        if (kind == STICKY && !root) continue;  // the file must be another user's
        Scratch scratch;
        chmod(scratch.path().c_str(), 0755);
        std::string registry = scratch.put("user.reg", fixture("wine-user-before.reg"));
        chmod(registry.c_str(), 0644);
        std::string game = scratch / "game";
        std::filesystem::create_directory(game);
        std::string file = game + "/HALFLIFE.REG";
        std::string target = scratch.put("target.reg", "old text\r\n");
        chown(target.c_str(), runner, runner);
        chmod(target.c_str(), 0666);
        if (kind == SYMLINK) std::filesystem::create_symlink(target, file);
        if (kind == HARD_LINK) std::filesystem::create_hard_link(target, file);
        if (kind == PLAIN || kind == STICKY) write_file(file, "old text\r\n");
        chown(file.c_str(), kind == STICKY ? 0 : runner, kind == STICKY ? 0 : runner);
        chmod(file.c_str(), kind == STICKY ? 0666 : 0644);
        if (kind == STICKY) {
            chmod(game.c_str(), 01777);
        } else {
            chown(game.c_str(), runner, runner);
            chmod(game.c_str(), 0555);
        }
        struct stat before {};
        lstat(file.c_str(), &before);
        RunOptions options = with_registry(registry, game);
        options.user = root ? nobody : 0;
        Outcome exported = run_regedit({"/e", "HALFLIFE.REG", PROFILE_KEY}, options);
        chmod(game.c_str(), 0755);
        struct stat after {};
        lstat(file.c_str(), &after);
        if (kind == PLAIN || kind == STICKY) {
            EXPECT_EQ(exported.status, 0) << kind << ": " << exported.err;
            EXPECT_NE(read_file(file).find("\"gamma\"=\"2.500000\"\r\n"), std::string::npos) << kind;
            EXPECT_EQ(after.st_ino, before.st_ino) << kind;
            EXPECT_EQ(after.st_uid, before.st_uid) << kind;
        } else {
            EXPECT_EQ(exported.status, 1) << kind << ": " << exported.err;
            // The folder by its name, the cause in the word lumvex gives it.
            EXPECT_NE(exported.err.find("cannot create a new copy of HALFLIFE.REG in " +
                                        std::filesystem::canonical(game).string() + ": Permission denied"),
                      std::string::npos)
                << kind << ": " << exported.err;
            EXPECT_EQ(read_file(target), "old text\r\n") << kind;
        }
        EXPECT_EQ(std::filesystem::directory_iterator(game) == std::filesystem::directory_iterator(), false);
        for (const auto& entry : std::filesystem::directory_iterator(game)) {
            EXPECT_EQ(entry.path().filename(), "HALFLIFE.REG") << kind;
        }
    }
}

}  // namespace

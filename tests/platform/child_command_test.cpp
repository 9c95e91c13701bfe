// Child commands: COMMAND.COM's splitting, the argument vector and standard
// streams the program gets, where its output goes, a program that is not
// there, a grandchild that keeps the pipe, floods of output, the registry
// editor's place, and the end of the program while a child runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "child_runner.h"
#include "host_child.h"
#include "platform/dos.h"
#include "platform/input_queue.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/program_end.h"
#include "platform/scripted.h"
#include "platform/video.h"
#include "tests/platform/temp_folder.h"

namespace {

// Holds a blank, so it has to be quoted on a command line, and ends in a backslash, which then
// stands right before the closing quote. A splitter that took the two for an escaped quote would
// run on past the end of the word.
const char* const EXPORT_KEY =
    "HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR\\";

// Quotes only switch blank-splitting off and on and are dropped, so a"b c"d stays one word and a
// bare pair of quotes is an empty word. A backslash is an ordinary character: in \"q it is kept,
// and the quote after it still opens a quoted part.
TEST(CommandLine, SplitsAsCommandComDoes) {
    struct Case { std::string line; std::vector<std::string> words; };
    const Case cases[] = {
        {std::string("regedit /e HALFLIFE.REG \"") + EXPORT_KEY + "\"",
         {"regedit", "/e", "HALFLIFE.REG", EXPORT_KEY}},
        {"regedit HALFLIFE.REG", {"regedit", "HALFLIFE.REG"}},
        {"   a    b   ", {"a", "b"}},
        {"a\tb", {"a", "b"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\" x", {"", "x"}},
        {"\"open quote runs to the end", {"open quote runs to the end"}},
        {"back\\slash \\\"q", {"back\\slash", "\\q"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_split_command_line(c.line), c.words) << c.line;
}

// A child's output can end up in two places, and the helpers read one each: run_kept() the kept
// text, screen_row() the scripted screen. The scripts that serve as children live in the test's
// own temporary folder.
class ChildCommand : public testing::Test {
protected:
    ScriptedBackend machine;
    TempFolder folder;

    // Mode 0755 is what makes the file a program; the tests for files that cannot be run write
    // theirs with 0644. The returned path can be used as the command word.
    std::string script(const std::string& name, const std::string& body) {
        return folder.write(name, "#!/bin/sh\n" + body + "\n", 0755);
    }

    std::string run_kept(const std::string& command_line) {
        // Keeping stays on after the return, so a test that next wants output on the screen has to
        // call dos_reset_child_output() or switch it off.
        dos_keep_child_output(true);
        dos_run_command(command_line);
        return dos_kept_child_output();
    }

    static std::string screen_row(int row) {
        std::string text = ScriptedBackend::row_text(row);
        // On a blank row find_last_not_of() gives npos, and npos + 1 wraps to 0, which makes the
        // result an empty string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

TEST_F(ChildCommand, GetsItsArgumentsWithoutAShell) {
    const std::string args = script("args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    // A shell would strip the single quotes and expand the star into file names. Here both arrive
    // as typed, since single quotes mean nothing to the splitter either.
    EXPECT_EQ(run_kept(args + " /e HALFLIFE.REG \"" + EXPORT_KEY + "\" '$HOME' *"),
              std::string("[/e][HALFLIFE.REG][") + EXPORT_KEY + "]['$HOME'][*]");
}

TEST_F(ChildCommand, StandardStreamsAndProcessGroup) {
    // The fifth field of /proc/PID/stat is the process group; when it equals the shell's own pid,
    // the child leads a group of its own. That is what lets a whole family of processes be ended
    // at once. The to-error line shows that standard error is collected together with standard
    // output.
    const std::string streams = script("streams",
                                       "readlink /proc/self/fd/0\n"
                                       "echo to-error >&2\n"
                                       "set -- $(cat /proc/$$/stat)\n"
                                       "[ \"$5\" = \"$$\" ] && echo own-group");
    EXPECT_EQ(run_kept(streams), "/dev/null\nto-error\nown-group\n");
}

TEST_F(ChildCommand, InheritsNoOtherDescriptors) {
    const int stray = open("/dev/null", O_RDONLY);  // without close-on-exec
    // Descriptors 0 to 2 are open in the child in any case, so a number among them would prove
    // nothing.
    ASSERT_GT(stray, 2);
    const std::string fd = std::to_string(stray);
    EXPECT_EQ(run_kept(script("fds", "[ -e /proc/$$/fd/" + fd + " ] && echo leaked || echo closed")),
              "closed\n");
    close(stray);
}

TEST_F(ChildCommand, OutputIsShownWhileTheChildRuns) {
    // A DOS box shows what a slow child prints as it comes, not only at its end.
    const std::string slow = script("slow", "printf 'one\\n'; sleep 0.4; printf 'two\\n'");
    dos_run_command(slow);
    EXPECT_GE(machine.presents(), 2) << "shown before the child ran and again while it ran";
    machine.present();
    // Counted after a present of the test's own, so that the difference below belongs to the kept
    // run alone.
    const int before = machine.presents();
    dos_keep_child_output(true);
    dos_run_command(slow);
    EXPECT_EQ(machine.presents(), before + 1) << "kept output is not drawn: only the present before the run";
}

TEST_F(ChildCommand, OutputIsTeletypedAtTheCursorUntilKept) {
    const std::string hello = script("hello", "printf 'first\\r\\nsecond\\n'");
    // The prompt leaves the cursor in the middle of row 3 and the child's first line goes on from
    // there. Each line end then moves to the start of the next row: "second" lands on row 4 and
    // the cursor stops on row 5.
    text_locate(3, 5);
    teletype_write("C:\\>");
    dos_run_command(hello);
    EXPECT_EQ(screen_row(3), "    C:\\>first");
    EXPECT_EQ(screen_row(4), "second");
    EXPECT_EQ(text_row(), 5);
    EXPECT_GE(machine.presents(), 1) << "the screen is shown before the child runs";

    dos_keep_child_output(true);
    dos_run_command(hello);
    // Row 5 is where the cursor stood, so teletyped output would have shown up there.
    EXPECT_EQ(screen_row(5), "") << "kept output leaves the screen alone";
    EXPECT_EQ(dos_kept_child_output(), "first\r\nsecond\n");
}

TEST_F(ChildCommand, EndSaysHowItEndedWithOnlyThisRunsOutput) {
    struct Case { const char* name; std::string command; ChildEnd::How how; int code; std::string output; };
    // The code is the exit status or the signal number, depending on how the child ended, and 0
    // when it never started. In that last case the output is the message itself, so a caller can
    // treat it like anything a child printed.
    const Case cases[] = {
        {"success", script("ok", "echo fine"), ChildEnd::EXITED, 0, "fine\n"},
        {"exit status", script("fails", "echo 'a Wine server is running' >&2; exit 3"), ChildEnd::EXITED, 3,
         "a Wine server is running\n"},
        {"signal", script("killed", "echo going; kill -KILL $$"), ChildEnd::SIGNALLED, SIGKILL, "going\n"},
        {"not found", folder / "absent", ChildEnd::NOT_STARTED, 0, "Bad command or file name\r\n"},
    };
    // The end carries the output in both modes; keeping decides only whether it is also drawn.
    for (bool kept : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kept ? ", kept" : ", teletyped"));
            dos_keep_child_output(kept);
            const ChildEnd end = dos_run_command(c.command);
            EXPECT_EQ(end.how, c.how);
            EXPECT_EQ(end.code, c.code);
            EXPECT_EQ(end.output, c.output);
            EXPECT_EQ(child_succeeded(end), c.how == ChildEnd::EXITED && c.code == 0);
        }
    }
    const ChildEnd flood = dos_run_command(script("flood", "head -c 100000 /dev/zero | tr '\\000' x; echo end"));
    EXPECT_EQ(flood.output.size(), CHILD_END_OUTPUT_LIMIT) << "only the last part";
    // The last five characters are one x and the final line, so it is the beginning of the flood
    // that was dropped.
    EXPECT_EQ(flood.output.substr(flood.output.size() - 5), "xend\n");
}

TEST_F(ChildCommand, MissingProgramIsReportedAndTheCallerGoesOn) {
    const std::string not_executable = folder.write("plain", "#!/bin/sh\necho no\n", 0644);
    const std::string not_found = "Bad command or file name\r\n";
    // Four ways of not being a program: a missing path, a name that is not on PATH, a file without
    // the execute bit, and a folder.
    for (const std::string& line : {folder / "absent x", std::string("lumvex-no-such-program /e"),
                                    not_executable, folder.path()}) {
        // Puts the cursor back at the top, so that the message is on row 1 and its line end leaves
        // the cursor on row 2.
        video_reset();
        dos_keep_child_output(false);
        dos_run_command(line);
        EXPECT_EQ(screen_row(1), "Bad command or file name") << line;
        EXPECT_EQ(text_row(), 2);
        EXPECT_EQ(run_kept(line), not_found) << line;
        dos_reset_child_output();
    }
}

// Leaves the process one free descriptor: too few for a pipe.
void use_up_descriptors() {
    rlimit few;
    // The hard limit goes down too, which an ordinary process cannot undo, so this may run only in
    // a process that is about to end. The small number also keeps the loop below short.
    few.rlim_cur = few.rlim_max = 64;
    setrlimit(RLIMIT_NOFILE, &few);
    int last = -1;
    // Opens until the system refuses. Closing the last one then frees exactly one descriptor,
    // while a pipe needs two.
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) last = fd;
    close(last);
}

TEST_F(ChildCommand, NoProcessCanBeStartedIsFatal) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' own checks need descriptors that this test takes away";
#endif
    // Written while descriptors are still plentiful, since creating a file takes one as well.
    const std::string child = script("never", "echo never");
    // The block runs in a process of its own, so the lowered limit and the open descriptors vanish
    // with it. The pattern is anchored at both ends and so covers all of standard error.
    EXPECT_EXIT(
        {
            use_up_descriptors();
            dos_run_command(child);
        },
        testing::ExitedWithCode(1), "^Too many files\n$");
}

TEST_F(ChildCommand, EndsWhenTheChildExitsThoughAGrandchildKeepsThePipe) {
    // The background sleep inherits the pipe's writing end and holds it for 30 seconds after the
    // shell has exited. A runner that waited for end of file would take that long; the limit of 10
    // seconds below tells the two apart.
    const std::string parent = script("parent", "echo before\nsleep 30 &\necho $!");
    const auto start = std::chrono::steady_clock::now();
    const std::string output = run_kept(parent);
    const auto waited = std::chrono::steady_clock::now() - start;
    std::istringstream lines(output);
    std::string before;
    pid_t grandchild = 0;
    lines >> before >> grandchild;
    // The check matters: with pid 0, kill() would signal the test's own process group.
    if (grandchild > 0) kill(grandchild, SIGKILL);
    EXPECT_EQ(before, "before");
    EXPECT_GT(grandchild, 0);
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST_F(ChildCommand, FloodOfOutputNeitherHangsNorGrows) {
    const std::string flood = script("flood", "head -c 6000000 /dev/zero | tr '\\000' x\necho\necho tail-end");
    const std::string kept = run_kept(flood);
    // Only the last 16384 bytes are kept: the 10 characters of the closing lines and 16374 x
    // before them, which is where the first other character must be found.
    EXPECT_EQ(kept.size(), 16u * 1024);
    EXPECT_EQ(kept.substr(kept.size() - 10), "\ntail-end\n");
    EXPECT_EQ(kept.find_first_not_of('x'), kept.size() - 10);

    dos_reset_child_output();
    dos_run_command(flood);
    EXPECT_EQ(screen_row(24), "tail-end");
    // 6000000 / 80 is 75000 full rows with nothing left over, so the expected row is empty: the
    // last x wraps to a new row, the line end after it leaves that row blank, and "tail-end"
    // follows on row 24.
    EXPECT_EQ(screen_row(23), std::string(6000000 % 80, 'x'));
}

TEST_F(ChildCommand, KeysTypedWhileTheChildRunsAreQueued) {
    // Types one key in the middle of a child's run. The test depends on this back end, made after
    // the fixture's, being the one that the runner asks for input.
    class TypingBackend : public ScriptedBackend {
    public:
        bool wait_input(int timeout_ms, std::vector<InputEvent>& out, const HostWatch* watch) override {
            // A watch is passed while a child is being waited for, so the key cannot slip in
            // before or after the run; the flag keeps it to a single key.
            if (watch != nullptr && !typed) {
                InputEvent key;
                key.character = 'k';
                out.push_back(key);
                typed = true;
            }
            return ScriptedBackend::wait_input(timeout_ms, out, watch);
        }
        bool typed = false;
    } typing;
    dos_run_command(script("slow", "sleep 0.2"));
    // Read only after the child has ended, so the key must have been queued during the run and not
    // thrown away with it.
    const KeyRead key = keyboard_read();
    EXPECT_TRUE(key.available);
    EXPECT_EQ(key.character, 'k');
}

class RegistryEditorPlace : public ChildCommand {
protected:
    // Optional, because a variable that was not set has to be unset again, which differs from
    // setting it to an empty string.
    std::optional<std::string> saved_setting, saved_path;

    // The values are copied before anything is changed. The setting is then removed, so that one
    // from the developer's own environment cannot decide which editor the tests find.
    void SetUp() override {
        if (const char* v = std::getenv("LUMVEX_REGEDIT")) saved_setting = v;
        if (const char* v = std::getenv("PATH")) saved_path = v;
        unsetenv("LUMVEX_REGEDIT");
        platform_set_program({"lumvex", "regedit", "LUMVEX_REGEDIT", "../libexec/lumvex", nullptr, ""});
    }
    void TearDown() override {
        platform_set_program({});
        restore("LUMVEX_REGEDIT", saved_setting);
        restore("PATH", saved_path);
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
};

TEST_F(RegistryEditorPlace, SettingNamesAPathOrAProgramOnPath) {
    // Echoes a word of its own before its arguments, so the output shows both that this editor ran
    // and that it got the arguments without the command word.
    const std::string editor = script("wine-regedit", "echo wine \"$@\"");
    setenv("LUMVEX_REGEDIT", editor.c_str(), 1);
    EXPECT_EQ(run_kept("regedit HALFLIFE.REG"), "wine HALFLIFE.REG\n");
    dos_reset_child_output();

    setenv("LUMVEX_REGEDIT", "wine-regedit", 1);
    // The first folder does not exist, so the search has to go on to the second one.
    setenv("PATH", ("/nonexistent:" + folder.path()).c_str(), 1);
    EXPECT_EQ(run_kept("REGEDIT /s x"), "wine /s x\n") << "the word is case-blind";
    dos_reset_child_output();

}

TEST_F(RegistryEditorPlace, AMissingEditorIsNamedWithWhereItWasLookedFor) {
    // The test program's folder stands for lumvex's: no regedit is there.
    const std::filesystem::path own = host_executable_folder();
    // The relative folder is joined to the executable's folder and its ".." resolved: for
    // /opt/x/bin the message names /opt/x/libexec/lumvex.
    const std::string looked_for = "Bad command or file name: regedit was looked for in " +
                                   (own.parent_path() / "libexec" / "lumvex").string() + " and in " + own.string() +
                                   " (beside lumvex); LUMVEX_REGEDIT can name another\r\n";
    const std::string not_a_program = folder.write("plain", "not a program\n", 0644);
    struct Case { const char* setting; std::string said; };
    // An empty setting counts as none and gives the same message as a missing one. A file that
    // exists but lacks the execute bit is refused in the same words as a name that is nowhere.
    const Case cases[] = {
        {nullptr, looked_for},
        {"", looked_for},
        {"no-such-editor", "Bad command or file name: LUMVEX_REGEDIT names no-such-editor, which is neither the "
                           "path of a program nor a program on PATH\r\n"},
        {not_a_program.c_str(), "Bad command or file name: LUMVEX_REGEDIT names " + not_a_program +
                                    ", which is neither the path of a program nor a program on PATH\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(not set)");
        if (c.setting)
            setenv("LUMVEX_REGEDIT", c.setting, 1);
        else
            unsetenv("LUMVEX_REGEDIT");
        dos_reset_child_output();
        // Typed in capitals, yet the message spells the word as the program's facts do.
        EXPECT_EQ(run_kept("REGEDIT /e HALFLIFE.REG x"), c.said);
    }
    dos_reset_child_output();
    EXPECT_EQ(run_kept("lumvex-no-such-program"), "Bad command or file name\r\n") << "any other word";
}

TEST_F(RegistryEditorPlace, AnEditorThatNeedsElevationIsSaidToAndOursNamedInstead) {
    const std::string windows_regedit = "C:\\windows\\regedit.exe";
    const std::string needs = windows_regedit + " requires elevation, which lumvex cannot give a program it starts";
    // Unlike the facts from SetUp(), these name a registry root at the end, which the advice
    // quotes as the part that lumvex's own editor handles without elevation.
    platform_set_program(
        {"lumvex", "regedit", "LUMVEX_REGEDIT", "../libexec/lumvex", nullptr, "", "HKEY_CURRENT_USER"});
    setenv("LUMVEX_REGEDIT", "regedit", 1);
    EXPECT_EQ(
        child_not_started_message("regedit", windows_regedit, DosError::ELEVATION_REQUIRED, "C:\\games"),
        needs + "; without LUMVEX_REGEDIT, lumvex runs its own regedit, which needs none for HKEY_CURRENT_USER\r\n");
    // Another command word gets the reason alone, since leaving out the setting would not change
    // which program it runs.
    EXPECT_EQ(child_not_started_message("other", windows_regedit, DosError::ELEVATION_REQUIRED, "C:\\games"),
              needs + "\r\n");
    unsetenv("LUMVEX_REGEDIT");
    // C:\games with ..\libexec\lumvex becomes C:\libexec\lumvex.
    EXPECT_EQ(child_not_started_message("regedit", "", DosError::FILE_NOT_FOUND, "C:\\games"),
              "Bad command or file name: regedit was looked for in C:\\libexec\\lumvex and in C:\\games "
              "(beside lumvex); LUMVEX_REGEDIT can name another\r\n")
        << "folders in the host's own separator; C:\\ stays the root";
}

TEST_F(RegistryEditorPlace, OwnEditorInLibexecOrBesideTheExecutable) {
    const std::string bin = folder / "bin";
    const std::string libexec = folder / "libexec/lumvex";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(libexec);
    // The steps build on each other: no editor at all, then one beside the executable, then one in
    // libexec too, which takes over although the first is still there.
    EXPECT_EQ(child_program_path("regedit", bin), "");
    script("bin/regedit", "");
    EXPECT_EQ(child_program_path("regedit", bin), bin + "/regedit") << "a build tree";
    script("libexec/lumvex/regedit", "");
    // The path comes back as it was joined, with its ".." left in, unlike the resolved folder in
    // the message for a missing editor.
    EXPECT_EQ(child_program_path("regedit", bin), bin + "/../libexec/lumvex/regedit")
        << "installed: our editor wins over another regedit (Wine's) beside the program";
    // Both editors exist by now, but without the executable's folder there is nothing to look for
    // them from.
    EXPECT_EQ(child_program_path("regedit", ""), "");

    // Without a program's facts the word is a program like any other.
    platform_set_program({});
    // The setting names a program that exists, so getting the one on PATH instead shows that the
    // setting is not read without the program's facts.
    setenv("LUMVEX_REGEDIT", "/bin/true", 1);
    setenv("PATH", (folder / "bin").c_str(), 1);
    EXPECT_EQ(child_program_path("regedit", bin), bin + "/regedit") << "found on PATH only";
    setenv("PATH", "/nonexistent", 1);
    // The editor still lies in that folder, but without the facts the place beside the executable
    // is not searched.
    EXPECT_EQ(child_program_path("regedit", bin), "");
}

TEST_F(ChildCommand, FatalErrorShowsWhatChildrenPrintedBeforeAnyWindow) {
    const std::string exporter = script("exporter", "echo exported");
    // Standard error is matched in full, so each pattern also says what must not appear. Output
    // that was teletyped comes out at the end only if keeping was never switched on; after that,
    // only the kept text does, as the two blocks below show.
    EXPECT_EXIT(
        {
            dos_run_command(exporter);
            dos_fatal_error("File not found");
        },
        testing::ExitedWithCode(1), "^exported\nFile not found\n$");
    EXPECT_EXIT(
        {
            dos_run_command(exporter);
            dos_keep_child_output(true);
            dos_run_command(script("importer", "echo imported"));
            dos_fatal_error("Disk full");
        },
        testing::ExitedWithCode(1), "^imported\nDisk full\n$");
    EXPECT_EXIT(
        {
            dos_run_command(exporter);
            dos_keep_child_output(true);
            dos_run_command(script("importer", "echo imported"));
            platform_exit(0);
        },
        testing::ExitedWithCode(0), "^imported\n$");
}

// `text` as a regular expression that matches just it.
std::string literally(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        // A character with a meaning in patterns gets a backslash in front: [2J becomes \[2J.
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// What children printed reaches a terminal the program has given back: its
// control sequences are shown, never acted on; so are those in a folder's
// name in a fatal message.
TEST_F(ChildCommand, OutputAtTheEndIsShownNotActedOn) {
    const std::string hostile = script("hostile",
                                       "printf '\\033]0;owned\\007\\033[2J\\033[?1049h\\033[?1000hdone\\r\\n'");
    // A control character is written as a caret and the character 0x40 above it: escape, 0x1B,
    // turns into ^[ and bell, 0x07, into ^G. Carriage return and line feed pass unchanged, so
    // lines still end as they should.
    const std::string shown = "^[]0;owned^G^[[2J^[[?1049h^[[?1000hdone\r\n";
    EXPECT_EXIT(
        {
            dos_keep_child_output(true);
            dos_run_command(hostile);
            platform_exit(0);
        },
        testing::ExitedWithCode(0), "^" + literally(shown) + "$");
    EXPECT_EXIT(
        {
            dos_run_command(hostile);
            dos_fatal_error("HALFLIFE.REG in /games/\x1b]0;x\x07: File not found");
        },
        testing::ExitedWithCode(1), "^" + literally(shown + "HALFLIFE.REG in /games/^[]0;x^G: File not found\n") + "$");
}

bool process_gone(pid_t pid) {
    // Up to 200 looks 10 ms apart, about two seconds, because a killed process may take a moment
    // to disappear. The third field of the file is the state; Z, a process that has ended but is
    // not yet reaped, counts as gone.
    for (int i = 0; i < 200; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string skip, state;
        if (!(stat >> skip >> skip >> state) || state == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A child that starts a background job, writes both pids and waits.
std::string lingering_child(const std::string& pids, const char* start) {
    // The pids are written under another name and then moved into place, so whoever sees the file
    // finds both numbers in it. `start` comes first, so that a trap set there is already in force
    // when the sleep begins.
    return std::string(start) + "sleep 30 &\necho $$ $! > " + pids + ".new\nmv " + pids + ".new " + pids +
           "\nwait\nwait";
}

// A missing file leaves both at 0, which the tests reject before they go on to use the pids.
struct LingeringPids {
    pid_t shell = 0;
    pid_t sleeper = 0;
};
LingeringPids read_pids(const std::string& pids) {
    std::ifstream in(pids);
    LingeringPids read;
    in >> read.shell >> read.sleeper;
    return read;
}

TEST_F(ChildCommand, TerminationEndsTheChildsWholeGroupSilently) {
    // Stands for a termination signal that arrives while the program waits for its child: the end
    // is requested from inside the wait itself.
    class SignalledBackend : public ScriptedBackend {
    public:
        explicit SignalledBackend(std::string file) : pid_file(std::move(file)) {}
        bool wait_input(int timeout_ms, std::vector<InputEvent>& out, const HostWatch* watch) override {
            // The pid file appears only once shell and sleeper are both running, so the end cannot
            // come before there is a whole group to end.
            if (watch != nullptr && access(pid_file.c_str(), F_OK) == 0) platform_terminate(SIGTERM);
            // A timeout of -1 becomes 10 ms, so the wait soon returns and the pid file is looked
            // for again even though the child prints nothing.
            return ScriptedBackend::wait_input(timeout_ms == -1 ? 10 : timeout_ms, out, watch);
        }
        // The marker has 10 characters. As all of standard error must equal it, the screen is
        // given back exactly once and nothing else is said.
        void restore() override { write(STDERR_FILENO, "[restored]", 10); }
        std::string pid_file;
    };
    // A child that ignores SIGTERM (its background job inherits that) gets SIGKILL after the grace.
    for (const char* start : {"", "trap '' TERM\n"}) {
        SCOPED_TRACE(*start ? "ignoring SIGTERM" : "plain");
        const std::string pids = folder / "pids";
        // A file left by the round before would set off the termination before the new child had
        // written its pids.
        unlink(pids.c_str());
        const std::string child = script("child", lingering_child(pids, start));
        EXPECT_EXIT(
            {
                SignalledBackend signalled(pids);
                dos_run_command(child);
            },
            testing::ExitedWithCode(128 + SIGTERM), "^\\[restored\\]$");
        // The child was started in the separate process of the exit test, so the file is the only
        // way its pids get here.
        const auto [shell, sleeper] = read_pids(pids);
        ASSERT_GT(shell, 0);
        ASSERT_GT(sleeper, 0);
        EXPECT_TRUE(process_gone(shell));
        EXPECT_TRUE(process_gone(sleeper));
        // Cleans up when an expectation above has failed, so that no sleeper outlives the test.
        kill(sleeper, SIGKILL);
        kill(shell, SIGKILL);
    }
}

// Waits up to two seconds for a file a child writes; whether it came.
bool file_appears(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(ChildCommand, StartedCommandRunsBesideTheCallerAndItsOutputWaitsForTheWait) {
    const std::string done = folder / "done";
    struct Case {
        const char* name;
        std::string command;
        ChildEnd::How how;
        std::string shown;
    };
    const Case cases[] = {
        {"runs", script("exporter", "echo exported\ntouch " + done + "\nsleep 0.2"), ChildEnd::EXITED, "exported"},
        {"not found", folder / "absent", ChildEnd::NOT_STARTED, "Bad command or file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        video_reset();
        dos_reset_child_output();
        unlink(done.c_str());
        const int presents = machine.presents();
        const auto start = std::chrono::steady_clock::now();
        dos_start_command(c.command);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150)) << "no wait for the child";
        if (c.how == ChildEnd::EXITED) {
            ASSERT_TRUE(file_appears(done)) << "it runs before the wait";
        }
        // The message for a program that is not there is held back as well: a failed start is
        // reported by the wait, not by the start.
        EXPECT_EQ(screen_row(1), "") << "nothing shown before the wait";
        EXPECT_EQ(machine.presents(), presents) << "no screen to show yet";
        const ChildEnd end = dos_wait_command();
        EXPECT_EQ(end.how, c.how);
        EXPECT_EQ(screen_row(1), c.shown);
        EXPECT_GT(machine.presents(), presents) << "the wait shows the screen";
        // Only the beginning is compared, since the child ends its line with a line feed and the
        // message with carriage return and line feed.
        EXPECT_EQ(end.output.substr(0, c.shown.size()), c.shown);
    }
    const ChildEnd none = dos_wait_command();
    EXPECT_TRUE(child_succeeded(none) && none.output.empty()) << "nothing started, nothing to wait for";
}

TEST_F(ChildCommand, EveryEndOfTheProgramEndsAStartedCommand) {
    struct Case {
        const char* name;
        ProgramEnd end;
        int status;
        const char* said;
    };
    // Only the two ends that carry a message may write to standard error; an ordinary exit and an
    // interruption have to stay silent although a child was still running. Interruption gives 128
    // + 2 = 130.
    const Case cases[] = {
        {"start failure", {ProgramEnd::START_FAILURE, 1, "no terminal"}, 1, "^no terminal\n$"},
        {"fatal error", {ProgramEnd::FATAL_ERROR, 1, "File not found"}, 1, "^File not found\n$"},
        {"exit", {ProgramEnd::EXIT, 0, {}}, 0, "^$"},
        {"interrupted", {ProgramEnd::INTERRUPTED, SIGINT, {}}, 128 + SIGINT, "^$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pids = folder / "pids";
        unlink(pids.c_str());
        const std::string child = script("child", lingering_child(pids, ""));
        // Inside, the pid file has to be there before the program ends, or there might be no group
        // yet to end. If it never comes, abort() ends the process by a signal, which does not
        // match an exit status, and the test fails.
        EXPECT_EXIT(
            {
                dos_keep_child_output(true);
                dos_start_command(child);
                if (!file_appears(pids)) std::abort();
                platform_end(c.end);
            },
            testing::ExitedWithCode(c.status), c.said);
        const auto [shell, sleeper] = read_pids(pids);
        ASSERT_GT(shell, 0);
        EXPECT_TRUE(process_gone(shell));
        EXPECT_TRUE(process_gone(sleeper));
        kill(sleeper, SIGKILL);
        kill(shell, SIGKILL);
    }
}

TEST_F(ChildCommand, EndingAStartedCommandReapsIt) {
    // One that ignores SIGTERM is forced after the grace, and reaped all the same.
    for (const char* start : {"", "trap '' TERM\n"}) {
        SCOPED_TRACE(*start ? "ignoring SIGTERM" : "plain");
        const std::string pids = folder / "pids";
        unlink(pids.c_str());
        dos_keep_child_output(true);
        // Started from the test process itself and not inside an exit test, because only the
        // parent can ask with waitpid() whether the child was reaped.
        dos_start_command(script("child", lingering_child(pids, start)));
        ASSERT_TRUE(file_appears(pids));
        const auto [shell, sleeper] = read_pids(pids);
        ASSERT_GT(shell, 0);
        child_group_kill();
        int status;
        errno = 0;
        // With WNOHANG, 0 would mean that the child still runs and its pid that it had ended
        // unreaped. Only -1 with ECHILD says that it is no longer a child of this process.
        EXPECT_EQ(waitpid(shell, &status, WNOHANG), -1) << "reaped already";
        EXPECT_EQ(errno, ECHILD);
        EXPECT_TRUE(process_gone(sleeper));
        kill(sleeper, SIGKILL);
        // Ending the command also clears it from the runner: the wait answers as if none had been
        // started, not with the signal that ended it.
        EXPECT_TRUE(child_succeeded(dos_wait_command())) << "nothing left to wait for";
    }
}

}  // namespace

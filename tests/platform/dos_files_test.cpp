// DOS services: command tail, working directory, sequential files, the DOS
// message of each failure, and the fatal error that restores the terminal
// before it writes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <functional>
#include <vector>

#include "platform/posix/errno_posix.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/scripted.h"
#include "tests/platform/temp_folder.h"

namespace {

// Says on standard error when the terminal is given back, so that a death
// test can see the order of restore and message.
class RestoreWitness : public ScriptedBackend {
public:
    // The raw write goes around stdio buffering, so the marker lands in the stream at the moment
    // of the restore. The 10 is the length of "[restored]" without its NUL.
    void restore() override { write(STDERR_FILENO, "[restored]", 10); }
};

// Drops root's right to read anything, where the test runs as root.
void become_ordinary_user() {
    // Called by root, setuid changes the real, effective and saved ids together, so there is no
    // way back: call it in a death test's child only. An ordinary user passes straight through.
    // Status 99 differs from the statuses the tests expect, so a failed drop shows up as a
    // failure.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(99);
}

// NONE stands in the table too: it names no cause and gets the same general message as
// ACCESS_ERROR.
TEST(DosMessages, EveryErrorHasItsDosMessage) {
    struct Case { DosError error; const char* message; };
    const Case cases[] = {
        {DosError::FILE_NOT_FOUND, "File not found"},     {DosError::PATH_NOT_FOUND, "Path not found"},
        {DosError::PERMISSION_DENIED, "Permission denied"}, {DosError::DISK_FULL, "Disk full"},
        {DosError::DISK_NOT_READY, "Disk not ready"},     {DosError::DEVICE_IO, "Device I/O error"},
        {DosError::TOO_MANY_FILES, "Too many files"},     {DosError::OUT_OF_MEMORY, "Out of memory"},
        {DosError::BAD_FILE_NUMBER, "Bad file number"},   {DosError::BAD_FILE_MODE, "Bad file mode"},
        {DosError::ACCESS_ERROR, "Path/File access error"}, {DosError::NONE, "Path/File access error"},
    };
    for (const Case& c : cases) EXPECT_STREQ(dos_error_message(c.error), c.message) << static_cast<int>(c.error);
}

// Checks the two mappings chained together, errno to DosError to text, so several host causes may
// share one message. The value 0, which is no error at all, must still give the general message
// and not an empty one.
TEST(DosMessages, EveryHostCauseHasItsDosMessage) {
    struct Case { int errno_value; const char* message; };
    const Case cases[] = {
        {ENOENT, "File not found"},       {ENOTDIR, "Path not found"},
        {EACCES, "Permission denied"},    {EPERM, "Permission denied"},
        {EROFS, "Permission denied"},     {EISDIR, "Path/File access error"},
        {EINVAL, "Path/File access error"}, {ENOSPC, "Disk full"},
        {EDQUOT, "Disk full"},            {ENXIO, "Disk not ready"},
        {ENODEV, "Disk not ready"},       {ENOMEDIUM, "Disk not ready"},
        {EIO, "Device I/O error"},        {0, "Path/File access error"},
    };
    for (const Case& c : cases) EXPECT_STREQ(dos_error_message(dos_error_from_errno(c.errno_value)), c.message) << c.errno_value;
}

// One way an open can fail. The row builds its own obstacle in a fresh folder, then states how the
// program must end.
struct OpenFailure {
    const char* name;
    // Runs in the parent before the child is started, so it may create files with the full rights
    // of the test run.
    std::function<std::string(const TempFolder&)> target;  // gives the name to open
    FileMode mode;
    // Needed where permission bits are the obstacle: root is not held back by them, and the open
    // would succeed.
    bool as_ordinary_user;
    const char* message;
};

const OpenFailure OPEN_FAILURES[] = {
    {"missing file", [](const TempFolder& t) { return t / "HALFLIFE.REG"; }, FileMode::INPUT, false, "File not found"},
    {"missing folder", [](const TempFolder& t) { return t / "nowhere/HALFLIFE.REG"; }, FileMode::INPUT, false,
     "Path not found"},
    {"missing folder on output", [](const TempFolder& t) { return t / "nowhere/x"; }, FileMode::OUTPUT, false,
     "Path not found"},
    {"file used as a folder", [](const TempFolder& t) { return t.write("plain", "x") + "/y"; }, FileMode::INPUT, false,
     "Path not found"},
    {"folder read as a file", [](const TempFolder& t) { return t.path(); }, FileMode::INPUT, false,
     "Path/File access error"},
    {"folder written as a file", [](const TempFolder& t) { return t.path(); }, FileMode::OUTPUT, false,
     "Path/File access error"},
    {"unreadable file", [](const TempFolder& t) { return t.write("locked", "x", 0000); }, FileMode::INPUT, true,
     "Permission denied"},
    {"read-only file written", [](const TempFolder& t) { return t.write("ro", "x", 0444); }, FileMode::APPEND, true,
     "Permission denied"},
    // HALFLIFE.REG left as a FIFO or a device by a failed export: never waited for or read without end.
    {"FIFO read",
     [](const TempFolder& t) {
         // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes
         // here.
         mkfifo((t / "HALFLIFE.REG").c_str(), 0644);
         return t / "HALFLIFE.REG";
     },
     FileMode::INPUT, false, "Path/File access error"},
    {"device read",
     [](const TempFolder& t) {
         // /dev/zero never reports an end of file, so the refusal has to come from dos_open and
         // not from a later read.
         std::filesystem::create_symlink("/dev/zero", t / "HALFLIFE.REG");
         return t / "HALFLIFE.REG";
     },
     FileMode::INPUT, false, "Path/File access error"},
    // The error log is appended to only as a file of its own name.
    {"log that is a symbolic link",
     [](const TempFolder& t) {
         // The target is an existing regular file, so the link itself is the only thing left to
         // refuse.
         std::filesystem::create_symlink(t.write("target", "kept"), t / "Corvane.ERR");
         return t / "Corvane.ERR";
     },
     FileMode::APPEND, false, "Path/File access error"},
    {"log with a second hard link",
     [](const TempFolder& t) {
         // A hard link has the type of a regular file and lstat shows nothing odd about it except
         // a link count of 2.
         std::filesystem::create_hard_link(t.write("target", "kept"), t / "Corvane.ERR");
         return t / "Corvane.ERR";
     },
     FileMode::APPEND, false, "Path/File access error"},
    {"log that is a FIFO",
     [](const TempFolder& t) {
         // With no reader, a plain blocking open for writing would wait as well, just as the read
         // case does.
         mkfifo((t / "Corvane.ERR").c_str(), 0644);
         return t / "Corvane.ERR";
     },
     FileMode::APPEND, false, "Path/File access error"},
};

// GoogleTest finds this overload by argument type and prints the row's name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const OpenFailure& c, std::ostream* out) { *out << c.name; }

class DosOpenFailure : public testing::TestWithParam<OpenFailure> {};

// "NAME in FOLDER: " as the messages begin, from the path's own parts.
std::string named(const std::string& path) {
    // For "/tmp/t/x" this gives "x in /tmp/t: ". When the row opens the folder itself, its last
    // part counts as the file name and its parent as the folder. The result is used inside a
    // regular expression, where a dot matches any character.
    const std::filesystem::path p(path);
    return p.filename().string() + " in " + p.parent_path().string() + ": ";
}

TEST_P(DosOpenFailure, EndsWithTheFileItsFolderAndTheFittingMessage) {
    const OpenFailure& c = GetParam();
    TempFolder folder;
    // After the change of user the child must still be able to pass through the folder; otherwise
    // the folder, not the file under test, would cause the "Permission denied".
    chmod(folder.path().c_str(), 0755);
    const std::string name = c.target(folder);
    // The statement runs in a child process, so the dropped rights and the alarm never reach the
    // test runner. A dos_open that returns is itself a failure, since the child has to exit with
    // 1. The pattern is anchored at both ends: restore first, then one message, then nothing more.
    EXPECT_EXIT(
        {
            RestoreWitness machine;
            if (c.as_ordinary_user) become_ordinary_user();
            alarm(10);  // an open that waits ends the test as a failure, not a hang
            dos_open(name, c.mode);
        },
        testing::ExitedWithCode(1), "^\\[restored\\]" + named(name) + c.message + "\n$");
}

TEST(DosFiles, BareNameInARemovedWorkingFolderIsPathNotFound) {
    TempFolder folder;
    const std::string game = folder / "game";
    // The child both creates and removes the folder, so the second mode starts from the same state
    // as the first. The change of working directory ends with the child too.
    for (FileMode mode : {FileMode::OUTPUT, FileMode::INPUT}) {
        // The message still has to name the folder that is gone, although the program was given
        // only a bare file name.
        EXPECT_EXIT(
            {
                mkdir(game.c_str(), 0755);
                if (chdir(game.c_str()) != 0 || rmdir(game.c_str()) != 0) _exit(99);
                dos_open("HALFLIFE.REG", mode);
            },
            testing::ExitedWithCode(1), "^HALFLIFE.REG in " + game + ": Path not found\n$");
    }
}

// Rows are numbered by their place in the table, so inserting one in the middle renumbers the
// tests after it.
INSTANTIATE_TEST_SUITE_P(Causes, DosOpenFailure, testing::ValuesIn(OPEN_FAILURES));

// /dev/full can be opened but answers each write with ENOSPC. The child never closes the file, so
// dos_write itself has to notice the failure, and it has to name the file although it is given
// only a number.
TEST(DosFiles, FullDiskIsReportedOnWrite) {
    EXPECT_EXIT(
        {
            ScriptedBackend machine;
            const int file = dos_open("/dev/full", FileMode::OUTPUT);
            dos_write(file, "data\r\n");
        },
        testing::ExitedWithCode(1), "^full in /dev: Disk full\n$");
}

// The order of a directory listing is unspecified, so the names are sorted before lists are
// compared. Names beginning with a dot are listed as well, which means a hidden leftover copy
// would be noticed.
std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DosReplaceFile, ReplacesLinksAndKeepsTheMode) {
    TempFolder folder;
    const std::string target = folder.write("user.reg", "registry\n", 0600);
    const std::string name = folder / "HALFLIFE.REG";
    // The mode is the one expected after the replacement. A symbolic link yields a new 0644 file
    // and not its target's 0600, while a hard link or plain file hands on its own mode.
    struct Case { const char* name; std::function<void()> make; mode_t mode; };
    const Case cases[] = {
        {"symbolic link", [&] { symlink(target.c_str(), name.c_str()); }, 0644},
        {"hard link", [&] { link(target.c_str(), name.c_str()); }, 0600},
        {"plain file", [&] { folder.write("HALFLIFE.REG", "old", 0640); }, 0640},
        {"no file", [] {}, 0644},
    };
    // A fixed mask makes the 0644 expected of a new file independent of the shell that started the
    // tests.
    const mode_t old_mask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_EQ(dos_replace_file(name, "five\r\nlines\r\n"), DosError::NONE);
        struct stat info;
        // lstat looks at the name itself; stat would follow a surviving symbolic link and report a
        // regular file.
        ASSERT_EQ(lstat(name.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, c.mode);
        EXPECT_EQ(folder.read("HALFLIFE.REG"), "five\r\nlines\r\n");
        EXPECT_EQ(folder.read("user.reg"), "registry\n") << "never written through";
        EXPECT_EQ(folder_names(folder.path()), (std::vector<std::string>{"HALFLIFE.REG", "user.reg"}));
        // Frees the name, since symlink and link fail where something already stands.
        unlink(name.c_str());
    }
    // The mask belongs to the whole process, so later tests would inherit it.
    umask(old_mask);
}

// The setup runs in the parent and in_child in the child, so a lost right or lowered limit
// vanishes with that child while the folder remains to be inspected.
struct ReplaceFailure {
    const char* name;
    std::function<void(const TempFolder&)> setup;  // before: what stands there
    std::function<void()> in_child;               // the writer's rights and limits
    const char* message;
};

void no_setup(const TempFolder&) {}
// The text written is 13 bytes, so a limit of 4 stops it partway and leaves a partial copy to
// clean up. SIGXFSZ has to be ignored or it would kill the child before the write could return an
// error. Only the soft limit is lowered, because an ordinary user may raise that one again.
void file_size_limit() {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit small{4, RLIM_INFINITY};  // raised again before the child reports
    setrlimit(RLIMIT_FSIZE, &small);
}

// The limit also holds for standard error where that is redirected to a regular file, so the
// message could be cut short without this.
void raise_file_size_limit() {
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &unlimited);
}

// In the "read-only file" row an ordinary user who owns the folder could rename a new copy over
// the file, since a rename asks only for rights on the folder. The row demands that the file's own
// mode be respected all the same.
const ReplaceFailure REPLACE_FAILURES[] = {
    {"read-only folder", [](const TempFolder& t) { chmod(t.path().c_str(), 0555); }, become_ordinary_user,
     "Permission denied"},
    {"read-only file", [](const TempFolder& t) { t.write("HALFLIFE.REG", "old", 0444); }, become_ordinary_user,
     "Permission denied"},
    {"a folder in its place", [](const TempFolder& t) { mkdir((t / "HALFLIFE.REG").c_str(), 0755); }, [] {},
     "Path/File access error"},
    {"file size limit", no_setup, file_size_limit, "Disk full"},
};

TEST(DosReplaceFile, FailureLeavesWhatWasThereAndNothingBeside) {
    for (const ReplaceFailure& c : REPLACE_FAILURES) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        chmod(folder.path().c_str(), 0755);
        c.setup(folder);
        // Taken after the setup, so the list includes whatever the row put there.
        const std::vector<std::string> before = folder_names(folder.path());
        // dos_replace_file returns its error instead of ending the program, so the child prints
        // the message itself. The exit status is turned round: an error gives 0, as expected, and
        // an unexpected success gives 1.
        EXPECT_EXIT(
            {
                c.in_child();
                const DosError error = dos_replace_file(folder / "HALFLIFE.REG", "five\r\nlines\r\n");
                raise_file_size_limit();
                const std::string said = dos_file_error("HALFLIFE.REG", error);
                write(STDERR_FILENO, said.data(), said.size());
                _exit(error == DosError::NONE);
            },
            testing::ExitedWithCode(0), "^HALFLIFE.REG in [^:]*: " + std::string(c.message) + "$");
        EXPECT_EQ(folder_names(folder.path()), before) << "nothing new left beside it";
        // Gives back the write permission that the first row took away; an ordinary user could not
        // remove anything from a 0555 folder.
        chmod(folder.path().c_str(), 0755);
    }
}

// A folder the writer may not write (or a sticky one, the file another
// user's) holding a HALFLIFE.REG the writer may write: it is written in
// place; a link of that name is not written through.
TEST(DosReplaceFile, WritesInPlaceWhereNoNewCopyCanBeMade) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&, const std::string&)> make;  // the folder and the file's name
        bool written;
    };
    // The id the child will run as. For root that is the unprivileged 65534; otherwise it is the
    // current user, and the chown below changes nothing.
    const uid_t writer = geteuid() == 0 ? 65534 : geteuid();
    const Case cases[] = {
        {"writable file in a read-only folder",
         [&](const TempFolder& t, const std::string& name) {
             t.write("HALFLIFE.REG", "old", 0644);
             chown(name.c_str(), writer, writer);
             // Comes last, because an ordinary user can create nothing in the folder once it is
             // 0555.
             chmod(t.path().c_str(), 0555);
         },
         true},
        {"symbolic link in a read-only folder",
         [&](const TempFolder& t, const std::string& name) {
             // The target may be written by everyone, so a write through the link would succeed;
             // the refusal must come from recognising the link.
             symlink(t.write("target", "old", 0666).c_str(), name.c_str());
             chmod(t.path().c_str(), 0555);
         },
         false},
        {"hard link in a read-only folder",
         [&](const TempFolder& t, const std::string& name) {
             // Here too the permissions would allow the write, and only the second link speaks
             // against it.
             link(t.write("target", "old", 0666).c_str(), name.c_str());
             chmod(t.path().c_str(), 0555);
         },
         false},
        {"another user's file in a sticky folder",
         [&](const TempFolder& t, const std::string& name) {
             t.write("HALFLIFE.REG", "old", 0666);
             chown(name.c_str(), 0, 0);
             chmod(name.c_str(), 0666);
             // In a sticky folder anyone may create a file, but only the owner of the file or
             // folder, or root, may rename over it. A new copy can therefore be made but not put
             // in place, and it must not stay behind.
             chmod(t.path().c_str(), 01777);
         },
         true},
    };
    for (const Case& c : cases) {
        // The skip goes by the row's name, so the word "sticky" has to stay in it.
        const bool sticky = std::string(c.name).find("sticky") != std::string::npos;
        if (sticky && geteuid() != 0) continue;  // the file must be another user's
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string name = folder / "HALFLIFE.REG";
        c.make(folder, name);
        struct stat before {};
        lstat(name.c_str(), &before);
        const std::vector<std::string> names = folder_names(folder.path());
        // The exit status carries the DosError value itself. A written file is expected to give 0,
        // so this relies on DosError::NONE being 0.
        EXPECT_EXIT(
            {
                if (geteuid() == 0 && setuid(writer) != 0) _exit(99);
                _exit(static_cast<int>(dos_replace_file(name, "five\r\nlines\r\n")));
            },
            testing::ExitedWithCode(c.written ? 0 : static_cast<int>(DosError::PERMISSION_DENIED)), "");
        chmod(folder.path().c_str(), 0755);
        struct stat after {};
        lstat(name.c_str(), &after);
        // An unchanged inode number proves the file was written in place; a copy renamed over it
        // would bring its own.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(folder_names(folder.path()), names) << "nothing new left beside it";
        if (c.written) {
            EXPECT_EQ(folder.read("HALFLIFE.REG"), "five\r\nlines\r\n");
        } else {
            EXPECT_EQ(folder.read("target"), "old") << "never written through";
        }
    }
}

TEST(DosReplaceFile, RemovedWorkingFolderIsPathNotFound) {
    TempFolder folder;
    const std::string game = folder / "game";
    // The child exits with 0 because the error comes back as a value, unlike dos_open, which ends
    // the program with 1.
    EXPECT_EXIT(
        {
            mkdir(game.c_str(), 0755);
            if (chdir(game.c_str()) != 0 || rmdir(game.c_str()) != 0) _exit(99);
            const std::string said = dos_file_error("HALFLIFE.REG", dos_replace_file("HALFLIFE.REG", "x"));
            write(STDERR_FILENO, said.data(), said.size());
            _exit(0);
        },
        testing::ExitedWithCode(0), "^HALFLIFE.REG in " + game + ": Path not found$");
}

// A file of many blocks is read answering the user meanwhile: the back end
// is asked for input between blocks (where Ctrl+C and ending signals end the
// program), and what was typed waits in the queue. A small file asks nothing.
TEST(DosFiles, ALongReadAnswersTheUserMeanwhile) {
    TempFolder folder;
    // The sizes lie on either side of the 65536 bytes tested below: 1000 bytes, and 1 MiB or
    // 1048576 bytes.
    for (size_t size : {size_t{1000}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        ScriptedBackend machine;
        machine.key('q');
        const int file = dos_open(folder.write("HALFLIFE.REG", std::string(size, 'x') + "\r\n"), FileMode::INPUT);
        // Without a second argument a line is cut to 4096 bytes, so the sizes give 1000 and 4096.
        // The cut part is still consumed, which is why the end of the file follows at once.
        EXPECT_EQ(dos_read_line(file).size(), std::min<size_t>(size, 4096));
        EXPECT_TRUE(dos_eof(file));
        dos_close(file);
        if (size < 65536) {
            EXPECT_EQ(machine.input_requests(), 0);
            continue;
        }
        // Counted in blocks of 65536 bytes, 1 MiB makes 16 blocks with 15 gaps between them. It is
        // a lower bound, so extra requests do no harm.
        EXPECT_GE(machine.input_requests(), 15);
        // The key was taken in during the file read and must come out here unharmed.
        const KeyRead key = keyboard_read();
        EXPECT_TRUE(key.available);
        EXPECT_EQ(key.character, 'q');
    }
}

// Neither message names a file, unlike the failures of dos_open. In the "Bad file mode" cases the
// inner open has to succeed first, so that the wrong direction is the only mistake.
TEST(DosFiles, MisusedFileNumbersAreFatalNotCrashes) {
    TempFolder folder;
    const std::string out = folder / "out";
    EXPECT_EXIT(dos_read_line(7), testing::ExitedWithCode(1), "^Bad file number\n$");
    EXPECT_EXIT(dos_write(0, "x"), testing::ExitedWithCode(1), "^Bad file number\n$");
    EXPECT_EXIT(dos_read_line(dos_open(out, FileMode::OUTPUT)), testing::ExitedWithCode(1),
                "^Bad file mode\n$");
    EXPECT_EXIT(dos_write(dos_open(folder.write("in", "x"), FileMode::INPUT), "x"),
                testing::ExitedWithCode(1), "^Bad file mode\n$");
    // Runs in the test process itself: simply getting past this line is the check.
    dos_close(12);  // closing what is not open is harmless
}

std::vector<std::string> read_all(const std::string& path, size_t keep) {
    std::vector<std::string> lines;
    const int file = dos_open(path, FileMode::INPUT);
    while (!dos_eof(file)) lines.push_back(dos_read_line(file, keep));
    // An empty string also stands for an empty line, so only dos_eof tells the two apart. Reading
    // on at the end must neither fail nor end the program.
    EXPECT_EQ(dos_read_line(file, keep), "") << "reading at the end gives nothing";
    dos_close(file);
    return lines;
}

TEST(DosFiles, LinesAreReadUpToTheirEndAndCutToKeep) {
    struct Case { const char* name; std::string bytes; size_t keep; std::vector<std::string> lines; };
    // In "abc\r\nd\n" cut to 3, the CR is the fourth byte and must not appear or start a new line.
    // In "ab\r\n" the CR would fit within 3 but is still removed as part of the line end. With a
    // keep of 0 both lines are still counted, as empty ones. The NUL row passes its length of 7,
    // since a string built from a bare literal would stop at the first NUL.
    const Case cases[] = {
        {"CR LF lines", "REGEDIT4\r\n\r\nx\r\n", 4096, {"REGEDIT4", "", "x"}},
        {"LF lines", "a\nb\n", 4096, {"a", "b"}},
        {"no final line end", "a\r\nlast", 4096, {"a", "last"}},
        {"empty file", "", 4096, {}},
        {"NUL bytes are kept", std::string("x\0y\r\n\0\n", 7), 4096, {std::string("x\0y", 3), std::string(1, '\0')}},
        {"a lone CR stays", "a\rb\n", 4096, {"a\rb"}},
        {"CR at the very end", "abc\r", 4096, {"abc"}},
        {"long line cut, rest dropped", "abcdef\r\nxy\r\n", 3, {"abc", "xy"}},
        {"CR just past keep", "abc\r\nd\n", 3, {"abc", "d"}},
        {"CR just inside keep", "ab\r\n", 3, {"ab"}},
        {"keep 0", "abc\ndef", 0, {"", ""}},
    };
    TempFolder folder;
    for (const Case& c : cases) EXPECT_EQ(read_all(folder.write("lines", c.bytes), c.keep), c.lines) << c.name;
}

TEST(DosFiles, HugeLineIsStreamedAndCut) {
    TempFolder folder;
    std::string bytes(10 * 1024 * 1024, 'x');
    bytes += "\r\n\"gamma\"=\"2.5\"\r\n";
    // The second line arriving whole shows that the first was dropped exactly up to its line end.
    EXPECT_EQ(read_all(folder.write("huge", bytes), 4096),
              (std::vector<std::string>{std::string(4096, 'x'), "\"gamma\"=\"2.5\""}));
    // With the largest possible keep nothing is cut. Arithmetic such as keep + 1 would wrap to 0
    // here and lose the line.
    EXPECT_EQ(read_all(folder / "huge", SIZE_MAX).front().size(), 10u * 1024 * 1024);
}

TEST(DosFiles, OutputCreatesTruncatesAndAppendAppends) {
    TempFolder folder;
    const std::string path = folder.write("log", "old contents\r\n", 0600);
    // With no mask the new file shows the very mode dos_open asks for, 0644; a request for 0666
    // would no longer be hidden.
    const mode_t old_mask = umask(0);
    int file = dos_open(folder / "new", FileMode::OUTPUT);
    umask(old_mask);
    dos_close(file);
    struct stat info;
    ASSERT_EQ(stat((folder / "new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    file = dos_open(path, FileMode::OUTPUT);
    dos_write(file, "one\r\n");
    dos_close(file);
    file = dos_open(path, FileMode::APPEND);
    dos_write(file, "two\r\n");
    // Writing nothing is allowed and leaves the file as it is.
    dos_write(file, "");
    dos_close(file);
    EXPECT_EQ(folder.read("log"), "one\r\ntwo\r\n");
}

TEST(DosFiles, ManyFilesOpenAtOnceEndWithAMessage) {
    TempFolder folder;
    const std::string path = folder.write("f", "x");
    // No file is closed, so some open must fail before the loop is through; finishing all 1000
    // would let the statement return, which counts as a failure.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 1000; ++i) dos_open(path, FileMode::INPUT);
        },
        testing::ExitedWithCode(1), "^f in " + folder.path() + ": Too many files\n$");
}

TEST(DosServices, CommandTailJoinsArgumentsWithSingleBlanks) {
    struct Case { std::vector<std::string> argv; const char* tail; };
    // The program name is left out of the tail. An empty last argument still gets its separating
    // blank, so "a", "b c" and "" give "a b c " with a blank at the end.
    const Case cases[] = {
        {{"lumvex"}, ""},
        {{"lumvex", "x"}, "x"},
        {{"lumvex", "a", "b c", ""}, "a b c "},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const std::string& arg : c.argv) argv.push_back(const_cast<char*>(arg.c_str()));
        // Mirrors what main receives: a null pointer closes the array but is not included in the
        // count.
        argv.push_back(nullptr);
        dos_set_arguments(static_cast<int>(c.argv.size()), argv.data());
        EXPECT_EQ(dos_command_tail(), c.tail);
    }
}

TEST(DosServices, CurrentDirectoryIsAbsoluteOrDotWhenGone) {
    const std::string before = dos_current_directory();
    TempFolder folder;
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    // The temporary folder may be reached through a symbolic link, while the working directory is
    // reported with links resolved.
    EXPECT_EQ(dos_current_directory(), std::filesystem::canonical(folder.path()).string());
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(dos_current_directory(), "/");
    const std::string doomed = folder / "doomed";
    ASSERT_EQ(mkdir(doomed.c_str(), 0755), 0);
    ASSERT_EQ(chdir(doomed.c_str()), 0);
    ASSERT_EQ(rmdir(doomed.c_str()), 0);
    EXPECT_EQ(dos_current_directory(), ".");
    // The working directory is shared by the whole process; left in a removed folder, it would
    // upset the tests that follow.
    ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(DosServices, NormalEndRestoresAndExitsWithTheStatus) {
    // The pattern is anchored at both ends, so the terminal is restored exactly once and a normal
    // end prints nothing else.
    EXPECT_EXIT(
        {
            RestoreWitness machine;
            platform_exit(0);
        },
        testing::ExitedWithCode(0), "^\\[restored\\]$");
    EXPECT_EXIT(
        {
            RestoreWitness machine;
            platform_exit(3);
        },
        testing::ExitedWithCode(3), "");
}

}  // namespace

// DOS services: command tail, working directory, sequential files with DOS
// error messages, the fatal error, child commands through a COMMAND.COM-like
// splitter (no shell), and the end of the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The program's arguments joined by single blanks (set by platform_start_*).
std::string dos_command_tail();
void dos_set_arguments(int argc, char** argv);

// The absolute working directory ("/" for the root); "." when it cannot be named.
std::string dos_current_directory();

// The program's ends, each one kind of platform_end (platform/program_end.h).
// A DOS-style fatal error: the terminal is restored first, then what child
// commands printed (if no window ever kept their output) and the message go to
// standard error; exit status 1.
[[noreturn]] void dos_fatal_error(std::string_view message);

// Normal end: terminal restored, kept child output written to standard error,
// exit status `status`.
[[noreturn]] void platform_exit(int status);

// Ends the program after SIGINT, SIGTERM, SIGHUP or Ctrl+C: restores the
// terminal, ends the running child's process group (SIGTERM, then SIGKILL to
// what is left after a short grace), writes nothing; status 128 + the signal.
[[noreturn]] void platform_terminate(int signal_number);

// Sequential files, relative to the working directory. Every failure is the
// fatal error with the file, its folder and the DOS message that fits ("File
// not found", "Path not found", "Permission denied", "Path/File access error",
// "Disk full", "Disk not ready", "Device I/O error"), as dos_file_error says it.
enum class FileMode { INPUT, OUTPUT, APPEND };
int dos_open(std::string_view name, FileMode mode);  // a file number > 0
bool dos_eof(int file);
// The next line without its CR LF (or LF). At most `keep` bytes are returned;
// the rest of a longer line is read and dropped, so memory stays bounded.
std::string dos_read_line(int file, size_t keep = 4096);
// Writes the bytes with one write call (appends stay whole lines).
void dos_write(int file, std::string_view bytes);
void dos_close(int file);

// Why a DOS service failed, whatever the host: each host maps its own error
// codes to these (POSIX: errno_posix.h), and each has one DOS message.
enum class DosError : uint8_t {
    NONE,
    FILE_NOT_FOUND,
    PATH_NOT_FOUND,
    PERMISSION_DENIED,
    DISK_FULL,
    DISK_NOT_READY,
    DEVICE_IO,
    TOO_MANY_FILES,
    OUT_OF_MEMORY,
    BAD_FILE_NUMBER,
    BAD_FILE_MODE,
    ELEVATION_REQUIRED,  // a program that only an administrator's elevated rights may start
    ACCESS_ERROR,        // any other cause: "Path/File access error"
};

// The DOS message for an error ("File not found"); NONE reads as ACCESS_ERROR.
const char* dos_error_message(DosError error);

// "HALFLIFE.REG in /home/u/game: File not found": the file's own name, its
// folder (the working directory for a bare name, named even after it was
// removed) and the DOS message for the error.
std::string dos_file_error(std::string_view name, DosError error);

// Enough of a file's identity to tell whether a command replaced or changed
// it: which file it is (device and file number), its size and the time it was
// last written.
struct DosFileStamp {
    bool exists = false;
    unsigned long long device = 0;
    unsigned long long file_number = 0;
    long long size = 0;
    long long written_seconds = 0;
    long nanoseconds = 0;
    bool operator==(const DosFileStamp&) const = default;
};
// The stamp of `name`, relative to the working directory; exists is false
// when it cannot be looked at.
DosFileStamp dos_file_stamp(std::string_view name);

// Replaces the file `name` with `bytes` as a whole and never ends the program:
// the bytes go to a new file beside it, reach the disk and are renamed over the
// name, so a link of that name is replaced, never written through, and the old
// file stays as it was on any failure. A read-only file is refused as when it is
// opened for output. Returns NONE, or the failure for dos_file_error.
DosError dos_replace_file(std::string_view name, std::string_view bytes);

// Whether a new file can be made beside `name` (in the working directory for
// a bare name) and written: one no one else has is created there, a block
// written to it, and it is removed again; `name` itself is never touched.
// Returns NONE, or the failure (PERMISSION_DENIED for a folder that cannot be
// written, DISK_FULL for a full disk).
DosError dos_check_new_file(std::string_view name);

// Splits a command line as COMMAND.COM does: blanks separate words, double
// quotes group and are removed, backslashes are literal.
std::vector<std::string> dos_split_command_line(std::string_view command_line);

// How a child command ended, and the last part of what it printed (at most
// CHILD_END_OUTPUT_LIMIT bytes), whether that was teletyped or kept.
struct ChildEnd {
    enum How { EXITED, SIGNALLED, NOT_STARTED };
    How how = EXITED;
    int code = 0;  // the exit status, or the signal that ended it
    std::string output;
};
constexpr size_t CHILD_END_OUTPUT_LIMIT = 4096;

// The short name of the signal numbered `signal_number` ("TERM" for a child
// ended by SIGTERM), or nullptr for a number the host has no name for.
const char* dos_signal_name(int signal_number);

// Whether the child ended well: it ran and exited with status 0.
bool child_succeeded(const ChildEnd& end);

// Runs a child command and waits until the child itself has exited. A first
// word that is the program's editor word (platform/program.h) runs the editor
// its setting names, else the program's own one in its installed folder or
// beside the executable. Output is
// teletyped into video memory, or kept (its last 16 KB) once
// dos_keep_child_output(true) was called. A program that cannot be found is
// reported the way COMMAND.COM does, as its output, and the call returns with
// NOT_STARTED.
ChildEnd dos_run_command(std::string_view command_line);

// dos_run_command in two halves, so that the program's own start goes on while
// the child starts and runs: dos_start_command starts the child and returns at
// once, before any back end need exist; dos_wait_command shows the screen and
// waits as dos_run_command does. Nothing the child prints is read before the
// wait (it waits in the pipe), so its output reaches the screen as it would
// have. One command at a time: one started and not yet waited for is waited
// for first. Any end of the program meanwhile ends the child's group and
// reaps it (platform_end).
void dos_start_command(std::string_view command_line);
// How the command dos_start_command started ended; EXITED with 0 when none was.
ChildEnd dos_wait_command();

// Whether the editor word runs the program's own registry editor: its
// setting is not set, or names that same file.
bool dos_editor_is_own();

// From now on child output is kept and written to standard error at the end
// instead of being teletyped over the screen.
void dos_keep_child_output(bool keep);

// What child commands printed while their output was kept (its last 16 KB).
std::string dos_kept_child_output();

// Forgets all child output and stops keeping it (a new machine; tests).
void dos_reset_child_output();

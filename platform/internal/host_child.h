// The host's child processes, private to the platform: what the portable
// child-command runner (child_command.cpp) needs to start a program, wait for
// it beside the back end's input, read its output and end it. The POSIX host
// is child_posix.cpp; another host fills the same declarations.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/dos.h"

// The folder of the running executable, "" when it cannot be found.
std::string host_executable_folder();

// Whether `path` names a program file that can be run.
bool host_is_program(const std::string& path);

// The program a command word names: a word with a folder in it is a path,
// any other is looked up as the host looks up commands; "" when there is none.
std::string host_find_program(std::string_view word);

// One running child: started with its own process group (or job), standard
// input from the null device, its standard output and error into one pipe.
class HostChild {
public:
    // Starts `path` with words[1...] as its arguments. Null when the program
    // cannot be run, and then `refused` says why: FILE_NOT_FOUND (not found,
    // not a program) or ELEVATION_REQUIRED (Windows starts it only elevated).
    // A fatal error when no process can be started at all (out of memory, no pipe).
    static std::unique_ptr<HostChild> start(const std::string& path, const std::vector<std::string>& words,
                                            DosError* refused = nullptr);
    ~HostChild();

    // Ready when output can be read, and when the child has exited where the
    // host can tell that (else exit_check_ms says how often to look).
    const HostWatch& watch() const;
    // -1 when the watch tells the exit, else how often the exit is checked.
    int exit_check_ms() const;

    // Hands what the pipe holds now, up to `limit` bytes, to child_output
    // (child_runner.h); once the pipe is at its end it is watched no more.
    void read_output(size_t limit);

    // Whether the child itself has exited; then `end` says how (how, code).
    bool exited(ChildEnd& end);

    // Ends the child's whole group or job: asked first, forced after
    // CHILD_KILL_GRACE_MS (child_runner.h); the child itself is reaped.
    void end_tree();

    struct State;

private:
    explicit HostChild(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

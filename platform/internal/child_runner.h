// What the end of the program, the host's child processes and the portable
// child-command runner share inside the platform: the child's output
// (teletyped or kept) and the child that is running, if any.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"

// Handles bytes a child printed: teletyped (and remembered for a fatal error
// before any window kept the output) or kept for the end of the program.
void child_output(std::string_view bytes);

// Writes to standard error what must be shown at the end: the kept output,
// and for a fatal error also what was teletyped while nothing was kept.
void child_output_write_at_end(bool fatal);

// Ends the running child's process group: SIGTERM, and SIGKILL to whatever of
// it is still there after CHILD_KILL_GRACE_MS, and reaps the child; nothing
// when none runs. A command started and not waited for counts as running.
void child_group_kill();
constexpr int CHILD_KILL_GRACE_MS = 500;

// The program a command word names, or "" when there is none. `exe_dir` is
// the running executable's folder, where our own registry editor lives.
std::string child_program_path(std::string_view word, const std::string& exe_dir);

// What a command that started nothing prints, as COMMAND.COM would: "Bad
// command or file name", and for the editor word the program and where it was
// looked for (the setting's value, or its folders from `exe_dir`); for a
// program the host starts only elevated (`refused`), that it needs elevation
// and that without the setting the program's own editor runs. `path` is the
// program found, "" for none. Ends in CR LF.
std::string child_not_started_message(std::string_view word, const std::string& path, DosError refused,
                                      const std::string& exe_dir);

// The POSIX pieces under files.h that the user.reg store shares: a
// descriptor that closes itself, whole writes, and the replacement of a file
// by a new copy beside it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace regedit {

// A file descriptor that closes itself.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd();
    // Closes it now, giving close()'s result (0 when it was closed already).
    int close();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// strerror of an errno value.
std::string cause(int error_number);
std::string base_name(const std::string& path);
// Where a symbolic link points; empty when `path` is none or cannot be read.
std::string read_link(const std::string& path);
// Writes all of `piece`; false with errno set when it cannot.
bool write_all(int fd, std::string_view piece);
// The mode a new file gets: what the umask leaves of rw-rw-rw-.
mode_t new_file_mode();

// ".user.reg.lumvex-new-": how the names of new copies of `path` begin.
std::string temp_start(const std::string& path);

// Writes a new copy of `path` beside it through `fill(fd)`, flushes it to the
// disk when `durable`, renames it over `path` (a link of that name is
// replaced, never written through) and, when `durable`, flushes the folder.
// The copy gets the mode of `like` and, where allowed, its owner; `what`
// names the file in messages. On failure the copy is removed and `path` is as
// it was. `may_commit`, when given, is asked (and may wait) before the copy is
// renamed: false removes the copy and gives false, `path` as it was and
// `error` left to the caller.
using FileFill = std::function<bool(int fd)>;
using CommitCheck = std::function<bool()>;
bool replace_file(const std::string& path, const std::string& what, const struct stat& like,
                  bool durable, const FileFill& fill, std::string& error,
                  const CommitCheck& may_commit = {});

}  // namespace regedit

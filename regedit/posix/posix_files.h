// The POSIX pieces under files.h that the user.reg store shares: a
// descriptor that closes itself, whole writes, and the replacement of a file
// by a new copy beside it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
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

// What a step that can fail gives: its cause when it failed, nothing when it
// went well. Failures travel as these values, never through errno.
struct Failure {
    std::string cause;
    static Failure of(int error_number) { return Failure{regedit::cause(error_number)}; }
    explicit operator bool() const { return !cause.empty(); }
};
std::string base_name(const std::string& path);
// Where a symbolic link points; empty when `path` is none or cannot be read.
std::string read_link(const std::string& path);
// Writes all of `piece`.
Failure write_all(int fd, std::string_view piece);
// The mode a new file gets: what the umask leaves of rw-rw-rw-.
mode_t new_file_mode();

// ".user.reg.lumvex-new-": how the names of new copies of `path` begin.
std::string temp_start(const std::string& path);

// Writes a new copy of `path` beside it through `fill(fd)`, flushes it to the
// disk when `durable`, renames it over `path` (a link of that name is
// replaced, never written through) and, when `durable`, flushes the folder.
// The copy gets the mode of `like` and, where allowed, its owner; `what`
// names the file in messages. On failure the copy is removed and `path` is as
// it was; so it is when SIGINT, SIGTERM or SIGHUP end the run meanwhile, and
// a file-size limit makes the write fail rather than end the run. While it
// is written the copy is locked (flock), which tells a live writer's copy
// from one a killed run left. `refused`, when given, is set when the copy
// could not be made or renamed for want of permission.
using FileFill = std::function<Failure(int fd)>;
bool replace_file(const std::string& path, const std::string& what, const struct stat& like, bool durable,
                  const FileFill& fill, std::string& error, bool* refused = nullptr);

// Removes the new copies of `path` (temp_start) that killed runs left. Under
// the file's lock every copy is one; without it only our own regular files
// that no writer holds locked are.
void remove_stale_copies(const std::string& path, bool under_lock);

// "cannot read WHAT: it is a FIFO, not a regular file", for a file of `mode`
// that is not a regular one.
std::string not_regular_file(const std::string& what, mode_t mode);

// A regular file read whole, and what fstat said of it before the read.
struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    struct stat seen{};
    std::string_view text() const { return {data.get(), size}; }
};

// A regular file opened for reading, at most `limit` bytes of it. It is
// opened without blocking (a FIFO of that name would wait for a writer), and
// anything but a regular file is refused (a device would never end); so is a
// file that changes while it is read (its size or change time differ after
// the read), so that the bytes read are one whole version of it. `what`
// names the file in messages; `missing` tells a file that does not exist
// from the other failures. `follow` false refuses a symbolic link of that
// name, and a file with a second hard link.
class RegularFile {
public:
    bool open(const std::string& path, const std::string& what, size_t limit, bool& missing, std::string& error,
              bool follow = true);
    const struct stat& seen() const { return seen_; }  // before the first read
    size_t size() const { return static_cast<size_t>(seen_.st_size); }
    // Reads at most `room` bytes into `to`; `got` is 0 at the end.
    bool read(char* to, size_t room, size_t& got, std::string& error);
    // Once `total` bytes were read, to the end: false when that is not what
    // the file held, or it changed meanwhile.
    bool unchanged(size_t total, std::string& error);

private:
    Fd fd_{-1};
    std::string what_;
    struct stat seen_ {};
};

// Reads a regular file whole, as RegularFile says.
bool read_regular_file(const std::string& path, const std::string& what, size_t limit, FileBytes& out,
                       bool& missing, std::string& error, bool follow = true);

}  // namespace regedit

// The host's files, private to the platform: what the portable DOS file
// services (dos.cpp) need to open, read, write and replace a file and to name
// the working directory. Every failure is a DosError (dos.h), the host's own
// codes mapped to it in one table of the host. The POSIX host is
// files_posix.cpp; another host fills the same declarations.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos.h"

// One open file of the host; closed when it goes (errors then ignored).
class HostFile {
public:
    HostFile();
    ~HostFile();
    HostFile(HostFile&&) noexcept;
    HostFile& operator=(HostFile&&) noexcept;

    bool is_open() const;

    // Opens `path` (relative to the working directory) for `mode`: OUTPUT
    // creates or empties it, APPEND creates it and writes at its end. A folder
    // is refused. A missing folder on the way is PATH_NOT_FOUND, a missing
    // file FILE_NOT_FOUND.
    DosError open(const std::string& path, FileMode mode);
    // Reads up to `size` bytes into `buffer`; `count` 0 at the end of the file.
    DosError read(char* buffer, size_t size, size_t& count);
    // Writes all of `bytes`.
    DosError write(std::string_view bytes);
    // Closes it now; a failing close can mean written data never reached the disk.
    DosError close();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The name of the working directory, also after it was removed ("." when the
// host cannot tell).
std::string host_working_directory_name();

// Replaces `path` with `bytes` as dos_replace_file says (dos.h).
DosError host_replace_file(const std::string& path, std::string_view bytes);

// Makes a new file beside `path` as dos_check_new_file says (dos.h).
DosError host_check_new_file(const std::string& path);

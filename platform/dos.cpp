// DOS services on a Unix host: command tail, working directory, sequential
// files with DOS messages, and the three ways the program ends.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/backend.h"
#include "platform/dos_internal.h"

namespace {

std::string command_tail;

struct DosMessage {
    int errno_value;
    const char* message;
};

constexpr DosMessage DOS_MESSAGES[] = {
    {ENOENT, "File not found"},
    {ENOTDIR, "Path not found"},
    {ENAMETOOLONG, "Path not found"},
    {ELOOP, "Path not found"},
    {EACCES, "Permission denied"},
    {EPERM, "Permission denied"},
    {EROFS, "Permission denied"},
    {ETXTBSY, "Permission denied"},
    {ENOSPC, "Disk full"},
    {EDQUOT, "Disk full"},
    {EFBIG, "Disk full"},
    {ENXIO, "Disk not ready"},
    {ENODEV, "Disk not ready"},
    {ENOMEDIUM, "Disk not ready"},
    {EIO, "Device I/O error"},
    {EMFILE, "Too many files"},
    {ENFILE, "Too many files"},
};
constexpr const char* ACCESS_ERROR = "Path/File access error";

constexpr int MAX_FILES = 16;
constexpr size_t READ_BUFFER_SIZE = 64 * 1024;

struct DosFile {
    int fd = -1;
    FileMode mode = FileMode::INPUT;
    std::unique_ptr<char[]> buffer;  // INPUT only
    size_t start = 0;                // unread bytes are buffer[start, end)
    size_t end = 0;
    bool at_end = false;
};
DosFile files[MAX_FILES];

[[noreturn]] void fatal_errno(int errno_value) { dos_fatal_error(dos_error_message(errno_value)); }

bool is_directory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// open() says ENOENT for a missing folder as well; DOS tells the two apart.
int open_error(const std::string& name, int errno_value) {
    const size_t slash = name.rfind('/');
    if (errno_value == ENOENT && slash != std::string::npos && slash > 0 &&
        !is_directory(name.substr(0, slash)))
        return ENOTDIR;
    return errno_value;
}

int open_flags(FileMode mode) {
    switch (mode) {
    case FileMode::INPUT: return O_RDONLY;
    case FileMode::OUTPUT: return O_WRONLY | O_CREAT | O_TRUNC;
    case FileMode::APPEND: return O_WRONLY | O_CREAT | O_APPEND;
    }
    return O_RDONLY;
}

int free_slot() {
    for (int slot = 0; slot < MAX_FILES; ++slot)
        if (files[slot].fd < 0) return slot;
    fatal_errno(EMFILE);
}

DosFile& open_file(int file) {
    if (file < 1 || file > MAX_FILES || files[file - 1].fd < 0) dos_fatal_error("Bad file number");
    return files[file - 1];
}

DosFile& input_file(int file) {
    DosFile& f = open_file(file);
    if (f.mode != FileMode::INPUT) dos_fatal_error("Bad file mode");
    return f;
}

// Reads the next block; false at the end of the file.
bool refill(DosFile& f) {
    if (f.at_end) return false;
    ssize_t count;
    do count = read(f.fd, f.buffer.get(), READ_BUFFER_SIZE);
    while (count < 0 && errno == EINTR);
    if (count < 0) fatal_errno(errno);
    f.start = 0;
    f.end = static_cast<size_t>(count);
    f.at_end = count == 0;
    return count > 0;
}

}  // namespace

void dos_set_arguments(int argc, char** argv) {
    command_tail.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_tail += ' ';
        command_tail += argv[i];
    }
}

std::string dos_command_tail() { return command_tail; }

std::string dos_current_directory() {
    std::string path(256, '\0');
    while (getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) return ".";  // e.g. the folder was deleted
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

const char* dos_error_message(int errno_value) {
    for (const DosMessage& entry : DOS_MESSAGES)
        if (entry.errno_value == errno_value) return entry.message;
    return ACCESS_ERROR;
}

int dos_open(std::string_view name, FileMode mode) {
    const std::string path(name);
    if (path.find('\0') != std::string::npos) dos_fatal_error(ACCESS_ERROR);
    const int slot = free_slot();
    const int fd = open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0644);
    if (fd < 0) fatal_errno(open_error(path, errno));
    struct stat info;
    if (fstat(fd, &info) != 0) fatal_errno(errno);
    if (S_ISDIR(info.st_mode)) fatal_errno(EISDIR);
    DosFile& f = files[slot];
    f = DosFile{};
    f.fd = fd;
    f.mode = mode;
    if (mode == FileMode::INPUT) f.buffer = std::make_unique<char[]>(READ_BUFFER_SIZE);
    return slot + 1;
}

bool dos_eof(int file) {
    DosFile& f = open_file(file);
    if (f.mode != FileMode::INPUT) return true;
    return f.start == f.end && !refill(f);
}

std::string dos_read_line(int file, size_t keep) {
    DosFile& f = input_file(file);
    // One byte beyond `keep` is stored so that a CR before the LF can still
    // be told from the line's own bytes.
    const size_t stored_limit = keep == SIZE_MAX ? keep : keep + 1;
    std::string line;
    size_t length = 0;
    bool ends_in_cr = false;
    while (f.start < f.end || refill(f)) {
        const char* begin = f.buffer.get() + f.start;
        const size_t available = f.end - f.start;
        const char* lf = static_cast<const char*>(std::memchr(begin, '\n', available));
        const size_t taken = lf ? static_cast<size_t>(lf - begin) : available;
        line.append(begin, std::min(taken, stored_limit - line.size()));
        if (taken > 0) ends_in_cr = begin[taken - 1] == '\r';
        length += taken;
        f.start += taken;
        if (lf) {
            ++f.start;
            break;
        }
    }
    if (ends_in_cr && length == line.size()) line.pop_back();
    if (line.size() > keep) line.resize(keep);
    return line;
}

void dos_write(int file, std::string_view bytes) {
    DosFile& f = open_file(file);
    if (f.mode == FileMode::INPUT) dos_fatal_error("Bad file mode");
    while (!bytes.empty()) {
        const ssize_t count = write(f.fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) fatal_errno(errno);
        bytes.remove_prefix(static_cast<size_t>(count));
    }
}

void dos_close(int file) {
    if (file < 1 || file > MAX_FILES || files[file - 1].fd < 0) return;
    DosFile& f = files[file - 1];
    const int fd = f.fd;
    f = DosFile{};
    // A failing close can mean written data never reached the disk.
    if (close(fd) != 0 && errno != EINTR) fatal_errno(errno);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
}

namespace {
void restore_terminal() {
    if (Backend* backend = platform_backend()) backend->restore();
}
}  // namespace

void dos_fatal_error(std::string_view message) {
    restore_terminal();
    child_output_write_at_end(true);
    write_all(STDERR_FILENO, std::string(message) + '\n');
    std::exit(1);
}

void platform_exit(int status) {
    restore_terminal();
    child_output_write_at_end(false);
    std::exit(status);
}

void platform_terminate(int signal_number) {
    child_group_kill();
    restore_terminal();
    _exit(128 + signal_number);
}

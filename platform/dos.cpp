// DOS services on a Unix host: command tail, working directory, sequential
// files with DOS messages.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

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
    std::string name;  // as opened, for the messages
    FileMode mode = FileMode::INPUT;
    std::unique_ptr<char[]> buffer;  // INPUT only
    size_t start = 0;                // unread bytes are buffer[start, end)
    size_t end = 0;
    bool at_end = false;
};
DosFile files[MAX_FILES];

[[noreturn]] void fatal_file_error(std::string_view name, int errno_value) {
    dos_fatal_error(dos_file_error(name, errno_value));
}

bool is_directory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The working directory was removed while the program stood in it.
bool working_directory_gone() {
    struct stat info;
    return stat(".", &info) != 0 || info.st_nlink == 0;
}

// The working directory's name, also after it was removed ("." when unknown).
std::string working_directory_name() {
    std::string path = dos_current_directory();
    if (path != ".") return path;
    std::string link(4096, '\0');
    const ssize_t length = readlink("/proc/self/cwd", link.data(), link.size());
    if (length <= 0) return path;
    link.resize(static_cast<size_t>(length));
    constexpr std::string_view DELETED = " (deleted)";
    if (link.ends_with(DELETED)) link.resize(link.size() - DELETED.size());
    return link;
}

// open() says ENOENT for a missing folder as well; DOS tells the two apart.
int open_error(const std::string& name, int errno_value) {
    if (errno_value != ENOENT) return errno_value;
    const size_t slash = name.rfind('/');
    const bool folder_missing = slash == std::string::npos ? working_directory_gone()
                                                           : slash > 0 && !is_directory(name.substr(0, slash));
    return folder_missing ? ENOTDIR : errno_value;
}

int open_flags(FileMode mode) {
    switch (mode) {
    case FileMode::INPUT: return O_RDONLY;
    case FileMode::OUTPUT: return O_WRONLY | O_CREAT | O_TRUNC;
    case FileMode::APPEND: return O_WRONLY | O_CREAT | O_APPEND;
    }
    return O_RDONLY;
}

int free_slot(std::string_view name) {
    for (int slot = 0; slot < MAX_FILES; ++slot)
        if (files[slot].fd < 0) return slot;
    fatal_file_error(name, EMFILE);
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
    if (count < 0) fatal_file_error(f.name, errno);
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

std::string dos_file_error(std::string_view name, int errno_value) {
    const size_t slash = name.rfind('/');
    std::string text(slash == std::string_view::npos ? name : name.substr(slash + 1));
    text += " in ";
    if (slash == std::string_view::npos)
        text += working_directory_name();
    else
        text += slash == 0 ? std::string_view("/") : name.substr(0, slash);
    text += ": ";
    text += dos_error_message(errno_value);
    return text;
}

int dos_open(std::string_view name, FileMode mode) {
    const std::string path(name);
    if (path.find('\0') != std::string::npos) fatal_file_error(name, EINVAL);
    const int slot = free_slot(name);
    const int fd = open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0644);
    if (fd < 0) fatal_file_error(name, open_error(path, errno));
    struct stat info;
    if (fstat(fd, &info) != 0) fatal_file_error(name, errno);
    if (S_ISDIR(info.st_mode)) fatal_file_error(name, EISDIR);
    DosFile& f = files[slot];
    f = DosFile{};
    f.fd = fd;
    f.name = path;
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
        if (count < 0) fatal_file_error(f.name, errno);
        bytes.remove_prefix(static_cast<size_t>(count));
    }
}

void dos_close(int file) {
    if (file < 1 || file > MAX_FILES || files[file - 1].fd < 0) return;
    DosFile& f = files[file - 1];
    const int fd = f.fd;
    const std::string name = std::move(f.name);
    f = DosFile{};
    // A failing close can mean written data never reached the disk.
    if (close(fd) != 0 && errno != EINTR) fatal_file_error(name, errno);
}

DosFileStamp dos_file_stamp(std::string_view name) {
    struct stat info;
    if (stat(std::string(name).c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

namespace {

// A new file beside `path` that no one else has: `path` and six more characters.
int create_beside(const std::string& path, std::string& created) {
    created = path + ".XXXXXX";
    const int fd = mkostemp(created.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // mkostemp gives 0600; keep the mode the old file had, else what open() would give.
    struct stat old;
    mode_t mode;
    if (lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 0777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0644 & ~mask;
    }
    fchmod(fd, mode);
    return fd;
}

int write_and_sync(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return fsync(fd) == 0 ? 0 : errno;
}

// A read-only file stays refused, as it was when the file was overwritten in place.
bool read_only_file(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

}  // namespace

int dos_replace_file(std::string_view name, std::string_view bytes) {
    const std::string path(name);
    if (path.find('\0') != std::string::npos) return EINVAL;
    if (read_only_file(path)) return EACCES;
    std::string created;
    const int fd = create_beside(path, created);
    if (fd < 0) return open_error(path, errno);
    int error = write_and_sync(fd, bytes);
    if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0 && rename(created.c_str(), path.c_str()) != 0) error = open_error(path, errno);
    if (error != 0) unlink(created.c_str());
    return error;
}

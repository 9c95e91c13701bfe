// Files on a POSIX host: open, read, write and close through one descriptor
// owner, the working directory (named even after it was removed), a file's
// stamp, and the durable replace; errno values become DosErrors here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/errno_posix.h"
#include "platform/posix/file_descriptor.h"
#include "host_files.h"

namespace {

struct ErrnoCause {
    int errno_value;
    DosError error;
};

// Any errno not here is DosError::ACCESS_ERROR.
constexpr ErrnoCause ERRNO_CAUSES[] = {
    {ENOENT, DosError::FILE_NOT_FOUND},
    {ENOTDIR, DosError::PATH_NOT_FOUND},
    {ENAMETOOLONG, DosError::PATH_NOT_FOUND},
    {ELOOP, DosError::PATH_NOT_FOUND},
    {EACCES, DosError::PERMISSION_DENIED},
    {EPERM, DosError::PERMISSION_DENIED},
    {EROFS, DosError::PERMISSION_DENIED},
    {ETXTBSY, DosError::PERMISSION_DENIED},
    {ENOSPC, DosError::DISK_FULL},
    {EDQUOT, DosError::DISK_FULL},
    {EFBIG, DosError::DISK_FULL},
    {ENXIO, DosError::DISK_NOT_READY},
    {ENODEV, DosError::DISK_NOT_READY},
    {ENOMEDIUM, DosError::DISK_NOT_READY},
    {EIO, DosError::DEVICE_IO},
    {EMFILE, DosError::TOO_MANY_FILES},
    {ENFILE, DosError::TOO_MANY_FILES},
};

bool is_directory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The working directory was removed while the program stood in it.
bool working_directory_gone() {
    struct stat info;
    return stat(".", &info) != 0 || info.st_nlink == 0;
}

// open() says ENOENT for a missing folder as well; DOS tells the two apart.
DosError open_error(const std::string& name, int errno_value) {
    if (errno_value != ENOENT) return dos_error_from_errno(errno_value);
    const size_t slash = name.rfind('/');
    const bool folder_missing = slash == std::string::npos ? working_directory_gone()
                                                           : slash > 0 && !is_directory(name.substr(0, slash));
    return folder_missing ? DosError::PATH_NOT_FOUND : DosError::FILE_NOT_FOUND;
}

// A file read is opened without blocking, so that a FIFO of that name never
// holds the program; an appended one (the error log) is never reached
// through a symbolic link.
int open_flags(FileMode mode) {
    switch (mode) {
        case FileMode::INPUT: return O_RDONLY | O_NONBLOCK | O_NOCTTY;
        case FileMode::OUTPUT: return O_WRONLY | O_CREAT | O_TRUNC;
        case FileMode::APPEND: return O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    }
    return O_RDONLY;
}

// A link, a FIFO, a device: a name that O_NOFOLLOW or O_NONBLOCK refused.
bool is_special(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return 0;
}

}  // namespace

DosError dos_error_from_errno(int errno_value) {
    for (const ErrnoCause& cause : ERRNO_CAUSES)
        if (cause.errno_value == errno_value) return cause.error;
    return DosError::ACCESS_ERROR;
}

struct HostFile::State {
    FileDescriptor fd;
};

HostFile::HostFile() = default;
HostFile::~HostFile() = default;
HostFile::HostFile(HostFile&&) noexcept = default;
HostFile& HostFile::operator=(HostFile&&) noexcept = default;

bool HostFile::is_open() const { return state_ && state_->fd.valid(); }

DosError HostFile::open(const std::string& path, FileMode mode) {
    if (path.find('\0') != std::string::npos) return dos_error_from_errno(EINVAL);
    FileDescriptor fd(::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0644));
    if (!fd.valid() && (errno == ELOOP || errno == ENXIO) && mode == FileMode::APPEND && is_special(path))
        return DosError::ACCESS_ERROR;
    if (!fd.valid()) return open_error(path, errno);
    struct stat info;
    if (fstat(fd.get(), &info) != 0) return dos_error_from_errno(errno);
    if (S_ISDIR(info.st_mode)) return dos_error_from_errno(EISDIR);
    // Only regular files are read (a device would never end) and appended
    // to, and the log never through a second hard link: as root in a user's
    // folder that could be any file of root's.
    if (mode != FileMode::OUTPUT && !S_ISREG(info.st_mode)) return DosError::ACCESS_ERROR;
    if (mode == FileMode::APPEND && info.st_nlink > 1) return DosError::ACCESS_ERROR;
    if (mode != FileMode::OUTPUT && fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return dos_error_from_errno(errno);
    state_ = std::make_unique<State>();
    state_->fd = std::move(fd);
    return DosError::NONE;
}

DosError HostFile::read(char* buffer, size_t size, size_t& count) {
    ssize_t result;
    do result = ::read(state_->fd.get(), buffer, size);
    while (result < 0 && errno == EINTR);
    if (result < 0) return dos_error_from_errno(errno);
    count = static_cast<size_t>(result);
    return DosError::NONE;
}

DosError HostFile::write(std::string_view bytes) {
    const int error = write_all(state_->fd.get(), bytes);
    return error == 0 ? DosError::NONE : dos_error_from_errno(error);
}

DosError HostFile::close() {
    if (!state_) return DosError::NONE;
    const int error = state_->fd.close();
    state_.reset();
    return error == 0 ? DosError::NONE : dos_error_from_errno(error);
}

std::string dos_current_directory() {
    std::string path(256, '\0');
    while (getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) return ".";  // e.g. the folder was deleted
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

std::string host_working_directory_name() {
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

DosFileStamp dos_file_stamp(std::string_view name) {
    struct stat info;
    if (stat(std::string(name).c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

namespace {

// A new file beside `path` that no one else has: `path` and six more characters.
FileDescriptor create_beside(const std::string& path, std::string& created) {
    created = path + ".XXXXXX";
    FileDescriptor fd(mkostemp(created.data(), O_CLOEXEC));
    if (!fd.valid()) return fd;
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
    fchmod(fd.get(), mode);
    return fd;
}

// Writes `bytes` into `fd`, flushes them to the disk when `flush`, and
// closes it: the first error of the three, 0 when all went well.
int write_and_close(FileDescriptor& fd, std::string_view bytes, bool flush) {
    int error = write_all(fd.get(), bytes);
    if (error == 0 && flush && fsync(fd.get()) != 0) error = errno;
    const int close_error = fd.close();
    return error != 0 ? error : close_error;
}

// A read-only file stays refused, as it was when the file was overwritten in place.
bool read_only_file(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

}  // namespace

namespace {

// Writes `bytes` into the file `path` itself: only a regular file of one
// link that we may write, opened without following a link, emptied, written
// and flushed. `usable` false (nothing done) when it is no such file.
DosError write_in_place(const std::string& path, std::string_view bytes, bool& usable) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    usable = fd.valid() && fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
    if (!usable) return DosError::NONE;
    if (ftruncate(fd.get(), 0) != 0) return dos_error_from_errno(errno);
    const int error = write_and_close(fd, bytes, true);
    return error == 0 ? DosError::NONE : dos_error_from_errno(error);
}

// A new copy could not be made or renamed over `path` for want of
// permission (`cause`): a folder we may not write, or a sticky one where the
// file is another user's. A file there that we may write is written as it is.
DosError refused_copy(const std::string& path, std::string_view bytes, int cause) {
    if (cause == EACCES || cause == EPERM) {
        bool usable = false;
        const DosError written = write_in_place(path, bytes, usable);
        if (usable) return written;
    }
    return open_error(path, cause);
}

}  // namespace

DosError host_replace_file(const std::string& path, std::string_view bytes) {
    if (path.find('\0') != std::string::npos) return dos_error_from_errno(EINVAL);
    if (read_only_file(path)) return DosError::PERMISSION_DENIED;
    std::string created;
    FileDescriptor fd = create_beside(path, created);
    if (!fd.valid()) return refused_copy(path, bytes, errno);
    const int error = write_and_close(fd, bytes, true);
    if (error == 0 && rename(created.c_str(), path.c_str()) != 0) {
        const int cause = errno;
        unlink(created.c_str());
        return refused_copy(path, bytes, cause);
    }
    if (error != 0) unlink(created.c_str());
    return error == 0 ? DosError::NONE : dos_error_from_errno(error);
}

DosError host_check_new_file(const std::string& path) {
    if (path.find('\0') != std::string::npos) return dos_error_from_errno(EINVAL);
    std::string created;
    FileDescriptor fd = create_beside(path, created);
    if (!fd.valid()) return open_error(path, errno);
    // A block, as any file of some bytes takes one: a full disk refuses it here.
    const std::string block(4096, '\0');
    const int error = write_and_close(fd, block, false);
    unlink(created.c_str());
    return error == 0 ? DosError::NONE : dos_error_from_errno(error);
}

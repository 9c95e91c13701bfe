#include "regedit/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "regedit/posix/posix_files.h"

namespace regedit {

namespace {

const char TEMP_MARK[] = ".lumvex-new-";

// The new copy being written, removed by a signal that ends the run.
char pending_copy[4096];

void remove_copy_and_end(int signal_number) {
    if (pending_copy[0] != '\0') unlink(pending_copy);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void install_copy_guard() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int ending : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        // A signal our parent told us to ignore stays ignored.
        if (sigaction(ending, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) continue;
        action.sa_handler = remove_copy_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(ending, &action, nullptr);
    }
    // Past a file-size limit the write fails, and the copy is removed on the way out.
    signal(SIGXFSZ, SIG_IGN);
}

// Holds the ending signals off while the copy an ending signal removes
// changes, so that no copy is ever made without being known.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal_number);
        sigprocmask(SIG_BLOCK, &ending, &before_);
    }
    ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before_;
};

// Sets the copy an ending signal removes ("" for none); signals held off.
void guard_copy(const std::string& temp) {
    const bool fits = temp.size() < sizeof pending_copy;
    std::memcpy(pending_copy, temp.c_str(), fits ? temp.size() + 1 : 1);
    if (!fits) pending_copy[0] = '\0';
}

bool permission_refused(int error_number) { return error_number == EACCES || error_number == EPERM; }

// Whether the name `path` still reaches the file open as `fd`.
bool names_file(const std::string& path, int fd) {
    struct stat named {};
    struct stat opened {};
    return lstat(path.c_str(), &named) == 0 && fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

}  // namespace

Fd::~Fd() { close(); }

int Fd::close() {
    int result = fd >= 0 ? ::close(fd) : 0;
    fd = -1;
    return result;
}

std::string cause(int error_number) {
    // A file looked for and not there is the one failure that an import or an
    // export meets on its way (a prefix without a wineserver file); its text is
    // strerror's own in the "C" locale regedit keeps, without the pages of the
    // C library that hold the message table.
    if (error_number == ENOENT) return "No such file or directory";
    if (error_number == EACCES || error_number == EPERM || error_number == EROFS) return PERMISSION_DENIED_TEXT;
    if (error_number == ENOSPC || error_number == EDQUOT) return DISK_FULL_TEXT;
    return std::strerror(error_number);
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string read_link(const std::string& path) {
    char target[4096];
    ssize_t size = readlink(path.c_str(), target, sizeof target);
    return size <= 0 || static_cast<size_t>(size) == sizeof target ? std::string()
                                                                    : std::string(target, size);
}

Failure write_all(int fd, std::string_view piece) {
    while (!piece.empty()) {
        ssize_t done = ::write(fd, piece.data(), piece.size());
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return Failure::of(errno);
        if (done == 0) return Failure::of(EIO);
        piece.remove_prefix(static_cast<size_t>(done));
    }
    return {};
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string temp_start(const std::string& path) {
    std::string start(1, '.');
    start.append(base_name(path));
    start.append(TEMP_MARK);
    return start;
}

bool replace_file(const std::string& path, const std::string& what, const struct stat& like, bool durable,
                  const FileFill& fill, std::string& error, bool* refused) {
    std::string temp;
    install_copy_guard();
    Fd copy(-1);
    // Another run's clearing of stale copies (remove_stale_copies) may take
    // a copy between its making and its lock: one whose name no longer
    // reaches it once it is locked is made again.
    for (int tries = 0;; ++tries) {
        temp = folder_of(path) + "/" + temp_start(path) + "XXXXXX";
        {
            EndingSignalsHeld held;
            copy.fd = mkstemp(temp.data());
            if (copy.fd >= 0) guard_copy(temp);
        }
        if (copy.fd < 0 || flock(copy.fd, LOCK_EX) != 0 || names_file(temp, copy.fd) || tries == 16) break;
        copy.close();
    }
    const int fd = copy.fd;
    if (fd < 0) {
        if (refused != nullptr) *refused = permission_refused(errno);
        const int failure = errno;
        error = "cannot create a new copy of " + what + " in " + named_folder_of(path) + ": " + cause(failure);
        return false;
    }
    Failure failure = fill(fd);
    const char* step = "write";
    if (failure) {
    } else if (fchmod(fd, like.st_mode & 07777) != 0) {
        failure = Failure::of(errno), step = "set the mode of";
    } else if (durable && fsync(fd) != 0) {
        failure = Failure::of(errno), step = "flush";
    }
    if (!failure && (like.st_uid != geteuid() || like.st_gid != getegid())) {
        if (fchown(fd, like.st_uid, like.st_gid) != 0) {
            // Not allowed to give it away: it stays ours, with the mode asked for.
        }
    }
    // The lock stays on until the copy is renamed or removed.
    Fd locked(dup(fd));
    if (copy.close() != 0 && !failure) failure = Failure::of(errno), step = "close";
    if (!failure && rename(temp.c_str(), path.c_str()) != 0) {
        if (refused != nullptr) *refused = permission_refused(errno);
        failure = Failure::of(errno), step = "rename";
    }
    {
        EndingSignalsHeld held;
        if (failure) unlink(temp.c_str());
        guard_copy("");
    }
    if (failure) {
        error = std::string("cannot ") + step + " the new copy " + temp + " of " + what + ": " + failure.cause;
        return false;
    }
    if (!durable) return true;
    Fd folder(open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0) fsync(folder.fd);
    return true;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string named_folder_of(const std::string& path) {
    const std::string folder = folder_of(path);
    if (folder != ".") return folder;
    char working[4096];
    return getcwd(working, sizeof working) != nullptr ? std::string(working) : folder;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat x{}, y{};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

bool read_whole_file(const std::string& path, std::string& text, bool& missing,
                     std::string& error) {
    text.clear();
    missing = false;
    // Opened without blocking: a FIFO of that name would wait for a writer.
    Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.fd < 0) {
        missing = errno == ENOENT;
        error = "cannot open " + path + ": " + cause(errno);
        return false;
    }
    struct stat st{};
    if (fstat(fd.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = "cannot read " + path + ": " + (S_ISDIR(st.st_mode) ? "it is a folder" : cause(errno));
        return false;
    }
    // A device would never end.
    if (!S_ISREG(st.st_mode)) {
        error = not_regular_file(path, st.st_mode);
        return false;
    }
    // One byte more than the file holds, so the read that finds its end needs no growth.
    text.resize(static_cast<size_t>(st.st_size) + 1);
    size_t have = 0;
    for (;;) {
        if (have == text.size()) text.resize(have + 65536);
        ssize_t got = ::read(fd.fd, text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + path + ": " + cause(errno);
            return false;
        }
        if (got == 0) break;
        have += static_cast<size_t>(got);
    }
    text.resize(have);
    return true;
}

std::string not_regular_file(const std::string& what, mode_t mode) {
    const char* kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "of another kind";
    return "cannot read " + what + ": it is " + kind + ", not a regular file";
}

namespace {

bool same_version(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

bool RegularFile::open(const std::string& path, const std::string& what, size_t limit, bool& missing,
                       std::string& error, bool follow) {
    what_ = what;
    missing = false;
    fd_.close();
    fd_.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd_.fd < 0) {
        missing = errno == ENOENT;
        error = "cannot open " + what + ": " + (errno == ELOOP && !follow ? "it is a symbolic link" : cause(errno));
        return false;
    }
    if (fstat(fd_.fd, &seen_) != 0) {
        error = "cannot read " + what + ": " + cause(errno);
        return false;
    }
    if (!S_ISREG(seen_.st_mode)) {
        error = not_regular_file(what, seen_.st_mode);
        return false;
    }
    if (!follow && seen_.st_nlink != 1) {
        error = "cannot read " + what + ": it has another link";
        return false;
    }
    if (static_cast<uint64_t>(seen_.st_size) > limit) {
        error = "cannot read " + what + ": it holds " + std::to_string(seen_.st_size) + " bytes, more than the " +
                std::to_string(limit) + " it may hold";
        return false;
    }
    // A write that had begun before the fstat above (and so changed the times
    // before it) may still be copying its bytes in. Where the system takes
    // the file's lock for a look for data (ext4, XFS, btrfs, tmpfs), this
    // waits for it; any write after the fstat changes the times again.
    lseek(fd_.fd, 0, SEEK_DATA);
    lseek(fd_.fd, 0, SEEK_SET);
    return true;
}

bool RegularFile::read(char* to, size_t room, size_t& got, std::string& error) {
    for (;;) {
        const ssize_t done = ::read(fd_.fd, to, room);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            error = "cannot read " + what_ + ": " + cause(errno);
            return false;
        }
        got = static_cast<size_t>(done);
        return true;
    }
}

bool RegularFile::unchanged(size_t total, std::string& error) {
    struct stat after{};
    if (total == size() && fstat(fd_.fd, &after) == 0 && same_version(seen_, after)) return true;
    error = what_ + " changed while it was read (another program writes it without taking its lock)";
    return false;
}

bool read_regular_file(const std::string& path, const std::string& what, size_t limit, FileBytes& out, bool& missing,
                       std::string& error, bool follow) {
    out = FileBytes{};
    RegularFile file;
    if (!file.open(path, what, limit, missing, error, follow)) return false;
    const size_t size = file.size();
    // One byte more than the file holds: a read that fills it shows the file grew.
    out.data = std::make_unique_for_overwrite<char[]>(size + 1);
    size_t have = 0, got = 0;
    do {
        if (!file.read(out.data.get() + have, size + 1 - have, got, error)) return false;
        have += got;
    } while (got > 0 && have <= size);
    if (!file.unchanged(have, error)) return false;
    out.seen = file.seen();
    out.size = size;
    return true;
}

namespace {

// Whether `path` is already a file of ours that holds exactly `text`: a
// regular file, not a link of any kind, owned by us. Rewriting such a file
// would change nothing but its time, and replacing a file costs more than
// all the rest of a small export (ext4 starts writing the new copy out when
// it is renamed over an old one).
bool already_holds(const std::string& path, const struct stat& seen, std::string_view text) {
    if (!S_ISREG(seen.st_mode) || seen.st_nlink != 1 || seen.st_uid != geteuid() ||
        static_cast<size_t>(seen.st_size) != text.size())
        return false;
    Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened{};
    if (fd.fd < 0 || fstat(fd.fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        return false;
    char chunk[16384];
    size_t at = 0;
    for (;;) {
        const ssize_t got = ::read(fd.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return at == text.size();
        const size_t count = static_cast<size_t>(got);
        if (count > text.size() - at || std::memcmp(chunk, text.data() + at, count) != 0) return false;
        at += count;
    }
}

// Writes `text` into the file `path` itself: only a regular file of one
// link that we may write, opened without following a link; it is emptied,
// written and flushed. False, `error` untouched, when it is no such file.
bool write_in_place(const std::string& path, std::string_view text, std::string& error) {
    Fd fd(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.fd < 0 || fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
    Failure failure = ftruncate(fd.fd, 0) != 0 ? Failure::of(errno) : write_all(fd.fd, text);
    if (!failure && fsync(fd.fd) != 0) failure = Failure::of(errno);
    if (fd.close() != 0 && !failure) failure = Failure::of(errno);
    if (failure) error = "cannot write " + path + " in place: " + failure.cause;
    return !failure;
}

}  // namespace

void remove_stale_copies(const std::string& path, bool under_lock) {
    DIR* dir = opendir(folder_of(path).c_str());
    if (dir == nullptr) return;
    const std::string mark = temp_start(path);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, mark.c_str(), mark.size()) != 0) continue;
        // Locked until its name is gone, so that a writer who made it just now
        // finds, once it holds the lock, that the name no longer reaches it.
        Fd copy(-1);
        if (!under_lock) {
            copy.fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat st {};
            if (copy.fd < 0 || fstat(copy.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
                flock(copy.fd, LOCK_EX | LOCK_NB) != 0)
                continue;
        }
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

bool write_whole_file(const std::string& path, std::string_view text, std::string& error) {
    // A file of that name keeps its mode; a new one (or one replacing a link) follows the umask.
    struct stat like{};
    remove_stale_copies(path, false);
    const bool exists = lstat(path.c_str(), &like) == 0;
    if (exists && already_holds(path, like, text)) return true;
    if (!exists || !S_ISREG(like.st_mode)) like.st_mode = new_file_mode();
    like.st_uid = geteuid();
    like.st_gid = getegid();
    auto fill = [text](int fd) { return write_all(fd, text); };
    // Whole or not there at all, but not flushed: an export is read at once and
    // made again at the next start, and a flush can take longer than the rest.
    bool refused = false;
    if (replace_file(path, path, like, false, fill, error, &refused)) return true;
    // A folder we may not write (or a sticky one, the file another user's)
    // that holds a file we may write: that file is written as it is.
    if (!refused) return false;
    std::string in_place;
    if (write_in_place(path, text, in_place)) return true;
    if (!in_place.empty()) error = in_place;
    return false;
}

}  // namespace regedit

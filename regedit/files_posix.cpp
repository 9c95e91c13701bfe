#include "regedit/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "regedit/posix_files.h"

namespace regedit {

namespace {

const char TEMP_MARK[] = ".lumvex-new-";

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

bool replace_file(const std::string& path, const std::string& what, const struct stat& like,
                  bool durable, const FileFill& fill, std::string& error) {
    std::string temp = folder_of(path) + "/" + temp_start(path) + "XXXXXX";
    Fd copy(mkstemp(temp.data()));
    const int fd = copy.fd;
    if (fd < 0) {
        error = "cannot create a new copy of " + what + " in " + folder_of(path) + ": " + cause(errno);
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
    if (copy.close() != 0 && !failure) failure = Failure::of(errno), step = "close";
    if (!failure && rename(temp.c_str(), path.c_str()) != 0) failure = Failure::of(errno), step = "rename";
    if (failure) {
        unlink(temp.c_str());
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

bool same_file(const std::string& a, const std::string& b) {
    struct stat x{}, y{};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

bool read_whole_file(const std::string& path, std::string& text, bool& missing,
                     std::string& error) {
    text.clear();
    missing = false;
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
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

bool read_regular_file(const std::string& path, const std::string& what, size_t limit, FileBytes& out,
                       bool& missing, std::string& error, bool follow) {
    out = FileBytes{};
    missing = false;
    Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (fd.fd < 0) {
        missing = errno == ENOENT;
        error = "cannot open " + what + ": " + (errno == ELOOP && !follow ? "it is a symbolic link" : cause(errno));
        return false;
    }
    if (fstat(fd.fd, &out.seen) != 0) {
        error = "cannot read " + what + ": " + cause(errno);
        return false;
    }
    if (!S_ISREG(out.seen.st_mode)) {
        error = not_regular_file(what, out.seen.st_mode);
        return false;
    }
    if (!follow && out.seen.st_nlink != 1) {
        error = "cannot read " + what + ": it has another link";
        return false;
    }
    const auto size = static_cast<uint64_t>(out.seen.st_size);
    if (size > limit) {
        error = "cannot read " + what + ": it holds " + std::to_string(size) + " bytes, more than the " +
                std::to_string(limit) + " it may hold";
        return false;
    }
    // A write that had begun before the fstat above (and so changed the times
    // before it) may still be copying its bytes in. Where the system takes
    // the file's lock for a look for data (ext4, XFS, btrfs, tmpfs), this
    // waits for it; any write after the fstat changes the times again.
    lseek(fd.fd, 0, SEEK_DATA);
    // One byte more than the file holds: a read that fills it shows the file grew.
    out.data = std::make_unique_for_overwrite<char[]>(size + 1);
    size_t have = 0;
    while (have <= size) {
        const ssize_t got = ::read(fd.fd, out.data.get() + have, size + 1 - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + what + ": " + cause(errno);
            return false;
        }
        if (got == 0) break;
        have += static_cast<size_t>(got);
    }
    struct stat after{};
    if (have != size || fstat(fd.fd, &after) != 0 || !same_version(out.seen, after)) {
        error = what + " changed while it was read (another program writes it without taking its lock)";
        return false;
    }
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

}  // namespace

bool write_whole_file(const std::string& path, std::string_view text, std::string& error) {
    // A file of that name keeps its mode; a new one (or one replacing a link) follows the umask.
    struct stat like{};
    const bool exists = lstat(path.c_str(), &like) == 0;
    if (exists && already_holds(path, like, text)) return true;
    if (!exists || !S_ISREG(like.st_mode)) like.st_mode = new_file_mode();
    like.st_uid = geteuid();
    like.st_gid = getegid();
    auto fill = [text](int fd) { return write_all(fd, text); };
    // Whole or not there at all, but not flushed: an export is read at once and
    // made again at the next start, and a flush can take longer than the rest.
    return replace_file(path, path, like, false, fill, error);
}

}  // namespace regedit

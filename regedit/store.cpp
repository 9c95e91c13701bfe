#include "regedit/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "regedit/hive.h"
#include "regedit/merge.h"

namespace regedit {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool is_folder(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string home_folder() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

std::string cause(int error_number) { return std::strerror(error_number); }

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file descriptor that closes itself.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The process holding the lock of `lock_file`, 0 when it is free or missing
// (-1 when it is held from where its process cannot be named).
pid_t lock_holder(const std::string& lock_file) {
    Fd fd(open(lock_file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0) return 0;
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(fd.fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
    return probe.l_pid > 0 ? probe.l_pid : -1;
}

std::string read_link(const std::string& path) {
    char target[4096];
    ssize_t size = readlink(path.c_str(), target, sizeof target);
    return size <= 0 || static_cast<size_t>(size) == sizeof target ? std::string()
                                                                    : std::string(target, size);
}

bool is_wine_server_program(const std::string& program) {
    return base_name(program).rfind("wineserver", 0) == 0;
}

// A wineserver process works in its server folder; its name, unlike the
// folder above it, does not depend on the TMPDIR the server was started with.
// Processes of other users are seen only where /proc lets us read them.
bool is_server_in(const std::string& pid, const std::string& server_name) {
    const std::string base = "/proc/" + pid;
    return base_name(read_link(base + "/cwd")) == server_name &&
           is_wine_server_program(read_link(base + "/exe"));
}

pid_t server_process(const std::string& server_name) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (const dirent* entry = readdir(proc)) {
        const char* name = entry->d_name;
        if (name[0] == '\0' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
        if (!is_server_in(name, server_name)) continue;
        found = static_cast<pid_t>(std::atol(name));
        break;
    }
    closedir(proc);
    return found;
}

bool make_folders(const std::string& folder, std::string& error) {
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create the folder " + part + ": " + cause(errno);
            return false;
        }
    }
    return true;
}

bool write_all(int fd, std::string_view piece) {
    while (!piece.empty()) {
        ssize_t done = ::write(fd, piece.data(), piece.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return false;
        }
        piece.remove_prefix(static_cast<size_t>(done));
    }
    return true;
}

const char TEMP_MARK[] = ".lumvex-new-";
constexpr size_t WRITE_CHUNK = 1 << 16;

// ".user.reg.lumvex-new-": how the names of new copies of `path` begin.
std::string temp_start(const std::string& path) {
    std::string start(1, '.');
    start.append(base_name(path));
    start.append(TEMP_MARK);
    return start;
}

// Copies left by a writer that was killed; only called under the lock.
void remove_stale_copies(const std::string& path) {
    DIR* dir = opendir(folder_of(path).c_str());
    if (dir == nullptr) return;
    std::string mark = temp_start(path);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, mark.c_str(), mark.size()) == 0) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

// Writes a new copy of `path` beside it through `fill(fd)`, flushes it to the
// disk when `durable`, renames it over `path` (a link of that name is
// replaced, never written through) and, when `durable`, flushes the folder.
// The copy gets the mode of `like` and, where allowed, its owner; `what`
// names the file in messages. On failure the copy is removed and `path` is as
// it was.
template <typename Fill>
bool replace_file(const std::string& path, const std::string& what, const struct stat& like,
                  bool durable, Fill fill, std::string& error) {
    std::string temp = folder_of(path) + "/" + temp_start(path) + "XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create a new copy of " + what + " in " + folder_of(path) + ": " + cause(errno);
        return false;
    }
    int failure = 0;
    const char* step = "write";
    if (!fill(fd)) {
        failure = errno;
    } else if (fchmod(fd, like.st_mode & 07777) != 0) {
        failure = errno, step = "set the mode of";
    } else if (durable && fsync(fd) != 0) {
        failure = errno, step = "flush";
    }
    if (failure == 0 && (like.st_uid != geteuid() || like.st_gid != getegid())) {
        if (fchown(fd, like.st_uid, like.st_gid) != 0) {
            // Not allowed to give it away: it stays ours, with the mode asked for.
        }
    }
    if (close(fd) != 0 && failure == 0) failure = errno, step = "close";
    if (failure == 0 && rename(temp.c_str(), path.c_str()) != 0) failure = errno, step = "rename";
    if (failure != 0) {
        unlink(temp.c_str());
        error = std::string("cannot ") + step + " the new copy " + temp + " of " + what + ": " +
                cause(failure);
        return false;
    }
    if (!durable) return true;
    Fd folder(open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0) fsync(folder.fd);
    return true;
}

// Writes the merged text as the new registry file, with the old one's mode and owner.
bool replace_registry(const std::string& path, const HiveMerge& merge, const struct stat& old,
                      std::string& error) {
    auto fill = [&merge](int fd) {
        // Small pieces (new and edited sections) are gathered; large spans go straight out.
        std::string gathered;
        auto flush = [&] {
            bool ok = write_all(fd, gathered);
            gathered.clear();
            return ok;
        };
        auto sink = [&](std::string_view piece) {
            if (piece.size() >= WRITE_CHUNK) return flush() && write_all(fd, piece);
            gathered += piece;
            return gathered.size() < WRITE_CHUNK || flush();
        };
        return merge.write(sink) && flush();
    };
    return replace_file(path, "the registry file", old, true, fill, error);
}

// The mode a new file gets: what the umask leaves of rw-rw-rw-.
mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A file made here by root in someone else's folder goes to the folder's
// owner, so that root never leaves the owner a file they cannot replace.
void give_to_folder_owner(int fd, const std::string& folder) {
    struct stat st{};
    if (geteuid() != 0 || stat(folder.c_str(), &st) != 0 || st.st_uid == 0) return;
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Left as it is: the file is still usable by root.
    }
}

// The lock of a registry file: "<file>.lock" beside it, held with flock for
// the whole read-modify-write and removed by its holder before it lets go,
// so nothing stays beside the registry. A waiter whose lock file was removed
// meanwhile holds a file no one else will take, so it opens the name again.
// A lock file a killed run left is taken at once and removed in turn.
class RegistryLock {
public:
    RegistryLock() = default;
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    ~RegistryLock() {
        if (fd_ < 0) return;
        unlink(path_.c_str());
        close(fd_);
    }

    bool take(const std::string& path, const std::string& folder, std::string& error) {
        for (;;) {
            // Read-only is enough for flock, and lets the owner use a lock file root left.
            Fd fd(open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (fd.fd < 0) {
                error = "cannot create the lock file " + path + ": " +
                        (errno == ELOOP ? "it is a symbolic link" : cause(errno));
                return false;
            }
            give_to_folder_owner(fd.fd, folder);
            while (flock(fd.fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    error = "cannot lock " + path + ": " + cause(errno);
                    return false;
                }
            }
            struct stat held{}, named{};
            if (fstat(fd.fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                path_ = path;
                std::swap(fd_, fd.fd);
                return true;
            }
        }
    }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

bool registry_file_target(const std::string& path, std::string& target, std::string& error) {
    target = path;
    struct stat link{};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        int failure = errno;
        error = "the registry file " + path + " is a symbolic link to " + read_link(path) +
                (failure == ENOENT ? ", which does not exist" : ": " + cause(failure));
        return false;
    }
    target = resolved;
    std::free(resolved);
    return true;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool registry_place(RegistryPlace& place, std::string& error) {
    place = {};
    std::string own = env("LUMVEX_REGISTRY");
    if (!own.empty()) {
        if (!is_folder(folder_of(own))) {
            error = "LUMVEX_REGISTRY names " + own + ", whose folder " + folder_of(own) +
                    " does not exist";
            return false;
        }
        place.path = own;
        return true;
    }
    // A prefix that is named but missing is a mistake, never a reason to edit another registry.
    std::string prefix = env("WINEPREFIX");
    if (!prefix.empty()) {
        if (!is_folder(prefix)) {
            error = "WINEPREFIX names " + prefix + ", which is not an existing folder";
            return false;
        }
        place.path = prefix + "/user.reg";
        return true;
    }
    std::string home = home_folder();
    if (is_folder(home + "/.wine")) {
        place.path = home + "/.wine/user.reg";
        return true;
    }
    std::string data = env("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') data = home + "/.local/share";
    place.path = data + "/lumvex/user.reg";
    place.create_folder = true;
    return true;
}

WineServer find_wine_server(const std::string& folder) {
    WineServer server;
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0) return server;
    char server_name[64];
    std::snprintf(server_name, sizeof server_name, "server-%llx-%llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::vector<std::string> temp_folders = {"/tmp"};
    std::string tmpdir = env("TMPDIR");
    if (!tmpdir.empty() && tmpdir != "/tmp") temp_folders.push_back(tmpdir);
    std::vector<std::string> names = {".wine-" + std::to_string(getuid())};
    std::string named;
    bool missing = false;
    std::string ignored;
    if (read_whole_file(folder + "/wineserver", named, missing, ignored)) {
        while (!named.empty() && (named.back() == '\n' || named.back() == '\r')) named.pop_back();
        if (!named.empty() && named.find('/') == std::string::npos && named != ".." && named != ".") {
            names.push_back(named);
        }
    }
    for (const std::string& temp : temp_folders) {
        for (const std::string& name : names) {
            server.pid = lock_holder(temp + "/" + name + "/" + server_name + "/lock");
            if (server.pid != 0) break;
        }
        if (server.pid != 0) break;
    }
    if (server.pid == 0) server.pid = server_process(server_name);
    server.running = server.pid != 0;
    if (server.pid > 0) {
        std::string program = read_link("/proc/" + std::to_string(server.pid) + "/exe");
        if (is_wine_server_program(program)) server.program = program;
    }
    return server;
}

bool wine_server_running(const std::string& folder) { return find_wine_server(folder).running; }

RegistryServer registry_server(const std::string& path, const std::string& target) {
    RegistryServer found;
    for (const std::string* file_name : {&path, &target}) {
        const std::string& file = *file_name;
        if (file_name == &target && target == path) break;
        found.server = find_wine_server(folder_of(file));
        if (!found.server.running) continue;
        found.prefix = folder_of(file);
        found.user_reg = base_name(file) == "user.reg";
        break;
    }
    return found;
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

bool write_whole_file(const std::string& path, std::string_view text, std::string& error) {
    // A file of that name keeps its mode; a new one (or one replacing a link) follows the umask.
    struct stat like{};
    if (lstat(path.c_str(), &like) != 0 || !S_ISREG(like.st_mode)) like.st_mode = new_file_mode();
    like.st_uid = geteuid();
    like.st_gid = getegid();
    auto fill = [text](int fd) { return write_all(fd, text); };
    // Whole or not there at all, but not flushed: an export is read at once and
    // made again at the next start, and a flush can take longer than the rest.
    return replace_file(path, path, like, false, fill, error);
}

bool import_into_registry(const RegistryPlace& place, const std::vector<ImportOp>& ops,
                          std::string& error) {
    std::string path;
    if (!registry_file_target(place.path, path, error)) return false;
    std::string folder = folder_of(path);
    if (place.create_folder && !make_folders(folder, error)) return false;
    RegistryLock lock;
    if (!lock.take(path + ".lock", folder, error)) return false;
    RegistryServer wine = registry_server(place.path, path);
    if (wine.server.running) {
        error = "a Wine server is running for the prefix " + wine.prefix +
                "; it would overwrite the change when it ends (close the Wine programs or run "
                "\"wineserver -k\", then try again)";
        return false;
    }
    remove_stale_copies(path);
    std::string text;
    bool missing = false;
    struct stat old{};
    if (!read_whole_file(path, text, missing, error)) {
        if (!missing) return false;
        text = HIVE_HEADER;
        // A new registry file follows the umask and belongs to the folder's owner when root makes it.
        if (geteuid() != 0 || stat(folder.c_str(), &old) != 0 || old.st_uid == 0) {
            old.st_uid = geteuid();
            old.st_gid = getegid();
        }
        old.st_mode = new_file_mode();
    } else {
        stat(path.c_str(), &old);
    }
    HiveMerge merge;
    if (!merge.prepare(text, ops, hive_now(), error)) {
        error = "the registry file " + path + " cannot be parsed: " + error;
        return false;
    }
    if (!merge.changed()) return true;
    return replace_registry(path, merge, old, error);
}

}  // namespace regedit

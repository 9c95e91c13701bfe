#include "regedit/user_reg/hive_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "regedit/files.h"
#include "regedit/user_reg/hive.h"
#include "regedit/user_reg/hive_scan.h"
#include "regedit/user_reg/merge.h"
#include "regedit/posix/posix_files.h"
#include "regedit/wine/wine_handoff.h"
#include "regedit/wine/wine_server.h"

namespace regedit {

namespace {

// Small pieces of the new text (new and edited sections) are gathered up to
// this much before they are written; the old text's long spans go out in
// parts of WRITE_PART, the disk set to write each as soon as it is written.
constexpr size_t WRITE_CHUNK = 1 << 16;
constexpr size_t WRITE_PART = 1 << 20;
// The most a registry file may hold: it is read whole into memory. A fresh
// prefix's user.reg holds some 30 KB, a well-used one a few MB.
constexpr size_t REGISTRY_LIMIT = size_t{256} << 20;
// An export reads the file in parts of this size.
constexpr size_t READ_PART = size_t{256} << 10;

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

// Asks the system to begin writing the file's pages to the disk, without
// waiting: what the flush that follows waits for is then partly done.
void start_writeback(int fd) {
#ifdef SYNC_FILE_RANGE_WRITE
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(fd);
#endif
}

// Writes the merged text as the new registry file, with the old one's mode and owner.
// The faults of the sections it leaves as they are go to `kept`; they are
// looked for while the disk writes the new copy, before it is flushed.
bool replace_registry(const std::string& path, const HiveMerge& merge, const struct stat& old,
                      std::vector<std::string>& kept, std::string& error) {
    auto fill = [&merge, &kept](int fd) {
        Failure failure;
        std::string gathered;
        auto flush = [&] {
            failure = write_all(fd, gathered);
            gathered.clear();
            return !failure;
        };
        auto sink = [&](std::string_view piece) {
            if (piece.size() < WRITE_CHUNK) {
                gathered += piece;
                return gathered.size() < WRITE_CHUNK || flush();
            }
            if (!flush()) return false;
            for (; !piece.empty(); piece.remove_prefix(std::min(piece.size(), WRITE_PART))) {
                if ((failure = write_all(fd, piece.substr(0, WRITE_PART)))) return false;
                start_writeback(fd);
            }
            return true;
        };
        if (!merge.write(sink) || !flush()) return failure;
        start_writeback(fd);
        kept = merge.kept_faults();
        return failure;
    };
    return replace_file(path, "the registry file", old, true, fill, error);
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
    // Removes the lock file while it is still held; fd_ then lets go.
    ~RegistryLock() {
        if (fd_.fd >= 0) unlink(path_.c_str());
    }

    bool take(const std::string& path, const std::string& folder, std::string& error) {
        for (;;) {
            // Read-only is enough for flock, and lets the owner use a lock file root left.
            Fd fd(open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            // Only a file made just now is given away: one found there may be
            // a hard link to any file of root's.
            if (fd.fd >= 0) {
                give_to_folder_owner(fd.fd, folder);
            } else if (errno == EEXIST) {
                fd.fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd.fd < 0 && errno == ENOENT) continue;  // its holder removed it meanwhile
            }
            if (fd.fd < 0) {
                error = "cannot create the lock file " + path + ": " +
                        (errno == ELOOP ? "it is a symbolic link" : cause(errno));
                return false;
            }
            if (flock(fd.fd, LOCK_EX | LOCK_NB) != 0) waited_ = true;
            while (waited_ && flock(fd.fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    error = "cannot lock " + path + ": " + cause(errno);
                    return false;
                }
            }
            struct stat held{}, named{};
            if (fstat(fd.fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                path_ = path;
                std::swap(fd_.fd, fd.fd);
                return true;
            }
        }
    }

    // True when another holder had to be waited for.
    bool waited() const { return waited_; }

private:
    std::string path_;
    Fd fd_{-1};
    bool waited_ = false;
};

// Reads the registry file whole (see read_regular_file), at most REGISTRY_LIMIT bytes.
bool read_registry(const std::string& path, FileBytes& bytes, bool& missing, std::string& error) {
    return read_regular_file(path, "the registry file " + path, REGISTRY_LIMIT, bytes, missing, error);
}

// What a look for a Wine server found for the registry file `target`.
struct ServerLook {
    std::string target;
    RegistryServer found;
};

// Merges `ops` into the registry file at `place`; false with a message when
// the registry is left unchanged for a reason other than having nothing to do.
// `looked` is the look for a Wine server made just before: it still holds when
// the lock is taken at once, else the look is made again under the lock (a
// server may have started while this run waited).
bool merge_into_file(const RegistryPlace& place, const std::vector<ImportOp>& ops,
                     const ServerLook* looked, std::vector<std::string>& kept, std::string& error) {
    std::string path;
    if (!registry_file_target(place.path, path, error)) return false;
    std::string folder = folder_of(path);
    if (place.create_folder && !make_folders(folder, error)) return false;
    // A device or a FIFO of that name gets no lock file beside it.
    struct stat named{};
    if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        error = not_regular_file("the registry file " + path, named.st_mode);
        return false;
    }
    RegistryLock lock;
    if (!lock.take(path + ".lock", folder, error)) return false;
    const bool fresh = looked != nullptr && looked->target == path && !lock.waited();
    RegistryServer wine = fresh ? looked->found : registry_server(place.path, path);
    if (wine.server.running) {
        error = "a Wine server is running for the prefix " + wine.prefix +
                "; it would overwrite the change when it ends (close the Wine programs or run "
                "\"wineserver -k\", then try again)";
        return false;
    }
    remove_stale_copies(path, true);
    // The file is read once; those bytes are checked, merged and written from.
    FileBytes bytes;
    bool missing = false;
    std::string_view text;
    struct stat old{};
    if (read_registry(path, bytes, missing, error)) {
        text = bytes.text();
        old = bytes.seen;
    } else {
        if (!missing) return false;
        text = HIVE_HEADER;
        // A new registry file follows the umask and belongs to the folder's owner when root makes it.
        if (geteuid() != 0 || stat(folder.c_str(), &old) != 0 || old.st_uid == 0) {
            old.st_uid = geteuid();
            old.st_gid = getegid();
        }
        old.st_mode = new_file_mode();
    }
    HiveMerge merge;
    if (!merge.prepare(text, ops, hive_now(), error)) {
        error = "the registry file " + path + " cannot be parsed: " + error;
        return false;
    }
    if (!merge.changed()) {
        kept = merge.kept_faults();
        return true;
    }
    return replace_registry(path, merge, old, kept, error);
}

// The warning about the faulty lines an import kept as they were.
std::string kept_faults_warning(const std::string& path, const std::vector<std::string>& kept) {
    constexpr size_t NAMED = 3;
    std::string warning = "the registry file " + path + " has lines that cannot be read, which Wine passes over ";
    warning += "and this import kept as they were (";
    for (size_t i = 0; i < kept.size() && i < NAMED; ++i) warning += (i > 0 ? "; " : "") + kept[i];
    if (kept.size() > NAMED) warning += "; and " + std::to_string(kept.size() - NAMED) + " more";
    return warning + ")";
}

// True when a Wine server keeps the registry file in memory and a wine
// program can reach it: then the server must make the change and give the
// values (what is written into the file would be lost when it ends). With no
// wine program an import is refused as the file's lock is taken. `found`
// tells what server was found, whether it takes over or not.
bool wine_takes_over(const std::string& path, const std::string& target, WineRun& wine,
                     RegistryServer& found) {
    found = registry_server(path, target);
    return found.server.running && found.user_reg && wine_run_for(found.server, found.prefix, wine);
}

// The first line of the registry file and its sections that may belong to
// `path` (hive_sections_under), read in parts so that a large file is never
// held whole. False, with `error`, when the file cannot be read.
bool pick_sections(RegularFile& file, const KeyPath& path, std::string& picked, std::string& error) {
    SectionPicker picker(path);
    std::string buffer;
    size_t have = 0, total = 0, got = 0;
    do {
        if (buffer.size() < have + READ_PART) buffer.resize(have + READ_PART);
        if (!file.read(buffer.data() + have, READ_PART, got, error)) return false;
        have += got;
        total += got;
        // The lines read whole go to the picker, the rest waits for its end.
        const void* last = got == 0 ? nullptr : memrchr(buffer.data(), '\n', have);
        const size_t whole = got == 0 ? have : last == nullptr ? 0 : static_cast<const char*>(last) - buffer.data() + 1;
        picker.feed(std::string_view(buffer.data(), whole));
        std::memmove(buffer.data(), buffer.data() + whole, have - whole);
        have -= whole;
    } while (got > 0);
    if (!file.unchanged(total, error)) return false;
    picked = picker.take();
    return true;
}

// Reads the registry's keys at or below `path` from the file (none when
// there is no registry file yet).
bool load_key(const std::string& registry, const KeyPath& path, TreeKey& tree, bool& found, std::string& error) {
    bool missing = false;
    found = false;
    RegularFile file;
    if (!file.open(registry, "the registry file " + registry, REGISTRY_LIMIT, missing, error)) return missing;
    // The key's sections are picked out of the file without decoding the
    // rest; where that does not settle it, the file is read and parsed whole,
    // as the messages about a file that cannot be read need.
    std::string picked;
    if (!path.empty() && file.size() > 0) {
        if (!pick_sections(file, path, picked, error)) return false;
        if (tree_from_hive(picked, path, tree, found, error)) return true;
        tree = TreeKey{};
        found = false;
        error.clear();
    }
    FileBytes bytes;
    if (!read_registry(registry, bytes, missing, error)) return missing;
    const std::string_view text = bytes.text();
    if (text.empty()) error = "line 1: empty file, not a Wine registry file";
    if (text.empty() || !tree_from_hive(text, path, tree, found, error)) {
        error = "the registry file " + registry + " cannot be parsed: " + error;
        return false;
    }
    return true;
}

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

bool HiveStore::read_key(const KeyPath& path, TreeKey& key, bool& found, std::string& error) {
    source_ = place_.path;
    std::string target;
    if (!registry_file_target(place_.path, target, error)) return false;
    WineRun wine;
    RegistryServer server;
    if (wine_takes_over(place_.path, target, wine, server)) {
        // The server holds the live values; the file has them only once it ends.
        if (!wine_export(wine, path, key, found, error)) return false;
        source_ += " (read through the Wine server running for " + wine.prefix + ")";
        return true;
    }
    if (server.server.running && server.prefix == folder_of(place_.path)) {
        warn("a Wine server is running for " + folder_of(place_.path) +
             "; the exported values may be older than Wine's");
    }
    return load_key(place_.path, path, key, found, error);
}

bool HiveStore::apply(const std::vector<ImportOp>& ops, std::string& error) {
    std::string target;
    WineRun wine;
    RegistryServer server;
    const bool looked = registry_file_target(place_.path, target, error);
    if (looked && wine_takes_over(place_.path, target, wine, server)) {
        if (wine_import(wine, ops, error)) return true;
        error += "; the import through Wine did not complete";
        return false;
    }
    const ServerLook look{target, server};
    std::vector<std::string> kept;
    const bool merged = merge_into_file(place_, ops, looked ? &look : nullptr, kept, error);
    if (!kept.empty()) warn(kept_faults_warning(looked ? target : place_.path, kept));
    if (merged) return true;
    error += "; nothing was imported";
    return false;
}

bool HiveStore::is_registry_file(const std::string& file) const { return same_file(file, place_.path); }

}  // namespace regedit

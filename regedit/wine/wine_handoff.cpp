#include "regedit/wine/wine_handoff.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "regedit/files.h"
#include "regedit/hex_lines.h"
#include "regedit/import_file.h"
#include "regedit/posix/posix_files.h"

namespace regedit {

namespace {

// The most Wine's export of a key may hold: as much as a registry file may.
constexpr size_t EXPORT_LIMIT = size_t{256} << 20;

bool is_program(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Whether no one but root and `user` can change the program `path`: the
// file and every folder above it, links resolved, belong to one of the two
// and are writable by neither a group nor others. A sticky folder such as
// /tmp may be: there only a name's owner can replace what it names.
bool unchangeable_by_others(const std::string& path, uid_t user) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string resolved = real;
    std::free(real);
    for (size_t end = 0;; end = resolved.find('/', end + 1)) {
        const std::string part = end == std::string::npos ? resolved : resolved.substr(0, end == 0 ? 1 : end);
        struct stat st{};
        if (stat(part.c_str(), &st) != 0 || (st.st_uid != 0 && st.st_uid != user)) return false;
        const bool sticky_folder = end != std::string::npos && (st.st_mode & S_ISVTX) != 0;
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky_folder) return false;
        if (end == std::string::npos) return true;
    }
}

// What Wine printed, read back from the file it printed into; at most the
// first MiB, which is more than any message.
std::string printed(int fd) {
    std::string text;
    char chunk[16384];
    for (off_t at = 0; text.size() < (1u << 20);) {
        const ssize_t got = pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<size_t>(got));
        at += got;
    }
    return text;
}

std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string rest = path;
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        std::string folder = rest.substr(start, end - start);
        if (!folder.empty() && is_program(folder + "/" + name)) return folder + "/" + name;
        start = end + 1;
    }
    return {};
}

// The TMPDIR in a process's environment, read from /proc; false when it
// cannot be read.
bool process_tmpdir(pid_t pid, std::string& tmpdir) {
    std::string environ, error;
    bool missing = false;
    if (pid <= 0 || !read_whole_file("/proc/" + std::to_string(pid) + "/environ", environ, missing, error)) {
        return false;
    }
    tmpdir.clear();
    for (size_t start = 0; start < environ.size();) {
        size_t end = environ.find('\0', start);
        if (end == std::string::npos) end = environ.size();
        if (environ.compare(start, 7, "TMPDIR=") == 0) tmpdir = environ.substr(start + 7, end - start - 7);
        start = end + 1;
    }
    return true;
}

// A folder of our own under $TMPDIR (or /tmp) for the files Wine reads and
// writes; removed with what it holds.
class TempFolder {
public:
    TempFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") +
                              "/lumvex-regedit-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr && lstat(pattern.c_str(), &made_) == 0) path_ = pattern;
    }
    ~TempFolder() {
        if (path_.empty()) return;
        // Once handed on, the name may have been moved and given to a link
        // to another folder: only the folder made here is emptied.
        int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat now {};
        if (fd >= 0 && (fstat(fd, &now) != 0 || now.st_dev != made_.st_dev || now.st_ino != made_.st_ino)) {
            close(fd);
            fd = -1;
        }
        if (DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr) {
            while (const dirent* entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    unlinkat(dirfd(dir), entry->d_name, 0);
                }
            }
            closedir(dir);
        } else if (fd >= 0) {
            close(fd);
        }
        rmdir(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool made(std::string& error) const {
        if (path_.empty()) error = std::string("cannot create a temporary folder: ") + std::strerror(errno);
        return !path_.empty();
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    // Gives the folder and what it holds to the user Wine runs as, once: so
    // far only root could reach into it, so nothing in it can be a link
    // that user put there.
    bool hand_to(const WineRun& run, std::string& error) {
        if (!run.as_user || handed_) return true;
        handed_ = true;
        bool given = true;
        if (DIR* dir = opendir(path_.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
                given = given && fchownat(dirfd(dir), entry->d_name, run.user, run.group, AT_SYMLINK_NOFOLLOW) == 0;
            }
            closedir(dir);
        }
        given = given && lchown(path_.c_str(), run.user, run.group) == 0;
        if (!given) error = "cannot give the temporary folder " + path_ + " to the Wine server's user: " + std::strerror(errno);
        return given;
    }

private:
    std::string path_;
    struct stat made_ {};
    bool handed_ = false;
};

// The last line of what Wine printed, for messages.
std::string last_line(std::string output) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    size_t start = output.find_last_of('\n');
    return start == std::string::npos ? output : output.substr(start + 1);
}

// Runs "wine regedit ARGS" in `folder`, its output kept in `output`; false
// with a message when Wine cannot be started or does not end with status 0.
// File names are given relative to `folder`: Wine's regedit takes a leading
// slash for a switch.
bool run_regedit(const WineRun& run, TempFolder& folder, const std::vector<std::string>& args,
                 std::string& output, std::string& error) {
    // Opened here, before the folder is handed on: the file is certainly the
    // one made now, whoever owns the folder afterwards.
    Fd out(open((folder / "wine-output").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) {
        error = std::string("cannot create a file in the temporary folder ") + folder.path() + ": " + std::strerror(errno);
        return false;
    }
    if (!folder.hand_to(run, error)) return false;
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start ") + run.wine + ": " + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        if (null < 0) _exit(126);
        dup2(null, 0);
        dup2(out.fd, 1);
        dup2(out.fd, 2);
        if (run.as_user) {
            const bool groups = run.user_name.empty() ? setgroups(0, nullptr) == 0
                                                      : initgroups(run.user_name.c_str(), run.group) == 0;
            if (!groups || setgid(run.group) != 0 || setuid(run.user) != 0 || getuid() != run.user ||
                geteuid() != run.user) {
                std::fprintf(stderr, "cannot run wine as user %u: %s\n", static_cast<unsigned>(run.user),
                             std::strerror(errno));
                _exit(126);
            }
            setenv("HOME", run.home.c_str(), 1);
        }
        if (chdir(folder.path().c_str()) != 0) _exit(126);
        setenv("WINEPREFIX", run.prefix.c_str(), 1);
        if (run.has_tmpdir) setenv("TMPDIR", run.tmpdir.c_str(), 1);
        else unsetenv("TMPDIR");
        std::vector<std::string> words = {run.wine, "regedit"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(run.wine.c_str(), argv.data());
        std::fprintf(stderr, "cannot run %s: %s\n", run.wine.c_str(), std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    output = printed(out.fd);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = run.wine + " regedit " +
            (WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                               : "was ended by signal " + std::to_string(WTERMSIG(status)));
    std::string line = last_line(output);
    if (!line.empty()) error += " (" + line + ")";
    return false;
}

std::u16string wine_key_name(const KeyPath& path) {
    std::u16string name = u"HKEY_CURRENT_USER";
    for (const std::u16string& part : path) name += u'\\' + part;
    return name;
}

// A name or string between double quotes, with the escapes Wine reads.
void quoted(std::u16string_view text, std::u16string& out) {
    out += u'"';
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
    out += u'"';
}

void hex_value(const RegValue& value, std::u16string& out) {
    append_hex_head(out, value.type);
    size_t line_start = out.rfind(u'\n');
    size_t column = line_start == std::u16string::npos ? out.size() : out.size() - line_start - 1;
    append_hex_lines(value.data, column, REG_FILE_HEX_WIDTH, u"\r\n", out);
}

// A string fit to be written as text: terminated, without control characters.
bool plain_string(const RegValue& value, std::u16string& text) {
    if (value.type != REG_SZ || !string_from_data(value.data, text)) return false;
    for (char16_t c : text) {
        if (c < 0x20) return false;
    }
    return true;
}

void value_line(const RegValue& value, std::u16string& out) {
    if (value.name.empty()) out += u'@';
    else quoted(value.name, out);
    out += u'=';
    std::u16string text;
    if (plain_string(value, text)) {
        quoted(text, out);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<uint8_t>(value.data[i]);
        out += u"dword:";
        append_number(out, number, 16, 8);
    } else {
        hex_value(value, out);  // raw bytes: Wine stores them as they are in this format
    }
    out += u"\r\n";
}

// The state an import leaves, key by key, as far as it decides it: whether
// the key exists, and each value it set (or removed, when empty).
struct KeyOutcome {
    KeyPath path;
    bool exists = true;
    std::map<std::u16string, std::optional<RegValue>> values;  // by folded name
};

std::u16string folded_path(const KeyPath& path) {
    std::u16string out;
    for (const std::u16string& part : path) out += folded_name(part) + u'\\';
    return out;
}

std::map<std::u16string, KeyOutcome> import_outcome(const std::vector<ImportOp>& ops) {
    std::map<std::u16string, KeyOutcome> keys;
    auto make = [&](const KeyPath& path) -> KeyOutcome& {
        // A key made again below a deleted one brings that one back.
        std::u16string folded;
        for (const std::u16string& part : path) {
            auto above = keys.find(folded);
            if (above != keys.end()) above->second.exists = true;
            folded += folded_name(part) + u'\\';
        }
        KeyOutcome& key = keys[folded];
        key.path = path;
        key.exists = true;
        return key;
    };
    KeyOutcome* current = nullptr;  // the key of the section the last operations were in
    for (const ImportOp& op : ops) {
        if (op.kind == OpKind::DeleteKey) {
            current = nullptr;
            std::u16string gone = folded_path(op.path());
            for (auto it = keys.lower_bound(gone); it != keys.end() && it->first.rfind(gone, 0) == 0; ++it) {
                it->second.exists = false;
                for (auto& [name, value] : it->second.values) value.reset();
            }
            KeyOutcome& key = keys[gone];
            key.path = op.path();
            key.exists = false;
            continue;
        }
        if (current == nullptr || current->path != op.path()) current = &make(op.path());
        if (op.kind == OpKind::SetValue) current->values[folded_name(op.value.name)] = op.value;
        if (op.kind == OpKind::DeleteValue) current->values[folded_name(op.value.name)].reset();
    }
    keys.erase(std::u16string());  // HKEY_CURRENT_USER itself always exists
    return keys;
}

// Where the server's registry differs from what the import decided, or empty.
std::string first_difference(const std::map<std::u16string, KeyOutcome>& wanted, TreeKey& live) {
    for (const auto& [folded, key] : wanted) {
        std::string name = to_utf8(wine_key_name(key.path));
        TreeKey* seen = tree_find(live, key.path);
        if (!key.exists) {
            if (seen != nullptr) return "the key " + name + " is still there";
            continue;
        }
        if (seen == nullptr) return "the key " + name + " is missing";
        std::map<std::u16string, const RegValue*> live_values;
        for (const RegValue& v : seen->values) live_values[folded_name(v.name)] = &v;
        for (const auto& [value_name, value] : key.values) {
            auto it = live_values.find(value_name);
            const RegValue* found = it == live_values.end() ? nullptr : it->second;
            std::string shown = value_name.empty() ? "@" : "\"" + to_utf8(value_name) + "\"";
            if (value.has_value() && (found == nullptr || found->type != value->type || found->data != value->data)) {
                return "the value " + shown + " of " + name + " is not as imported";
            }
            if (!value.has_value() && found != nullptr) return "the value " + shown + " of " + name + " is still there";
        }
    }
    return {};
}

}  // namespace

bool wine_run_for(const WineServer& server, const std::string& prefix, WineRun& run) {
    run = {};
    if (!server.program.empty()) {
        std::string folder = folder_of(server.program);
        for (const char* name : {"wine", "wine64"}) {
            const std::string wine = folder + "/" + name;
            if (is_program(wine) && unchangeable_by_others(wine, server.user)) {
                run.wine = wine;
                break;
            }
        }
    }
    if (run.wine.empty()) run.wine = on_path("wine");
    if (run.wine.empty()) return false;
    char* absolute = realpath(prefix.c_str(), nullptr);
    run.prefix = absolute != nullptr ? absolute : prefix;
    std::free(absolute);
    if (geteuid() != server.user) {
        // Root, and the server is the prefix owner's.
        struct stat st{};
        if (geteuid() != 0 || stat(run.prefix.c_str(), &st) != 0) return false;
        run.as_user = true;
        run.user = server.user;
        run.group = st.st_gid;
        run.home = "/";
        if (const passwd* entry = getpwuid(server.user)) {
            run.group = entry->pw_gid;
            run.user_name = entry->pw_name;
            if (entry->pw_dir != nullptr && entry->pw_dir[0] == '/') run.home = entry->pw_dir;
        }
    }
    // Without the server's own environment, ours is all there is to go by.
    if (!process_tmpdir(server.pid, run.tmpdir)) {
        const char* ours = std::getenv("TMPDIR");
        run.tmpdir = ours != nullptr ? ours : "";
    }
    run.has_tmpdir = !run.tmpdir.empty();
    return true;
}

std::string wine_import_text(const std::vector<ImportOp>& ops) {
    std::u16string text = u"\xfeffWindows Registry Editor Version 5.00\r\n";
    const KeyPath* open_key = nullptr;
    for (const ImportOp& op : ops) {
        if (op.kind == OpKind::DeleteKey) {
            text += u"\r\n[-" + wine_key_name(op.path()) + u"]\r\n";
            open_key = nullptr;
            continue;
        }
        if (open_key == nullptr || *open_key != op.path() || op.kind == OpKind::CreateKey) {
            text += u"\r\n[" + wine_key_name(op.path()) + u"]\r\n";
            open_key = &op.path();
        }
        if (op.kind == OpKind::SetValue) {
            value_line(op.value, text);
        } else if (op.kind == OpKind::DeleteValue) {
            if (op.value.name.empty()) text += u'@';
            else quoted(op.value.name, text);
            text += u"=-\r\n";
        }
    }
    return data_from_utf16(text);
}

bool wine_import(const WineRun& run, const std::vector<ImportOp>& ops, std::string& error) {
    TempFolder folder;
    if (!folder.made(error)) return false;
    std::string output;
    if (!write_whole_file(folder / "import.reg", wine_import_text(ops), error) ||
        !run_regedit(run, folder, {"/S", "import.reg"}, output, error)) {
        return false;
    }
    // Read back the topmost keys the import changed.
    std::map<std::u16string, KeyOutcome> wanted = import_outcome(ops);
    TreeKey live;
    std::u16string last_top;
    for (const auto& [folded, key] : wanted) {
        if (!last_top.empty() && folded.rfind(last_top, 0) == 0) continue;
        last_top = folded;
        TreeKey part;
        bool found = false;
        if (!wine_export(run, key.path, part, found, error)) return false;
        if (found) tree_ensure(live, key.path) = std::move(part);
    }
    std::string difference = first_difference(wanted, live);
    if (difference.empty()) return true;
    error = "Wine's regedit did not make the change (" + difference + ")";
    std::string line = last_line(output);
    if (!line.empty()) error += ": " + line;
    return false;
}

bool wine_export(const WineRun& run, const KeyPath& path, TreeKey& key, bool& found,
                 std::string& error) {
    found = false;
    TempFolder folder;
    if (!folder.made(error)) return false;
    std::string output;
    const std::string key_name = to_utf8(wine_key_name(path));
    if (!run_regedit(run, folder, {"/e", "export.reg", key_name}, output, error)) {
        return false;
    }
    // Wine's user wrote the file: it is read only as a regular file of one
    // link, of at most the size a registry file may have.
    FileBytes exported_file;
    bool missing = false;
    if (!read_regular_file(folder / "export.reg", folder / "export.reg", EXPORT_LIMIT, exported_file, missing, error,
                           false)) {
        if (!missing) return false;
        // Wine's regedit writes no file for a key that does not exist, and
        // says so quoting the key (its root stays ASCII in any character
        // set); a run that wrote nothing and said nothing of the key did not
        // reach the registry.
        if (output.find(key_name) != std::string::npos || output.find("HKEY_CURRENT_USER") != std::string::npos)
            return true;
        error = "Wine's regedit exported nothing for " + key_name;
        std::string line = last_line(output);
        if (!line.empty()) error += " (" + line + ")";
        return false;
    }
    std::vector<ImportOp> ops;
    if (!parse_import(exported_file.text(), ops, error)) {
        error = "the export of Wine's regedit cannot be read: " + error;
        return false;
    }
    TreeKey root;
    tree_apply(root, ops);
    TreeKey* exported = tree_find(root, path);
    if (exported == nullptr) return true;
    key = std::move(*exported);
    found = true;
    return true;
}

}  // namespace regedit

#include "regedit/wine/wine_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "regedit/files.h"
#include "regedit/hex_lines.h"
#include "regedit/posix/posix_files.h"
#include "regedit/user_reg/registry_place.h"

namespace regedit {

namespace {

// The owner of a process (that of its /proc folder), -1 when it is gone.
uid_t process_owner(const std::string& pid) {
    struct stat st{};
    return stat(("/proc/" + pid).c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// Whether only `user` (and root) can change what a name in `path` stands
// for: `path` is no link, is of the `kind` of file asked for, belongs to
// `user` and is writable by neither its group nor others.
bool owned_by(const std::string& path, uid_t user, mode_t kind) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind && st.st_uid == user &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The process holding the lock of `lock_file`, 0 when it is free or missing
// (-1 when it is held from where its process cannot be named). Only a lock
// file of `user`'s own, in folders of theirs, held by a process of theirs
// counts: anyone can make a folder of any name in /tmp.
pid_t lock_holder(const std::string& top, const std::string& server_name, uid_t user) {
    const std::string folder = top + "/" + server_name;
    const std::string lock_file = folder + "/lock";
    if (!owned_by(top, user, S_IFDIR) || !owned_by(folder, user, S_IFDIR)) return 0;
    Fd fd(open(lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (fd.fd < 0 || fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return 0;
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(fd.fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
    if (probe.l_pid <= 0) return -1;
    return process_owner(std::to_string(probe.l_pid)) == user ? probe.l_pid : 0;
}

bool is_wine_server_program(const std::string& program) {
    return base_name(program).rfind("wineserver", 0) == 0;
}

// A wineserver process works in its server folder; its name, unlike the
// folder above it, does not depend on the TMPDIR the server was started with.
// Processes of other users are seen only where /proc lets us read them.
bool is_server_in(const std::string& pid, const std::string& server_name, uid_t user) {
    const std::string base = "/proc/" + pid;
    return process_owner(pid) == user && base_name(read_link(base + "/cwd")) == server_name &&
           is_wine_server_program(read_link(base + "/exe"));
}

// Not by /proc/locks: its first read after a while waits for an RCU grace
// period (some 20 ms here), twenty times this walk. Nor by /proc/net/unix:
// the server binds its socket by the relative name "socket", which is all
// that file shows.
pid_t server_process(const std::string& server_name, uid_t user) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (const dirent* entry = readdir(proc)) {
        const char* name = entry->d_name;
        if (name[0] == '\0' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
        if (!is_server_in(name, server_name, user)) continue;
        found = static_cast<pid_t>(std::atol(name));
        break;
    }
    closedir(proc);
    return found;
}

}  // namespace

uid_t trusted_server_user(const struct stat& prefix) { return geteuid() == 0 ? prefix.st_uid : geteuid(); }

WineServer find_wine_server(const std::string& folder) {
    WineServer server;
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0) return server;
    server.user = trusted_server_user(st);
    std::string server_name = "server-";
    append_number(server_name, st.st_dev, 16);
    server_name += '-';
    append_number(server_name, st.st_ino, 16);
    std::vector<std::string> temp_folders = {"/tmp"};
    const char* tmpdir_set = std::getenv("TMPDIR");
    std::string tmpdir = tmpdir_set == nullptr ? std::string() : tmpdir_set;
    if (!tmpdir.empty() && tmpdir != "/tmp") temp_folders.push_back(tmpdir);
    std::vector<std::string> names = {".wine-" + std::to_string(server.user)};
    // A name, not a file to read whatever it is: a FIFO there must not hold
    // the run, nor a link to a device fill the memory.
    FileBytes named_file;
    bool missing = false;
    std::string ignored;
    if (read_regular_file(folder + "/wineserver", "wineserver", 255, named_file, missing, ignored)) {
        std::string named(named_file.text());
        while (!named.empty() && (named.back() == '\n' || named.back() == '\r')) named.pop_back();
        if (!named.empty() && named.find('/') == std::string::npos && named != ".." && named != ".") {
            names.push_back(named);
        }
    }
    for (const std::string& temp : temp_folders) {
        for (const std::string& name : names) {
            server.pid = lock_holder(temp + "/" + name, server_name, server.user);
            if (server.pid != 0) break;
        }
        if (server.pid != 0) break;
    }
    // The walk through every process costs about a millisecond at each start;
    // a folder Wine has not set up (our own registry's, any file
    // LUMVEX_REGISTRY names) has no server to look for.
    if (server.pid == 0 && is_wine_prefix(folder)) server.pid = server_process(server_name, server.user);
    server.running = server.pid != 0;
    if (server.pid > 0) {
        std::string program = read_link("/proc/" + std::to_string(server.pid) + "/exe");
        if (is_wine_server_program(program)) server.program = program;
    }
    return server;
}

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

}  // namespace regedit

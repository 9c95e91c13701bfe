#include "regedit/wine_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "regedit/files.h"
#include "regedit/posix_files.h"

namespace regedit {

namespace {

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

// The slow way: every process's folder and program.
pid_t server_process_by_walk(const std::string& server_name) {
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

// A running server holds a POSIX write lock on the file "lock" of its server
// folder, and /proc/locks lists every such lock with its process and the
// device and inode of the file. So only the few processes holding a lock are
// looked at: one that works in a folder of the server's name, runs a
// wineserver and whose folder's "lock" is the very file it holds. Returns -1
// when /proc/locks cannot be read.
pid_t server_process_by_locks(const std::string& server_name) {
    std::string locks;
    bool missing = false;
    std::string ignored;
    if (!read_whole_file("/proc/locks", locks, missing, ignored)) return -1;
    std::size_t start = 0;
    while (start < locks.size()) {
        std::size_t end = locks.find('\n', start);
        if (end == std::string::npos) end = locks.size();
        const std::string line = locks.substr(start, end - start);
        start = end + 1;
        // "1: POSIX  ADVISORY  WRITE 4242 fe:00:11002102 0 0"; a waiting
        // lock reads "1: -> POSIX ..." and is not held.
        char kind[16] = {}, mode[16] = {};
        int pid = 0;
        unsigned major_number = 0, minor_number = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line.c_str(), "%*d: %15s %*s %15s %d %x:%x:%llu", kind, mode, &pid,
                        &major_number, &minor_number, &inode) != 6) {
            continue;
        }
        if (std::strcmp(kind, "POSIX") != 0 || std::strcmp(mode, "WRITE") != 0 || pid <= 0) continue;
        const std::string number = std::to_string(pid);
        if (!is_server_in(number, server_name)) continue;
        struct stat lock{};
        if (stat(("/proc/" + number + "/cwd/lock").c_str(), &lock) != 0) continue;
        if (lock.st_dev != makedev(major_number, minor_number) || lock.st_ino != inode) continue;
        return pid;
    }
    return 0;
}

pid_t server_process(const std::string& server_name) {
    const pid_t found = server_process_by_locks(server_name);
    return found >= 0 ? found : server_process_by_walk(server_name);
}

}  // namespace

WineServer find_wine_server(const std::string& folder) {
    WineServer server;
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0) return server;
    char server_name[64];
    std::snprintf(server_name, sizeof server_name, "server-%llx-%llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::vector<std::string> temp_folders = {"/tmp"};
    const char* tmpdir_set = std::getenv("TMPDIR");
    std::string tmpdir = tmpdir_set == nullptr ? std::string() : tmpdir_set;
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

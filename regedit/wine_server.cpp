#include "regedit/wine_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "regedit/files.h"
#include "regedit/hex_lines.h"
#include "regedit/posix_files.h"
#include "regedit/registry_place.h"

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

// Not by /proc/locks: its first read after a while waits for an RCU grace
// period (some 20 ms here), twenty times this walk. Nor by /proc/net/unix:
// the server binds its socket by the relative name "socket", which is all
// that file shows.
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

}  // namespace

WineServer find_wine_server(const std::string& folder) {
    WineServer server;
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0) return server;
    std::string server_name = "server-";
    append_number(server_name, st.st_dev, 16);
    server_name += '-';
    append_number(server_name, st.st_ino, 16);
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
    // The walk through every process costs about a millisecond at each start;
    // a folder Wine has not set up (our own registry's, any file
    // LUMVEX_REGISTRY names) has no server to look for.
    if (server.pid == 0 && is_wine_prefix(folder)) server.pid = server_process(server_name);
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

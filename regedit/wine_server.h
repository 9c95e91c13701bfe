// Whether a Wine server runs for a prefix: while one does, it holds the
// prefix's registry in memory and writes it back when it ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace regedit {

// A Wine server serving a prefix.
struct WineServer {
    bool running = false;
    pid_t pid = 0;         // -1 when it runs but its process cannot be named
    std::string program;   // its wineserver executable, when it can be read
};

// The Wine server of the prefix `folder`: the holder of the lock in its server
// folder ("server-<device>-<inode>" under /tmp or $TMPDIR), or else a
// wineserver process working in a folder of that name (a server started with
// another TMPDIR), looked for only where `folder` has what Wine makes in a
// prefix (is_wine_prefix).
WineServer find_wine_server(const std::string& folder);

// The Wine server running for the prefix that holds a registry file: the
// folder of its `path`, or of the file its link names (`target`).
struct RegistryServer {
    WineServer server;
    std::string prefix;     // the folder it serves
    bool user_reg = false;  // the file is that prefix's user.reg, which the server keeps
};
RegistryServer registry_server(const std::string& path, const std::string& target);

}  // namespace regedit

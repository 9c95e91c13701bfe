// Whether a Wine server runs for a prefix: while one does, it holds the
// prefix's registry in memory and writes it back when it ends.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace regedit {

// A Wine server serving a prefix.
struct WineServer {
    bool running = false;
    pid_t pid = 0;         // -1 when it runs but its process cannot be named
    uid_t user = 0;        // whose it is: the user whose servers are trusted
    std::string program;   // its wineserver executable, when it can be read
};

// Only a server of one user counts, so that no one else can pass a program
// off as a Wine server: ours, or when we are root the prefix's owner (the
// one Wine lets run a server for it).
uid_t trusted_server_user(const struct stat& prefix);

// The Wine server of the prefix `folder`: the holder of the lock in its server
// folder ("server-<device>-<inode>" in ".wine-<uid>", or in the folder the
// prefix's `wineserver` file names, under /tmp or $TMPDIR), or else a
// wineserver process working in a folder of that name (a server started with
// another TMPDIR), looked for only where `folder` has what Wine makes in a
// prefix (is_wine_prefix). Folders, lock files and processes of any
// user but the trusted one are passed over: they neither count as a server
// nor hold an import back.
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

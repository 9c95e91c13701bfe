// The registry file on disk: where it lives, whether Wine holds it, and the
// one way it is changed: under an exclusive lock on "<file>.lock", the new
// text goes to a temporary file in the same folder, reaches the disk, is
// renamed over the old one, and the folder is flushed. Any failure leaves the
// old file as it was and no temporary file behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "regedit/import_file.h"

namespace regedit {

struct RegistryPlace {
    std::string path;
    bool create_folder = false;  // the folder is made on the first write
};

// LUMVEX_REGISTRY when set; else $WINEPREFIX/user.reg when WINEPREFIX is set;
// else ~/.wine/user.reg when that folder exists; else
// $XDG_DATA_HOME/lumvex/user.reg (~/.local/share/lumvex/user.reg when
// XDG_DATA_HOME is unset or relative). False, with a message naming the
// setting, when LUMVEX_REGISTRY's folder or the WINEPREFIX folder is missing.
bool registry_place(RegistryPlace& place, std::string& error);

// A Wine server serving a prefix.
struct WineServer {
    bool running = false;
    pid_t pid = 0;         // -1 when it runs but its process cannot be named
    std::string program;   // its wineserver executable, when it can be read
};

// The Wine server of the prefix `folder`: the holder of the lock in its server
// folder ("server-<device>-<inode>" under /tmp or $TMPDIR), or else a
// wineserver process working in a folder of that name (a server started with
// another TMPDIR).
WineServer find_wine_server(const std::string& folder);
bool wine_server_running(const std::string& folder);

// The Wine server running for the prefix that holds a registry file: the
// folder of its `path`, or of the file its link names (`target`).
struct RegistryServer {
    WineServer server;
    std::string prefix;     // the folder it serves
    bool user_reg = false;  // the file is that prefix's user.reg, which the server keeps
};
RegistryServer registry_server(const std::string& path, const std::string& target);

std::string folder_of(const std::string& path);

// The file a registry path names: the path, or where its symbolic link points
// (the file there is changed and the link kept). A link to nothing is refused.
bool registry_file_target(const std::string& path, std::string& target, std::string& error);

// Reads a whole file; `missing` tells a file that does not exist from other
// failures (then false, with a message naming the file and the cause).
bool read_whole_file(const std::string& path, std::string& text, bool& missing,
                     std::string& error);

// Creates or replaces a file that is not the registry (an export file) the
// way the registry is replaced: a new file beside it renamed over the name,
// so a link of that name is replaced and the file it named left alone.
bool write_whole_file(const std::string& path, std::string_view text, std::string& error);

// Merges `ops` into the registry file at `place`; false with a message when
// the registry is left unchanged for a reason other than having nothing to do.
bool import_into_registry(const RegistryPlace& place, const std::vector<ImportOp>& ops,
                          std::string& error);

}  // namespace regedit

// Imports and exports handed to Wine's own regedit while a Wine server runs
// for the prefix: the server holds the registry in memory and writes it back
// when it ends, so only a change made through it lasts, and only it knows the
// live values. Wine runs with the prefix and the TMPDIR of that server (so it
// reaches that server and never starts a second one); its files go through a
// private temporary folder that is removed afterwards.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "regedit/registry.h"
#include "regedit/tree.h"
#include "regedit/wine/wine_server.h"

namespace regedit {

struct WineRun {
    std::string wine;    // the wine program
    std::string prefix;  // WINEPREFIX, absolute
    bool has_tmpdir = false;
    std::string tmpdir;  // the server's TMPDIR, when it had one
    // Root reaches another user's server as that user: wine runs with their
    // user, groups and home, never as root.
    bool as_user = false;
    uid_t user = 0;
    gid_t group = 0;
    std::string user_name;  // for the groups; empty when the user has no entry
    std::string home;
};

// How to reach `server`, the running server of `prefix`: "wine" (or
// "wine64") beside its wineserver executable where neither a group nor any
// user but root and the server's own can change that program or a folder
// above it, else "wine" on PATH, with the server's own TMPDIR where /proc
// shows it. False when no wine program is found, or when root cannot take on
// the server's user.
bool wine_run_for(const WineServer& server, const std::string& prefix, WineRun& run);

// Writes `ops` as a "Windows Registry Editor Version 5.00" file (UTF-16LE
// with a byte-order mark), which Wine reads without any code page guessing.
std::string wine_import_text(const std::vector<ImportOp>& ops);

// Imports `ops` through Wine's regedit, then reads the keys back through it
// to check that every change took (Wine's regedit exits 0 whatever happens).
// Wine's export cuts a string value at a NUL inside it, so such a value is
// reported as not made.
bool wine_import(const WineRun& run, const std::vector<ImportOp>& ops, std::string& error);

// Reads the key `path` and its subkeys from the server into `key`; `found`
// false when the server has no such key.
bool wine_export(const WineRun& run, const KeyPath& path, TreeKey& key, bool& found,
                 std::string& error);

}  // namespace regedit

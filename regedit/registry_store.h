// A registry this editor reads and changes, whatever holds it: Wine's
// user.reg on a POSIX host (HiveStore), the Windows registry on Windows.
// The command line knows only this interface and the host's store behind
// open_registry_store, which each host's own file defines (host_posix.cpp:
// Wine's user.reg; host_win32.cpp: the Windows registry), so a second store
// on a host changes that file and none of the first store's.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "regedit/registry.h"
#include "regedit/tree.h"

namespace regedit {

class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    // Reads the key `path` and its subkeys into `key`, which starts empty;
    // `found` tells whether the key exists. False, with the reason, when the
    // registry cannot be read.
    virtual bool read_key(const KeyPath& path, TreeKey& key, bool& found, std::string& error) = 0;
    // What the last read_key read, for messages ("the key ... does not exist in SOURCE").
    virtual std::string source() const = 0;
    // Makes every change of `ops`, in their order, or none. False with a
    // message that says what went wrong and what the registry was left with.
    // An import that changes nothing is done.
    virtual bool apply(const std::vector<ImportOp>& ops, std::string& error) = 0;
    // True when `file` names the registry itself, which is never exported
    // onto or imported.
    virtual bool is_registry_file(const std::string& file) const = 0;

    // What the last read_key or apply found worth a warning, each once, to
    // be said before its result.
    std::vector<std::string> take_warnings() { return std::exchange(warnings_, {}); }

protected:
    void warn(std::string warning) { warnings_.push_back(std::move(warning)); }

private:
    std::vector<std::string> warnings_;
};

// The registry of this host; false, with the reason, when where it lives
// cannot be told.
bool open_registry_store(std::unique_ptr<RegistryStore>& store, std::string& error);

// Which registry open_registry_store opens from here (`where`, a file or a
// registry's name) and why that one, for `regedit --which-registry`; false,
// with the reason, where it would refuse.
bool describe_registry(std::string& where, std::string& why, std::string& error);

}  // namespace regedit

// The registry as Wine's user.reg file on disk, the hive: where it lives, whether a
// Wine server holds it (then its changes and values go through Wine's own
// regedit, wine_handoff.h), and the one way the file itself is changed: under
// an exclusive lock on "<file>.lock", the new text goes to a temporary file in
// the same folder, reaches the disk, is renamed over the old one, and the
// folder is flushed. Any failure leaves the old file as it was and no
// temporary file behind.
#pragma once

#include <string>
#include <vector>

#include "regedit/user_reg/registry_place.h"
#include "regedit/registry_store.h"

namespace regedit {

// The file a registry path names: the path, or where its symbolic link points
// (the file there is changed and the link kept). A link to nothing is refused.
bool registry_file_target(const std::string& path, std::string& target, std::string& error);

class HiveStore final : public RegistryStore {
public:
    explicit HiveStore(RegistryPlace place) : place_(std::move(place)) {}

    // Through the running Wine server when there is one that a wine program
    // reaches; else from the file, with a warning when a server runs for its
    // folder all the same (its values may be newer). The file is read in
    // parts and the key's sections picked out as they pass; where that does
    // not settle it, the whole text is parsed.
    bool read_key(const KeyPath& path, TreeKey& key, bool& found, std::string& error) override;
    std::string source() const override { return source_; }
    // Through the running Wine server, checked by reading the keys back;
    // else merged into the file under its lock, refused while a server that
    // no wine program reaches runs for it.
    bool apply(const std::vector<ImportOp>& ops, std::string& error) override;
    bool is_registry_file(const std::string& file) const override;

private:
    RegistryPlace place_;
    std::string source_;
};

}  // namespace regedit

// The registry as Windows keeps it: HKEY_CURRENT_USER through the Win32
// registry API. An import is made as far as the registry allows all or
// nothing: every operation is checked against the registry's limits before
// the first write, and the writes stop at the first that fails, with a
// message naming it and how many were made before it.
#pragma once

#include <string>
#include <vector>

#include "regedit/registry_store.h"

namespace regedit {

// The longest key name component and value name the registry takes.
constexpr size_t MAX_KEY_NAME = 255;
constexpr size_t MAX_VALUE_NAME = 16383;

class Win32RegistryStore final : public RegistryStore {
public:
    // Subkeys in name order; values in the order the registry gives them.
    bool read_key(const KeyPath& path, TreeKey& key, bool& found, std::string& error) override;
    std::string source() const override { return "the registry (HKEY_CURRENT_USER)"; }
    bool apply(const std::vector<ImportOp>& ops, std::string& error) override;
    // The registry is no file a command line names.
    bool is_registry_file(const std::string&) const override { return false; }
};

}  // namespace regedit

// The Windows host's registry: HKEY_CURRENT_USER through the Win32 registry
// API (Win32RegistryStore). The host chooses its store here; another store
// for this host is chosen here too, and Win32RegistryStore's files stay as
// they are.
#include <memory>
#include <string>

#include "regedit/registry_store.h"
#include "regedit/win32/win32_registry_store.h"

namespace regedit {

bool open_registry_store(std::unique_ptr<RegistryStore>& store, std::string&) {
    store = std::make_unique<Win32RegistryStore>();
    return true;
}

bool describe_registry(std::string& where, std::string& why, std::string&) {
    where = "HKEY_CURRENT_USER";
    why = "the Windows registry of the user who runs regedit.exe (under Wine, of the prefix Wine runs it in)";
    return true;
}

}  // namespace regedit

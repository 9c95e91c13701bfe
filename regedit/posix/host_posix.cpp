// The POSIX host's registry: Wine's user.reg (HiveStore), in the place
// registry_place finds. The host chooses its store here; another store for
// this host is chosen here too, and HiveStore's files stay as they are.
#include <memory>
#include <string>
#include <utility>

#include "regedit/user_reg/registry_place.h"
#include "regedit/registry_store.h"
#include "regedit/user_reg/hive_store.h"

namespace regedit {

bool open_registry_store(std::unique_ptr<RegistryStore>& store, std::string& error) {
    RegistryPlace place;
    if (!registry_place(place, error)) return false;
    store = std::make_unique<HiveStore>(std::move(place));
    return true;
}

bool describe_registry(std::string& where, std::string& why, std::string& error) {
    RegistryPlace place;
    if (!registry_place(place, error)) return false;
    where = place.path;
    why = place.reason;
    return true;
}

}  // namespace regedit

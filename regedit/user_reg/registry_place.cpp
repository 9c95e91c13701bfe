#include "regedit/user_reg/registry_place.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "regedit/files.h"
#include "regedit/registry_store.h"

namespace regedit {

const char* const WHAT_A_PREFIX_HOLDS =
    "a Wine prefix holds the folder dosdevices, or the folder drive_c beside system.reg or user.reg";

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool is_folder(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True for a folder with nothing in it (or one that cannot be listed, which
// Wine could not have set up for us either).
bool is_empty_folder(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return true;
    bool empty = true;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

std::string home_folder() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

std::string in_folder(const std::string& folder, const char* name) {
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// A path as a player reads it: "~/Games/half-life" for one below HOME.
std::string shown(const std::string& path, const std::string& home) {
    if (home.empty() || home == "/" || path.compare(0, home.size(), home) != 0) return path;
    if (path.size() == home.size()) return "~";
    return path[home.size()] == '/' ? "~" + path.substr(home.size()) : path;
}

// The absolute working folder as the file system has it (links resolved);
// "" when it cannot be named.
std::string working_folder() {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return "";
    std::string folder = cwd;
    std::free(cwd);
    return folder;
}

// The nearest Wine prefix at or above the absolute folder `folder`, "" for none.
std::string prefix_holding(std::string folder) {
    while (!folder.empty() && folder[0] == '/') {
        if (is_wine_prefix(folder)) return folder;
        if (folder == "/") break;
        folder = folder_of(folder);
    }
    return "";
}

// The refusal of a setting that names a folder Wine has not set up, with the
// prefix that holds that folder where there is one.
std::string not_a_prefix(const std::string& named, const std::string& folder) {
    std::string message = named + ", which Wine has not set up as a prefix (" + WHAT_A_PREFIX_HOLDS + ")";
    char* real = realpath(folder.c_str(), nullptr);
    std::string holder = real == nullptr ? std::string() : prefix_holding(real);
    std::free(real);
    return message + (holder.empty() ? "; name the folder that holds the game's drive_c"
                                     : "; the Wine prefix that holds it is " + holder);
}

void take_prefix(RegistryPlace& place, const std::string& prefix, std::string reason) {
    place.path = in_folder(prefix, "user.reg");
    place.reason = std::move(reason);
}

}  // namespace

bool is_wine_prefix(const std::string& folder) {
    if (is_folder(in_folder(folder, "dosdevices"))) return true;
    return is_folder(in_folder(folder, "drive_c")) &&
           (is_file(in_folder(folder, "system.reg")) || is_file(in_folder(folder, "user.reg")));
}

bool registry_place(RegistryPlace& place, std::string& error) {
    place = {};
    const std::string home = home_folder();
    std::string own = env("LUMVEX_REGISTRY");
    if (!own.empty()) {
        if (!is_folder(folder_of(own))) {
            error = "LUMVEX_REGISTRY names " + own + ", whose folder " + folder_of(own) +
                    " does not exist";
            return false;
        }
        place.path = own;
        place.reason = "the file LUMVEX_REGISTRY names";
        return true;
    }
    // A prefix that is named but missing is a mistake, never a reason to edit another registry.
    std::string prefix = env("WINEPREFIX");
    if (!prefix.empty()) {
        if (!is_folder(prefix)) {
            error = "WINEPREFIX names " + prefix + ", which is not an existing folder";
            return false;
        }
        if (!is_wine_prefix(prefix)) {
            error = not_a_prefix("WINEPREFIX names " + prefix, prefix);
            return false;
        }
        take_prefix(place, prefix, "the Wine prefix " + shown(prefix, home) + ", which WINEPREFIX names");
        return true;
    }
    // Steam names the prefix of the game it started through Proton; Proton
    // sets it up when the game first runs.
    std::string steam = env("STEAM_COMPAT_DATA_PATH");
    if (!steam.empty()) {
        std::string pfx = in_folder(steam, "pfx");
        if (!is_wine_prefix(pfx)) {
            error = "STEAM_COMPAT_DATA_PATH names " + steam + ", whose pfx Wine has not set up as a prefix yet (" +
                    WHAT_A_PREFIX_HOLDS + "); start the game once through Steam";
            return false;
        }
        take_prefix(place, pfx, "the Wine prefix " + shown(pfx, home) +
                                    " of the game Steam runs through Proton (STEAM_COMPAT_DATA_PATH)");
        return true;
    }
    // The player who starts us in the game's folder inside drive_c means that game's prefix.
    const std::string here = working_folder();
    const std::string holder = here.empty() ? std::string() : prefix_holding(here);
    if (!holder.empty()) {
        take_prefix(place, holder, "the Wine prefix " + shown(holder, home) +
                                       (holder == here ? ", which is this folder" : ", which holds this folder"));
        return true;
    }
    const std::string wine = in_folder(home, ".wine");
    std::string no_wine = "there is no ~/.wine";
    if (is_folder(wine)) {
        if (is_wine_prefix(wine)) {
            take_prefix(place, wine, "the Wine prefix ~/.wine, Wine's default, as no Wine prefix holds this folder");
            return true;
        }
        if (!is_empty_folder(wine)) {
            error = wine + " is a folder that Wine has not set up as a prefix (" + WHAT_A_PREFIX_HOLDS +
                    "); start Lumvex in the game's folder inside its prefix, or set WINEPREFIX to that prefix";
            return false;
        }
        no_wine = "~/.wine is empty (Wine has not set it up)";
    }
    std::string data = env("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') data = home + "/.local/share";
    place.path = data + "/lumvex/user.reg";
    place.create_folder = true;
    place.reason = "Lumvex's own registry file, which no game reads: no Wine prefix holds this folder and " + no_wine;
    return true;
}

}  // namespace regedit

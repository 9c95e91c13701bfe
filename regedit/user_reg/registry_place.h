// Which user.reg this editor reads and changes on a POSIX host, and why that
// one. The first rule that applies wins:
//   1. LUMVEX_REGISTRY, the file it names (its folder must exist);
//   2. WINEPREFIX, the Wine prefix it names;
//   3. STEAM_COMPAT_DATA_PATH, set by Steam for a game it runs through Proton:
//      that game's prefix, $STEAM_COMPAT_DATA_PATH/pfx;
//   4. the nearest folder at or above the working folder that is a Wine
//      prefix (a game started in its folder inside drive_c);
//   5. ~/.wine, Wine's own default, once Wine has set it up;
//   6. our own $XDG_DATA_HOME/lumvex/user.reg, which no game reads.
// A setting or ~/.wine that names a folder Wine has not set up as a prefix is
// refused, never taken as a place for a stray user.reg; an empty ~/.wine (made
// by some tool before Wine ran) counts as none.
#pragma once

#include <string>

namespace regedit {

struct RegistryPlace {
    std::string path;
    bool create_folder = false;  // the folder is made on the first write
    std::string reason;          // why this one, for `regedit --which-registry`
};

// The place by the rules above, looked for from the working folder; false,
// with a message naming the setting and what is wrong with it, when a rule
// that applies is refused.
bool registry_place(RegistryPlace& place, std::string& error);

// Whether Wine has set `folder` up as a prefix: it holds dosdevices/, or
// drive_c/ beside system.reg or user.reg. The one test of "a prefix" for the
// registry's place and for the look for its Wine server.
bool is_wine_prefix(const std::string& folder);

// What a prefix holds, for the messages that refuse a folder that is none.
extern const char* const WHAT_A_PREFIX_HOLDS;

}  // namespace regedit

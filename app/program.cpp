/*
 * Holds the facts as one compile-time constant; the size notice alone is a function, since its
 * text depends on the columns and rows passed in.
 */
#include "app/program.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> too_small_notice(int cols, int rows) {
    return {"Lumvex needs a terminal of 80 x 25.",
            "This one is " + std::to_string(cols) + " x " + std::to_string(rows) + ".",
            "Please enlarge it, or press Ctrl+C to quit."};
}

// LUMVEX_EDITOR_FOLDER: the install's libexec/lumvex from its bin folder.
constexpr ProgramFacts LUMVEX{
    .name = "lumvex",
    .editor_word = "regedit",
    .editor_setting = "LUMVEX_REGEDIT",
    .editor_folder = LUMVEX_EDITOR_FOLDER,
    .too_small_notice = too_small_notice,
    .no_mouse_setting = "LUMVEX_NO_MOUSE",
    .editor_changes = "HKEY_CURRENT_USER",
};

}  // namespace

// The reference stays valid for the whole run, because LUMVEX has static storage.
const ProgramFacts& app_program() { return LUMVEX; }

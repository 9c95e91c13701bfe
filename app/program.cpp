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
constexpr ProgramFacts LUMVEX{"lumvex", "regedit", "LUMVEX_REGEDIT", LUMVEX_EDITOR_FOLDER, too_small_notice};

}  // namespace

const ProgramFacts& app_program() { return LUMVEX; }

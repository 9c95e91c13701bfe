// The regedit command: "regedit /e FILE KEY" exports, "regedit FILE..."
// imports; switches are "/" or "-" and one letter, case-blind, "/s" changes
// nothing; "--help", "/?", "--version" and "--which-registry" alone print on
// the standard output.
// Messages go to the standard error; exit status 0 done, 1 refused or
// failed, 2 a command line this program does not understand, 3 (KEY_MISSING)
// an export of a key that does not exist: the file holds only the header.
#pragma once

#include <string>
#include <vector>

namespace regedit {

constexpr int KEY_MISSING = 3;

int regedit_main(const std::vector<std::string>& args);

}  // namespace regedit

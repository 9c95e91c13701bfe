// Rewrites one section of a user.reg for the edits of its key: a changed value
// keeps its line's place and its name's spelling, a removed one goes, a new one
// goes before the first value that sorts after it (else after the last value),
// and when anything changed the header and "#time=" lines get `now`. Every
// other line of the section (comments, options, blank lines) stays as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regedit/registry.h"

namespace regedit {

struct ValueEdit {
    RegValue value;
    bool remove = false;  // delete the value of that name
};

// `begin`..`end` is the section within `hive`. `touched` renews the time even
// when no value changes (a subkey came or went). False, and `out` untouched,
// when the section stays as it is.
bool rewrite_section(std::string_view hive, size_t begin, size_t end,
                     const std::vector<ValueEdit>& edits, bool touched, uint64_t now,
                     std::string& out);

}  // namespace regedit

// Where a test makes its temporary files: $TMPDIR when it names a folder
// (absolute), as every program that honours it does, else /tmp.
#pragma once

#include <cstdlib>
#include <string>

inline std::string temp_root() {
    const char* set = std::getenv("TMPDIR");
    if (set == nullptr || set[0] != '/') return "/tmp";
    std::string root = set;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// Helpers for the tests and the fuzzers: comparing two trees and listing
// one in failure messages.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "regedit/tree.h"

namespace regedit {

inline bool trees_equal(const TreeKey& a, const TreeKey& b) {
    std::vector<std::pair<const TreeKey*, const TreeKey*>> todo = {{&a, &b}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x->name != y->name || x->values.size() != y->values.size() ||
            x->subkeys.size() != y->subkeys.size()) {
            return false;
        }
        for (size_t i = 0; i < x->values.size(); ++i) {
            const RegValue& v = x->values[i];
            const RegValue& w = y->values[i];
            if (v.name != w.name || v.type != w.type || v.data != w.data) return false;
        }
        for (size_t i = 0; i < x->subkeys.size(); ++i) todo.push_back({&x->subkeys[i], &y->subkeys[i]});
    }
    return true;
}

// The values of one key, a line each.
inline void tree_dump_values(const TreeKey& key, std::string& out) {
    for (const RegValue& value : key.values) {
        out += "  \"" + to_utf8(value.name) + "\" type " + std::to_string(value.type) + ":";
        for (char byte : value.data) {
            const char* digits = "0123456789abcdef";
            out += ' ';
            out += digits[static_cast<uint8_t>(byte) >> 4];
            out += digits[byte & 15];
        }
        out += '\n';
    }
}

// A readable listing of the tree.
inline std::string tree_dump(const TreeKey& root) {
    std::string out = "[]\n";
    tree_dump_values(root, out);
    std::vector<size_t> ends;  // where each level's part of the path ends
    std::string path;
    tree_walk(root, [&](const TreeKey& key, size_t depth) {
        ends.resize(depth - 1);
        path.resize(ends.empty() ? 0 : ends.back());
        path += "\\" + to_utf8(key.name);
        ends.push_back(path.size());
        out += "[" + path.substr(1) + "]\n";
        tree_dump_values(key, out);
    });
    return out;
}

}  // namespace regedit

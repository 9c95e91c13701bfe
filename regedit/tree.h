// A registry held whole in memory: keys with their values in order and
// their subkeys sorted by `compare_names`. It is what a store reads a key
// into for export, and what the checks of an import compare.
// A key's name is the one it was first created with; lookups are case-blind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "regedit/registry.h"

namespace regedit {

struct TreeKey {
    std::u16string name;
    std::vector<RegValue> values;
    std::vector<TreeKey> subkeys;
};

// Calls `visit(key, depth)` for every key below `root`, each before its
// subkeys, in the order they are kept; `depth` is 1 for a subkey of `root`.
// An explicit stack, so that a deep tree does not deepen the call stack.
template <typename Visit>
void tree_walk(const TreeKey& root, Visit visit) {
    struct Frame {
        const TreeKey* key;
        size_t next;
    };
    std::vector<Frame> stack = {{&root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.key->subkeys.size()) {
            stack.pop_back();
            continue;
        }
        const TreeKey& sub = top.key->subkeys[top.next++];
        visit(sub, stack.size());
        stack.push_back({&sub, 0});
    }
}

TreeKey* tree_find(TreeKey& root, const KeyPath& path);
TreeKey& tree_ensure(TreeKey& root, const KeyPath& path);
// Replaces the value of that name where it stands, else inserts it before the
// first value whose name sorts after it (the place Wine gives a new value).
void tree_set_value(TreeKey& key, const RegValue& value);
void tree_apply(TreeKey& root, const std::vector<ImportOp>& ops);

}  // namespace regedit

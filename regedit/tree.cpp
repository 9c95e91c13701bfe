/*
 * Finds, creates, changes and deletes keys and values in a registry tree in memory. A path is
 * followed one component at a time by binary search among the sorted subkeys, so every insertion
 * must keep that order or later lookups would miss keys. `tree_apply` runs a list of import
 * operations through the other functions, one after another, and changes the caller's tree in
 * place.
 */
#include "regedit/tree.h"

#include <algorithm>

namespace regedit {

namespace {

// Gives the first subkey that does not sort before `name`: the match if there is one, else the
// place to insert it. It may be the end or another key, so callers test for both.
std::vector<TreeKey>::iterator subkey_position(TreeKey& key, std::u16string_view name) {
    return std::lower_bound(key.subkeys.begin(), key.subkeys.end(), name,
                            [](const TreeKey& k, std::u16string_view n) {
                                return compare_names(k.name, n) < 0;
                            });
}

std::vector<RegValue>::iterator find_value(TreeKey& key, std::u16string_view name) {
    return std::find_if(key.values.begin(), key.values.end(),
                        [&](const RegValue& v) { return same_name(v.name, name); });
}

void delete_key(TreeKey& root, const KeyPath& path) {
    // The root has no parent to be erased from, so an empty path changes nothing.
    if (path.empty()) return;
    TreeKey* parent = &root;
    for (size_t i = 0; parent != nullptr && i + 1 < path.size(); ++i) {
        auto it = subkey_position(*parent, path[i]);
        parent = it != parent->subkeys.end() && same_name(it->name, path[i]) ? &*it : nullptr;
    }
    if (parent == nullptr) return;
    auto it = subkey_position(*parent, path.back());
    if (it != parent->subkeys.end() && same_name(it->name, path.back())) parent->subkeys.erase(it);
}

}  // namespace

TreeKey* tree_find(TreeKey& root, const KeyPath& path) {
    TreeKey* key = &root;
    for (const std::u16string& part : path) {
        auto it = subkey_position(*key, part);
        if (it == key->subkeys.end() || !same_name(it->name, part)) return nullptr;
        key = &*it;
    }
    return key;
}

// An insertion can move the sibling subkeys in memory, so pointers to them from an earlier call
// must not be used afterwards.
TreeKey& tree_ensure(TreeKey& root, const KeyPath& path) {
    TreeKey* key = &root;
    for (const std::u16string& part : path) {
        auto it = subkey_position(*key, part);
        if (it == key->subkeys.end() || !same_name(it->name, part)) {
            it = key->subkeys.insert(it, TreeKey{part, {}, {}});
        }
        key = &*it;
    }
    return *key;
}

void tree_set_value(TreeKey& key, const RegValue& value) {
    auto it = find_value(key, value.name);
    if (it != key.values.end()) {
        it->type = value.type;
        it->data = value.data;
        return;
    }
    auto place = std::find_if(key.values.begin(), key.values.end(), [&](const RegValue& v) {
        return compare_names(v.name, value.name) > 0;
    });
    key.values.insert(place, value);
}

void tree_apply(TreeKey& root, const std::vector<ImportOp>& ops) {
    for (const ImportOp& op : ops) {
        switch (op.kind) {
            case OpKind::CreateKey: tree_ensure(root, op.path()); break;
            case OpKind::DeleteKey: delete_key(root, op.path()); break;
            case OpKind::SetValue: tree_set_value(tree_ensure(root, op.path()), op.value); break;
            case OpKind::DeleteValue: {
                // Deleting a value creates its key when that is missing, just as setting one does.
                TreeKey& key = tree_ensure(root, op.path());
                std::erase_if(key.values,
                              [&](const RegValue& v) { return same_name(v.name, op.value.name); });
                break;
            }
        }
    }
}

}  // namespace regedit

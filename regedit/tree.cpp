#include "regedit/tree.h"

#include <algorithm>
#include <unordered_map>

#include "regedit/hive.h"

namespace regedit {

namespace {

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

void write_hive_key(const TreeKey& key, const KeyPath& path, uint64_t filetime, std::string& out) {
    if (!key.values.empty() || (key.subkeys.empty() && !path.empty())) {
        out += '\n';
        hive_write_key_lines(path, filetime, out);
        for (const RegValue& value : key.values) hive_write_value(value, out);
    }
}

void dump_values(const TreeKey& key, std::string& out) {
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

// A key of the file being read, and the index of its parent key.
struct LoadedKey {
    TreeKey key;
    size_t parent = 0;
    bool indexed = false;  // its values are in the table of values by name
    size_t sections = 0;
};

// A name within one parent (a subkey's, or a value's within its key), folded.
struct ScopedName {
    size_t scope = 0;
    std::u16string folded;
    bool operator==(const ScopedName&) const = default;
};

struct ScopedNameHash {
    size_t operator()(const ScopedName& n) const {
        return std::hash<std::u16string_view>()(n.folded) * 31 + n.scope;
    }
};

using NameTable = std::unordered_map<ScopedName, size_t, ScopedNameHash>;

// The index in `table` of `name` within `scope`, adding it as `index` when it is not there.
size_t find_or_add(NameTable& table, size_t scope, std::u16string_view name, size_t index,
                   ScopedName& probe, bool& added) {
    probe.scope = scope;
    probe.folded.assign(name);
    for (char16_t& c : probe.folded) c = fold_case(c);
    auto it = table.find(probe);
    added = it == table.end();
    if (!added) return it->second;
    table.emplace(probe, index);
    return index;
}

// A key with few values is searched; past this many, its values are looked up by name.
constexpr size_t VALUES_SEARCHED = 8;

// Adds a value to a key, replacing one of the same name, as Wine loads them.
void load_value(std::vector<LoadedKey>& keys, size_t at, const RegValue& value, NameTable& value_at,
                ScopedName& probe) {
    LoadedKey& loaded = keys[at];
    std::vector<RegValue>& values = loaded.key.values;
    if (!loaded.indexed && values.size() < VALUES_SEARCHED) {
        for (RegValue& old : values) {
            if (same_name(old.name, value.name)) {
                old = value;
                return;
            }
        }
        values.push_back(value);
        return;
    }
    bool added = false;
    if (!loaded.indexed) {
        for (size_t i = 0; i < values.size(); ++i) find_or_add(value_at, at, values[i].name, i, probe, added);
        loaded.indexed = true;
    }
    size_t i = find_or_add(value_at, at, value.name, values.size(), probe, added);
    if (added) values.push_back(value);
    else values[i] = value;
}

// Sorts every key's subkeys and nests the keys into `root` (index 0): a
// key's subkeys all have higher indexes than the key, so going from the last
// key to the first, each key is complete when it moves into its parent.
// The values of a key with one section keep the file's order; no one section
// orders those of a key with several, so they take Wine's order, by name.
void nest_keys(std::vector<LoadedKey>& keys, TreeKey& root) {
    auto by_name = [](const auto& a, const auto& b) { return compare_names(a.name, b.name) < 0; };
    for (size_t i = keys.size(); i-- > 0;) {
        TreeKey& key = keys[i].key;
        std::sort(key.subkeys.begin(), key.subkeys.end(), by_name);
        if (keys[i].sections > 1) std::stable_sort(key.values.begin(), key.values.end(), by_name);
        if (i > 0) keys[keys[i].parent].key.subkeys.push_back(std::move(key));
    }
    root.values = std::move(keys[0].key.values);
    root.subkeys = std::move(keys[0].key.subkeys);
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
                TreeKey& key = tree_ensure(root, op.path());
                std::erase_if(key.values,
                              [&](const RegValue& v) { return same_name(v.name, op.value.name); });
                break;
            }
        }
    }
}

bool tree_from_hive(std::string_view text, const KeyPath& under, TreeKey& root, bool& found,
                    std::string& error) {
    found = false;
    HiveReader reader(text);
    HiveLine line;
    // Keys go into a flat list first, found by name through a hash table, so
    // that sections in any order load in time linear in the file; sections
    // of one key (in any case) add to it, a later value replacing an earlier
    // one of the same name, as Wine loads them.
    std::vector<LoadedKey> keys(1);
    NameTable subkey_at, value_at;
    ScopedName probe;
    // The keys along the last section's path: the next section, in a sorted
    // file, shares most of them.
    KeyPath last_path;
    std::vector<size_t> chain;
    size_t current = 0;
    bool wanted = false;
    while (reader.next(line)) {
        if (line.kind == HiveLineKind::Section) {
            const KeyPath& path = reader.path();
            wanted = path_starts_with(path, under);
            reader.set_decode_values(wanted);
            if (!wanted) continue;
            found = true;
            size_t shared = 0;
            while (shared < chain.size() && under.size() + shared < path.size() &&
                   same_name(path[under.size() + shared], last_path[under.size() + shared])) {
                ++shared;
            }
            chain.resize(shared);
            current = shared > 0 ? chain.back() : 0;
            for (size_t i = under.size() + shared; i < path.size(); ++i) {
                bool added = false;
                current = find_or_add(subkey_at, current, path[i], keys.size(), probe, added);
                if (added) keys.push_back(LoadedKey{TreeKey{path[i], {}, {}}, chain.empty() ? 0 : chain.back()});
                chain.push_back(current);
            }
            ++keys[current].sections;
            last_path = path;
        } else if (line.kind == HiveLineKind::Value && wanted) {
            load_value(keys, current, reader.value(), value_at, probe);
        }
    }
    if (reader.failed()) {
        error = reader.error();
        return false;
    }
    nest_keys(keys, root);
    return true;
}

void tree_to_hive(const TreeKey& root, uint64_t filetime, std::string& out) {
    out += HIVE_HEADER;
    KeyPath path;
    write_hive_key(root, path, filetime, out);
    tree_walk(root, [&](const TreeKey& key, size_t depth) {
        path.resize(depth - 1);
        path.push_back(key.name);
        write_hive_key(key, path, filetime, out);
    });
}

bool trees_equal(const TreeKey& a, const TreeKey& b) {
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

std::string tree_dump(const TreeKey& root) {
    std::string out = "[]\n";
    dump_values(root, out);
    std::vector<size_t> ends;  // where each level's part of the path ends
    std::string path;
    tree_walk(root, [&](const TreeKey& key, size_t depth) {
        ends.resize(depth - 1);
        path.resize(ends.empty() ? 0 : ends.back());
        path += "\\" + to_utf8(key.name);
        ends.push_back(path.size());
        out += "[" + path.substr(1) + "]\n";
        dump_values(key, out);
    });
    return out;
}

}  // namespace regedit

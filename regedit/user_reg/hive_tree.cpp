#include "regedit/user_reg/hive.h"

#include <algorithm>
#include <unordered_map>

namespace regedit {

namespace {

void write_hive_key(const TreeKey& key, const KeyPath& path, uint64_t filetime, std::string& out) {
    if (!key.values.empty() || (key.subkeys.empty() && !path.empty())) {
        out += '\n';
        hive_write_key_lines(path, filetime, out);
        for (const RegValue& value : key.values) hive_write_value(value, out);
    }
}

// A name within one key (of a subkey, or of a value), folded.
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

// Builds a tree from sections that come in any order, in time linear in
// their number (n log n where siblings come out of order): keys go into a
// flat list first and are nested at the end. The sections of one key, in any
// case, add up as Wine loads them, a later value replacing an earlier one of
// the same name.
class TreeLoader {
public:
    TreeLoader() : keys_(1) {}

    // The subkey of that name of the key at `parent`, added when it is new.
    // A key whose subkeys have come in sorted order so far needs only its last
    // one to tell a new name from a known one; one whose have not has them in
    // a table by name.
    size_t subkey(size_t parent, const std::u16string& name) {
        Loaded& key = keys_[parent];
        if (!key.children_indexed) {
            int order = key.children.empty() ? 1 : compare_names(name, keys_[key.children.back()].key.name);
            if (order > 0) return add_subkey(parent, name);
            if (order == 0) return key.children.back();
            for (size_t child : key.children) subkeys_.emplace(scoped(parent, keys_[child].key.name), child);
            keys_[parent].children_indexed = true;
        }
        auto it = subkeys_.find(scoped(parent, name));
        if (it != subkeys_.end()) return it->second;
        size_t child = add_subkey(parent, name);
        subkeys_.emplace(std::move(probe_), child);
        return child;
    }

    void count_section(size_t at) { ++keys_[at].sections; }
    const std::u16string& name(size_t at) const { return keys_[at].key.name; }

    // Adds a value to a key, replacing one of the same name. A key with few
    // values is searched; past that, its values are looked up by name.
    void value(size_t at, const RegValue& value) {
        Loaded& key = keys_[at];
        std::vector<RegValue>& values = key.key.values;
        if (!key.values_indexed && values.size() < VALUES_SEARCHED) {
            for (RegValue& old : values) {
                if (same_name(old.name, value.name)) {
                    old = value;
                    return;
                }
            }
            values.push_back(value);
            return;
        }
        if (!key.values_indexed) {
            for (size_t i = 0; i < values.size(); ++i) values_.emplace(scoped(at, values[i].name), i);
            key.values_indexed = true;
        }
        auto [it, added] = values_.emplace(scoped(at, value.name), values.size());
        if (added) values.push_back(value);
        else values[it->second] = value;
    }

    // Nests the keys into `root` (the key at 0). A key's subkeys all come
    // after it in the list, so going from the last key to the first, each is
    // complete when its parent takes it. The values of a key with one
    // section keep the file's order; no one section orders those of a key
    // with several, so they take Wine's order, by name.
    void nest(TreeKey& root) {
        auto by_name = [](const auto& a, const auto& b) { return compare_names(a.name, b.name) < 0; };
        for (size_t i = keys_.size(); i-- > 0;) {
            Loaded& loaded = keys_[i];
            TreeKey& key = loaded.key;
            key.subkeys.reserve(loaded.children.size());
            for (size_t child : loaded.children) key.subkeys.push_back(std::move(keys_[child].key));
            if (loaded.children_indexed) std::sort(key.subkeys.begin(), key.subkeys.end(), by_name);
            if (loaded.sections > 1) std::stable_sort(key.values.begin(), key.values.end(), by_name);
        }
        root.values = std::move(keys_[0].key.values);
        root.subkeys = std::move(keys_[0].key.subkeys);
    }

private:
    static constexpr size_t VALUES_SEARCHED = 8;

    struct Loaded {
        TreeKey key;
        std::vector<size_t> children;  // in the order they came
        bool children_indexed = false;
        bool values_indexed = false;
        size_t sections = 0;
    };

    size_t add_subkey(size_t parent, const std::u16string& name) {
        size_t child = keys_.size();
        keys_.push_back(Loaded{TreeKey{name, {}, {}}, {}, false, false, 0});
        keys_[parent].children.push_back(child);
        return child;
    }

    const ScopedName& scoped(size_t scope, std::u16string_view name) {
        probe_.scope = scope;
        probe_.folded.assign(name);
        for (char16_t& c : probe_.folded) c = fold_case(c);
        return probe_;
    }

    std::vector<Loaded> keys_;
    std::unordered_map<ScopedName, size_t, ScopedNameHash> subkeys_, values_;
    ScopedName probe_;
};

}  // namespace

bool tree_from_hive(std::string_view text, const KeyPath& under, TreeKey& root, bool& found,
                    std::string& error) {
    found = false;
    HiveReader reader(text);
    HiveLine line;
    TreeLoader loader;
    // The keys along the last section's path (below `under`): the next
    // section, in a sorted file, shares most of them.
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
                   same_name(path[under.size() + shared], loader.name(chain[shared]))) {
                ++shared;
            }
            chain.resize(shared);
            current = shared > 0 ? chain.back() : 0;
            for (size_t i = under.size() + shared; i < path.size(); ++i) {
                current = loader.subkey(current, path[i]);
                chain.push_back(current);
            }
            loader.count_section(current);
        } else if (line.kind == HiveLineKind::Value && wanted) {
            loader.value(current, reader.value());
        }
    }
    if (reader.failed()) {
        error = reader.error();
        return false;
    }
    loader.nest(root);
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

}  // namespace regedit

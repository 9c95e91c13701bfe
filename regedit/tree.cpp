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
    KeyPath parent_path(path.begin(), path.end() - 1);
    TreeKey* parent = tree_find(root, parent_path);
    if (parent == nullptr) return;
    auto it = subkey_position(*parent, path.back());
    if (it != parent->subkeys.end() && same_name(it->name, path.back())) parent->subkeys.erase(it);
}

void write_hive_key(const TreeKey& key, KeyPath& path, uint64_t filetime, std::string& out) {
    bool is_root = path.empty();
    if (!key.values.empty() || (key.subkeys.empty() && !is_root)) {
        out += '\n';
        hive_write_key_lines(path, filetime, out);
        for (const RegValue& value : key.values) hive_write_value(value, out);
    }
    for (const TreeKey& sub : key.subkeys) {
        path.push_back(sub.name);
        write_hive_key(sub, path, filetime, out);
        path.pop_back();
    }
}

void dump_key(const TreeKey& key, const std::string& path, std::string& out) {
    out += "[" + path + "]\n";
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
    for (const TreeKey& sub : key.subkeys) dump_key(sub, path + "\\" + to_utf8(sub.name), out);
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
            case OpKind::CreateKey: tree_ensure(root, op.path); break;
            case OpKind::DeleteKey: delete_key(root, op.path); break;
            case OpKind::SetValue: tree_set_value(tree_ensure(root, op.path), op.value); break;
            case OpKind::DeleteValue: {
                TreeKey& key = tree_ensure(root, op.path);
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
    TreeKey* current = nullptr;
    KeyPath relative;
    // The values of `current` by folded name, so that a key's values load in linear time.
    std::unordered_map<std::u16string, size_t> value_at;
    std::u16string name;
    while (reader.next(line)) {
        if (line.kind == HiveLineKind::Section) {
            current = nullptr;
            bool wanted = path_starts_with(reader.path(), under);
            reader.set_decode_values(wanted);
            if (!wanted) continue;
            found = true;
            relative.assign(reader.path().begin() + static_cast<long>(under.size()),
                            reader.path().end());
            current = &tree_ensure(root, relative);
            value_at.clear();
            for (size_t i = 0; i < current->values.size(); ++i) value_at[folded_name(current->values[i].name)] = i;
        } else if (line.kind == HiveLineKind::Value && current != nullptr) {
            // A later value of the same name replaces the earlier one.
            auto [it, added] = value_at.emplace(folded_name(reader.value().name), current->values.size());
            if (added) current->values.push_back(reader.value());
            else current->values[it->second] = reader.value();
        }
    }
    if (reader.failed()) {
        error = reader.error();
        return false;
    }
    return true;
}

void tree_to_hive(const TreeKey& root, uint64_t filetime, std::string& out) {
    out += HIVE_HEADER;
    KeyPath path;
    write_hive_key(root, path, filetime, out);
}

bool trees_equal(const TreeKey& a, const TreeKey& b) {
    if (a.name != b.name || a.values.size() != b.values.size() ||
        a.subkeys.size() != b.subkeys.size()) {
        return false;
    }
    for (size_t i = 0; i < a.values.size(); ++i) {
        const RegValue& x = a.values[i];
        const RegValue& y = b.values[i];
        if (x.name != y.name || x.type != y.type || x.data != y.data) return false;
    }
    for (size_t i = 0; i < a.subkeys.size(); ++i) {
        if (!trees_equal(a.subkeys[i], b.subkeys[i])) return false;
    }
    return true;
}

std::string tree_dump(const TreeKey& root) {
    std::string out;
    dump_key(root, "", out);
    return out;
}

}  // namespace regedit

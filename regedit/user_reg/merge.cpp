#include "regedit/user_reg/merge.h"

#include <algorithm>
#include <unordered_map>

#include "regedit/user_reg/hive.h"
#include "regedit/user_reg/section_edit.h"

namespace regedit {

namespace {

constexpr uint64_t HASH_START = 1469598103934665603ULL;
constexpr uint64_t HASH_PRIME = 1099511628211ULL;

// Hash of a path extended by one component, blind to case like the lookups.
uint64_t extend_hash(uint64_t hash, std::u16string_view part) {
    for (char16_t c : part) hash = (hash ^ fold_case(c)) * HASH_PRIME;
    return (hash ^ 0x10000) * HASH_PRIME;
}

// A key that the import names, or an ancestor of one.
struct Node {
    std::u16string name;  // as the import (re)created it
    int parent = -1;
    std::vector<int> children;
    // The children an operation reached since the last deletion of this key
    // or one above it; only they have anything for a deletion to forget.
    std::vector<int> dirty_children;
    bool dirty = false;
    size_t depth = 0;
    uint64_t hash = HASH_START;

    // What the import does to it.
    bool deleted = false;  // a deletion takes the key and its subkeys as the file has them
    bool created = false;  // the import creates or writes it (after any deletion)
    bool rename = false;   // the next creating import gives it its name
    std::vector<ValueEdit> edits;
    std::unordered_map<std::u16string, size_t> edit_index;  // folded value name to its edit

    // What the registry file holds for it.
    long section = -1;  // its last section, the one Wine reads last
    // Its other sections: Wine reads them too, each adding to the values the
    // ones before it gave, so a value the import deletes goes from them too.
    std::vector<size_t> earlier_sections;
    size_t sections_below = 0;       // the sections of its subkeys
    size_t sections_below_kept = 0;  // of those, the ones no deletion removes
    bool has_stored = false;
    std::u16string stored;  // its name as the file writes it

    // Worked out from its subkeys (resolve_node).
    bool touched = false;         // a subkey comes or goes: its time stamp is renewed
    bool subkey_remains = false;  // a subkey is in the merged file
};

// What the merged file holds for a key, worked out by resolve_node. Wine
// makes a key for every section line and for every key on that line's path,
// so a key needs a section of its own only for values or to exist at all.
enum class KeyText {
    None,        // no key: not in the file (or deleted from it), not made by the import
    OwnSection,  // the file's last section of the key stays, rewritten where the import changes it
    NewSection,  // the key has no section left and needs one: for the import's values, or to exist
    Implied,     // the key exists as the path of a section below it, and that is enough
};

class Plan {
public:
    Plan() { nodes_.push_back(Node{}); }

    void apply(const ImportOp& op) {
        bool creating = op.kind != OpKind::DeleteKey;
        // The operations of a section share its path: after the first, the
        // key is known and its path need not be walked again.
        int n = creating && op.key.get() == last_key_ ? last_node_ : ensure(op.path(), creating);
        last_key_ = creating ? op.key.get() : nullptr;
        last_node_ = n;
        if (op.kind == OpKind::DeleteKey) {
            forget_subtree(n);
            nodes_[n].deleted = true;
            return;
        }
        Node& node = nodes_[n];
        node.created = true;
        if (op.kind == OpKind::CreateKey) return;
        // Only the last word on a value counts.
        ValueEdit edit{op.value, op.kind == OpKind::DeleteValue};
        auto [it, added] = node.edit_index.emplace(folded_name(op.value.name), node.edits.size());
        if (added) node.edits.push_back(std::move(edit));
        else node.edits[it->second] = std::move(edit);
    }

    // Notes what a section of the file means for the nodes along its path.
    void see_section(const KeyPath& path, size_t index) {
        int current = 0;
        chain_.clear();
        chain_.push_back(0);
        for (const std::u16string& part : path) {
            int child = find_child(current, part);
            if (child < 0) break;
            current = child;
            chain_.push_back(child);
        }
        note_chain(chain_.size() == path.size() + 1, index, [&](size_t i) { return path[i]; });
    }

    const std::vector<size_t>& dropped() const { return dropped_; }

    // A key with no section of its own that must get one.
    struct NewKey {
        KeyPath path;
        std::vector<RegValue> values;
    };
    struct Rewrite {
        size_t section;
        const std::vector<ValueEdit>* edits;
        bool touched;
        // For an earlier section of a key: the edits by folded name, of which
        // only the deletions of values that section holds apply.
        const std::unordered_map<std::u16string, size_t>* removals = nullptr;
    };

    void resolve(std::vector<NewKey>& new_keys, std::vector<Rewrite>& rewrites) {
        // The keys in Wine's order (each before its subkeys, siblings by
        // name), and whether a deletion took each one's original subtree.
        std::vector<int> order;
        order.reserve(nodes_.size());
        wiped_.assign(nodes_.size(), false);
        std::vector<int> todo = {0};
        auto by_name = [&](int a, int b) { return compare_names(nodes_[a].name, nodes_[b].name) < 0; };
        while (!todo.empty()) {
            int n = todo.back();
            todo.pop_back();
            order.push_back(n);
            Node& node = nodes_[n];
            wiped_[n] = node.deleted || (n > 0 && wiped_[node.parent]);
            std::sort(node.children.begin(), node.children.end(), by_name);
            todo.insert(todo.end(), node.children.rbegin(), node.children.rend());
        }
        // Subkeys come after their key in this order, so walk it backwards.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            resolve_node(*it, new_keys, rewrites);
        }
        std::reverse(new_keys.begin(), new_keys.end());
    }

private:
    // What a section means for the nodes of chain_, the path's keys that the
    // plan knows (its root first); `full` when the last of them is the
    // section's own key. `part(i)` gives the name of the path's component i.
    template <typename Part>
    void note_chain(bool full, size_t index, const Part& part) {
        bool dropped = false;
        for (int c : chain_) dropped = dropped || nodes_[c].deleted;
        bool ancestors_wiped = false;
        for (size_t i = 0; i < chain_.size(); ++i) {
            Node& node = nodes_[chain_[i]];
            ancestors_wiped = ancestors_wiped || node.deleted;
            if (!ancestors_wiped && !node.has_stored && i > 0) {
                node.has_stored = true;
                node.stored = part(i - 1);
            }
            if (full && i + 1 == chain_.size()) {
                if (node.section >= 0) node.earlier_sections.push_back(static_cast<size_t>(node.section));
                node.section = static_cast<long>(index);
            } else {
                ++node.sections_below;
                if (!dropped) ++node.sections_below_kept;
            }
        }
        if (dropped) dropped_.push_back(index);
    }

    // Whether the file holds key `n` and no deletion of the import takes it
    // (the root is always there).
    bool in_file_after_deletions(int n) const {
        const Node& node = nodes_[n];
        return !wiped_[n] && (n == 0 || node.section >= 0 || node.sections_below > 0);
    }

    KeyText text_of(int n) const {
        const Node& node = nodes_[n];
        if (!in_file_after_deletions(n) && !node.created && !node.subkey_remains) return KeyText::None;
        if (!wiped_[n] && node.section >= 0) return KeyText::OwnSection;
        const bool gets_values = std::any_of(node.edits.begin(), node.edits.end(),
                                             [](const ValueEdit& e) { return !e.remove; });
        const bool shown_below = node.sections_below_kept > 0 || node.subkey_remains;
        // The root needs no section: HKEY_CURRENT_USER is always there.
        if (gets_values || (!shown_below && n != 0)) return KeyText::NewSection;
        return KeyText::Implied;
    }

    // Decides what the merged file holds for key `n`, its subkeys decided.
    void resolve_node(int n, std::vector<NewKey>& new_keys, std::vector<Rewrite>& rewrites) {
        Node& node = nodes_[n];
        const KeyText text = text_of(n);
        if (text == KeyText::NewSection) {
            NewKey key{stored_path(n), {}};
            for (const ValueEdit& e : node.edits) {
                if (!e.remove) key.values.push_back(e.value);
            }
            std::stable_sort(key.values.begin(), key.values.end(),
                             [](const RegValue& a, const RegValue& b) {
                                 return compare_names(a.name, b.name) < 0;
                             });
            new_keys.push_back(std::move(key));
        }
        if (text == KeyText::OwnSection && (!node.edits.empty() || node.touched)) {
            rewrites.push_back(Rewrite{static_cast<size_t>(node.section), &node.edits, node.touched});
            bool removes = std::any_of(node.edits.begin(), node.edits.end(),
                                       [](const ValueEdit& e) { return e.remove; });
            for (size_t earlier : node.earlier_sections) {
                if (removes) rewrites.push_back(Rewrite{earlier, &node.edits, false, &node.edit_index});
            }
        }
        if (n == 0) return;
        Node& parent = nodes_[node.parent];
        const bool comes = text != KeyText::None && !in_file_after_deletions(n);
        const bool goes = node.deleted && (node.section >= 0 || node.sections_below > 0);
        if (comes || goes) parent.touched = true;
        if (text != KeyText::None) parent.subkey_remains = true;
    }

    int find_child(int parent, std::u16string_view part) const {
        auto range = by_hash_.equal_range(extend_hash(nodes_[parent].hash, part));
        for (auto it = range.first; it != range.second; ++it) {
            const Node& node = nodes_[it->second];
            if (node.parent == parent && same_name(node.name, part)) return it->second;
        }
        return -1;
    }

    int ensure(const KeyPath& path, bool creating) {
        int current = 0;
        for (const std::u16string& part : path) {
            int child = find_child(current, part);
            if (child >= 0 && !nodes_[child].dirty) {
                nodes_[child].dirty = true;
                nodes_[current].dirty_children.push_back(child);
            }
            if (child < 0) {
                Node node;
                node.name = part;
                node.parent = current;
                node.depth = nodes_[current].depth + 1;
                node.hash = extend_hash(nodes_[current].hash, part);
                node.rename = !creating;
                node.dirty = true;
                child = static_cast<int>(nodes_.size());
                by_hash_.emplace(node.hash, child);
                nodes_.push_back(std::move(node));
                nodes_[current].children.push_back(child);
                nodes_[current].dirty_children.push_back(child);
            } else if (creating && nodes_[child].rename) {
                nodes_[child].name = part;
                nodes_[child].rename = false;
            }
            current = child;
        }
        return current;
    }

    // What the import said about a key and its subkeys before it deleted
    // them. A key no operation reached since the last such deletion has
    // nothing to forget, nor have its subkeys: so each key is visited once
    // per operation that reached it, however often its parent is deleted.
    void forget_subtree(int n) {
        std::vector<int> todo = {n};
        while (!todo.empty()) {
            Node& node = nodes_[todo.back()];
            todo.pop_back();
            node.deleted = node.created = false;
            node.rename = true;
            node.edits.clear();
            node.edit_index.clear();
            for (int child : node.dirty_children) {
                nodes_[child].dirty = false;
                todo.push_back(child);
            }
            node.dirty_children.clear();
        }
    }

    // The path of a node in the names the file already uses, where it has them.
    KeyPath stored_path(int n) const {
        KeyPath path(nodes_[n].depth);
        for (; n > 0; n = nodes_[n].parent) {
            const Node& node = nodes_[n];
            path[node.depth - 1] = node.has_stored ? node.stored : node.name;
        }
        return path;
    }

    std::vector<Node> nodes_;
    std::unordered_multimap<uint64_t, int> by_hash_;
    std::vector<int> chain_;
    std::vector<size_t> dropped_;
    std::vector<bool> wiped_;  // by node, worked out by resolve()
    const KeyPath* last_key_ = nullptr;
    int last_node_ = 0;
};

// Writes pieces to the sink and remembers how the text so far ends.
class Emitter {
public:
    Emitter(const HiveSink& sink, std::string_view hive) : sink_(sink), hive_(hive) {}

    bool out(std::string_view piece) {
        if (piece.empty()) return true;
        if (blank_due_) {
            blank_due_ = false;
            if (!blank_line()) return false;
        }
        if (piece.size() >= 2) tail_.assign(piece.substr(piece.size() - 2));
        else tail_ = (tail_ + piece[0]).substr(tail_.empty() ? 0 : tail_.size() - 1);
        return sink_(piece);
    }
    bool copy_to(size_t end) {
        bool ok = end <= copied_ || out(hive_.substr(copied_, end - copied_));
        copied_ = std::max(copied_, end);
        return ok;
    }
    void skip_to(size_t end) { copied_ = end; }
    // A new section was written: whatever section follows gets an empty line first.
    void blank_before_next() { blank_due_ = true; }
    // Sections are parted by one empty line.
    bool blank_line() {
        if (tail_.empty() || tail_ == "\n\n") return true;
        return out(tail_.back() == '\n' ? "\n" : "\n\n");
    }

private:
    const HiveSink& sink_;
    std::string_view hive_;
    size_t copied_ = 0;
    std::string tail_;
    bool blank_due_ = false;
};

}  // namespace

void SectionOffsets::reset(size_t text_size) {
    narrow_blocks_.clear();
    wide_blocks_.clear();
    size_ = 0;
    wide_ = text_size > UINT32_MAX;
}

void SectionOffsets::push_back(size_t offset) {
    const size_t block = size_ / BLOCK, slot = size_ % BLOCK;
    if (wide_) {
        if (slot == 0) wide_blocks_.push_back(std::make_unique_for_overwrite<uint64_t[]>(BLOCK));
        wide_blocks_[block][slot] = offset;
    } else {
        if (slot == 0) narrow_blocks_.push_back(std::make_unique_for_overwrite<uint32_t[]>(BLOCK));
        narrow_blocks_[block][slot] = static_cast<uint32_t>(offset);
    }
    ++size_;
}

bool HiveMerge::prepare(std::string_view hive, const std::vector<ImportOp>& ops, uint64_t now,
                        std::string& error) {
    hive_ = hive;
    sections_.reset(hive.size());
    events_.clear();
    if (hive.empty()) {
        error = "line 1: empty file, not a Wine registry file";
        return false;
    }
    Plan plan;
    for (const ImportOp& op : ops) plan.apply(op);

    HiveReader reader(hive);
    reader.set_decode_values(false);
    HiveLine line;
    if (!reader.next(line)) {  // the signature
        error = reader.error();
        return false;
    }
    // Only the section lines are read here. A section line whose key's name
    // can be read counts for that key even when what follows the name is
    // faulty (Wine reads the key); one whose name cannot be read names no key
    // (Wine passes over it and its lines), and stays as it is. A key too
    // deep for Windows makes the whole file unusable.
    for (size_t at = hive_section_start(hive, line.end); at < hive.size();
         at = hive_section_start(hive, hive_line_after(hive, at))) {
        reader.seek(at);
        const bool read = reader.next(line);
        if (!read && reader.fault() == too_deep_message()) {
            error = fault_message(reader);
            return false;
        }
        if (read || reader.section_named()) plan.see_section(reader.path(), sections_.size());
        sections_.push_back(at);
    }

    std::vector<Plan::NewKey> new_keys;
    std::vector<Plan::Rewrite> rewrites;
    plan.resolve(new_keys, rewrites);
    // Every line of a section the import changes is checked before anything
    // is written: a fault there refuses the import.
    for (size_t i : plan.dropped()) {
        if (!check_section(reader, i, error)) return false;
    }
    for (const Plan::Rewrite& r : rewrites) {
        if (!check_section(reader, r.section, error)) return false;
    }
    for (size_t i : plan.dropped()) events_.push_back(Event{i, EventKind::Drop, {}});
    std::vector<ValueEdit> removals;
    for (const Plan::Rewrite& r : rewrites) {
        const std::vector<ValueEdit>* edits = r.edits;
        if (r.removals != nullptr) {
            // Only the deletions this section has lines for, so that each of
            // a key's many sections costs its own lines, not the import's.
            removals.clear();
            HiveReader section(hive.substr(0, section_end(r.section)), sections_[r.section]);
            HiveLine section_line;
            while (section.next(section_line)) {
                if (section_line.kind != HiveLineKind::Value) continue;
                auto it = r.removals->find(folded_name(section.value().name));
                if (it != r.removals->end() && (*r.edits)[it->second].remove) {
                    removals.push_back((*r.edits)[it->second]);
                }
            }
            if (removals.empty()) continue;
            edits = &removals;
        }
        std::string text;
        if (rewrite_section(hive, sections_[r.section], section_end(r.section), *edits, r.touched,
                            now, text)) {
            events_.push_back(Event{r.section, EventKind::Replace, std::move(text)});
        }
    }
    for (const Plan::NewKey& key : new_keys) {
        // The first section that sorts after the new key, by binary search.
        // A section that names no key counts as sorting before it.
        size_t low = 0, high = sections_.size();
        while (low < high) {
            size_t mid = (low + high) / 2;
            reader.seek(sections_[mid]);
            const bool named = reader.next(line) || reader.section_named();
            if (named && compare_paths(reader.path(), key.path) > 0) high = mid;
            else low = mid + 1;
        }
        std::string text;
        hive_write_key_lines(key.path, now, text);
        for (const RegValue& value : key.values) hive_write_value(value, text);
        events_.push_back(Event{low, EventKind::Insert, std::move(text)});
    }
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
        if (a.section != b.section) return a.section < b.section;
        return (a.kind == EventKind::Insert) > (b.kind == EventKind::Insert);
    });
    return true;
}

std::string HiveMerge::fault_message(const HiveReader& reader) const {
    return "line " + std::to_string(hive_line_number(hive_, reader.fault_at())) + ": " + reader.fault();
}

bool HiveMerge::check_section(HiveReader& reader, size_t i, std::string& error) const {
    const size_t end = section_end(i);
    reader.seek(section_begin(i));
    HiveLine line;
    while (reader.next(line)) {
        if (line.end >= end) return true;
    }
    if (!reader.failed()) return true;
    error = fault_message(reader);
    return false;
}

std::vector<std::string> HiveMerge::kept_faults() const {
    std::vector<std::string> faults;
    HiveReader reader(hive_);
    reader.set_decode_values(false);
    reader.set_keep_paths(false);
    HiveLine line;
    // Faults come in the order of the text, so their lines are counted on from the last.
    size_t counted = 0, number = 1;
    for (;;) {
        while (reader.next(line)) {
        }
        if (!reader.failed()) return faults;
        const size_t at = reader.fault_at();
        number += hive_line_number(hive_.substr(counted, at - counted), at - counted) - 1;
        counted = at;
        faults.push_back("line " + std::to_string(number) + ": " + reader.fault());
        const size_t next = hive_section_start(hive_, hive_line_after(hive_, at));
        if (next >= hive_.size()) return faults;
        reader.seek(next);
    }
}

size_t HiveMerge::section_begin(size_t i) const {
    return i < sections_.size() ? sections_[i] : hive_.size();
}

size_t HiveMerge::section_end(size_t i) const { return section_begin(i + 1); }

bool HiveMerge::write(const HiveSink& sink) const {
    Emitter emitter(sink, hive_);
    for (size_t i = 0; i < events_.size(); ++i) {
        const Event& event = events_[i];
        const size_t end = section_end(event.section);
        if (!emitter.copy_to(section_begin(event.section))) return false;
        switch (event.kind) {
            case EventKind::Insert: {
                if (!emitter.blank_line() || !emitter.out(event.text)) return false;
                emitter.blank_before_next();
                break;
            }
            case EventKind::Drop: emitter.skip_to(end); break;
            case EventKind::Replace:
                if (!emitter.out(event.text)) return false;
                emitter.skip_to(end);
                break;
        }
    }
    return emitter.copy_to(hive_.size());
}

}  // namespace regedit

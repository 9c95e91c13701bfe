/*
 * Keys below HKEY_CURRENT_USER are read into a tree, and import operations are applied to them.
 * Reading opens the key asked for and walks down its subkeys recursively, carrying the path along
 * for messages. Applying first checks the whole list against the registry's limits and then makes
 * the changes in order through one Writer, which reuses an open key where it can. A change that
 * fails midway stops the import, and those already made stay.
 */
#include "regedit/win32/win32_registry_store.h"

#include <algorithm>
#include <memory>

#include "regedit/win32/win32_text.h"

// Last: it defines REG_SZ and the other type numbers as macros.
#include <windows.h>

namespace regedit {

namespace {

// An open key that closes itself.
class Key {
public:
    Key() = default;
    ~Key() { reset(); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    HKEY get() const { return key_; }
    // Closes the key held so far before handing out the slot, as the API call would otherwise
    // overwrite its handle and leak it.
    HKEY* out() {
        reset();
        return &key_;
    }
    void reset() {
        if (key_ != nullptr) RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
};

// Copies unit by unit, as wchar_t holds one UTF-16 unit on Windows.
std::wstring wide(std::u16string_view name) { return std::wstring(name.begin(), name.end()); }

std::u16string narrow(const wchar_t* name, size_t length) { return std::u16string(name, name + length); }

// Reads the values and subkeys of `key` into `into`, the subkeys' below them;
// `path` names it in messages.
bool read_tree(HKEY key, KeyPath& path, TreeKey& into, std::string& error) {
    DWORD subkeys = 0, longest_subkey = 0, values = 0, longest_value = 0, largest_data = 0;
    LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longest_subkey, nullptr,
                                   &values, &longest_value, &largest_data, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
        error = "cannot read the key " + key_message_name(path) + ": " + win32_message(status);
        return false;
    }
    // The lengths reported leave out the final null, hence the extra one: a longest value name of
    // 12 and a longest subkey name of 5 give room for 13.
    std::wstring name(std::max<DWORD>(longest_value, longest_subkey) + 1, L'\0');
    std::string data(largest_data, '\0');
    // The index moves on only after a value is stored, so a value that did not fit is asked for
    // again.
    for (DWORD i = 0; i < values;) {
        // Both sizes are read and overwritten by the call, so they are set to the full buffers
        // before each try.
        DWORD name_length = static_cast<DWORD>(name.size());
        DWORD data_size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        status = RegEnumValueW(key, i, name.data(), &name_length, nullptr, &type,
                               reinterpret_cast<BYTE*>(data.data()), &data_size);
        if (status == ERROR_MORE_DATA) {
            // Changed while it was read: room for the largest there can be.
            name.resize(MAX_VALUE_NAME + 1);
            // With a buffer of 100 bytes, a value of 150 gives 200 and one of 500 gives 500.
            data.resize(std::max<size_t>(data.size() * 2, data_size));
            continue;
        }
        // Values deleted since the count was taken end the loop early.
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            error = "cannot read the values of " + key_message_name(path) + ": " + win32_message(status);
            return false;
        }
        // The buffers are sized for the longest entry, so name and data are cut to the lengths
        // this value has.
        into.values.push_back(RegValue{narrow(name.data(), name_length), type, data.substr(0, data_size)});
        ++i;
    }
    std::vector<std::u16string> names;
    // Wine keeps longer subkey names than Windows makes: room for what the key holds.
    name.assign(std::max<size_t>(longest_subkey, MAX_KEY_NAME) + 1, L'\0');
    // The count from the query is not used here; the loop runs until the registry has no more
    // names. They are all collected before a subkey is opened, so the walk below does not depend
    // on indexes.
    for (DWORD i = 0;; ++i) {
        DWORD name_length = static_cast<DWORD>(name.size());
        status = RegEnumKeyExW(key, i, name.data(), &name_length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            error = "cannot read the subkeys of " + key_message_name(path) + ": " + win32_message(status);
            return false;
        }
        names.push_back(narrow(name.data(), name_length));
    }
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return compare_names(a, b) < 0; });
    into.subkeys.reserve(names.size());
    for (std::u16string& subkey_name : names) {
        // The path grows before the open so that messages name the subkey. It shrinks again on
        // success or a skip, but an error returns with the path still long.
        path.push_back(subkey_name);
        Key subkey;
        status = RegOpenKeyExW(key, wide(subkey_name).c_str(), 0, KEY_READ, subkey.out());
        // A subkey deleted meanwhile is left out, as if it had gone a moment earlier.
        if (status == ERROR_FILE_NOT_FOUND) {
            path.pop_back();
            continue;
        }
        if (status != ERROR_SUCCESS) {
            error = "cannot open the key " + key_message_name(path) + ": " + win32_message(status);
            return false;
        }
        into.subkeys.push_back(TreeKey{std::move(subkey_name), {}, {}});
        // The subkey's handle stays open while its own subkeys are read, so the walk holds one
        // open key per level.
        if (!read_tree(subkey.get(), path, into.subkeys.back(), error)) return false;
        path.pop_back();
    }
    return true;
}

// What the registry would refuse in `op`, or empty.
std::string refusal(const ImportOp& op) {
    for (const std::u16string& part : op.path()) {
        if (part.size() > MAX_KEY_NAME) {
            return "the key " + key_message_name(op.path()) + " has a name longer than " +
                   std::to_string(MAX_KEY_NAME) + " characters, which the registry refuses";
        }
    }
    // Key operations carry no value to check. An empty value name passes, as it stands for the
    // key's default value.
    bool names_value = op.kind == OpKind::SetValue || op.kind == OpKind::DeleteValue;
    if (names_value && op.value.name.size() > MAX_VALUE_NAME) {
        return "a value of " + key_message_name(op.path()) + " has a name longer than " +
               std::to_string(MAX_VALUE_NAME) + " characters, which the registry refuses";
    }
    // make() casts this size to a DWORD, and a larger one would be cut short without notice.
    if (op.kind == OpKind::SetValue && op.value.data.size() > MAXDWORD) {
        return "the value \"" + to_utf8(op.value.name) + "\" of " + key_message_name(op.path()) +
               " is larger than the registry takes";
    }
    return {};
}

// Makes the operations one after the other, keeping the key of the last
// one open for the next of the same key.
class Writer {
public:
    // False with what failed.
    bool make(const ImportOp& op, std::string& error) {
        LONG status = ERROR_SUCCESS;
        // Names the step under way for the message. It changes only once the key is open, so a
        // failed open in SetValue reads as "cannot create the key".
        std::string what = "create the key ";
        switch (op.kind) {
            case OpKind::DeleteKey:
                // The open key may be the one deleted or lie below it, and a handle to a deleted
                // key takes no more writes. For set, delete, set on one key, the last step must
                // create it anew.
                open_.reset();
                opened_ = nullptr;
                // The root itself stays, as it does in a file.
                if (op.path().empty()) return true;
                what = "delete the key ";
                status = RegDeleteTreeW(HKEY_CURRENT_USER, wide_key_name(op.path()).c_str());
                // A key that is already gone counts as deleted.
                if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
                break;
            case OpKind::CreateKey: status = open(op); break;
            case OpKind::SetValue:
                status = open(op);
                if (status != ERROR_SUCCESS) break;
                what = "set the value \"" + to_utf8(op.value.name) + "\" of ";
                status = RegSetValueExW(open_.get(), wide(op.value.name).c_str(), 0, op.value.type,
                                        reinterpret_cast<const BYTE*>(op.value.data.data()),
                                        static_cast<DWORD>(op.value.data.size()));
                break;
            case OpKind::DeleteValue:
                status = open(op);
                if (status != ERROR_SUCCESS) break;
                what = "delete the value \"" + to_utf8(op.value.name) + "\" of ";
                status = RegDeleteValueW(open_.get(), wide(op.value.name).c_str());
                if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
                break;
        }
        if (status == ERROR_SUCCESS) return true;
        error = "cannot " + what + key_message_name(op.path()) + ": " +
                win32_message(static_cast<uint32_t>(status));
        return false;
    }

private:
    LONG open(const ImportOp& op) {
        // Compares the address of the path, not its text: operations sharing one KeyPath object
        // reuse the key, while an equal path in another object just opens it again. The addresses
        // stay good because the Writer lives only within apply(), whose list holds them.
        if (opened_ == op.key.get() && open_.get() != nullptr) return ERROR_SUCCESS;
        // out() closes the old key, so its path is forgotten first; after a failed open nothing
        // may match it.
        opened_ = nullptr;
        // Creates the key, with any parents it lacks, or opens it if it exists.
        LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, wide_key_name(op.path()).c_str(), 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr,
                                      open_.out(), nullptr);
        if (status == ERROR_SUCCESS) opened_ = op.key.get();
        return status;
    }

    Key open_;
    const KeyPath* opened_ = nullptr;
};

}  // namespace

bool Win32RegistryStore::read_key(const KeyPath& path, TreeKey& key, bool& found, std::string& error) {
    found = false;
    Key opened;
    LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, wide_key_name(path).c_str(), 0, KEY_READ, opened.out());
    // An absent key is an answer and not an error: true, with `found` left false.
    if (status == ERROR_FILE_NOT_FOUND) return true;
    if (status != ERROR_SUCCESS) {
        error = "cannot open the key " + key_message_name(path) + ": " + win32_message(status);
        return false;
    }
    // read_tree() changes the path it walks, so it gets a copy.
    KeyPath walked = path;
    if (!read_tree(opened.get(), walked, key, error)) {
        // Drops what was read before the failure, so a caller does not take part of a key for the
        // whole.
        key = TreeKey{};
        return false;
    }
    found = true;
    return true;
}

bool Win32RegistryStore::apply(const std::vector<ImportOp>& ops, std::string& error) {
    // All operations are checked before the first change, so one that breaks a limit leaves the
    // registry untouched.
    for (const ImportOp& op : ops) {
        error = refusal(op);
        if (!error.empty()) {
            error += "; nothing was imported";
            return false;
        }
    }
    Writer writer;
    for (size_t done = 0; done < ops.size(); ++done) {
        if (writer.make(ops[done], error)) continue;
        // `done` counts the changes made before the failing one: if the third of five fails, the
        // message says "after 2 of 5 changes".
        error += done == 0 ? "; nothing was imported"
                           : "; the import stopped there, after " + std::to_string(done) + " of " +
                                 std::to_string(ops.size()) + " changes";
        return false;
    }
    return true;
}

}  // namespace regedit

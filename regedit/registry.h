// The registry as this editor sees it: keys below HKEY_CURRENT_USER, values
// of a Windows type holding raw data bytes (strings as UTF-16LE with their
// terminating NUL, as Wine keeps them).
// Key and value names are UTF-16 code units and compare case-blind through
// `fold_case`; siblings are ordered by `compare_names`, the order Wine saves.
// A key path never holds an empty component; the empty path is the root.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codepage/cp437.h"  // the files' and arguments' character set

namespace regedit {

enum : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

// One named value; the empty name is the key's default value ("@").
struct RegValue {
    std::u16string name;
    uint32_t type = REG_SZ;
    std::string data;
};

using KeyPath = std::vector<std::u16string>;

// The deepest key the Windows registry allows: a path below
// HKEY_CURRENT_USER holds at most this many components. Deeper keys in an
// import file or a user.reg are refused.
constexpr size_t MAX_KEY_DEPTH = 512;
// The reason given for such a key.
std::string too_deep_message();

// One change to the registry: for SetValue the whole value, for DeleteValue
// its name only. A list of them is what an import means, whatever file or
// store it comes from or goes to; the operations of one key share its path,
// so that a key with many values costs its path once, however deep it is.
enum class OpKind { CreateKey, DeleteKey, SetValue, DeleteValue };

struct ImportOp {
    OpKind kind = OpKind::CreateKey;
    std::shared_ptr<const KeyPath> key;
    RegValue value;

    const KeyPath& path() const { return *key; }
};

// Case folding used for every name comparison: a code unit to its small
// letter by Unicode's simple case mapping (every script of the Basic
// Multilingual Plane that has case), as Wine folds names.
char16_t fold_case(char16_t c);
// <0, 0, >0 as Wine orders sibling names: folded code units, shorter first
// (so "Lumvex_A" sorts before "LumvexB").
int compare_names(std::u16string_view a, std::u16string_view b);
bool same_name(std::u16string_view a, std::u16string_view b);
// The name with every code unit folded: equal for names that are the same.
std::u16string folded_name(std::u16string_view name);
// Component-wise order of two paths (a parent sorts before its children).
int compare_paths(const KeyPath& a, const KeyPath& b);
// True when `prefix` names `path` itself or one of its ancestors.
bool path_starts_with(const KeyPath& path, const KeyPath& prefix);


std::u16string utf16_from_data(std::string_view data);  // little endian, odd byte dropped
std::string data_from_utf16(std::u16string_view text);  // little endian
// A string value's data: the text and its terminating NUL.
std::string string_data(std::u16string_view text);
// The text of a properly terminated string value, or false.
bool string_from_data(std::string_view data, std::u16string& text);

// Text for messages: the code units as UTF-8.
std::string to_utf8(std::u16string_view text);
std::u16string from_ascii(std::string_view text);

}  // namespace regedit

// Writer of "REGEDIT4" export files: CR LF lines in code page 437, the header
// and an empty line, then each key's header, its values in the registry's
// order and an empty line. The exported key's header is the key as it was
// given; a subkey's header is that text, a backslash and the subkey's path.
#pragma once

#include <string>
#include <string_view>

#include "regedit/tree.h"

namespace regedit {

constexpr std::string_view EXPORT_HEADER = "REGEDIT4\r\n\r\n";

// Appends the key and its subkeys. Returns how many names or values code page
// 437 could not hold exactly (written with "?" in their place, or as raw hex).
size_t export_regedit4(const TreeKey& key, std::u16string_view given_name, std::string& out);

}  // namespace regedit

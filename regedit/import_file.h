// Reader of registry import files: "REGEDIT4" text in code page 437, or
// UTF-16LE text with a byte-order mark headed "Windows Registry Editor
// Version 5.00". A file becomes a list of operations in file order; a file
// with any fault gives no operations at all and one message naming the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "regedit/registry.h"

namespace regedit {

// Parses a key as written on the command line or in a section header
// ("HKEY_CURRENT_USER\..." or "HKCU\...", case-blind, empty components
// skipped, so a trailing or doubled backslash names the same key).
// Another root, or none, or a key deeper than MAX_KEY_DEPTH gives false and
// the reason.
bool parse_key_name(std::u16string_view text, KeyPath& path, std::string& error);

// Parses a whole import file. On failure `ops` is empty and `error` reads
// "line N: what was wrong".
bool parse_import(std::string_view bytes, std::vector<ImportOp>& ops, std::string& error);

}  // namespace regedit

// Text at the Win32 boundary: file names, the system's error messages and
// registry names.
#pragma once

#include <cstdint>
#include <string>

#include "regedit/registry.h"

namespace regedit {

// A file name from the command line, in the ANSI code page the C runtime
// decoded it from.
std::wstring wide_file_name(const std::string& name);
// The system's message for a Win32 error code, without its final full stop.
std::string win32_message(uint32_t code);
// A key path below HKEY_CURRENT_USER as the registry API takes it ("A\\B").
std::wstring wide_key_name(const KeyPath& path);
// "HKEY_CURRENT_USER\A\B" for messages, in UTF-8.
std::string key_message_name(const KeyPath& path);

}  // namespace regedit

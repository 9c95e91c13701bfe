// File names on Windows: the program's names are UTF-8, Win32's are UTF-16.
#pragma once

#include <string>
#include <string_view>

// `name` as UTF-16; "" when it is not valid UTF-8 or holds a NUL, which no
// Win32 file name can.
std::wstring wide_path(std::string_view name);

// A Win32 name as the program's UTF-8.
std::string narrow_path(std::wstring_view name);

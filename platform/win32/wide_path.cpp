/*
 * Converts names in two passes, one call asking for the length and a second filling a string of
 * that size; an empty result stands for failure as well as for empty input.
 */
#include "wide_path.h"

#include <windows.h>

std::wstring wide_path(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return {};
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 give length 0 instead of replacement characters,
    // which would name a different file.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                                           nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), wide.data(),
                        length);
    return wide;
}

std::string narrow_path(std::wstring_view name) {
    if (name.empty()) return {};
    // Without such a flag here, an unpaired surrogate becomes U+FFFD.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

/*
 * Converts file names, error codes and key paths into the strings that Win32 calls and messages
 * take. The functions share only a constant table and can be called in any order. Error codes go
 * through that table first, and only those it lacks are put to the system.
 */
#include "regedit/win32/win32_text.h"

#include <windows.h>

#include "regedit/files.h"

namespace regedit {

std::wstring wide_file_name(const std::string& name) {
    if (name.empty()) return {};
    // This first call only measures. With an explicit length, the count includes no terminating
    // NUL, so the string gets exactly that size.
    const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
    return wide;
}

namespace {

struct SameWord {
    DWORD code;
    const char* text;
};

// The causes lumvex names with DOS's words, said with the same ones instead
// of the system's (long, and in the system's language).
constexpr SameWord SAME_WORDS[] = {
    {ERROR_FILE_NOT_FOUND, "File not found"},
    {ERROR_PATH_NOT_FOUND, "Path not found"},
    {ERROR_ACCESS_DENIED, PERMISSION_DENIED_TEXT},
    {ERROR_WRITE_PROTECT, PERMISSION_DENIED_TEXT},
    {ERROR_DISK_FULL, DISK_FULL_TEXT},
    {ERROR_HANDLE_DISK_FULL, DISK_FULL_TEXT},
};

}  // namespace

std::string win32_message(uint32_t code) {
    for (const SameWord& same : SAME_WORDS)
        if (same.code == code) return same.text;
    char* text = nullptr;
    // Without IGNORE_INSERTS, a message with placeholders such as %1 would look for arguments that
    // are not passed here.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    // The system allocated this buffer, so it is freed once copied; null is allowed after a
    // failure.
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

std::wstring wide_key_name(const KeyPath& path) {
    std::wstring out;
    for (const std::u16string& part : path) {
        if (!out.empty()) out += L'\\';
        // wchar_t is 16 bits on Windows, so units are copied one for one and surrogate pairs stay
        // whole.
        out.append(part.begin(), part.end());
    }
    return out;
}

std::string key_message_name(const KeyPath& path) {
    std::string out = "HKEY_CURRENT_USER";
    for (const std::u16string& part : path) out += "\\" + to_utf8(part);
    return out;
}

}  // namespace regedit

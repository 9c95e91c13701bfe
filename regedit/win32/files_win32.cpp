/*
 * Whole files are read and replaced through Win32 calls, with paths turned into wide names just
 * before use. Reading shares the file with other programs and collects it in blocks; writing fills
 * a new file in the target's folder and then moves it over the target's name. Failures come back
 * as false with a message, so the Win32 error code is taken before another call can change it.
 */
#include "regedit/files.h"

#include <algorithm>
#include <atomic>

#include "regedit/win32/win32_text.h"

// Last: it defines REG_SZ and the other type numbers as macros.
#include <windows.h>

namespace regedit {

namespace {

// A handle that closes itself.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h != INVALID_HANDLE_VALUE; }
    // Closing twice is harmless: the handle is forgotten after the first call, and an invalid one
    // counts as closed. The destructor relies on this after an explicit close().
    bool close() {
        bool closed = !valid() || CloseHandle(h) != 0;
        h = INVALID_HANDLE_VALUE;
        return closed;
    }
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_all(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        DWORD done = 0;
        // At most 1 MiB goes out per call, which keeps the length within a DWORD: 2.5 MiB is
        // offered as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 20));
        if (!WriteFile(file, text.data(), chunk, &done, nullptr)) return false;
        // A write that succeeds with no progress would loop forever. It sets an error code itself
        // because the caller asks GetLastError() for the reason.
        if (done == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        text.remove_prefix(done);
    }
    return true;
}

// An identity of the file a name reaches: its volume and its index there.
bool file_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Asking only for attributes and sharing everything lets this open files that others are
    // using; the backup flag is what allows a folder to be opened.
    Handle file(CreateFileW(wide_file_name(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && GetFileInformationByHandle(file.h, &info) != 0;
}

}  // namespace

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    // "C:\file" is in "C:\"; "C:" alone would be that drive's current folder.
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string named_folder_of(const std::string& path) {
    const std::string folder = folder_of(path);
    if (folder != ".") return folder;
    std::wstring working(MAX_PATH, L'\0');
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(working.size()), working.data());
    // On success the length leaves out the final null and is below the buffer's size; when the
    // buffer is too small, it is the size needed, null included. So a second call with that size
    // normally fits.
    if (length >= working.size()) {
        working.resize(length);
        length = GetCurrentDirectoryW(static_cast<DWORD>(working.size()), working.data());
    }
    // The call failed, or the working folder grew longer between the two calls: "." still serves.
    if (length == 0 || length >= working.size()) return folder;
    working.resize(length);
    return to_utf8(std::u16string(working.begin(), working.end()));
}

bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return file_identity(a, x) && file_identity(b, y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

bool read_whole_file(const std::string& path, std::string& text, bool& missing,
                     std::string& error) {
    text.clear();
    missing = false;
    const std::wstring name = wide_file_name(path);
    // Opening a folder below would fail with a code that does not say it is one, so folders are
    // told apart first.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "cannot read " + path + ": it is a folder";
        return false;
    }
    Handle file(CreateFileW(name.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                            nullptr));
    if (!file.valid()) {
        const DWORD code = GetLastError();
        // Only an absent file or folder sets `missing`, so a caller can tell it from a file that
        // is there but cannot be opened.
        missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        error = "cannot open " + path + ": " + win32_message(code);
        return false;
    }
    LARGE_INTEGER size{};
    // The size is only a hint for memory; the loop reads until the end, even if the file grows
    // meanwhile.
    if (GetFileSizeEx(file.h, &size) && size.QuadPart > 0) text.reserve(static_cast<size_t>(size.QuadPart));
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.h, buffer, sizeof buffer, &got, nullptr)) {
            error = "cannot read " + path + ": " + win32_message(GetLastError());
            text.clear();
            return false;
        }
        if (got == 0) break;
        text.append(buffer, got);
    }
    return true;
}

bool write_whole_file(const std::string& path, std::string_view text, std::string& error) {
    // A new copy beside the file, moved over its name: whole or not there at all.
    static std::atomic<unsigned> copies{0};
    std::string folder = folder_of(path);
    std::string temp = (is_separator(folder.back()) ? folder : folder + "\\") + "." + base_name(path) +
                       ".lumvex-new-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(copies++);
    const std::wstring temp_name = wide_file_name(temp);
    Handle file(CreateFileW(temp_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD failure = GetLastError();
        error = "cannot create a new copy of " + path + " in " + named_folder_of(path) + ": " + win32_message(failure);
        return false;
    }
    const char* step = nullptr;
    DWORD failure = 0;
    if (!write_all(file.h, text)) failure = GetLastError(), step = "write";
    // close() stands first in the condition so that it runs after a failed write too: the file was
    // opened without sharing, and neither the move nor the delete works while it is open. The
    // first failure is the one reported.
    if (!file.close() && step == nullptr) failure = GetLastError(), step = "close";
    if (step == nullptr &&
        !MoveFileExW(temp_name.c_str(), wide_file_name(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        failure = GetLastError(), step = "rename";
    }
    if (step == nullptr) return true;
    DeleteFileW(temp_name.c_str());
    error = std::string("cannot ") + step + " the new copy " + temp + " of " + path + ": " +
            win32_message(failure);
    return false;
}

}  // namespace regedit

// Files on Windows: CreateFileW with the program's UTF-8 names, the working
// directory, and the durable replace (a new file beside the old one, flushed,
// moved over its name); Win32 error codes become DosErrors here. Win32 kept
// DOS's own numbers for the common causes (2 file, 3 path, 5 access...).
#include <windows.h>

#include <algorithm>
#include <string>

#include "host_files.h"
#include "wide_path.h"
#include "win32_error.h"

namespace {

struct Win32Cause {
    DWORD code;
    DosError error;
};

// Any code not here is DosError::ACCESS_ERROR.
constexpr Win32Cause WIN32_CAUSES[] = {
    {ERROR_FILE_NOT_FOUND, DosError::FILE_NOT_FOUND},
    {ERROR_PATH_NOT_FOUND, DosError::PATH_NOT_FOUND},
    {ERROR_INVALID_DRIVE, DosError::PATH_NOT_FOUND},
    {ERROR_BAD_NETPATH, DosError::PATH_NOT_FOUND},
    {ERROR_INVALID_NAME, DosError::PATH_NOT_FOUND},
    {ERROR_BAD_PATHNAME, DosError::PATH_NOT_FOUND},
    {ERROR_FILENAME_EXCED_RANGE, DosError::PATH_NOT_FOUND},
    {ERROR_DIRECTORY, DosError::PATH_NOT_FOUND},
    {ERROR_CANT_RESOLVE_FILENAME, DosError::PATH_NOT_FOUND},
    {ERROR_ACCESS_DENIED, DosError::PERMISSION_DENIED},
    {ERROR_SHARING_VIOLATION, DosError::PERMISSION_DENIED},
    {ERROR_LOCK_VIOLATION, DosError::PERMISSION_DENIED},
    {ERROR_WRITE_PROTECT, DosError::PERMISSION_DENIED},
    {ERROR_PRIVILEGE_NOT_HELD, DosError::PERMISSION_DENIED},
    {ERROR_DISK_FULL, DosError::DISK_FULL},
    {ERROR_HANDLE_DISK_FULL, DosError::DISK_FULL},
    {ERROR_FILE_TOO_LARGE, DosError::DISK_FULL},
    {ERROR_NOT_READY, DosError::DISK_NOT_READY},
    {ERROR_NO_MEDIA_IN_DRIVE, DosError::DISK_NOT_READY},
    {ERROR_DEV_NOT_EXIST, DosError::DISK_NOT_READY},
    {ERROR_CRC, DosError::DEVICE_IO},
    {ERROR_SEEK, DosError::DEVICE_IO},
    {ERROR_SECTOR_NOT_FOUND, DosError::DEVICE_IO},
    {ERROR_WRITE_FAULT, DosError::DEVICE_IO},
    {ERROR_READ_FAULT, DosError::DEVICE_IO},
    {ERROR_GEN_FAILURE, DosError::DEVICE_IO},
    {ERROR_IO_DEVICE, DosError::DEVICE_IO},
    {ERROR_TOO_MANY_OPEN_FILES, DosError::TOO_MANY_FILES},
    {ERROR_NOT_ENOUGH_MEMORY, DosError::OUT_OF_MEMORY},
    {ERROR_OUTOFMEMORY, DosError::OUT_OF_MEMORY},
    {ERROR_INVALID_HANDLE, DosError::BAD_FILE_NUMBER},
    {ERROR_ELEVATION_REQUIRED, DosError::ELEVATION_REQUIRED},
};

DosError last_error() { return dos_error_from_win32(GetLastError()); }

// No Win32 name can be made of it (not UTF-8, a NUL, empty).
constexpr DosError BAD_NAME = DosError::ACCESS_ERROR;

bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_read_only_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

DosError write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_error();
        if (written == 0) return DosError::DEVICE_IO;
        bytes.remove_prefix(written);
    }
    return DosError::NONE;
}

// A new file beside `path` that no one else has: `path` and six more
// characters, made with CREATE_NEW so that no other file is ever opened.
HANDLE create_beside(const std::wstring& path, std::wstring& created, DosError& error) {
    constexpr wchar_t DIGITS[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUV";
    static unsigned long long counter = 0;
    const unsigned long long seed =
        (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ GetTickCount64();
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long value = seed + ++counter * 0x9E3779B97F4A7C15ull;
        created = path + L".";
        for (int i = 0; i < 6; ++i, value >>= 5) created += DIGITS[value & 31];
        const HANDLE file =
            CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = dos_error_from_win32(code);
            return INVALID_HANDLE_VALUE;
        }
    }
    error = DosError::ACCESS_ERROR;
    return INVALID_HANDLE_VALUE;
}

}  // namespace

DosError dos_error_from_win32(uint32_t code) {
    for (const Win32Cause& cause : WIN32_CAUSES)
        if (cause.code == code) return cause.error;
    return DosError::ACCESS_ERROR;
}

struct HostFile::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~State() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

HostFile::HostFile() = default;
HostFile::~HostFile() = default;
HostFile::HostFile(HostFile&&) noexcept = default;
HostFile& HostFile::operator=(HostFile&&) noexcept = default;

bool HostFile::is_open() const { return state_ && state_->handle != INVALID_HANDLE_VALUE; }

DosError HostFile::open(const std::string& path, FileMode mode) {
    const std::wstring name = wide_path(path);
    if (name.empty()) return BAD_NAME;
    // A folder is no file to read or write, as DOS says of it.
    if (is_directory(name)) return DosError::ACCESS_ERROR;
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode == FileMode::OUTPUT) {
        access = GENERIC_WRITE;
        disposition = OPEN_ALWAYS;  // emptied below: CREATE_ALWAYS would drop the file's attributes
    } else if (mode == FileMode::APPEND) {
        access = FILE_APPEND_DATA | SYNCHRONIZE;  // every write goes to the end
        disposition = OPEN_ALWAYS;
    }
    // The error log is appended to only as a file of its own name: a link
    // (a reparse point) is opened as itself and refused, as is a file with a
    // second hard link; only disk files are read or appended to.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (mode == FileMode::APPEND ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_error();
    auto state = std::make_unique<State>();
    state->handle = handle;
    if (mode != FileMode::OUTPUT && GetFileType(handle) != FILE_TYPE_DISK) return DosError::ACCESS_ERROR;
    BY_HANDLE_FILE_INFORMATION facts{};
    if (mode == FileMode::APPEND &&
        (!GetFileInformationByHandle(handle, &facts) || (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
         facts.nNumberOfLinks > 1))
        return DosError::ACCESS_ERROR;
    if (mode == FileMode::OUTPUT && !SetEndOfFile(handle)) return last_error();
    state_ = std::move(state);
    return DosError::NONE;
}

DosError HostFile::read(char* buffer, size_t size, size_t& count) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!ReadFile(state_->handle, buffer, chunk, &got, nullptr) && GetLastError() != ERROR_BROKEN_PIPE)
        return last_error();
    count = got;
    return DosError::NONE;
}

DosError HostFile::write(std::string_view bytes) { return write_all(state_->handle, bytes); }

DosError HostFile::close() {
    if (!state_) return DosError::NONE;
    const HANDLE handle = state_->handle;
    state_->handle = INVALID_HANDLE_VALUE;
    state_.reset();
    if (handle == INVALID_HANDLE_VALUE || CloseHandle(handle)) return DosError::NONE;
    return last_error();
}

std::string dos_current_directory() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return ".";
    std::wstring path(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, path.data());
    if (written == 0 || written >= length) return ".";
    path.resize(written);
    const std::string narrow = narrow_path(path);
    return narrow.empty() ? "." : narrow;
}

std::string host_working_directory_name() { return dos_current_directory(); }

DosError host_replace_file(const std::string& path, std::string_view bytes) {
    const std::wstring name = wide_path(path);
    if (name.empty()) return BAD_NAME;
    if (is_read_only_file(name)) return DosError::PERMISSION_DENIED;
    std::wstring created;
    DosError result = DosError::NONE;
    const HANDLE file = create_beside(name, created, result);
    if (file == INVALID_HANDLE_VALUE) return result;
    result = write_all(file, bytes);
    if (result == DosError::NONE && !FlushFileBuffers(file)) result = last_error();
    if (!CloseHandle(file) && result == DosError::NONE) result = last_error();
    // The move replaces a link of that name, never what it points to.
    if (result == DosError::NONE &&
        !MoveFileExW(created.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        result = last_error();
    if (result != DosError::NONE) DeleteFileW(created.c_str());
    return result;
}

DosError host_check_new_file(const std::string& path) {
    const std::wstring name = wide_path(path);
    if (name.empty()) return BAD_NAME;
    std::wstring created;
    DosError result = DosError::NONE;
    const HANDLE file = create_beside(name, created, result);
    if (file == INVALID_HANDLE_VALUE) return result;
    // A block, as any file of some bytes takes one: a full disk refuses it here.
    result = write_all(file, std::string(4096, '\0'));
    if (!CloseHandle(file) && result == DosError::NONE) result = last_error();
    DeleteFileW(created.c_str());
    return result;
}

// File stamps on Windows: the volume's serial number and the file index name
// the file, as device and inode do on Unix; the last write time is in 100 ns
// steps since 1601.
#include <windows.h>

#include "platform/dos.h"
#include "wide_path.h"

namespace {

constexpr long long TICKS_PER_SECOND = 10'000'000;
constexpr long NANOSECONDS_PER_TICK = 100;

unsigned long long joined(DWORD high, DWORD low) { return (static_cast<unsigned long long>(high) << 32) | low; }

}  // namespace

DosFileStamp dos_file_stamp(std::string_view name) {
    const std::wstring path = wide_path(name);
    if (path.empty()) return {};
    // Only the attributes are read; whoever has the file open keeps it.
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known) return {};
    const long long written = static_cast<long long>(joined(info.ftLastWriteTime.dwHighDateTime,
                                                            info.ftLastWriteTime.dwLowDateTime));
    DosFileStamp stamp;
    stamp.exists = true;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.file_number = joined(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.size = static_cast<long long>(joined(info.nFileSizeHigh, info.nFileSizeLow));
    stamp.written_seconds = written / TICKS_PER_SECOND;
    stamp.nanoseconds = static_cast<long>(written % TICKS_PER_SECOND) * NANOSECONDS_PER_TICK;
    return stamp;
}

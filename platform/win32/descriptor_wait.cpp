// Descriptor waits on Windows. A C runtime descriptor stands for a Win32
// handle; what "ready" means follows its kind. Anonymous pipes, what a child
// command's output comes through, cannot be waited on: they are peeked at
// until bytes are there, the writer has gone or the time is up.
#include "platform/descriptor_wait.h"

#include <io.h>
#include <windows.h>

#include <chrono>

namespace {

constexpr DWORD PIPE_PEEK_INTERVAL_MS = 2;

bool pipe_ready(HANDLE pipe) {
    DWORD available = 0;
    // A pipe whose writing end is closed fails with ERROR_BROKEN_PIPE: the
    // read that follows returns at once with the end of the data.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return true;
    return available > 0;
}

bool wait_pipe(HANDLE pipe, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pipe_ready(pipe)) {
        if (timeout_ms >= 0 && Clock::now() >= deadline) return false;
        Sleep(PIPE_PEEK_INTERVAL_MS);
    }
    return true;
}

}  // namespace

bool descriptor_wait_readable(int fd, int timeout_ms) {
    const intptr_t os_handle = _get_osfhandle(fd);
    if (os_handle == -1) return true;
    const HANDLE handle = reinterpret_cast<HANDLE>(os_handle);
    switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: return wait_pipe(handle, timeout_ms);
    case FILE_TYPE_DISK: return true;  // a file always reads at once
    default:
        // Consoles and other devices are signalled when input is there.
        return WaitForSingleObject(handle, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms)) ==
               WAIT_OBJECT_0;
    }
}

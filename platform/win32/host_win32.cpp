// The Windows host: its back end, its standard error and its immediate end.
#include <windows.h>

#include <algorithm>

#include "platform/win32/console/console.h"
#include "host.h"
#include "platform/program.h"

// The host chooses its back end: on Windows the console. Another back end for
// this host is chosen here, and the console's own files stay as they are.
void platform_start(int argc, char** argv, const ProgramFacts& program, void (*beside)()) {
    platform_start_console(argc, argv, program, beside);
}

void host_write_error(std::string_view bytes) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
        if (!WriteFile(error, bytes.data(), chunk, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

// TerminateProcess on the program itself: neither the C runtime's exit
// handlers nor its buffers run, as _exit on a Unix host.
void host_exit_at_once(int status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    // TerminateProcess does not return for the calling process.
    ExitProcess(static_cast<UINT>(status));
}

// The POSIX host: its back end, its standard error and its immediate end.
#include "host.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/program.h"
#include "platform/terminal/terminal.h"

// The host chooses its back end: on a POSIX host the terminal. Another back
// end for this host is chosen here, and the terminal's own files stay as they are.
void platform_start(int argc, char** argv, const ProgramFacts& program, void (*beside)()) {
    // Past a file-size limit a write fails (Disk full) instead of ending the
    // program with the terminal left raw; a child starts with the default.
    signal(SIGXFSZ, SIG_IGN);
    platform_start_terminal(argc, argv, program, beside);
}

void host_write_error(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = write(STDERR_FILENO, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
}

void host_exit_at_once(int status) { _exit(status); }

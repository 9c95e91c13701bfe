// The POSIX host's standard error and immediate end.
#include "host.h"

#include <unistd.h>

#include <cerrno>

void host_write_error(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = write(STDERR_FILENO, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        // Any other error or a zero count drops the rest, as retrying could loop forever.
        if (count <= 0) return;
        // After a short write, say 3 of 10 bytes, the remaining 7 go next.
        bytes.remove_prefix(static_cast<size_t>(count));
    }
}

void host_exit_at_once(int status) { _exit(status); }

// Descriptor waits on a Unix host: poll, resumed after a signal.
#include "platform/descriptor_wait.h"

#include <poll.h>

#include <cerrno>

bool descriptor_wait_readable(int fd, int timeout_ms) {
    pollfd ready{fd, POLLIN, 0};
    int result;
    do result = poll(&ready, 1, timeout_ms);
    while (result < 0 && errno == EINTR);
    return result > 0;
}

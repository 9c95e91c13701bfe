// What a back end waits on besides its input while a child command runs: the
// HostWatch that backend.h leaves opaque. Both hosts built today wait on one
// C runtime descriptor (descriptor_wait.h): on POSIX an epoll set over the
// child's pipe and its process descriptor. A host whose back end waits on
// something else (handles) defines HostWatch and host_watch_wait in a header
// of its own by this name; nothing outside platform/ sees the difference.
#pragma once

#include "platform/descriptor_wait.h"

struct HostWatch {
    int fd = -1;
};

// Waits up to timeout_ms (-1: without limit) until the watch is ready; whether
// it is. Where no back end waits (none installed, the scripted one).
inline bool host_watch_wait(const HostWatch& watch, int timeout_ms) {
    return descriptor_wait_readable(watch.fd, timeout_ms);
}

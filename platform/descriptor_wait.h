// Waiting on one descriptor, the host's way: a pipe from a child command, or
// whatever else a back end is handed to watch besides its own input.
#pragma once

// Waits up to timeout_ms (-1: without limit, 0: not at all) until `fd` has
// bytes to read or its writing end is closed, so that a read returns at once;
// whether it has. A descriptor that is not open counts as ready: the read that
// follows reports it.
bool descriptor_wait_readable(int fd, int timeout_ms);

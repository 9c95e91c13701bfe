// The host under the platform, private to it: what the portable sources need
// of the operating system besides files (host_files.h) and child processes
// (host_child.h). A POSIX host is in *_posix.cpp; another host fills the same
// declarations in files of its own, listed in platform/CMakeLists.txt.
#pragma once

#include <string_view>

// Writes all bytes to standard error, unbuffered; errors are ignored (used
// only as the program ends).
void host_write_error(std::string_view bytes);

// Ends the process at once with `status`: no exit handlers run and no
// buffers are flushed.
[[noreturn]] void host_exit_at_once(int status);

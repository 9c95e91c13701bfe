// The one way the program ends from the platform. Every end gives the screen
// back first (the back end's restore), ends and reaps a child command that
// still runs, then writes what it has to standard error and ends the process.
// The named entries in dos.h (platform_exit, dos_fatal_error,
// platform_terminate) and the back end's start failure are each one kind of
// it. The back end's present() and wait_input() can end the program as
// INTERRUPTED (backend.h says when).
#pragma once

#include <cstdint>
#include <string_view>

struct ProgramEnd {
    enum How : uint8_t {
        EXIT,           // the program's own end: kept child output; status `code`
        FATAL_ERROR,    // child output (also what was teletyped while nothing was kept), then `message`; status 1
        START_FAILURE,  // the back end could not start: "name: message" (platform/program.h); status 1
        INTERRUPTED,    // signal `code` (Ctrl+C, SIGTERM, the terminal gone): the running child's group
                        // ended, nothing written, status 128 + code, at once (no exit handlers)
    };
    How how = EXIT;
    int code = 0;
    std::string_view message;
};

[[noreturn]] void platform_end(const ProgramEnd& end);

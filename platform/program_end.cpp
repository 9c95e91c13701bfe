#include "platform/program_end.h"

#include <cstdlib>
#include <string>

#include "child_runner.h"
#include "codepage/shown_text.h"
#include "host.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/program.h"

void platform_end(const ProgramEnd& end) {
    if (Backend* backend = platform_backend()) backend->restore();
    // The screen came back first. No child outlives the program: one started
    // beside the start (dos_start_command) or cut short by this end is ended
    // and reaped; one that lingers may take the grace.
    child_group_kill();
    switch (end.how) {
    case ProgramEnd::EXIT:
        child_output_write_at_end(false);
        std::exit(end.code);
    case ProgramEnd::FATAL_ERROR:
        child_output_write_at_end(true);
        // A message names files and folders, whose names may hold anything.
        host_write_error(shown_text(end.message) + '\n');
        std::exit(1);
    case ProgramEnd::START_FAILURE: {
        std::string text(platform_program().name);
        if (!text.empty()) text += ": ";
        host_write_error(text.append(shown_text(end.message)) + '\n');
        std::exit(1);
    }
    case ProgramEnd::INTERRUPTED: host_exit_at_once(128 + end.code);
    }
    std::abort();
}

void dos_fatal_error(std::string_view message) { platform_end({ProgramEnd::FATAL_ERROR, 1, message}); }

void platform_exit(int status) { platform_end({ProgramEnd::EXIT, status, {}}); }

void platform_terminate(int signal_number) { platform_end({ProgramEnd::INTERRUPTED, signal_number, {}}); }

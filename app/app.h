// Program-wide state and the entry: the two value slots, the command tail,
// the start-up directory; app_main runs start-up, the dialog and the end.
// A slot always holds exactly five bytes. A failed export or import and a
// HALFLIFE.REG that cannot be written are shown in the dialog (failure_box);
// every other file failure ends the program through the platform's fatal error.
#pragma once

#include <string>
#include <string_view>

constexpr size_t VALUE_SLOT_LENGTH = 5;

struct ValueSlot {
    char text[VALUE_SLOT_LENGTH];  // five NULs at start-up
};
extern ValueSlot brightness_slot;
extern ValueSlot gamma_slot;

// First 5 characters of text, blank-padded on the right.
void value_slot_store(ValueSlot& slot, std::string_view text);
std::string value_slot_read(const ValueSlot& slot);

extern std::string command_tail;
extern std::string start_directory;

// The tail as the program keeps it: leading blanks skipped, a to z upper-cased.
std::string command_tail_from(std::string_view tail);

// Steps 1 to 8 of the start: every module's state as at start (tables,
// bare screen), tail, directory, profile, then app_start_toolkit; the dialog
// can run afterwards.
void app_start();
// The steps after the profile: a child's output kept for the end, the mouse
// and the toolkit brought up.
void app_start_toolkit();

// `lumvex --help` or `lumvex --version` (that one argument alone): the usage
// or the version on standard output before any terminal, export or file is
// touched; the exit status (0, or 1 when standard output could not take it).
// -1 for any other arguments: they are the command tail of log mode.
int app_answer_first_command(int argc, char** argv);

[[noreturn]] void app_main();

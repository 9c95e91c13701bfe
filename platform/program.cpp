/*
 * Holds one shared copy of the program's facts, which each registration replaces whole.
 */
#include "platform/program.h"

namespace {
ProgramFacts facts;
}  // namespace

void platform_set_program(const ProgramFacts& program) { facts = program; }

// A reference kept from here shows later registrations too.
const ProgramFacts& platform_program() { return facts; }

std::vector<std::string> program_too_small_notice(int cols, int rows) {
    if (facts.too_small_notice == nullptr) return {};
    return facts.too_small_notice(cols, rows);
}

// Signal names on Windows: the C runtime's own few signals. A Windows child
// never ends by a signal, but a number given is named where the runtime has it.
#include <csignal>

#include "platform/dos.h"

namespace {

struct SignalName {
    int number;
    const char* name;
};

constexpr SignalName SIGNAL_NAMES[] = {
    {SIGINT, "INT"}, {SIGILL, "ILL"}, {SIGFPE, "FPE"}, {SIGSEGV, "SEGV"},
    {SIGTERM, "TERM"}, {SIGBREAK, "BREAK"}, {SIGABRT, "ABRT"},
};

}  // namespace

const char* dos_signal_name(int signal_number) {
    for (const SignalName& entry : SIGNAL_NAMES)
        if (entry.number == signal_number) return entry.name;
    return nullptr;
}

// libFuzzer target: any bytes as a compiled terminfo entry, read as at
// start-up, and as a parameterised string. Nothing may be read out of bounds;
// a boolean read is -1, 0 or 1.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/terminal/terminfo_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TerminfoEntry entry;
    if (entry.parse(bytes)) {
        for (const char* name : {"am", "xenl", "bce", "gn", "hc", "AX", "XT"}) {
            int value = entry.flag(name);
            if (value < -1 || value > 1) std::abort();
        }
        entry.number("colors");
        entry.number("U8");
        for (const char* name : {"cup", "setaf", "kmous", "Ss", "Se", "RGB"})
            if (auto value = entry.string(name)) terminfo_expand(*value, 23, 79);
        entry.names();
    }
    int first = size > 0 ? static_cast<int8_t>(data[0]) : 0;
    int second = size > 1 ? data[1] * 1000 : 0;
    terminfo_expand(bytes, first, second);
    return 0;
}

// libFuzzer target: any bytes as HALFLIFE.REG, scanned as at start-up. The
// scan must end without a fault, and the slots must hold what number text
// can produce: a blank or minus sign first, or the five NULs of start-up.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/profile.h"

namespace {

void work_in_own_directory() {
    static bool done = false;
    if (done) return;
    char folder[] = "/tmp/profile_reader_fuzz.XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
    done = true;
}

void check_slot(const ValueSlot& slot) {
    const char first = slot.text[0];
    if (first == ' ' || first == '-') return;
    for (char c : slot.text) {
        if (c != '\0') std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    work_in_own_directory();
    FILE* file = std::fopen("HALFLIFE.REG", "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    brightness_slot = ValueSlot{};
    gamma_slot = ValueSlot{};
    profile_scan();
    check_slot(brightness_slot);
    check_slot(gamma_slot);
    return 0;
}

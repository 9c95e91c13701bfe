// libFuzzer target: any bytes as HALFLIFE.REG, scanned as at start-up. The
// scan must end without a fault, and the slots must hold what number text
// can produce: a blank or minus sign first, or the five NULs of start-up.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/profile.h"

namespace {

// Made in $TMPDIR (else /tmp) on the first input.
std::string folder;

void remove_own_directory() {
    std::remove((folder + "/HALFLIFE.REG").c_str());
    rmdir(folder.c_str());
}

// The reader takes HALFLIFE.REG from the working directory, so each input is
// scanned inside a folder of our own; the fuzzer's own relative paths (its
// corpus) stay valid because the old directory comes back after each input.
class InOwnDirectory {
public:
    InOwnDirectory() : previous_(open(".", O_RDONLY | O_DIRECTORY)) {
        static bool made = false;
        if (!made) {
            const char* tmpdir = std::getenv("TMPDIR");
            folder = std::string(tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp") +
                     "/profile_reader_fuzz.XXXXXX";
            if (mkdtemp(folder.data()) == nullptr) std::abort();
            std::atexit(remove_own_directory);
            made = true;
        }
        if (previous_ < 0 || chdir(folder.c_str()) != 0) std::abort();
    }
    ~InOwnDirectory() {
        if (fchdir(previous_) != 0) std::abort();
        close(previous_);
    }

private:
    int previous_;
};

void check_slot(const ValueSlot& slot) {
    const char first = slot.text[0];
    if (first == ' ' || first == '-') return;
    for (char c : slot.text) {
        if (c != '\0') std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InOwnDirectory here;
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

#include "regedit/hive_scan.h"

#include <fcntl.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "regedit/hive.h"

namespace regedit {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// False when the section line at `start` surely names neither the key `name`
// (its components joined by "\") nor a key below it.
bool may_be_under(std::string_view text, size_t start, std::u16string_view name) {
    size_t p = start;
    while (is_blank(text[p])) ++p;
    ++p;  // the "["
    for (size_t i = 0;; ++i) {
        if (p >= text.size() || text[p] == '\n') return i == name.size();  // a broken line: let the reader say so
        const char c = text[p];
        if (i == name.size()) {
            if (c == ']') return true;
            return c == '\\';  // "\\" goes on to a subkey; another escape may decode to "\"
        }
        if (c == ']') return false;  // the name ends before the key's does
        if (c == '\\') {
            if (p + 1 >= text.size() || text[p + 1] != '\\') return true;  // an escape: decode to know
            if (name[i] != u'\\') return false;
            p += 2;
            continue;
        }
        if (fold_case(static_cast<uint8_t>(c)) != fold_case(name[i])) return false;
        ++p;
    }
}

using Ranges = std::vector<std::pair<size_t, size_t>>;

// Into `out`: the first line of `text` and each section that may belong to
// the key `name`. `found` holds the sections' ranges. The text is touched only
// by plain loops, memchr and memcpy, and nothing here needs undoing when a bus
// error jumps out of it.
void gather_sections(std::string_view text, std::u16string_view name, Ranges& found, std::string& out) {
    const size_t first_line = hive_line_after(text, 0);
    size_t at = hive_section_start(text, first_line);
    while (at < text.size()) {
        const size_t line_end = hive_line_after(text, at);
        const size_t next = hive_section_start(text, line_end);
        // A name needs three bytes ("\\" and a character) for each level past
        // the first, so only a line this long can name a key too deep to read,
        // which makes the whole file unreadable: it is kept for the reader.
        if (line_end - at >= 3 * MAX_KEY_DEPTH || may_be_under(text, at, name)) found.emplace_back(at, next);
        at = next;
    }
    size_t total = first_line;
    for (const auto& [from, to] : found) total += to - from;
    out.resize(total);
    std::memcpy(out.data(), text.data(), first_line);
    char* put = out.data() + first_line;
    for (const auto& [from, to] : found) {
        std::memcpy(put, text.data() + from, to - from);
        put += to - from;
    }
}

std::u16string joined(const KeyPath& path) {
    std::u16string name;
    for (const std::u16string& part : path) {
        if (!name.empty()) name += u'\\';
        name += part;
    }
    return name;
}

// While a mapped file is looked at, a bus error (the file was cut short
// meanwhile) jumps back to the start of the look instead of ending the program.
sigjmp_buf* bus_error_return = nullptr;

void on_bus_error(int) {
    if (bus_error_return != nullptr) siglongjmp(*bus_error_return, 1);
    std::signal(SIGBUS, SIG_DFL);
    std::raise(SIGBUS);
}

}  // namespace

std::string hive_sections_under(std::string_view text, const KeyPath& under) {
    Ranges found;
    std::string out;
    gather_sections(text, joined(under), found, out);
    return out;
}

bool hive_file_sections_under(const std::string& path, const KeyPath& under, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    void* map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    }
    close(fd);
    if (map == MAP_FAILED) return false;
    const std::string_view text(static_cast<const char*>(map), static_cast<size_t>(st.st_size));
    const std::u16string name = joined(under);
    Ranges found;
    struct sigaction catching{}, before{};
    catching.sa_handler = on_bus_error;
    sigemptyset(&catching.sa_mask);
    sigaction(SIGBUS, &catching, &before);
    sigjmp_buf back;
    const bool whole = sigsetjmp(back, 1) == 0;
    if (whole) {
        bus_error_return = &back;
        gather_sections(text, name, found, out);
    }
    bus_error_return = nullptr;
    sigaction(SIGBUS, &before, nullptr);
    munmap(map, static_cast<size_t>(st.st_size));
    if (!whole) out.clear();
    return whole;
}

}  // namespace regedit

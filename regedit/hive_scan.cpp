#include "regedit/hive_scan.h"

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
// by plain loops, memchr and memcpy.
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

}  // namespace

std::string hive_sections_under(std::string_view text, const KeyPath& under) {
    Ranges found;
    std::string out;
    gather_sections(text, joined(under), found, out);
    return out;
}

}  // namespace regedit

#include "regedit/user_reg/hive_scan.h"

#include <cstring>
#include <utility>
#include <vector>

#include "regedit/user_reg/hive.h"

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

std::u16string joined(const KeyPath& path) {
    std::u16string name;
    for (const std::u16string& part : path) {
        if (!name.empty()) name += u'\\';
        name += part;
    }
    return name;
}

}  // namespace

SectionPicker::SectionPicker(const KeyPath& under) : name_(joined(under)) {}

void SectionPicker::feed(std::string_view lines) {
    // A read that ended in the middle of the first line gives no whole line
    // yet; the first line is taken from the part that holds it.
    if (lines.empty()) return;
    size_t pos = 0;
    if (first_) {
        first_ = false;
        pos = hive_line_after(lines, 0);
        picked_.append(lines.substr(0, pos));
    }
    // The text is touched only by memchr, memcpy and plain loops over section lines.
    for (;;) {
        const size_t next = hive_section_start(lines, pos);
        if (keeping_) picked_.append(lines.substr(pos, next - pos));
        if (next >= lines.size()) return;
        // A name needs three bytes ("\\" and a character) for each level past
        // the first, so only a line this long can name a key too deep to read,
        // which makes the whole file unreadable: it is kept for the reader.
        const size_t line_end = hive_line_after(lines, next);
        keeping_ = line_end - next >= 3 * MAX_KEY_DEPTH || may_be_under(lines, next, name_);
        pos = next;
        if (line_end >= lines.size()) {
            if (keeping_) picked_.append(lines.substr(pos));
            return;
        }
        pos = line_end;
        if (keeping_) picked_.append(lines.substr(next, line_end - next));
    }
}

std::string hive_sections_under(std::string_view text, const KeyPath& under) {
    SectionPicker picker(under);
    picker.feed(text);
    return picker.take();
}

}  // namespace regedit

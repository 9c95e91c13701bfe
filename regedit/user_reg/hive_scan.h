// Finding one key's sections in a large user.reg without decoding the rest.
// A section begins at a line whose first character after blanks is "[", as
// HiveReader reads it; its name is compared with the key's in its raw text,
// where every byte but "\\", "]" and a line end stands for itself, so a
// section is left out only when a plain character already shows that it names
// neither the key nor one of its subkeys. A section whose name escapes a
// character where it could still match is kept, for the reader to decide, and
// so is one whose line is long enough to name a key deeper than MAX_KEY_DEPTH.
#pragma once

#include <string>
#include <string_view>

#include "regedit/registry.h"

namespace regedit {

// The first line of `text` and, in their order, the sections that may belong
// to `under` or to one of its subkeys, each from its "[" line up to the next
// section. `under` must not be empty. tree_from_hive reads the same keys from
// this as from the whole text, as long as the whole text can be read at all.
std::string hive_sections_under(std::string_view text, const KeyPath& under);

// hive_sections_under for a text that comes in parts, so that a large file
// need not be held whole: each part fed must end where a line ends (the last
// may end without a newline) and the parts together are the text.
class SectionPicker {
public:
    explicit SectionPicker(const KeyPath& under);
    void feed(std::string_view lines);
    std::string take() { return std::move(picked_); }

private:
    std::u16string name_;
    std::string picked_;
    bool first_ = true;     // the next part begins the text
    bool keeping_ = false;  // the section the last part ended in is picked
};

}  // namespace regedit

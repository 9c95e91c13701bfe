// Merges an import into a user.reg text. Only the sections the import touches
// are taken apart: every other byte of the file, comments and order included,
// is copied through unchanged. Wine reads the file line by line and passes
// over a line it cannot read, so a fault in a section the import leaves alone
// is kept as it is (and named in a warning); only one in a section the import
// must rewrite or drop refuses it, since that section's text is not known. A changed
// key gets a new time stamp, a new key a section in Wine's sorted place, a
// key whose last subkey was deleted an empty section so that it stays.
// A key may have several sections (hand-edited files, or names that differ
// only in case): Wine reads them all in file order, each value replacing an
// earlier one of the same name. So the import's values go to the last
// section, whose lines win, and a deleted value goes from every section.
// Earlier sections keep their other lines, a value the import replaces
// included: Wine reads it first and the new one after it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regedit/user_reg/hive.h"
#include "regedit/registry.h"

namespace regedit {

// Receives the new text piece by piece; false stops the writing.
using HiveSink = std::function<bool(std::string_view)>;

// The offsets of a file's section lines, in order. They are kept in blocks,
// so that growing never copies the ones already there (nor leaves the old
// copies resident behind it), four bytes each in a file below 4 GiB.
class SectionOffsets {
public:
    void reset(size_t text_size);
    void push_back(size_t offset);
    size_t size() const { return size_; }
    size_t operator[](size_t i) const {
        return wide_ ? wide_blocks_[i / BLOCK][i % BLOCK] : narrow_blocks_[i / BLOCK][i % BLOCK];
    }

private:
    static constexpr size_t BLOCK = 8192;
    std::vector<std::unique_ptr<uint32_t[]>> narrow_blocks_;
    std::vector<std::unique_ptr<uint64_t[]>> wide_blocks_;
    size_t size_ = 0;
    bool wide_ = false;
};

class HiveMerge {
public:
    // Works out the change of `ops` on `hive` (a whole user.reg text) at
    // time `now`. False with "line N: ..." when the text cannot be used: it is
    // empty or not a Wine registry file, it holds a key deeper than Windows
    // allows, or a section the import must change (rewrite or drop) has a
    // fault. A fault in any other section is no reason to refuse: Wine passes
    // over a line it cannot read, and that section's bytes are copied as
    // they are (kept_faults() names them).
    bool prepare(std::string_view hive, const std::vector<ImportOp>& ops, uint64_t now,
                 std::string& error);
    // The faults of the text after prepare(), each "line N: what", the first
    // of each section: those of the sections the import leaves as they are.
    // It reads every line, so it is asked for while the disk writes.
    std::vector<std::string> kept_faults() const;
    // False when the import leaves every value and key as it was.
    bool changed() const { return !events_.empty(); }
    // Hands the new text to `sink`; false when the sink refused a piece.
    bool write(const HiveSink& sink) const;

private:
    enum class EventKind { Insert, Drop, Replace };
    struct Event {
        size_t section;  // index of the section it applies to, or stands before
        EventKind kind;
        std::string text;
    };

    // "line N: what" for the fault `reader` stopped at, N counted in the whole text.
    std::string fault_message(const HiveReader& reader) const;
    // Reads every line of section `i`; false with the fault's message.
    bool check_section(HiveReader& reader, size_t i, std::string& error) const;
    // Where section `i` begins and ends (the end of the text past the last).
    size_t section_begin(size_t i) const;
    size_t section_end(size_t i) const;

    std::string_view hive_;
    SectionOffsets sections_;
    std::vector<Event> events_;
};

}  // namespace regedit

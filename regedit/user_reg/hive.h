// Wine's registry file of HKEY_CURRENT_USER, user.reg, which this code calls
// the hive throughout (HiveReader, HiveMerge, HiveStore): "WINE REGISTRY Version 2", then one
// section per key, "[Key\\Path] SECONDS", "#time=HEX", the values one a line
// (hex data may go on over "\" continuation lines). Text is ASCII: other
// code units are written as \x escapes, control characters as C escapes.
// HiveReader walks the file line by line and never keeps more than one key
// path and one value, so a large file costs no more than its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "regedit/registry.h"
#include "regedit/tree.h"

namespace regedit {

constexpr std::string_view HIVE_SIGNATURE = "WINE REGISTRY Version 2";
// What Wine writes at the top of a new user.reg.
constexpr std::string_view HIVE_HEADER =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n";

enum class HiveLineKind { Section, Value, Time, Other };

// One line of the file (several for a continued value), its end of line included.
struct HiveLine {
    HiveLineKind kind = HiveLineKind::Other;
    size_t begin = 0;
    size_t end = 0;
};

class HiveReader {
public:
    explicit HiveReader(std::string_view text);
    // Reads from `start`, the beginning of a section. The line numbers of its
    // messages are counted from there, not the file's.
    HiveReader(std::string_view text, size_t start);
    // Reads on from `start`, the beginning of a section, as that constructor
    // does, a fault before it forgotten.
    void seek(size_t start);
    // Reads the next line; false at the end of the text or on a fault.
    bool next(HiveLine& line);
    bool failed() const { return !error_.empty(); }
    // "line N: what was wrong"
    const std::string& error() const { return error_; }
    // After a fault: what was wrong, and where the line it is on begins.
    const std::string& fault() const { return fault_; }
    size_t fault_at() const { return fault_at_; }
    const KeyPath& path() const { return path_; }       // of the last Section line
    size_t name_end() const { return name_end_; }        // just past its closing bracket
    // Whether the last section line's name was read (path() is its key),
    // also when what follows the name is faulty.
    bool section_named() const { return section_named_; }
    const RegValue& value() const { return value_; }    // of the last Value line
    // Off: value lines are only checked, and value() is not filled in.
    void set_decode_values(bool on) { decode_ = on; }
    // Off: section lines are only checked, and path() is not filled in.
    void set_keep_paths(bool on) { keep_paths_ = on; }
    std::string_view text() const { return text_; }

private:
    bool fail(const std::string& what);
    bool read_section(size_t start);
    bool read_value(size_t start);
    size_t line_end(size_t from) const;

    std::string_view text_;
    size_t pos_ = 0;
    size_t line_number_ = 0;
    size_t line_begin_ = 0;
    size_t name_end_ = 0;
    bool in_section_ = false;
    bool section_named_ = false;
    std::string fault_;
    size_t fault_at_ = 0;
    bool decode_ = true;
    bool keep_paths_ = true;
    std::string error_;
    KeyPath path_;
    RegValue value_;
    std::u16string scratch_;
};

// The start of the first section line at or after `from`, a line start (the
// text's end when there is none): a line whose first character after blanks
// is "[". In a text HiveReader reads whole, these are its section lines after
// the first line: it refuses a continued hex value whose next line begins so.
size_t hive_section_start(std::string_view text, size_t from);
// The number of the line that holds byte `at` (1 for the first).
size_t hive_line_number(std::string_view text, size_t at);
// The start of the line after the one that holds `at`, or the text's end.
size_t hive_line_after(std::string_view text, size_t at);

// Decodes escaped text from `pos` up to the first unescaped `stop` (']' or '"')
// and leaves `pos` after it; false when the text ends first or an escape is bad.
bool hive_unescape(std::string_view text, size_t& pos, char stop, std::u16string& out);
// Escapes text as Wine does; `quote` is the character that ends it ('"' or ']').
void hive_escape(std::u16string_view text, char quote, std::string& out);

// "[Key\\Path] SECONDS\n#time=HEX\n" for a key changed at `filetime`
// (100 ns units since 1601).
void hive_write_key_lines(const KeyPath& path, uint64_t filetime, std::string& out);
void hive_write_time_line(uint64_t filetime, std::string& out);
// The " SECONDS" that follows a section's closing bracket.
std::string hive_seconds(uint64_t filetime);
// One value line (or several, for long hex data), newline included.
void hive_write_value(const RegValue& value, std::string& out);

// Reads the keys of a user.reg text that lie at or below `under` into `root`,
// which starts empty (paths relative to `under`); `found` tells whether that
// key exists. Several sections of one key add up as Wine loads them, a later
// value replacing an earlier one of the same name; the values of such a key
// are in name order, those of a key with one section in the file's order.
bool tree_from_hive(std::string_view text, const KeyPath& under, TreeKey& root, bool& found,
                    std::string& error);
// Writes a whole user.reg as Wine saves it, every key stamped `filetime`.
void tree_to_hive(const TreeKey& root, uint64_t filetime, std::string& out);

// The current time as Wine stamps keys.
uint64_t hive_now();

}  // namespace regedit

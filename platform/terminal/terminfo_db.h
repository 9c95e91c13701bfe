// Our own reader of the compiled terminfo database: finding a terminal's
// entry in the folders ncurses searches, reading its capabilities (the
// standard ones and those tic -x adds), and expanding a parameterised string.
// Nothing here writes to a terminal; the file read is outside input and is
// checked before anything in it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the environment says about where entries are ($TERMINFO, $HOME,
// $TERMINFO_DIRS); nullptr or "" where a variable is not set.
struct TerminfoPlaces {
    const char* terminfo = nullptr;
    const char* home = nullptr;
    const char* terminfo_dirs = nullptr;
};

TerminfoPlaces terminfo_places_from_environment();

// The folders searched for an entry, first to last: $TERMINFO, ~/.terminfo,
// each of $TERMINFO_DIRS (an empty one is /etc/terminfo), then the system's
// /etc/terminfo, /lib/terminfo and /usr/share/terminfo.
std::vector<std::string> terminfo_folders(const TerminfoPlaces& places);

// One compiled entry, held whole.
class TerminfoEntry {
public:
    // Takes `bytes` as a compiled entry; false when they are not one (the
    // entry is then left empty).
    bool parse(std::string bytes);

    // The entry's names, as its first line gives them ("xterm|xterm terminal emulator").
    std::string_view names() const;

    // A boolean capability: 1 when set, 0 when absent or cancelled, -1 when
    // the entry knows no boolean of that name.
    int flag(std::string_view name) const;
    // A numeric capability: its value, -1 when absent or cancelled, -2 when
    // the entry knows no number of that name.
    int number(std::string_view name) const;
    // A string capability; nothing when absent, cancelled or unknown.
    std::optional<std::string_view> string(std::string_view name) const;

private:
    // Where one block of capabilities (the standard one or the extended one) lies in bytes_.
    struct Block {
        size_t flags = 0, flag_count = 0;
        size_t numbers = 0, number_count = 0;
        size_t strings = 0, string_count = 0;
        size_t table = 0, table_size = 0;
    };
    int flag_at(const Block& block, size_t index) const;
    int number_at(const Block& block, size_t index) const;
    std::optional<std::string_view> string_at(const Block& block, size_t offset_index) const;
    // The index of `name` among the extended capabilities (booleans, then
    // numbers, then strings), or -1.
    long extended_index(std::string_view name) const;

    std::string bytes_;
    size_t name_size_ = 0;
    size_t number_width_ = 2;
    Block standard_, extended_;
    size_t extended_names_ = 0;  // offsets of the extended names: after the values' offsets
    size_t names_base_ = 0;      // where the names start in the extended table
    bool has_extended_ = false;
};

// Looks `name` up in `places`' folders (x/xterm, then 78/xterm, in each) and
// reads the first entry found that parses; false when there is none. A name
// that is empty, "." or "..", or holds a "/", names no entry.
bool terminfo_find(std::string_view name, const TerminfoPlaces& places, TerminfoEntry& entry);

// A parameterised string with two integer parameters, expanded as tparm
// does; padding is left in.
std::string terminfo_expand(std::string_view capability, int first, int second);

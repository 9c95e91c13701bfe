/*
 * Finds a terminal's compiled terminfo entry on disk and answers lookups of its capabilities by
 * name. terminfo_find walks the folders, reads a candidate file whole and hands it to
 * TerminfoEntry::parse, which checks the layout and records where each section lies. Lookups then
 * bisect a sorted name table for a standard capability, or scan the entry's own names for an
 * extended one, and decode the value from the held bytes. Until parse succeeds, lookups answer as
 * for an unknown name. Returned string views point into the entry's bytes, so they last only while
 * the entry is neither changed nor destroyed.
 */
#include "platform/terminal/terminfo_db.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/file_descriptor.h"

namespace {

// The standard capabilities in the order of a compiled entry's sections (as
// tic writes them; capabilities newer than these are tic -x's extended ones).
constexpr std::string_view FLAG_NAMES[] = {
    "bw", "am", "xsb", "xhp", "xenl", "eo", "gn", "hc", "km", "hs", "in", "da", "db", "mir", "msgr",
    "os", "eslok", "xt", "hz", "ul", "xon", "nxon", "mc5i", "chts", "nrrmc", "npc", "ndscr", "ccc",
    "bce", "hls", "xhpa", "crxm", "daisy", "xvpa", "sam", "cpix", "lpix",
};
// A name's position is its index in the entry's number section, so inserting or moving one would
// misread those after it. "colors" is at 13: its value lies 26 bytes into the section with 16-bit
// numbers, 52 with 32-bit ones.
constexpr std::string_view NUMBER_NAMES[] = {
    "cols", "it", "lines", "lm", "xmc", "pb", "vt", "wsl", "nlab", "lh", "lw", "ma", "wnum",
    "colors", "pairs", "ncv", "bufsz", "spinv", "spinh", "maddr", "mjump", "mcs", "mls", "npins",
    "orc", "orl", "orhi", "orvi", "cps", "widcs", "btns", "bitwin", "bitype",
};
// The position here selects a two-byte offset, not the text itself: "cup" is at 10, so its offset
// lies 20 bytes into the string section and leads into the string table.
constexpr std::string_view STRING_NAMES[] = {
    "cbt", "bel", "cr", "csr", "tbc", "clear", "el", "ed", "hpa", "cmdch", "cup", "cud1", "home",
    "civis", "cub1", "mrcup", "cnorm", "cuf1", "ll", "cuu1", "cvvis", "dch1", "dl1", "dsl", "hd",
    "smacs", "blink", "bold", "smcup", "smdc", "dim", "smir", "invis", "prot", "rev", "smso",
    "smul", "ech", "rmacs", "sgr0", "rmcup", "rmdc", "rmir", "rmso", "rmul", "flash", "ff", "fsl",
    "is1", "is2", "is3", "if", "ich1", "il1", "ip", "kbs", "ktbc", "kclr", "kctab", "kdch1", "kdl1",
    "kcud1", "krmir", "kel", "ked", "kf0", "kf1", "kf10", "kf2", "kf3", "kf4", "kf5", "kf6", "kf7",
    "kf8", "kf9", "khome", "kich1", "kil1", "kcub1", "kll", "knp", "kpp", "kcuf1", "kind", "kri",
    "khts", "kcuu1", "rmkx", "smkx", "lf0", "lf1", "lf10", "lf2", "lf3", "lf4", "lf5", "lf6", "lf7",
    "lf8", "lf9", "rmm", "smm", "nel", "pad", "dch", "dl", "cud", "ich", "indn", "il", "cub", "cuf",
    "rin", "cuu", "pfkey", "pfloc", "pfx", "mc0", "mc4", "mc5", "rep", "rs1", "rs2", "rs3", "rf",
    "rc", "vpa", "sc", "ind", "ri", "sgr", "hts", "wind", "ht", "tsl", "uc", "hu", "iprog", "ka1",
    "ka3", "kb2", "kc1", "kc3", "mc5p", "rmp", "acsc", "pln", "kcbt", "smxon", "rmxon", "smam",
    "rmam", "xonc", "xoffc", "enacs", "smln", "rmln", "kbeg", "kcan", "kclo", "kcmd", "kcpy",
    "kcrt", "kend", "kent", "kext", "kfnd", "khlp", "kmrk", "kmsg", "kmov", "knxt", "kopn", "kopt",
    "kprv", "kprt", "krdo", "kref", "krfr", "krpl", "krst", "kres", "ksav", "kspd", "kund", "kBEG",
    "kCAN", "kCMD", "kCPY", "kCRT", "kDC", "kDL", "kslt", "kEND", "kEOL", "kEXT", "kFND", "kHLP",
    "kHOM", "kIC", "kLFT", "kMSG", "kMOV", "kNXT", "kOPT", "kPRV", "kPRT", "kRDO", "kRPL", "kRIT",
    "kRES", "kSAV", "kSPD", "kUND", "rfi", "kf11", "kf12", "kf13", "kf14", "kf15", "kf16", "kf17",
    "kf18", "kf19", "kf20", "kf21", "kf22", "kf23", "kf24", "kf25", "kf26", "kf27", "kf28", "kf29",
    "kf30", "kf31", "kf32", "kf33", "kf34", "kf35", "kf36", "kf37", "kf38", "kf39", "kf40", "kf41",
    "kf42", "kf43", "kf44", "kf45", "kf46", "kf47", "kf48", "kf49", "kf50", "kf51", "kf52", "kf53",
    "kf54", "kf55", "kf56", "kf57", "kf58", "kf59", "kf60", "kf61", "kf62", "kf63", "el1", "mgc",
    "smgl", "smgr", "fln", "sclk", "dclk", "rmclk", "cwin", "wingo", "hup", "dial", "qdial", "tone",
    "pulse", "hook", "pause", "wait", "u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9",
    "op", "oc", "initc", "initp", "scp", "setf", "setb", "cpi", "lpi", "chr", "cvr", "defc",
    "swidm", "sdrfq", "sitm", "slm", "smicm", "snlq", "snrmq", "sshm", "ssubm", "ssupm", "sum",
    "rwidm", "ritm", "rlm", "rmicm", "rshm", "rsubm", "rsupm", "rum", "mhpa", "mcud1", "mcub1",
    "mcuf1", "mvpa", "mcuu1", "porder", "mcud", "mcub", "mcuf", "mcuu", "scs", "smgb", "smgbp",
    "smglp", "smgrp", "smgt", "smgtp", "sbim", "scsd", "rbim", "rcsd", "subcs", "supcs", "docr",
    "zerom", "csnm", "kmous", "minfo", "reqmp", "getm", "setaf", "setab", "pfxl", "devt", "csin",
    "s0ds", "s1ds", "s2ds", "s3ds", "smglr", "smgtb", "birep", "binel", "bicr", "colornm", "defbi",
    "endbi", "setcolor", "slines", "dispc", "smpch", "rmpch", "smsc", "rmsc", "pctrm", "scesc",
    "scesa", "ehhlm", "elhlm", "elohlm", "erhlm", "ethlm", "evhlm", "sgr1", "slength",
};

// Each table's indices sorted by name, made while compiling: a name is found
// by bisection.
template <size_t N>
constexpr std::array<uint16_t, N> by_name(const std::string_view (&names)[N]) {
    // The name tables must keep their file order, so the sorted order is a separate list of
    // indices: for FLAG_NAMES it begins 1, 28, 0, for "am", "bce", "bw".
    std::array<uint16_t, N> order{};
    for (size_t i = 0; i < N; ++i) order[i] = static_cast<uint16_t>(i);
    std::sort(order.begin(), order.end(), [&names](uint16_t a, uint16_t b) { return names[a] < names[b]; });
    return order;
}
constexpr auto FLAGS_BY_NAME = by_name(FLAG_NAMES);
constexpr auto NUMBERS_BY_NAME = by_name(NUMBER_NAMES);
constexpr auto STRINGS_BY_NAME = by_name(STRING_NAMES);

// The index of standard capability `name` in `names`, or -1.
template <size_t N>
long standard_index(const std::string_view (&names)[N], const std::array<uint16_t, N>& order,
                    std::string_view name) {
    auto at = std::lower_bound(order.begin(), order.end(), name,
                               [&names](uint16_t i, std::string_view n) { return names[i] < n; });
    // lower_bound stops at the first name not less than the one sought, so only the comparison
    // tells a hit from a neighbour. The end test must come first, as *at is not readable there.
    // The result indexes `names`, not `order`.
    return at != order.end() && names[*at] == name ? *at : -1;
}

// Octal, and stored low byte first: 0432 is 0x011A, so such a file begins with the bytes 1A 01.
constexpr int LEGACY_MAGIC = 0432;    // numbers of 16 bits
constexpr int WIDE_MAGIC = 01036;     // numbers of 32 bits
constexpr int ABSENT = -1;
// Distinct from ABSENT, so a caller can tell a known number without a value from an unknown name.
// number_at maps negative stored values to ABSENT, so a stored -2 is not mistaken for this.
constexpr int NO_SUCH_NUMBER = -2;
// No entry comes near this; a bigger file is not read at all.
constexpr off_t LARGEST_ENTRY = 1 << 20;

// Little-endian integers of a compiled entry (its sizes and offsets are
// signed 16-bit, its numbers 16 or 32 bits); the caller has checked the bounds.
int signed16(const std::string& bytes, size_t at) {
    // Each byte goes through uint8_t first, since a signed char of 0x80 or more would spread its
    // sign over the other byte. The bytes FE FF give 0xFFFE, which the int16_t cast turns into -2.
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}
int signed32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    // Starts from the highest byte, so each shift makes room for the next lower one; unsigned
    // arithmetic keeps the shifts well defined.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return static_cast<int32_t>(value);
}

// The NUL-terminated text at `at` in a table of `size` bytes starting at `table`,
// ending at the table's end when its NUL is missing.
std::string_view text_at(const std::string& bytes, size_t table, size_t size, size_t at) {
    std::string_view whole(bytes.data() + table, size);
    // `at` counts from the table's start and must not exceed `size`, or substr throws; callers
    // test their offset against the table size first.
    size_t end = whole.find('\0', at);
    return whole.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

bool read_entry_file(const std::string& path, std::string& bytes) {
    // Without blocking: a FIFO in an entry's place is passed over, never waited on.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat facts;
    // fstat asks about the descriptor already open, so the type and size belong to the very file
    // that is read, even if the path is replaced meanwhile. An empty file passes here and is
    // turned down by parse for its size.
    if (!file.valid() || fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > LARGEST_ENTRY)
        return false;
    bytes.resize(static_cast<size_t>(facts.st_size));
    size_t done = 0;
    // read may return fewer bytes than asked, so it is repeated until the size from fstat is
    // reached. An interrupted call is retried; an end of file before that size means the file
    // shrank, and fails.
    while (done < bytes.size()) {
        ssize_t got = read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

// Holds the pointers getenv returns, not copies, so the result should be used before the
// environment is changed.
TerminfoPlaces terminfo_places_from_environment() {
    return {std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS")};
}

std::vector<std::string> terminfo_folders(const TerminfoPlaces& places) {
    static const char* const SYSTEM[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    std::vector<std::string> folders;
    auto add = [&folders](std::string folder) {
        // A folder named twice keeps its first, higher-priority place and is searched once. The
        // comparison is of text only: "/a" and "/a/" count as two.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    };
    if (set(places.terminfo)) add(places.terminfo);
    // An empty home must be skipped, or this would name "/.terminfo" at the root.
    if (set(places.home)) add(std::string(places.home) + "/.terminfo");
    if (set(places.terminfo_dirs)) {
        std::string_view list = places.terminfo_dirs;
        // Each round takes the text up to the next colon, and the last takes the rest, so empty
        // pieces at either end count too: "/a::/b" adds /a, /etc/terminfo and /b.
        for (;;) {
            size_t colon = list.find(':');
            std::string_view folder = list.substr(0, colon);
            add(folder.empty() ? std::string(SYSTEM[0]) : std::string(folder));
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    for (const char* folder : SYSTEM) add(folder);
    return folders;
}

// Works out the layout in local variables and stores it only once the checks have passed, so a
// failure at any point leaves the entry as empty as the reset below made it.
bool TerminfoEntry::parse(std::string bytes) {
    *this = TerminfoEntry();
    const size_t size = bytes.size();
    // The header is six 16-bit values: the magic, then the sizes of the names, flags, numbers,
    // strings and string table.
    if (size < 12) return false;
    const int magic = signed16(bytes, 0);
    if (magic != LEGACY_MAGIC && magic != WIDE_MAGIC) return false;
    const size_t width = magic == WIDE_MAGIC ? 4 : 2;
    int counts[5];
    for (int i = 0; i < 5; ++i)
        if ((counts[i] = signed16(bytes, 2 + 2 * i)) < 0) return false;
    if (counts[0] == 0) return false;  // an entry has at least its name
    Block standard;
    standard.flags = 12 + counts[0];
    standard.flag_count = counts[1];
    // Rounds up to even. With 23 bytes of names and 38 flags, the flags start at 35 and end at 73,
    // so the numbers start at 74; had they ended at 74, it would stay 74.
    standard.numbers = (standard.flags + standard.flag_count + 1) & ~size_t{1};  // numbers start even
    standard.number_count = counts[2];
    standard.strings = standard.numbers + width * standard.number_count;
    standard.string_count = counts[3];
    standard.table = standard.strings + 2 * standard.string_count;
    standard.table_size = counts[4];
    size_t end = standard.table + standard.table_size;
    // This one test covers the standard sections before the table as well, since they lie in
    // sequence. The counts are at most 32767 each, so the sums cannot overflow.
    if (end > size) return false;

    // tic -x's extended capabilities follow, from an even offset, when there
    // is room for their header; an entry without them ends before.
    Block extended;
    size_t names = 0, names_base = 0;
    end = (end + 1) & ~size_t{1};
    bool has_extended = end + 10 <= size;
    if (has_extended) {
        int ext[5];
        for (int i = 0; i < 5; ++i) ext[i] = signed16(bytes, end + 2 * i);
        // A negative count means the trailing bytes are not taken as an extended block, and the
        // standard one still stands. A block with plausible counts that runs past the file, tested
        // below, rejects the whole entry.
        has_extended = std::all_of(ext, ext + 5, [](int n) { return n >= 0; });
        if (has_extended) {
            // Offsets of the string values come first, then those of the
            // names of every extended capability (booleans, numbers, strings);
            // the table holds the values, then the names. ext[3] counts the
            // table's texts, which the offsets already tell.
            extended.flags = end + 10;
            extended.flag_count = ext[0];
            extended.numbers = (extended.flags + extended.flag_count + 1) & ~size_t{1};
            extended.number_count = ext[1];
            extended.strings = extended.numbers + width * extended.number_count;
            extended.string_count = ext[2];
            names = extended.strings + 2 * extended.string_count;
            extended.table = names + 2 * (extended.flag_count + extended.number_count + extended.string_count);
            extended.table_size = ext[4];
            if (extended.table + extended.table_size > size) return false;
            // The names start after the last value.
            for (size_t i = 0; i < extended.string_count; ++i) {
                int offset = signed16(bytes, extended.strings + 2 * i);
                if (offset < 0 || static_cast<size_t>(offset) >= extended.table_size) continue;
                // Values "ab" at 0 and "c" at 3 end past 3 and 5, so the names start at 5. The
                // maximum is needed because offsets need not ascend. Absent values, with negative
                // offsets, are passed over; with no values the names start at 0.
                size_t past = offset + text_at(bytes, extended.table, extended.table_size, offset).size() + 1;
                names_base = std::max(names_base, past);
            }
        }
    }
    // The blocks hold offsets rather than pointers, so they stay right when the bytes move.
    bytes_ = std::move(bytes);
    name_size_ = counts[0];
    number_width_ = width;
    standard_ = standard;
    if (has_extended) {
        extended_ = extended;
        extended_names_ = names;
        names_base_ = names_base;
        has_extended_ = true;
    }
    return true;
}

std::string_view TerminfoEntry::names() const {
    if (bytes_.empty()) return {};
    // Bounded by the names section, so a missing NUL cannot run on into the flags.
    return text_at(bytes_, 12, name_size_, 0);
}

int TerminfoEntry::flag_at(const Block& block, size_t index) const {
    // An index past the count reads as absent, because an entry may store fewer flags than the
    // standard table lists. Only a byte of exactly 1 is set, which makes a cancelled mark read as
    // 0.
    return index < block.flag_count && bytes_[block.flags + index] == 1 ? 1 : 0;
}

int TerminfoEntry::number_at(const Block& block, size_t index) const {
    if (index >= block.number_count) return ABSENT;
    size_t at = block.numbers + number_width_ * index;
    int value = number_width_ == 4 ? signed32(bytes_, at) : signed16(bytes_, at);
    return value >= 0 ? value : ABSENT;  // a cancelled number reads as absent, as in ncurses
}

std::optional<std::string_view> TerminfoEntry::string_at(const Block& block, size_t index) const {
    if (index >= block.string_count) return std::nullopt;
    int offset = signed16(bytes_, block.strings + 2 * index);
    // Negative offsets mark an absent or cancelled string. An offset to an empty text is
    // different: it yields an empty view, not nullopt.
    if (offset < 0 || static_cast<size_t>(offset) >= block.table_size) return std::nullopt;
    return text_at(bytes_, block.table, block.table_size, offset);
}

// Scans in stored order, as these names come from the file and are not sorted. The index runs
// through all three kinds, so callers subtract the counts of the kinds before theirs.
long TerminfoEntry::extended_index(std::string_view name) const {
    if (!has_extended_) return -1;
    const size_t count = extended_.flag_count + extended_.number_count + extended_.string_count;
    for (size_t i = 0; i < count; ++i) {
        int offset = signed16(bytes_, extended_names_ + 2 * i);
        // Name offsets count from names_base_, not from the table's start, so the sum is what must
        // stay inside the table. A bad offset skips that name only.
        if (offset < 0 || names_base_ + offset >= extended_.table_size) continue;
        if (text_at(bytes_, extended_.table, extended_.table_size, names_base_ + offset) == name)
            return static_cast<long>(i);
    }
    return -1;
}

int TerminfoEntry::flag(std::string_view name) const {
    if (bytes_.empty()) return -1;
    // A standard name is settled by the standard block alone, even when absent there; extended
    // names are consulted only for names outside the table.
    long index = standard_index(FLAG_NAMES, FLAGS_BY_NAME, name);
    if (index >= 0) return flag_at(standard_, index);
    index = extended_index(name);
    if (index >= 0 && static_cast<size_t>(index) < extended_.flag_count) return flag_at(extended_, index);
    return -1;
}

int TerminfoEntry::number(std::string_view name) const {
    if (bytes_.empty()) return NO_SUCH_NUMBER;
    long index = standard_index(NUMBER_NAMES, NUMBERS_BY_NAME, name);
    if (index >= 0) return number_at(standard_, index);
    // With 2 extended flags, index 2 becomes number 0. An index of a flag, or the -1 of an unknown
    // name, goes negative and so reads as no such number; one of a string is beyond number_count.
    index = extended_index(name) - static_cast<long>(extended_.flag_count);
    if (index >= 0 && static_cast<size_t>(index) < extended_.number_count) return number_at(extended_, index);
    return NO_SUCH_NUMBER;
}

std::optional<std::string_view> TerminfoEntry::string(std::string_view name) const {
    if (bytes_.empty()) return std::nullopt;
    long index = standard_index(STRING_NAMES, STRINGS_BY_NAME, name);
    if (index >= 0) return string_at(standard_, index);
    // With 2 flags and 1 number, index 4 becomes string 1. string_at checks the upper bound.
    index = extended_index(name) - static_cast<long>(extended_.flag_count + extended_.number_count);
    if (index >= 0) return string_at(extended_, index);
    return std::nullopt;
}

bool terminfo_find(std::string_view name, const TerminfoPlaces& places, TerminfoEntry& entry) {
    // The name is put into a path as it stands, so these forms would lead to something other than
    // a file in the letter's folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;
    // Entries sit in a folder named by the first letter (x/xterm) or, where
    // the file system ignores case, by its code in hex (78/xterm).
    char hex[3];
    // Two digits and the NUL fill `hex` exactly. Without the unsigned cast a negative char would
    // print as eight digits.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
    const std::string leaves[] = {std::string(1, name[0]) + "/" + std::string(name),
                                  std::string(hex) + "/" + std::string(name)};
    std::string bytes;
    // A file that cannot be read or parsed does not end the search; a later folder may still hold
    // a good entry. After a failed parse `entry` is empty, but if no file could be read it keeps
    // what it held before.
    for (const std::string& folder : terminfo_folders(places))
        for (const std::string& leaf : leaves)
            if (read_entry_file(folder + "/" + leaf, bytes) && entry.parse(std::move(bytes))) return true;
    return false;
}

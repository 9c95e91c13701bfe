// Our terminfo reader and parameter expansion, checked against ncurses' own
// (libtinfo, which only this test links) on every compiled entry of this
// machine, plus hand-made folders and damaged files.
#include "platform/terminal/terminfo_db.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/terminal/terminal_terminfo.h"
#include "tests/platform/temp_folder.h"

// Last: <term.h> makes a macro of every capability's long name.
#include <curses.h>
#include <term.h>

// Under LeakSanitizer: ncurses keeps a copy of each database path it is
// given ($TERMINFO) and never frees it. That is the reference's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libtinfo.so\n"; }

namespace {

const char* const SYSTEM_FOLDERS[] = {"/lib/terminfo", "/usr/share/terminfo"};

// Every entry name of the system folders (a file or a link to one).
std::vector<std::string> system_entry_names() {
    std::set<std::string> names;
    for (const char* folder : SYSTEM_FOLDERS) {
        std::error_code error;
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder, error))
            if (!item.is_directory()) names.insert(item.path().filename().string());
    }
    return {names.begin(), names.end()};
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ncurses' answer for a string capability, in our form.
std::optional<std::string_view> ncurses_string(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::nullopt;
    return value;
}

// Loads `name` both ways; true when both accept it. terminfo_load must call
// a terminal unknown exactly where setupterm fails (a generic or hard-copy
// entry fails too), and the entry it reads must be the one found here.
bool load_both(const std::string& name, TerminfoEntry& entry) {
    int error = 0;
    bool ncurses = setupterm(name.c_str(), -1, &error) == OK;
    TerminalProfile profile;
    bool known = terminfo_load(name.c_str(), true, false, profile).rfind("unknown terminal type", 0) != 0;
    EXPECT_EQ(known, ncurses) << name;
    return ncurses && known && terminfo_find(name, terminfo_places_from_environment(), entry);
}

// The capabilities terminal_terminfo.cpp reads, and extended ones that
// entries of this machine define as booleans, numbers or strings.
const char* const EXTENDED_NAMES[] = {"Ss", "Se", "AX", "XT", "Cs", "Cr", "Ms", "E3", "RGB", "Tc", "U8",
                                      "XM", "xm", "Smulx", "Setulc", "BD", "BE", "PS", "PE", "kUP5", "G0",
                                      "Sync", "TS", "XF", "kxIN", "fullkbd", "no-such-capability"};

// terminfo(5) documents the first 37 booleans, 33 numbers and 394 strings of
// ncurses' tables; after them come its termcap-only names, which we do not read.
constexpr int DOCUMENTED_FLAGS = 37, DOCUMENTED_NUMBERS = 33, DOCUMENTED_STRINGS = 394;

TEST(TerminfoReader, EveryEntryReadsAsNcursesReadsIt) {
    std::vector<std::string> names = system_entry_names();
    ASSERT_GT(names.size(), 1000u);
    int compared = 0;
    for (const std::string& name : names) {
        TerminfoEntry entry;
        if (!load_both(name, entry)) {
            if (cur_term != nullptr) del_curterm(cur_term);
            continue;
        }
        ++compared;
        for (int i = 0; i < DOCUMENTED_FLAGS; ++i)
            EXPECT_EQ(entry.flag(boolnames[i]), tigetflag(boolnames[i])) << name << " " << boolnames[i];
        // ncurses sets lines and cols from the screen; the rest are the entry's.
        for (int i = 0; i < DOCUMENTED_NUMBERS; ++i)
            if (std::string_view(numnames[i]) != "cols" && std::string_view(numnames[i]) != "lines") {
                EXPECT_EQ(entry.number(numnames[i]), tigetnum(numnames[i])) << name << " " << numnames[i];
            }
        for (int i = 0; i < DOCUMENTED_STRINGS; ++i)
            EXPECT_EQ(entry.string(strnames[i]), ncurses_string(strnames[i])) << name << " " << strnames[i];
        for (const char* extended : EXTENDED_NAMES) {
            EXPECT_EQ(entry.flag(extended), tigetflag(extended)) << name << " " << extended;
            EXPECT_EQ(entry.number(extended), tigetnum(extended)) << name << " " << extended;
            EXPECT_EQ(entry.string(extended), ncurses_string(extended)) << name << " " << extended;
        }
        del_curterm(cur_term);
    }
    EXPECT_GT(compared, 1000);
}

// Parameter pairs for the writer's capabilities: the corners of small and
// large screens, the 16 and 256 colours, counts of one and many.
const int PARAMETER_PAIRS[][2] = {{0, 0},   {0, 1},   {1, 0},   {1, 1},    {5, 10},  {7, 0},   {8, 0},
                                  {9, 0},   {15, 0},  {16, 0},  {23, 79},  {24, 80},  {99, 199}, {127, 0},
                                  {200, 0}, {223, 0}, {224, 300}, {255, 0}, {1000, 2000}, {-1, -1}};

TEST(TerminfoExpand, WritersCapabilitiesExpandAsTparmOnEveryEntry) {
    const char* const CAPABILITIES[] = {"cup", "csr", "setaf", "setab", "cuf", "cub", "cud", "cuu", "hpa", "vpa", "ech"};
    int expanded = 0;
    for (const std::string& name : system_entry_names()) {
        TerminfoEntry entry;
        bool loaded = load_both(name, entry);
        if (cur_term != nullptr) del_curterm(cur_term);
        if (!loaded) continue;
        for (const char* capability : CAPABILITIES) {
            std::optional<std::string_view> value = entry.string(capability);
            if (!value) continue;
            const std::string text(*value);
            for (const auto& pair : PARAMETER_PAIRS) {
                const char* reference = tiparm(text.c_str(), pair[0], pair[1]);
                ASSERT_NE(reference, nullptr) << name << " " << capability;
                EXPECT_EQ(terminfo_expand(text, pair[0], pair[1]), reference)
                    << name << " " << capability << " " << pair[0] << "," << pair[1];
                // The writer's way, with its short cut for the plain ECMA-48 forms.
                EXPECT_EQ(terminfo_format(text, pair[0], pair[1]), terminfo_unpadded(reference))
                    << name << " " << capability << " " << pair[0] << "," << pair[1];
                ++expanded;
            }
        }
    }
    EXPECT_GT(expanded, 100000);
}

// Each operator and form of the language, alone and together, against tparm.
TEST(TerminfoExpand, EveryOperatorAsTparm) {
    struct Case {
        const char* text;
        int first, second;
    };
    const Case cases[] = {
        {"%%|%p1%c|%p2%c", 65, 0},                     // %c of 0 is sent as 0200
        {"%p1%c", -1, 0},
        {"%p1%cx", 256, 0},                            // a zero byte ends the string
        {"%p1%d %p1%o %p1%x %p1%X", 255, 0},
        {"%p1%x %p1%o", -1, 0},
        {"[%p1%:-5d][%p1%5d][%p1%05d][%p1%.3d][%p1%7.3x][%p1%#x][%p1%#o][%p1% d]", 42, 0},
        {"[%p1%:-#8X][%p1%:--4d][%p1%.d][%p1%.0d]", 0, 0},
        {"%p1%-5d|%p1%+d|%p1%:+5d|%p1%#+d", 4, 3},      // %- and %+ are operators; ":" allows only "-"
        {"%p1%3c", 65, 0},                              // %c takes no width
        {"%p1%Pa%p2%Pz%gz%d%ga%d%gb%d", 3, 4},          // dynamic variables start at 0
        {"%p1%PQ", 11, 0},                              // static ones are kept for the next expansion
        {"%p1%gQ%d%d", 1, 0},
        {"%p1%d%'a'%d%'~'%c%{0}%d%{65}%c%{1234567}%d", 3, 0},
        {"%p1%{5x}%d%d", 3, 0},                         // the closing brace and quote are taken on trust
        {"%p1%'ab'%d", 3, 0},
        {"%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d", -7, 2},
        {"%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d", 12, 10},
        {"%p1%p2%=%d%p1%p2%>%d%p1%p2%<%d%p2%p1%<%d", 3, 2},
        {"%p1%p2%A%d%p1%p2%O%d%p1%!%d%p1%~%d", 0, 3},
        {"%p1%{0}%/%d %p1%{0}%m%d", 7, 0},              // a division by zero gives 0
        {"%p1%p2%*%d", 65536, 65536},                   // products wrap
        {"%i%p1%d;%p2%d", 4, 9},
        {"%i%i%p1%d", 1, 2},                            // %i once, however often it comes
        {"%?%p1%t1%e0%;", 1, 0},
        {"%?%p1%t1%e0%;", 0, 0},
        {"%?%p1%{1}%=%tA%e%p1%{2}%=%tB%eC%;", 2, 0},   // else-if chains
        {"%?%p1%{1}%=%tA%e%p1%{2}%=%tB%eC%;", 3, 0},
        {"%?%p1%t%?%p2%tX%eY%;%eZ%;.", 1, 0},           // nesting, skipped whole when not taken
        {"%?%p1%t%?%p2%tX%eY%;%eZ%;.", 0, 1},
        {"%?%?%p1%tB%;%tX%eY%;", 1, 0},
        {"%?%p1%t%%%e%%%%%;", 1, 0},
        {"%?%p1%tA", 0, 0},                             // unclosed
        {"%?%p1%tA%eB", 0, 0},
        {"%p1%e%;x%t%tA%eB%;", 0, 0},
        {"%p1%z%d%", 1, 2},                             // an unknown operator, a lone % at the end
        {"%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p2%d", 1, 2},  // 20 deep
        {"%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p2%+%d%d", 1, 2},
        {"%p1%9999d|%p1%.100d", 1, 0},
        {"\x1b[%?%p1%{8}%<%t3%p1%e<%p1%{2}%&%?%p1%{1}%&%t%{4}%|%;%?%p1%{4}%&%t%{1}%|%;%;%d%?%gD%t;2%;m", 13, 0},
    };
    for (const Case& c : cases) {
        const char* reference = tiparm(c.text, c.first, c.second);
        ASSERT_NE(reference, nullptr) << c.text;
        EXPECT_EQ(terminfo_expand(c.text, c.first, c.second), reference) << c.text << " " << c.first << "," << c.second;
    }
}

// Where tparm has no answer for two numbers (it stops the program, or reads
// parameters or strings that were never passed), ours: the machine's int
// arithmetic, 0 for the third to ninth parameter, no text for a number's %s.
TEST(TerminfoExpand, NoFaultWhereTparmHasNone) {
    EXPECT_EQ(terminfo_expand("%p1%p2%/%d %p1%p2%m%d", INT_MIN, -1), std::to_string(INT_MIN) + " 0");
    EXPECT_EQ(terminfo_expand("%i%p1%d", INT_MAX, 0), std::to_string(INT_MIN));
    EXPECT_EQ(terminfo_expand("%p1%d%p2%d%p3%d%p9%d", 5, 7), "5700");
    EXPECT_EQ(terminfo_expand("[%p1%s][%p1%5s][%p1%l%d]", 5, 0), "[][     ][0]");
}

TEST(TerminfoFind, FolderOrder) {
    struct Case {
        TerminfoPlaces places;
        std::vector<std::string> first;  // the folders before the system's three
    };
    const Case cases[] = {
        {{}, {}},
        {{"", "", ""}, {}},
        {{"/t", "/h", "/a:/b"}, {"/t", "/h/.terminfo", "/a", "/b"}},
        // An empty element of $TERMINFO_DIRS is the system's folder; a repeated one counts once.
        {{nullptr, nullptr, ":/a::/a:"}, {"/etc/terminfo", "/a"}},
        {{"/a", nullptr, "/usr/share/terminfo:/a:/b"}, {"/a", "/usr/share/terminfo", "/b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = c.first;
        for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
            if (std::find(expected.begin(), expected.end(), folder) == expected.end()) expected.push_back(folder);
        EXPECT_EQ(terminfo_folders(c.places), expected);
    }
}

// Sets the environment's three variables for one case and puts them back.
class Environment {
public:
    Environment(const TerminfoPlaces& places) {
        for (int i = 0; i < 3; ++i) {
            const char* now = std::getenv(NAMES[i]);
            saved_[i] = now ? std::optional<std::string>(now) : std::nullopt;
        }
        set(places.terminfo, places.home, places.terminfo_dirs);
    }
    ~Environment() {
        for (int i = 0; i < 3; ++i) {
            if (saved_[i]) setenv(NAMES[i], saved_[i]->c_str(), 1);
            else unsetenv(NAMES[i]);
        }
    }

private:
    static constexpr const char* NAMES[] = {"TERMINFO", "HOME", "TERMINFO_DIRS"};
    void set(const char* terminfo, const char* home, const char* dirs) {
        const char* values[] = {terminfo, home, dirs};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) setenv(NAMES[i], values[i], 1);
            else unsetenv(NAMES[i]);
        }
    }
    std::optional<std::string> saved_[3];
};

// Which of several folders an entry is taken from. Each holds "lvtest" as a
// copy of another terminal's entry, so the entry read says where it came from.
TEST(TerminfoFind, TheFirstUsableEntryOfTheFirstFolderWins) {
    TempFolder temp;
    auto place = [&temp](const std::string& path, const char* source) {
        std::filesystem::create_directories(std::filesystem::path(temp / path).parent_path());
        temp.write(path, file_bytes(std::string("/lib/terminfo/") + source[0] + "/" + source));
    };
    place("t/l/lvtest", "vt100");
    place("t/6c/lvtest", "vt52");           // the hex folder comes after the letter's
    place("home/.terminfo/l/lvtest", "vt220");
    place("hex/6c/lvtest", "vt52");
    place("d2/l/lvtest", "ansi");
    place("d2/l/l/lvtest", "ansi");        // reached only by a name with a "/"
    temp.write("broken/l/lvtest", file_bytes("/lib/terminfo/v/vt100").substr(0, 100));
    std::filesystem::create_directories(temp / "folder/l/lvtest");
    std::filesystem::create_directories(temp / "fifo/l");
    mkfifo((temp / "fifo/l/lvtest").c_str(), 0644);
    std::filesystem::create_directories(temp / "empty");
    const std::string t = temp / "t", home = temp / "home", hex = temp / "hex", d2 = temp / "d2",
                      broken = temp / "broken", folder = temp / "folder", empty = temp / "empty", fifo = temp / "fifo";
    const std::string none = temp / "none", none_then_d2 = none + "::" + d2, folder_then_d2 = folder + ":" + d2;
    struct Case {
        const char* name;
        TerminfoPlaces places;
        const char* expected;  // the start of the entry's names; nullptr: none found
        bool ncurses_agrees;   // ncurses (on a file system that keeps case) has no hex folders
    };
    const Case cases[] = {
        {"lvtest", {t.c_str(), home.c_str(), d2.c_str()}, "vt100|", true},
        // ~/.terminfo is still searched after a $TERMINFO without the entry
        {"lvtest", {empty.c_str(), home.c_str(), d2.c_str()}, "vt220|", true},
        {"lvtest", {nullptr, home.c_str(), d2.c_str()}, "vt220|", true},
        {"lvtest", {nullptr, empty.c_str(), none_then_d2.c_str()}, "ansi|", true},
        // a damaged file or a folder in the entry's place is passed over
        {"lvtest", {broken.c_str(), nullptr, folder_then_d2.c_str()}, "ansi|", true},
        // a FIFO there is never waited on (ncurses would wait)
        {"lvtest", {fifo.c_str(), nullptr, d2.c_str()}, "ansi|", false},
        {"lvtest", {nullptr, nullptr, none.c_str()}, nullptr, true},
        {"lvtest", {hex.c_str(), nullptr, d2.c_str()}, "vt52|", false},
        {"l/lvtest", {d2.c_str(), nullptr, nullptr}, nullptr, true},
        {"../d2/l/lvtest", {t.c_str(), nullptr, nullptr}, nullptr, true},
        {"", {t.c_str(), nullptr, nullptr}, nullptr, true},
        // names of the system folders are found after the fixtures'
        {"vt100", {empty.c_str(), empty.c_str(), empty.c_str()}, "vt100|", true},
    };
    for (const Case& c : cases) {
        const Environment environment(c.places);
        TerminfoEntry entry;
        bool found = terminfo_find(c.name, terminfo_places_from_environment(), entry);
        EXPECT_EQ(found, c.expected != nullptr) << c.name << " TERMINFO=" << (c.places.terminfo ? c.places.terminfo : "");
        if (found && c.expected) {
            EXPECT_EQ(entry.names().substr(0, std::strlen(c.expected)), c.expected) << c.name;
        }
        if (!c.ncurses_agrees) continue;
        int error = 0;
        bool ncurses = setupterm(c.name, -1, &error) == OK;
        EXPECT_EQ(ncurses, found) << c.name;
        if (ncurses && found) {
            EXPECT_EQ(entry.string("cup"), ncurses_string("cup")) << c.name;
        }
        if (ncurses) del_curterm(cur_term);
    }
}

// Damaged copies of a real entry: every truncation, and fields out of range.
// None may be read past its end; those that stay readable answer sensibly.
TEST(TerminfoEntry, DamagedFilesAreRefusedOrReadWithinBounds) {
    const std::string xterm = file_bytes("/lib/terminfo/x/xterm");
    ASSERT_GT(xterm.size(), 1000u);
    auto at16 = [](const std::string& b, size_t i) { return static_cast<int16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8); };
    auto with16 = [](std::string b, size_t i, int v) {
        b[i] = static_cast<char>(v & 0xff);
        b[i + 1] = static_cast<char>((v >> 8) & 0xff);
        return b;
    };
    // The standard part ends here; the extended part's header is ten bytes.
    const size_t names = at16(xterm, 2), flags = at16(xterm, 4), numbers = at16(xterm, 6), strings = at16(xterm, 8);
    const size_t number_start = (12 + names + flags + 1) & ~size_t{1};
    const size_t string_offsets = number_start + 2 * numbers;
    const size_t standard_end = string_offsets + 2 * strings + at16(xterm, 10);
    for (size_t length = 0; length < xterm.size(); ++length) {
        TerminfoEntry entry;
        bool readable = entry.parse(xterm.substr(0, length));
        EXPECT_EQ(readable, length >= standard_end && length < standard_end + 10) << length;
        if (readable) {
            EXPECT_EQ(entry.string("cup"), "\x1b[%i%p1%d;%p2%dH");
            EXPECT_EQ(entry.string("Ss"), std::nullopt);
        }
    }
    const size_t cup = string_offsets + 2 * 10;  // cup is the eleventh string
    const size_t am = 12 + names + 1;           // am the second boolean
    struct Case {
        const char* what;
        std::string bytes;
        bool readable;
        std::optional<std::string_view> cup;
        int am;
    };
    const std::string kept_cup = "\x1b[%i%p1%d;%p2%dH";
    const Case cases[] = {
        {"whole", xterm, true, kept_cup, 1},
        {"another magic number", with16(xterm, 0, 0433), false, {}, 0},
        {"a negative count", with16(xterm, 8, -1), false, {}, 0},
        {"no names", with16(xterm, 2, 0), false, {}, 0},
        {"more strings than the file holds", with16(xterm, 8, 30000), false, {}, 0},
        {"an offset past the table", with16(xterm, cup, 30000), true, std::nullopt, 1},
        {"a negative offset", with16(xterm, cup, -3), true, std::nullopt, 1},
        {"a cancelled string", with16(xterm, cup, -2), true, std::nullopt, 1},
        {"a boolean of 2", xterm.substr(0, am) + '\x02' + xterm.substr(am + 1), true, kept_cup, 0},
        {"extended counts negative", with16(xterm, standard_end, -1), true, kept_cup, 1},
        {"extended strings past the end", with16(xterm, standard_end + 4, 3000), false, {}, 0},
        {"names without their NUL", xterm.substr(0, 12 + names - 1) + 'x' + xterm.substr(12 + names), true, kept_cup, 1},
        {"the table's last NUL missing", xterm.substr(0, standard_end - 1) + 'x' + xterm.substr(standard_end), true, kept_cup, 1},
    };
    for (const Case& c : cases) {
        TerminfoEntry entry;
        ASSERT_EQ(entry.parse(c.bytes), c.readable) << c.what;
        EXPECT_EQ(entry.string("cup"), c.cup) << c.what;
        EXPECT_EQ(entry.flag("am"), c.readable ? c.am : -1) << c.what;
    }
}

}  // namespace

// The profile reader (line rules, number text, UTF-16 exports, streaming) and
// the writer (exact bytes, escaping, the import).
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/profile.h"
#include "profile_lines.h"
#include "app_fixture.h"

namespace {

// The writer must produce exactly these bytes before its two value lines. The reader does not
// depend on them: several reader cases leave them out and still find their values.
const std::string HEADER =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR\\]\r\n";

// Every byte as one UTF-16LE code unit, after the byte-order mark.
std::string as_utf16(const std::string& bytes) {
    // This widening is right only for characters up to U+00FF, whose high byte is zero. Callers
    // that join several pieces cut the mark off the later ones with substr(2).
    std::string wide = "\xFF\xFE";
    for (char c : bytes) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

struct ReaderCase {
    const char* name;
    std::string file;
    std::string brightness;  // the slot's five bytes afterwards
    std::string gamma;
};

// A slot holds the sign place, the digits and blanks up to five bytes, so 1.23456 is kept as "
// 1.23". A name counts as found once its line starts with the quoted name and an equals sign:
// whatever follows that is no number gives " 0   ", while a name that never matches leaves
// NO_VALUE.
const std::vector<ReaderCase> READER_CASES = {
    {"both in order", HEADER + "\"brightness\"=\"1.000000\"\r\n\"gamma\"=\"2.500000\"\r\n", " 1   ", " 2.5 "},
    {"gamma first", HEADER + "\"gamma\"=\"0.800000\"\r\n\"brightness\"=\"1.23456\"\r\n", " 1.23", " .8  "},
    {"lf line ends", "\"brightness\"=\"3\"\n\"gamma\"=\"-1.5\"\n", " 3   ", "-1.5 "},
    {"later duplicate wins while one is missing",
     "\"brightness\"=\"1\"\r\n\"brightness\"=\"4\"\r\n\"gamma\"=\"2\"\r\n", " 4   ", " 2   "},
    {"scan stops once both are found", "\"brightness\"=\"1\"\r\n\"gamma\"=\"2\"\r\n\"brightness\"=\"9\"\r\n",
     " 1   ", " 2   "},
    {"name in another case", "\"Brightness\"=\"1\"\r\n\"GAMMA\"=\"2\"\r\n", NO_VALUE, NO_VALUE},
    {"leading blank", " \"brightness\"=\"1\"\r\n\t\"gamma\"=\"2\"\r\n", NO_VALUE, NO_VALUE},
    {"blank before the equals sign", "\"brightness\" =\"1\"\r\n\"gamma\"= \"2\"\r\n", NO_VALUE, " 0   "},
    {"key without a value", "\"brightness\"=\r\n\"gamma\"=\r\n", " 0   ", " 0   "},
    {"value that is no string", "\"brightness\"=dword:00000001\r\n", " 0   ", NO_VALUE},
    {"gamma missing", HEADER + "\"brightness\"=\"1.000000\"\r\n\r\n", " 1   ", NO_VALUE},
    {"empty file", "", NO_VALUE, NO_VALUE},
    {"last line without a line end", "\"brightness\"=\"1\"\r\n\"gamma\"=\"2.5\"", " 1   ", " 2.5 "},
    {"only line without a line end", "\"gamma\"=\"7\"", NO_VALUE, " 7   "},
    {"value longer than the slot", "\"brightness\"=\"123456789\"\r\n", " 1234", NO_VALUE},
};

class ReaderTest : public AppTest {};

TEST_F(ReaderTest, LineRulesInBothEncodings) {
    for (const ReaderCase& c : READER_CASES) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (wide ? " (UTF-16LE)" : ""));
            // The slots are global and outlive a scan. Without emptying them, a value from the
            // previous round could pass for one read here, and the NO_VALUE cases could not be
            // told apart.
            brightness_slot = ValueSlot{};
            gamma_slot = ValueSlot{};
            write_bytes("HALFLIFE.REG", wide ? as_utf16(c.file) : c.file);
            profile_scan();
            EXPECT_EQ(slot_text(brightness_slot), c.brightness);
            EXPECT_EQ(slot_text(gamma_slot), c.gamma);
        }
    }
}

TEST_F(ReaderTest, GarbageAndHugeLinesAreStreamed) {
    // The text holds NUL bytes, so it is turned into a string by its size, less the closing NUL,
    // and not by its first zero byte. The FF FE in it is not at the start of the file and so is no
    // byte-order mark.
    static const char GARBAGE[] = "\0\0\xff\xfe\x01=\n\"gamma\"=\"\0\"\n";
    const std::string huge(3 << 20, 'x');
    const struct {
        const char* name;
        std::string file;
        std::string brightness, gamma;
    } cases[] = {
        {"NUL bytes and binary", std::string(GARBAGE, sizeof GARBAGE - 1) + "\"brightness\"=\"5\"\n",
         " 5   ", " 0   "},
        {"megabyte line before the values", huge + "\n\"gamma\"=\".5\"\r\n\"brightness\"=\"2\"\r\n", " 2   ", " .5  "},
        {"megabyte line after a key", "\"brightness\"=\"6" + huge + "\"\n\"gamma\"=\"1\"\n", " 6   ", " 1   "},
        {"megabytes without a line end or match", huge + huge, NO_VALUE, NO_VALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brightness_slot = ValueSlot{};
        gamma_slot = ValueSlot{};
        write_bytes("HALFLIFE.REG", c.file);
        profile_scan();
        EXPECT_EQ(slot_text(brightness_slot), c.brightness.substr(0, 5));
        EXPECT_EQ(slot_text(gamma_slot), c.gamma.substr(0, 5));
    }
}

long peak_kilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux this is the highest resident size so far, in kilobytes. It never falls, so only the
    // difference between two calls says what happened in between.
    return usage.ru_maxrss;
}

TEST_F(ReaderTest, MemoryStaysBoundedOnHugeFiles) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine; the peak says nothing here";
#endif
    // A reader that kept the whole line would need at least 64 MiB, four times the 16 MiB allowed
    // below.
    constexpr int MEGABYTES = 64;
    // Each piece has 1000 bytes, an even number, so read as UTF-16LE its 0A is always the high
    // byte of a code unit 78 0A, U+0A78, and never a line end. Split by bytes the same data breaks
    // every 1000 bytes, and all those parts belong to one line.
    std::string thousand_byte_pieces;
    while (thousand_byte_pieces.size() < (1 << 20)) thousand_byte_pieces += std::string(999, 'x') + '\n';
    const struct {
        const char* name;
        std::string start;
        std::string chunk;  // repeated to MEGABYTES
    } cases[] = {
        {"one line without an end", "", std::string(1 << 20, 'x')},
        {"UTF-16 line split at many 0A bytes", "\xFF\xFE", thousand_byte_pieces},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out("HALFLIFE.REG", std::ios::binary);
            out << c.start;
            // The file is written chunk by chunk so that the test itself does not raise the peak
            // by the file's size. The block around the stream closes it before the scan.
            for (int i = 0; i < MEGABYTES; ++i) out << c.chunk;
            out << "\n\"gamma\"=\"4\"\n";
        }
        const long before = peak_kilobytes();
        profile_scan();
        EXPECT_LT(peak_kilobytes() - before, 16 * 1024) << "kilobytes more at the peak";
    }
}

TEST_F(ReaderTest, WineExportInUtf16IsRead) {
    write_bytes("HALFLIFE.REG", file_bytes(TEST_DATA + "/data/wine-export-cvar.reg"));
    profile_scan();
    EXPECT_EQ(slot_text(brightness_slot), " 1   ");
    EXPECT_EQ(slot_text(gamma_slot), " 2.5 ");
}

TEST_F(ReaderTest, Utf16LinesSplitInsideCharactersAreJoinedBack) {
    // U+0A00 and U+010A hold a 0A byte, which a byte-wise line reader takes
    // for a line end; what follows it is still the same line.
    const std::string in_line_0a = std::string("\x00\x0A", 2);
    // Here 0A is the low byte and 01 the high one; a line end needs 0A with a zero high byte. The
    // explicit length of these strings matters where one contains a NUL.
    const std::string other_0a = std::string("\x0A\x01", 2);
    const std::string wide = as_utf16("\"brightness\"=\"1\"" + std::string("\r\n")) +
                             as_utf16("x").substr(2) + in_line_0a + as_utf16("\"gamma\"=\"9\"\r\n").substr(2) +
                             as_utf16("\"gamma\"=\"3\"").substr(2) + other_0a + as_utf16("\r\n").substr(2);
    write_bytes("HALFLIFE.REG", wide);
    profile_scan();
    EXPECT_EQ(slot_text(brightness_slot), " 1   ");
    EXPECT_EQ(slot_text(gamma_slot), " 3   ") << "the gamma after U+0A00 is inside a line and must not match";
}

// A surrogate pair counts as one character: D83D DE00 is U+1F600 and gives a single question mark.
// A lone surrogate gives one as well, and the character after it is kept.
TEST(Cp437FromUtf16, CharactersMapOrBecomeQuestionMarks) {
    const struct {
        // Embedded zero bytes need the explicit lengths. A literal is split where a digit follows
        // a hex escape, since the escape would otherwise take in the digit.
        std::string utf16le;
        std::string cp437;
    } cases[] = {
        {std::string("A\0\xE9\0", 4), "A\x82"},                         // e acute
        {std::string("\x00\x25\xA0\x00", 4), "\xC4\xFF"},               // box line, no-break space
        {std::string("\xAC\x20", 2), "?"},                              // euro sign
        {std::string("\x3D\xD8\x00\xDE", 4), "?"},                      // one character beyond the BMP
        {std::string("\x00\xDC" "1\0", 4), "?1"},                       // lone low surrogate
        {std::string("\x3A\x26\x02\x23", 4), "\x01\x7F"},               // smiling face, house
        {std::string("z\0\x41", 3), "z"},                               // odd byte dropped
    };
    for (const auto& c : cases) EXPECT_EQ(cp437_from_utf16le(c.utf16le), c.cp437);
}

// A number that is not negative gets a blank in the sign place, and a zero before the point is
// dropped. An exponent without digits is ignored, so "1e" is 1. At most 16 significant digits
// remain: 12345678901234567 no longer fits as an integer and becomes 1.234567890123457E+16. Too
// large a number stops at the greatest double, too small a one becomes 0.
TEST(NumberText, LeadingNumberWrittenBack) {
    const struct {
        const char* piece;
        const char* text;
    } cases[] = {
        {"1.000000\"", " 1"},      {"0.800000\"", " .8"},     {"2.500000\"", " 2.5"},
        {"-1.5\"", "-1.5"},        {"1.23456\"", " 1.23456"}, {"99.50000\"", " 99.5"},
        {"", " 0"},                {"abc", " 0"},             {"\"1\"", " 0"},
        {" 1", " 0"},              {"-0", " 0"},              {"0.000000", " 0"},
        {"+2", " 2"},              {".5", " .5"},             {"-.25", "-.25"},
        {"007", " 7"},             {"5.", " 5"},              {".", " 0"},
        {"-", " 0"},               {"1 2", " 1"},             {"1e3", " 1000"},
        {"1E-2", " .01"},          {"2D2", " 200"},           {"1e", " 1"},
        {"1e+", " 1"},             {"3e-x", " 3"},            {"0.0000001", " .0000001"},
        {"0.1234567890123456789", " .1234567890123457"},
        {"1234567890123456", " 1234567890123456"},
        {"12345678901234567", " 1.234567890123457E+16"},
        {"1e-20", " 1E-20"},       {"1.5e-20", " 1.5E-20"},       {"-2.5e30", "-2.5E+30"},
        {"1e400", " 1.797693134862316E+308"},
        {"1e-400", " 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.piece), c.text) << "piece \"" << c.piece << "\"";
}

TEST(ValueSlot, StoreCutsOrPadsToFive) {
    ValueSlot slot{};
    // A slot nothing was stored in reads as NO_VALUE, which is how the reader tests recognise a
    // name that was not found.
    EXPECT_EQ(value_slot_read(slot), NO_VALUE);
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {{"", "     "}, {" 1", " 1   "}, {"1.23456", "1.234"}, {"abcde", "abcde"}};
    for (const auto& c : cases) {
        value_slot_store(slot, c.text);
        EXPECT_EQ(value_slot_read(slot), c.stored);
    }
}

TEST_F(ReaderTest, ExportRunsTheRegistryEditorThenReads) {
    set_setting("FAKE_REGEDIT_EXPORT", TEST_DATA + "/data/wine-export-cvar.reg");
    profile_read();
    // The key contains a blank, so the command line quotes it; it has to arrive as one argument,
    // without the quotes.
    const std::vector<std::vector<std::string>> expected = {{"/e", "HALFLIFE.REG", std::string(PROFILE_KEY)}};
    EXPECT_EQ(regedit_calls(), expected);
    EXPECT_EQ(export_command(),
              "regedit /e HALFLIFE.REG \"HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles"
              "\\Player\\CVAR\\\"");
    EXPECT_EQ(slot_text(brightness_slot), " 1   ");
    EXPECT_EQ(slot_text(gamma_slot), " 2.5 ");
}

TEST_F(ReaderTest, FailedExportReadsTheOldFile) {
    // No export is set up, so the registry editor is called but leaves this file as it is, and its
    // value is the one read.
    write_bytes("HALFLIFE.REG", "\"gamma\"=\"0.8\"\r\n");
    profile_read();
    EXPECT_EQ(regedit_calls().size(), 1u);
    EXPECT_EQ(slot_text(gamma_slot), " .8  ");
}

TEST_F(ReaderTest, NoExportEndsWithFileNotFound) {
    EXPECT_EXIT(profile_read(), ::testing::ExitedWithCode(1), "File not found");
}

class WriterTest : public AppTest {};

// Blanks at both ends of a value go, those inside stay: " 1 2 " is written as 1 2. The text is not
// checked for being a number, and each backslash or quote gets a backslash before it.
TEST_F(WriterTest, FiveLinesExactly) {
    const struct {
        const char* brightness;
        const char* gamma;
        std::string line4, line5;
    } cases[] = {
        {" 1   ", " .8  ", "\"brightness\"=\"1\"", "\"gamma\"=\".8\""},
        {"     ", "2.5  ", "\"brightness\"=\"\"", "\"gamma\"=\"2.5\""},
        {" 1 2 ", "abc  ", "\"brightness\"=\"1 2\"", "\"gamma\"=\"abc\""},
        {"a\\b  ", "\"x\"  ", "\"brightness\"=\"a\\\\b\"", "\"gamma\"=\"\\\"x\\\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line4 + " " + c.line5);
        EXPECT_EQ(profile_file_text(c.brightness, c.gamma), HEADER + c.line4 + "\r\n" + c.line5 + "\r\n");
    }
}

TEST_F(WriterTest, WritesTheSlotsAndImports) {
    // The old file is longer than the new one, so bytes left over from it would show in the
    // comparison.
    write_bytes("HALFLIFE.REG", std::string(10000, 'o'));
    value_slot_store(brightness_slot, " 1");
    value_slot_store(gamma_slot, "2.5");
    profile_write();
    const std::string expected = HEADER + "\"brightness\"=\"1\"\r\n\"gamma\"=\"2.5\"\r\n";
    EXPECT_EQ(file_bytes("HALFLIFE.REG"), expected);
    const std::vector<std::vector<std::string>> calls = {{"HALFLIFE.REG"}};
    EXPECT_EQ(regedit_calls(), calls);
    // The import must see the finished text, so the file has to be complete before the registry
    // editor starts.
    EXPECT_EQ(imported(1), expected);
}

// The lines inside the failure box (its frame in columns 3 and 77), blanks
// at both ends taken off; the OK button's line and empty lines left out.
std::vector<std::string> failure_box_lines() {
    const char FRAME = '\xB3';
    std::vector<std::string> lines;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        const std::string text = ScriptedBackend::row_text(row);
        // Columns 3 and 77 are indexes 2 and 76. Rows without the frame in both places, such as
        // those outside the box, are skipped.
        if (text[2] != FRAME || text[76] != FRAME) continue;
        std::string inside = text.substr(3, 73);
        // On a row of blanks the search returns npos, and erase then empties the string; the next
        // line turns npos + 1 into 0 and leaves it empty.
        inside.erase(0, inside.find_first_not_of(' '));
        inside.erase(inside.find_last_not_of(' ') + 1);
        if (!inside.empty() && inside.rfind("< OK >", 0) != 0) lines.push_back(inside);
    }
    return lines;
}

// Whether `lines` are `text` wrapped, however it was cut: each cut at a blank
// (which goes) or inside a word too long for a line.
bool wraps(const std::vector<std::string>& lines, std::string_view text) {
    // The lines "ab" and "cd" fit both "ab cd" and "abcd", since a blank at the cut is optional.
    // Text left over at the end means that part of the message was not shown.
    for (const std::string& line : lines) {
        if (!text.starts_with(line)) return false;
        text.remove_prefix(line.size());
        if (text.starts_with(' ')) text.remove_prefix(1);
    }
    return text.empty();
}

TEST_F(WriterTest, UnwritableFileIsShownAndNotImported) {
    // A directory in the file's place makes the write fail.
    std::filesystem::create_directory("HALFLIFE.REG");
    EXPECT_THROW(profile_write(), ScriptExhausted) << "the box waits for its OK";
    std::string screen;
    for (int row = 1; row <= SCREEN_ROWS; ++row) screen += ScriptedBackend::row_text(row) + "\n";
    const std::vector<std::string> lines = failure_box_lines();
    ASSERT_FALSE(lines.empty()) << screen;
    EXPECT_EQ(lines[0], "The values were not saved.") << screen;
    // The directory's length decides where the message breaks, so the lines are compared as a
    // wrapped text and not one by one.
    EXPECT_TRUE(wraps({lines.begin() + 1, lines.end()}, "HALFLIFE.REG in " + directory + ": Path/File access error"))
        << screen;
    EXPECT_TRUE(regedit_calls().empty());
    // The directory is still there, so the write fails again; this time Enter closes the box and
    // profile_write has to return normally.
    restart();
    machine->key(13);
    profile_write();  // OK, and the program goes on
    EXPECT_TRUE(std::filesystem::is_directory("HALFLIFE.REG"));
}

}  // namespace

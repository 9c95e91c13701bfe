// The failure box: a child's output made into box lines, and the line that
// says how the registry editor ended.
#include <gtest/gtest.h>

#include <csignal>

#include "failure_box.h"

namespace {

// Arguments are the output, the box's width in cells and the number of lines it can show. When
// there are more lines than that, the first ones go, since the end of the output is kept: of four
// lines with room for two, "3" and "4" stay.
TEST(OutputBoxLines, Cp437WrappedAndTheLastThatFit) {
    struct Case { const char* name; std::string output; size_t width, count; std::vector<std::string> lines; };
    // A character without a place in code page 437, such as the euro sign, becomes one "?", while
    // broken UTF-8 gives one "?" for each stray byte: the cut-off E2 82 makes two. The literal
    // "a\xB3" "b" is split because \xB3b would be read as a single escape.
    const Case cases[] = {
        {"CR LF and LF lines, empty ones left out", "one\r\n\r\ntwo\n\n", 20, 5, {"one", "two"}},
        {"UTF-8 as code page 437", "Gr\xC3\xBC\xC3\x9F \xE2\x94\x82 \xE2\x82\xAC", 20, 5, {"Gr\x81\xE1 \xB3 ?"}},
        {"stray bytes", "a\xFF\xC3 b\xE2\x82", 20, 5, {"a?? b??"}},
        {"controls dropped, tab a blank", "\x1B[1mbold\x1B[0m\tx\a", 20, 5, {"[1mbold[0m x"}},
        {"the box's line break drawn as a bar", "a|b", 20, 5, {"a\xB3" "b"}},
        {"wrapped at blanks", "the key does not exist", 10, 5, {"the key", "does not", "exist"}},
        {"a word longer than the box is cut", "abcdefghijkl mn", 5, 5, {"abcde", "fghij", "kl mn"}},
        {"the last lines", "1\n2\n3\n4\n", 5, 2, {"3", "4"}},
        {"a lone CR ends a line", "50%\r100%\n", 5, 5, {"50%", "100%"}},
        {"nothing to show", " \r\n\t\n", 5, 5, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(output_box_lines(c.output, c.width, c.count), c.lines) << c.name;
}

// The line ends in a colon when output follows it and in a full stop when there is none to show; a
// bare "\r\n" counts as none.
TEST(ChildEndLine, SaysHowTheEditorEnded) {
    struct Case { ChildEnd end; const char* line; };
    const Case cases[] = {
        {{ChildEnd::EXITED, 1, "regedit: no\n"}, "The registry editor ended with status 1:"},
        {{ChildEnd::SIGNALLED, SIGKILL, ""}, "The registry editor was ended by signal 9 (SIGKILL)."},
        {{ChildEnd::NOT_STARTED, 0, "Bad command or file name\r\n"}, "The registry editor could not be started:"},
        {{ChildEnd::EXITED, 2, "\r\n"}, "The registry editor ended with status 2."},
    };
    for (const Case& c : cases) EXPECT_EQ(child_end_line(c.end), c.line);
}

}  // namespace

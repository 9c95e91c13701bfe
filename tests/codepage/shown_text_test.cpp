// Text made fit for a terminal: what would be a command to it is shown.
#include <gtest/gtest.h>

#include "codepage/shown_text.h"

namespace {

TEST(ShownText, ControlsAreShownAndTextKept) {
    struct Case {
        std::string bytes, shown;
    };
    const Case cases[] = {
        {"regedit: done\n", "regedit: done\n"},
        {"wine\r\nline\ttab\n", "wine\r\nline\ttab\n"},
        {"\x1b]0;owned\x07", "^[]0;owned^G"},                          // a window title
        {"\x1b[2J\x1b[?1049h\x1b[?1000h", "^[[2J^[[?1049h^[[?1000h"},  // clear, alternate screen, mouse
        {"over\rwritten", "over^Mwritten"},                            // a lone CR returns the cursor
        {std::string("nul\0del\x7f", 8), "nul^@del^?"},
        {"caf\xc3\xa9 \xe2\x96\x91", "caf\xc3\xa9 \xe2\x96\x91"},  // UTF-8 as it is
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},  // C1 CSI in UTF-8
        {"\x9b"
         "2J caf\x82",
         "\\x9b2J caf\\x82"},  // stray bytes, code page 437
        {"cut \xe2\x96", "cut \\xe2\\x96"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(shown_text(c.bytes), c.shown) << c.shown;
}

}  // namespace

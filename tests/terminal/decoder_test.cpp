#include "platform/terminal/terminal_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One outcome as text: "K13" a character, "X59" an extended key, "M2,4,1" a
// mouse report (row, col, buttons), "INT" Ctrl+C, "SUSP" Ctrl+Z.
std::string describe(const Decoded& decoded) {
    switch (decoded.result) {
    case DecodeResult::INTERRUPT: return "INT";
    case DecodeResult::SUSPEND: return "SUSP";
    case DecodeResult::EVENT: break;
    default: return "";
    }
    const InputEvent& e = decoded.event;
    if (e.kind == InputEvent::MOUSE)
        return "M" + std::to_string(e.row) + "," + std::to_string(e.col) + "," + std::to_string(e.buttons);
    if (e.character == 0) return "X" + std::to_string(e.scan);
    return "K" + std::to_string(e.character);
}

// Decodes what `buffer` holds as far as it goes; what is left waits for more.
void drain(std::string& buffer, DecoderState& state, bool expired, std::string& out) {
    while (!buffer.empty()) {
        Decoded d = terminal_decode(buffer, state, expired);
        if (d.result == DecodeResult::NEED_MORE) return;
        EXPECT_GE(d.length, 1u);
        EXPECT_LE(d.length, buffer.size());
        std::string text = describe(d);
        if (!text.empty()) out += (out.empty() ? "" : " ") + text;
        buffer.erase(0, d.length);
    }
}

// Feeds `bytes` whole or one byte at a time; with `flush` the escape wait
// then expires for whatever is left.
std::string run(std::string_view bytes, bool byte_by_byte, bool flush, DecoderState& state) {
    std::string buffer, out;
    if (byte_by_byte) {
        for (char byte : bytes) {
            buffer += byte;
            drain(buffer, state, false, out);
        }
    } else {
        buffer = bytes;
        drain(buffer, state, false, out);
    }
    if (flush) drain(buffer, state, true, out);
    EXPECT_TRUE(buffer.empty() || !flush);
    return out;
}

std::string run(std::string_view bytes, bool byte_by_byte, bool flush = true) {
    DecoderState state;
    return run(bytes, byte_by_byte, flush, state);
}

struct Case {
    const char* bytes;
    size_t length;  // 0: up to the first NUL
    const char* expected;
};

std::string_view bytes_of(const Case& c) {
    return c.length ? std::string_view(c.bytes, c.length) : std::string_view(c.bytes);
}

void check_whole_and_byte_by_byte(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        for (bool byte_by_byte : {false, true}) {
            EXPECT_EQ(run(bytes_of(c), byte_by_byte), c.expected)
                << "input " << ::testing::PrintToString(std::string(bytes_of(c)))
                << (byte_by_byte ? " fed byte by byte" : " fed whole");
        }
    }
}

const std::vector<Case> KEY_CASES = {
    // Function keys: SS3, CSI ~ and the Linux console's forms.
    {"\x1bOP", 0, "X59"}, {"\x1bOQ", 0, "X60"}, {"\x1bOR", 0, "X61"}, {"\x1bOS", 0, "X62"},
    {"\x1b[11~", 0, "X59"}, {"\x1b[12~", 0, "X60"}, {"\x1b[14~", 0, "X62"},
    {"\x1b[15~", 0, "X63"}, {"\x1b[17~", 0, "X64"}, {"\x1b[18~", 0, "X65"},
    {"\x1b[19~", 0, "X66"}, {"\x1b[20~", 0, "X67"}, {"\x1b[21~", 0, "X68"},
    {"\x1b[[A", 0, "X59"}, {"\x1b[[E", 0, "X63"}, {"\x1b[1;2P", 0, "X59"},
    // Cursor keys in normal and application mode, modifiers ignored.
    {"\x1b[A", 0, "X72"}, {"\x1b[B", 0, "X80"}, {"\x1b[C", 0, "X77"}, {"\x1b[D", 0, "X75"},
    {"\x1bOA", 0, "X72"}, {"\x1bOB", 0, "X80"}, {"\x1bOC", 0, "X77"}, {"\x1bOD", 0, "X75"},
    {"\x1b[1;5A", 0, "X72"},
    // Home, End and the editing keys in every form.
    {"\x1b[H", 0, "X71"}, {"\x1bOH", 0, "X71"}, {"\x1b[1~", 0, "X71"}, {"\x1b[7~", 0, "X71"},
    {"\x1b[F", 0, "X79"}, {"\x1bOF", 0, "X79"}, {"\x1b[4~", 0, "X79"}, {"\x1b[8~", 0, "X79"},
    {"\x1b[1;2F", 0, "X79"},
    {"\x1b[5~", 0, "X73"}, {"\x1b[6~", 0, "X81"}, {"\x1b[2~", 0, "X82"}, {"\x1b[3~", 0, "X83"},
    {"\x1b[Z", 0, "X15"},
    // Ctrl+End: xterm's modifier forms and rxvt's ^ forms.
    {"\x1b[1;5F", 0, "X117"}, {"\x1b[4;5~", 0, "X117"}, {"\x1b[8;5~", 0, "X117"},
    {"\x1b[8^", 0, "X117"}, {"\x1b[4^", 0, "X117"}, {"\x1b[1;6F", 0, "X117"},
    // Plain bytes.
    {"\r", 0, "K13"}, {"\n", 0, "K13"}, {"\x1bOM", 0, "K13"}, {"\t", 0, "K9"},
    {"\x7f", 0, "K8"}, {"\b", 0, "K8"}, {"\x01", 0, "K1"}, {"aZ~ ", 0, "K97 K90 K126 K32"},
    {"\0", 1, ""}, {"\x03", 0, "INT"}, {"\x1a", 0, "SUSP"},
    // Esc alone, twice, and as Alt's prefix.
    {"\x1b", 0, "K27"}, {"\x1b\x1b", 0, "K27 K27"}, {"\x1bx", 0, "K27 K120"},
    {"\x1b\x1b[A", 0, "K27 X72"},
    // Sequences that mean nothing here are dropped whole.
    {"\x1b[99~", 0, ""}, {"\x1b[?1;2c", 0, ""}, {"\x1b[I", 0, ""}, {"\x1b[200~", 0, ""},
    {"\x1bOx", 0, ""}, {"\x1b[[Z", 0, ""},
    // A control byte inside a sequence ends it; the byte itself counts.
    {"\x1b[5\r", 0, "K13"}, {"\x1b[1;5\x03", 0, "INT"},
    // Several keys in one read.
    {"\x1b[A\x1bOPx\x1b[3~", 0, "X72 X59 K120 X83"},
};

TEST(TerminalDecoder, KeysWholeAndByteByByte) { check_whole_and_byte_by_byte(KEY_CASES); }

TEST(TerminalDecoder, TypedUtf8BecomesCodePage437) {
    check_whole_and_byte_by_byte({
        {"\xC3\xA9", 0, "K130"},          // é
        {"\xE2\x96\x91", 0, "K176"},      // ░
        {"\xE2\x94\x8C", 0, "K218"},      // ┌
        {"\xC3\x9F\xCE\xB2", 0, "K225 K225"},  // ß and the Greek beta it also stands for
        {"\xC2\xA0", 0, "K255"},          // no-break space
        {"\xE2\x82\xAC", 0, ""},          // € is not in code page 437
        {"\xF0\x9F\x98\x80", 0, ""},      // nor is an emoji
        {"\xE2\x86\x90", 0, ""},          // ← is cell 27, but typed it must not be Esc
        {"\xE2\x99\xAA", 0, ""},          // ♪ is cell 13, but typed it must not be Enter
        {"\xE2\x8C\x82", 0, ""},          // ⌂ is cell 127
        {"\x80", 0, ""},                  // stray continuation byte
        {"\xC3(", 0, "K40"},              // broken sequence: the lead is dropped, '(' kept
        {"\xC0\xAF", 0, ""},              // overlong forms
        {"\xE0\x80\xAF", 0, ""},
        {"\xED\xA0\x80", 0, ""},          // a surrogate
        {"a\xC3\xA9" "b", 0, "K97 K130 K98"},
    });
}

TEST(TerminalDecoder, Latin1InputWhenTheLocaleIsNotUtf8) {
    DecoderState latin1;
    latin1.utf8 = false;
    EXPECT_EQ(run("\xE9\xDF", false, true, latin1), "K130 K225");
    EXPECT_EQ(run("\x9B\x80", false, true, latin1), "");  // C1 controls are dropped
}

TEST(TerminalDecoder, MouseReports) {
    check_whole_and_byte_by_byte({
        // SGR 1006: press and release of each button; the word keeps the others.
        {"\x1b[<0;1;1M\x1b[<0;1;1m", 0, "M0,0,1 M0,0,0"},
        {"\x1b[<2;5;3M", 0, "M2,4,2"},
        {"\x1b[<1;5;3M", 0, "M2,4,4"},
        {"\x1b[<0;5;3M\x1b[<2;5;3M\x1b[<0;5;3m\x1b[<2;5;3m", 0, "M2,4,1 M2,4,3 M2,4,2 M2,4,0"},
        // Drags (motion bit 32) with the button held; motion with none held.
        {"\x1b[<0;2;2M\x1b[<32;40;12M\x1b[<0;41;12m", 0, "M1,1,1 M11,39,1 M11,40,0"},
        {"\x1b[<35;10;5M", 0, "M4,9,0"},
        // Corners and clamping onto the 80 x 25 screen.
        {"\x1b[<0;80;25M", 0, "M24,79,1"},
        {"\x1b[<0;81;26M", 0, "M24,79,1"},
        {"\x1b[<0;0;0M", 0, "M0,0,1"},
        {"\x1b[<0;4000;3000M", 0, "M24,79,1"},
        {"\x1b[<0;99999999999999999999;123456789012345678901234567890M", 0, "M24,79,1"},
        {"\x1b[<0;1;99999999999999999999M", 0, "M24,0,1"},
        // Modifier bits do not change the button.
        {"\x1b[<16;3;3M", 0, "M2,2,1"},
        // Wheel and extra buttons are ignored, and so is a malformed report.
        {"\x1b[<64;10;5M\x1b[<65;10;5M", 0, ""},
        {"\x1b[<128;10;5M", 0, ""},
        {"\x1b[<0;5M", 0, ""},
        // X10: ESC [ M and three bytes of value + 32; release says no button.
        {"\x1b[M !!\x1b[M#!!", 0, "M0,0,1 M0,0,0"},
        {"\x1b[M\"o:", 0, "M24,78,2"},
        {"\x1b[M \xFF\xFF", 6, "M24,79,1"},
        {"\x1b[M`!!", 0, ""},
        {"\x1b[M@%%", 0, "M4,4,1"},
    });
}

TEST(TerminalDecoder, ButtonsHeldCarryOverBetweenReads) {
    DecoderState state;
    EXPECT_EQ(run("\x1b[<0;3;3M", false, true, state), "M2,2,1");
    EXPECT_EQ(run("\x1b[<32;4;3M", false, true, state), "M2,3,1");
    EXPECT_EQ(run("\x1b[<2;4;3m", false, true, state), "M2,3,1");  // right was never down
}

// Every proper prefix of a sequence: without the escape wait expiring it is
// kept whole; when it expires only a lone Esc becomes a key, never the rest.
TEST(TerminalDecoder, PartialSequencesNeverBecomeKeys) {
    std::vector<std::string> sequences = {"\x1bOP", "\x1b[15~", "\x1b[1;5F", "\x1b[[A",
                                          "\x1b[<0;80;25M", "\x1b[M !!", "\xE2\x96\x91"};
    for (const std::string& sequence : sequences) {
        for (size_t cut = 1; cut < sequence.size(); ++cut) {
            std::string prefix = sequence.substr(0, cut);
            DecoderState state;
            EXPECT_EQ(terminal_decode(prefix, state, false).result, DecodeResult::NEED_MORE)
                << ::testing::PrintToString(prefix);
            std::string expected = prefix == "\x1b" ? "K27" : "";
            EXPECT_EQ(run(prefix, false, true), expected) << ::testing::PrintToString(prefix);
        }
    }
}

// A sequence cut by the escape wait and finished in a later read: its tail is
// dropped with it, and what follows the tail is read again as usual.
TEST(TerminalDecoder, LateTailOfAnExpiredSequenceIsDropped) {
    const struct {
        const char* head;
        const char* tail;
    } cases[] = {{"\x1b[1;5", "Ax"}, {"\x1b[", "15~x"}, {"\x1bO", "Px"}, {"\x1b[[", "Ax"}, {"\x1b[<0;3", ";3Mx"}};
    for (const auto& c : cases) {
        DecoderState state;
        EXPECT_EQ(run(c.head, false, true, state), "") << ::testing::PrintToString(c.head);
        EXPECT_EQ(run(c.tail, false, true, state), "K120") << ::testing::PrintToString(c.tail);
    }
}

TEST(TerminalDecoder, EscapeWaitFromEscdelay) {
    const struct {
        const char* setting;
        int wait_ms;
    } cases[] = {
        {nullptr, ESCAPE_WAIT_MS}, {"", ESCAPE_WAIT_MS}, {"400", 400}, {"0", 0}, {"-5", ESCAPE_WAIT_MS},
        {"+5", ESCAPE_WAIT_MS}, {" 5", ESCAPE_WAIT_MS}, {"12ms", ESCAPE_WAIT_MS}, {"0x10", ESCAPE_WAIT_MS},
        {"99999999999", ESCAPE_WAIT_MS},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminal_escape_wait(c.setting), c.wait_ms) << (c.setting ? c.setting : "(unset)");
}

// Only a lone Esc waits the short escape wait; once a sequence has begun, each
// of its bytes may be up to a second late, and never less than the Esc wait.
TEST(TerminalDecoder, BegunSequencesWaitLongerThanALoneEsc) {
    const struct {
        const char* pending;
        int escape_wait_ms;
        int wait_ms;
    } cases[] = {
        {"\x1b", 25, 25},           {"\x1b", 400, 400},          {"\x1b[", 25, SEQUENCE_WAIT_MS},
        {"\x1bO", 25, SEQUENCE_WAIT_MS}, {"\x1b[<0;12", 25, SEQUENCE_WAIT_MS}, {"\x1b[M ", 0, SEQUENCE_WAIT_MS},
        {"\xE2\x96", 25, SEQUENCE_WAIT_MS}, {"\x1b[1;5", 3000, 3000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminal_pending_wait(c.pending, c.escape_wait_ms), c.wait_ms) << ::testing::PrintToString(c.pending);
}

TEST(TerminalDecoder, OverlongSequenceIsDroppedToItsEnd) {
    std::string report = "\x1b[<0;" + std::string(400, '9') + ";5M";
    EXPECT_EQ(run(report + "x", false, false), "K120");
    EXPECT_EQ(run(report + "x", true, false), "K120");
}

// Any input decodes the same whether it arrives whole or byte by byte:
// inputs strung together from the pieces that sequences are made of.
TEST(TerminalDecoder, ChunkingNeverChangesTheOutcome) {
    const std::vector<std::string> pieces = {
        "\x1b", "\x1b[", "\x1bO", "\x1b[<", "\x1b[M", "\x1b[[", "0", "1", "5", "99", ";", "M",
        "m", "~", "^", "A", "F", "Z", "P", "x", " ", "\x03", "\r", "\xC3", "\xA9", "\xE2",
        "\x96", "\x80", "\xFF"};
    std::mt19937 random(437);
    for (int round = 0; round < 5000; ++round) {
        std::string input;
        size_t count = random() % 12 + 1;
        for (size_t i = 0; i < count; ++i) input += pieces[random() % pieces.size()];
        ASSERT_EQ(run(input, false), run(input, true)) << ::testing::PrintToString(input);
    }
}

}  // namespace

// Input order and waiting, seen by a program that does what the event loop
// does: a mouse check (poll, and keep polling while the left or right button
// is held), then one keyboard read, over and over until the script has run out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/input_queue.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/scripted.h"

namespace {

// "b<word>@row,col" for every change of the polled state (1-based cells),
// a key as its character, "Tab", "Enter" or "x<scan>", with "*" once the
// Insert flag is set.
std::string describe_mouse(uint16_t buttons, uint16_t cx, uint16_t dx) {
    return "b" + std::to_string(buttons) + "@" + std::to_string(dx / 8 + 1) + "," +
           std::to_string(cx / 8 + 1);
}

std::string describe_key(const KeyRead& key) {
    std::string name;
    if (key.character == 9)
        name = "Tab";
    else if (key.character == 13)
        name = "Enter";
    else if (key.character == 0)
        name = "x" + std::to_string(key.scan);
    else
        name = std::string(1, static_cast<char>(key.character));
    if (keyboard_shift_flags() & SHIFT_FLAG_INSERT) name += "*";
    return name;
}

// One entry per pass that saw something, its items separated by blanks: a key
// read in the same pass as a mouse event would replace that event's code.
std::vector<std::string> run_passes() {
    std::vector<std::string> passes;
    std::string last_mouse = describe_mouse(0, 0, 0);
    try {
        for (int pass = 0; pass < 10000; ++pass) {
            std::string seen;
            auto note = [&seen](const std::string& item) { seen += (seen.empty() ? "" : " ") + item; };
            uint16_t bx = 0;
            try {
                do {
                    uint16_t ax = 3, cx = 0, dx = 0;
                    bx = 0;
                    mouse_interrupt(ax, bx, cx, dx);
                    const std::string now = describe_mouse(bx, cx, dx);
                    if (now != last_mouse) note(last_mouse = now);
                } while ((bx & 3) != 0);
                const KeyRead key = keyboard_read();
                if (key.available) note(describe_key(key));
            } catch (const ScriptExhausted&) {
                if (!seen.empty()) passes.push_back(seen);
                throw;
            }
            if (!seen.empty()) passes.push_back(seen);
        }
        ADD_FAILURE() << "the passes never waited for more input";
    } catch (const ScriptExhausted&) {
    }
    return passes;
}

struct OrderCase {
    const char* name;
    std::function<void(ScriptedBackend&)> script;
    std::vector<std::string> seen;
    std::vector<int> wait_timeouts;  // one blocking wait per terminal read
};

const OrderCase ORDER_CASES[] = {
    {"click alone", [](ScriptedBackend& s) { s.click(5, 10); }, {"b1@5,10 b0@5,10"}, {-1}},
    {"press and release in one read",
     [](ScriptedBackend& s) { s.mouse(5, 10, 1); s.mouse(5, 10, 0); },
     {"b1@5,10 b0@5,10"}, {-1}},
    {"press and release in two reads",
     [](ScriptedBackend& s) { s.mouse(5, 10, 1); s.gap(); s.mouse(5, 10, 0); },
     {"b1@5,10 b0@5,10"}, {-1, -1}},
    {"click followed at once by Tab",
     [](ScriptedBackend& s) { s.click(5, 10); s.key(9); },
     {"b1@5,10 b0@5,10", "Tab"}, {-1}},
    {"click followed at once by Enter",
     [](ScriptedBackend& s) { s.click(25, 80); s.key(13); },
     {"b1@25,80 b0@25,80", "Enter"}, {-1}},
    {"key typed between press and release",
     [](ScriptedBackend& s) { s.mouse(3, 3, 1); s.key('q'); s.mouse(3, 3, 0); },
     {"b1@3,3 b0@3,3", "q"}, {-1}},
    {"keys typed before a click",
     [](ScriptedBackend& s) { s.text("ab"); s.click(3, 4); },
     {"a", "b", "b1@3,4 b0@3,4"}, {-1}},
    {"right click", [](ScriptedBackend& s) { s.click(7, 8, 2); }, {"b2@7,8 b0@7,8"}, {-1}},
    {"keys typed while the middle button is dragged",
     [](ScriptedBackend& s) { s.mouse(3, 3, 4); s.text("ab"); s.mouse(3, 4, 4); s.mouse(3, 4, 0); },
     {"b4@3,3", "a", "b", "b4@3,4", "b0@3,4"}, {-1}},
    {"button held on row 1 while keys are typed",
     [](ScriptedBackend& s) {
         s.mouse(1, 5, 1);
         s.text("xy");
         s.gap();
         s.mouse(1, 6, 1);
         s.gap();
         s.mouse(1, 6, 0);
     },
     {"b1@1,5 b1@1,6 b0@1,6", "x", "y"}, {-1, HELD_BUTTON_WAIT_MS, HELD_BUTTON_WAIT_MS}},
    {"Ins among typed keys",
     [](ScriptedBackend& s) { s.text("a"); s.extended(SCAN_INSERT); s.text("b"); s.extended(SCAN_INSERT); },
     {"a", "x82*", "b*", "x82"}, {-1}},
    {"resize while a button is held",
     [](ScriptedBackend& s) { s.mouse(2, 2, 1); s.gap(); s.resize(); s.key('k'); },
     {"b1@2,2 b0@2,2", "k"}, {-1, -1}},
    {"resume with no button held changes nothing",
     [](ScriptedBackend& s) { s.key('a'); s.resume(); s.key('b'); },
     {"a", "b"}, {-1}},
    {"keys in separate reads",
     [](ScriptedBackend& s) { s.key('a'); s.gap(); s.key('b'); },
     {"a", "b"}, {-1, -1}},
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class InputOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(InputOrder, EventsInOrderAndWaitsOnlyWhenNothingHappened) {
    const OrderCase& c = GetParam();
    ScriptedBackend machine;
    c.script(machine);
    EXPECT_EQ(run_passes(), c.seen);
    EXPECT_TRUE(machine.script_done());
    EXPECT_EQ(machine.wait_timeouts(), c.wait_timeouts);
    // The screen is shown before every wait, the last one that ran out too.
    EXPECT_EQ(machine.presents(), machine.blocking_waits() + 1);
}

INSTANTIATE_TEST_SUITE_P(Scripts, InputOrder, testing::ValuesIn(ORDER_CASES),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(InputOrder, InsertFlagFlipsWhenReadNotWhenQueued) {
    ScriptedBackend machine;
    machine.key('a');
    machine.extended(SCAN_INSERT);
    EXPECT_TRUE(keyboard_read().available);  // 'a'; Ins now waits in the queue
    EXPECT_EQ(keyboard_shift_flags() & SHIFT_FLAG_INSERT, 0);
    const KeyRead ins = keyboard_read();
    EXPECT_TRUE(ins.available);
    EXPECT_EQ(ins.character, 0);
    EXPECT_EQ(ins.scan, SCAN_INSERT);
    EXPECT_EQ(keyboard_shift_flags() & SHIFT_FLAG_INSERT, SHIFT_FLAG_INSERT);
}

TEST(InputOrder, ReadAfterAppliedReportYieldsNothingWithoutWaiting) {
    ScriptedBackend machine;
    machine.click(4, 4);
    machine.key('z');
    EXPECT_EQ(input_poll_mouse().buttons, 1);
    EXPECT_FALSE(keyboard_read().available);
    EXPECT_EQ(input_poll_mouse().buttons, 0);
    EXPECT_FALSE(keyboard_read().available);  // the release was applied since
    EXPECT_TRUE(keyboard_read().available);   // now the key
    EXPECT_EQ(machine.blocking_waits(), 1);
}

TEST(InputOrder, WaitsOnlyAfterACallThatDeliveredNothing) {
    ScriptedBackend machine;
    machine.key('a');
    EXPECT_TRUE(keyboard_read().available);
    EXPECT_NO_THROW(input_poll_mouse());  // 'a' was just delivered: no wait yet
    EXPECT_THROW(keyboard_read(), ScriptExhausted);
    machine.mouse(2, 2, 1);
    EXPECT_EQ(input_poll_mouse().buttons, 1);
    EXPECT_NO_THROW(keyboard_read());  // yields nothing, right after a report
    EXPECT_THROW(input_poll_mouse(), ScriptExhausted);
    EXPECT_EQ(machine.blocking_waits(), 2);
}

// A terminal left in mouse mode by another program sends reports to one that
// has no mouse; none may stand before the keys typed after it.
TEST(InputOrder, WithoutAMouseReportsAreDroppedAndKeysGoOn) {
    ScriptedBackend machine(false);
    machine.mouse(5, 5, 1);
    machine.key('k');
    machine.gap();
    machine.mouse(5, 5, 0);
    machine.key('l');
    EXPECT_EQ(run_passes(), (std::vector<std::string>{"k", "l"}));
    EXPECT_TRUE(machine.script_done());
}

// Reads that cannot take what waits (a report older than every key, which the
// program never polls) still ask the back end each time: it is there that an
// ending signal or a closed terminal is acted on.
TEST(InputOrder, EveryReadAsksTheBackEndWhateverWaits) {
    ScriptedBackend machine;
    machine.mouse(5, 5, 1);
    machine.key('k');
    for (int read = 1; read <= 3; ++read) {
        EXPECT_FALSE(keyboard_read().available);
        EXPECT_EQ(machine.input_requests(), read);
    }
    EXPECT_EQ(machine.blocking_waits(), 1);
    EXPECT_EQ(input_poll_mouse().buttons, 1);
    EXPECT_EQ(machine.input_requests(), 4);
    EXPECT_FALSE(keyboard_read().available);  // right after the report
    EXPECT_EQ(machine.input_requests(), 5);
}

TEST(InputOrder, ConsoleBellRingsTheBackEnd) {
    ScriptedBackend machine;
    console_bell();
    console_bell();
    EXPECT_EQ(machine.bells(), 2);
}

}  // namespace

namespace {

// A terminal that sends far more keys than the program reads loses what
// comes on top, as a keyboard buffer does; a mouse report behind the flood
// still has its place, and input after it is taken again.
TEST(InputQueue, AFloodOfKeysIsCutAsAKeyboardBufferCutsIt) {
    ScriptedBackend machine;
    machine.text(std::string(3 * INPUT_QUEUE_KEYS, 'a'));
    machine.click(3, 4);
    machine.gap();
    machine.key('z');
    std::vector<std::string> expected(INPUT_QUEUE_KEYS, "a");
    expected.push_back("b1@3,4 b0@3,4");
    expected.push_back("z");
    EXPECT_EQ(run_passes(), expected);
    EXPECT_TRUE(machine.script_done());
}

}  // namespace

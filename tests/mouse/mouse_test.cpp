// The mouse module against a fake driver: the interrupt vector, the handler's
// first byte and the driver's answers are set per test, and every interrupt
// is recorded.
#include "mouse/mouse.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/mouse_driver.h"

namespace {

// The test bodies and the three replaced platform functions below share this one object. Its
// defaults describe a driver that is there: a non-zero vector, a first handler byte other than
// IRET and a non-zero answer to reset, so a test sets only what departs from that.
struct FakeDriver {
    uint16_t vector_offset = 0x0100;
    uint16_t vector_segment = 0xC800;
    uint8_t handler_byte = 0x55;
    uint16_t reset_answer = 0xFFFF;
    uint16_t x = 0, y = 0, buttons = 0;
    int show_counter = -1;  // hidden after reset
    std::vector<uint16_t> calls;  // AX of every interrupt
} fake;

}  // namespace

// The platform's driver and memory, replaced for these tests.
void mouse_interrupt(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
    // Recorded before the switch, because a reset overwrites AX with its answer.
    fake.calls.push_back(ax);
    switch (ax) {
    case 0: ax = fake.reset_answer; bx = 2; break;
    case 1: ++fake.show_counter; break;
    case 2: --fake.show_counter; break;
    case 3: bx = fake.buttons; cx = fake.x; dx = fake.y; break;
    default: break;
    }
}

// Interrupt 33h has its vector at 0x33 * 4 = 0xCC: the offset word first, the segment word at
// 0xCE.
uint16_t low_memory_word(uint16_t offset) {
    if (offset == 0xCC) return fake.vector_offset;
    if (offset == 0xCE) return fake.vector_segment;
    return 0;
}

// Only the exact address in the vector yields the handler byte. A read anywhere else gives 0,
// which is not IRET, so the bare IRET case would fail.
uint8_t memory_byte(uint16_t segment, uint16_t offset) {
    return segment == fake.vector_segment && offset == fake.vector_offset ? fake.handler_byte : 0;
}

namespace {

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both halves are needed: the fake's settings and what the module has found out about the
        // driver would otherwise carry over from the test before.
        fake = FakeDriver{};
        mouse_module_reset();
    }
};

struct Absence {
    const char* name;
    uint16_t segment, offset;
    uint8_t handler_byte;
};

TEST_F(MouseTest, EmptyVectorMeansNoDriverAndNoInterrupt) {
    // Each case leaves one sign of absence: the zero vector keeps an ordinary handler byte, and
    // the IRET (0xCF) sits at a non-zero address.
    const Absence cases[] = {
        {"zero vector", 0, 0, 0x55},
        {"vector at a bare IRET", 0xF000, 0xFF53, 0xCF},
    };
    for (const Absence& c : cases) {
        SCOPED_TRACE(c.name);
        fake = FakeDriver{};
        fake.vector_segment = c.segment;
        fake.vector_offset = c.offset;
        fake.handler_byte = c.handler_byte;
        mouse_module_reset();
        mouse_reset();
        mouse_show();
        mouse_hide();
        // The buttons start at 5, neither pressed (-1) nor released (0), so a 0 afterwards must
        // have been written by the poll.
        int16_t row = 17, col = 33, left = 5, right = 5;
        mouse_poll(row, col, left, right);
        EXPECT_TRUE(fake.calls.empty());
        // The caller's values are converted as they stand; the buttons read as released.
        EXPECT_EQ(row, 3);  // 17 / 8 + 1 = 3.125
        EXPECT_EQ(col, 5);  // 33 / 8 + 1 = 5.125
        EXPECT_EQ(left, 0);
        EXPECT_EQ(right, 0);
    }
}

TEST_F(MouseTest, OnlyOneHalfOfTheVectorZeroStillTestsTheHandler) {
    fake.vector_segment = 0;
    fake.vector_offset = 0x0200;
    mouse_reset();
    EXPECT_EQ(fake.calls, std::vector<uint16_t>{0});
}

TEST_F(MouseTest, ResetAnsweringZeroLeavesTheDriverAbsentForGood) {
    fake.reset_answer = 0;
    mouse_reset();
    mouse_show();
    mouse_reset();
    // Only the first reset got through; the show and the second reset ended before the interrupt.
    EXPECT_EQ(fake.calls, std::vector<uint16_t>{0});
}

TEST_F(MouseTest, PresentDriverGetsEveryCallWithTheRegisters) {
    mouse_reset();
    mouse_show();
    mouse_hide();
    EXPECT_EQ(fake.calls, (std::vector<uint16_t>{0, 1, 2}));
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    mouse_driver(ax, bx, cx, dx);
    EXPECT_EQ(ax, 0xFFFF);
    EXPECT_EQ(bx, 2);
}

TEST_F(MouseTest, FirstCallThatReachesTheDriverDecidesEvenIfNotAReset) {
    // A show answers with AX unchanged (1): non-zero, so the driver counts as present.
    mouse_show();
    // Set only after the show has settled that the driver is there, so this zero answer no longer
    // counts and the hide still arrives as 2.
    fake.reset_answer = 0;
    mouse_reset();
    mouse_hide();
    EXPECT_EQ(fake.calls, (std::vector<uint16_t>{1, 0, 2}));
}

TEST_F(MouseTest, HideAndShowNestThroughTheDriverCounter) {
    mouse_reset();
    mouse_show();
    ASSERT_EQ(fake.show_counter, 0);
    mouse_hide();
    mouse_hide();
    mouse_show();
    // The counter runs -1, 0, -1, -2, -1 up to here: two hides need two shows, and the next one
    // brings it back to 0.
    EXPECT_LT(fake.show_counter, 0);
    mouse_show();
    EXPECT_EQ(fake.show_counter, 0);
}

// The row comes from y and the column from x, each as pixels / 8 + 1: x = 632 gives column 80, y =
// 192 gives row 25. Bit 0 of the button word is left, bit 1 right, and pressed reads as -1.
struct PollCase {
    uint16_t x, y, buttons;
    int16_t row, col, left, right;
};

TEST_F(MouseTest, PollConvertsPixelsAndButtonWord) {
    const PollCase cases[] = {
        {0, 0, 0, 1, 1, 0, 0},
        {632, 192, 1, 25, 80, -1, 0},
        {8, 16, 2, 3, 2, 0, -1},
        {312, 96, 3, 13, 40, -1, -1},
        {0, 0, 4, 1, 1, 0, 0},   // the middle button is neither
        {4, 12, 0, 2, 2, 0, 0},  // half a cell: 1.5 -> 2 and 2.5 -> 2, ties to even
        {20, 28, 0, 4, 4, 0, 0}, // 3.5 -> 4 and 4.5 -> 4
    };
    mouse_reset();
    for (const PollCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " y=" << c.y << " buttons=" << c.buttons);
        fake.x = c.x;
        fake.y = c.y;
        fake.buttons = c.buttons;
        int16_t row = 0, col = 0, left = 0, right = 0;
        mouse_poll(row, col, left, right);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

}  // namespace

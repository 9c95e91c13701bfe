// The INT 33h stand-in: the vector the presence test reads, the register
// protocol of functions 0 to 3, and the show/hide counter.
#include <gtest/gtest.h>

#include "platform/mouse_driver.h"
#include "platform/scripted.h"

namespace {

struct Registers {
    uint16_t ax, bx, cx, dx;
};

// The interrupt changes its arguments in place. Working on a copy leaves the caller's values alone
// and returns all four registers as they stand afterwards.
Registers call(Registers r) {
    mouse_interrupt(r.ax, r.bx, r.cx, r.dx);
    return r;
}

// Each vector takes 4 bytes, so INT 33h lies at 0x33 * 4 = 0xCC, with the offset first and the
// segment 2 bytes above it.
uint8_t handler_first_byte() {
    return memory_byte(low_memory_word(0x00CE), low_memory_word(0x00CC));
}

TEST(MouseDriver, VectorTellsWhetherADriverIsThere) {
    {
        ScriptedBackend machine(false);
        EXPECT_EQ(low_memory_word(0x00CC), 0);
        EXPECT_EQ(low_memory_word(0x00CE), 0);
    }
    {
        ScriptedBackend machine(false);
        machine.use_iret_vector();
        EXPECT_NE(low_memory_word(0x00CE) | low_memory_word(0x00CC), 0);
        // 0xCF is the IRET instruction: the vector is set, but its handler returns at once, which
        // also means no driver.
        EXPECT_EQ(handler_first_byte(), 0xCF);
    }
    {
        ScriptedBackend machine(true);
        EXPECT_NE(low_memory_word(0x00CE) | low_memory_word(0x00CC), 0);
        EXPECT_NE(handler_first_byte(), 0xCF);
    }
}

TEST(MouseDriver, WithoutADriverNoRegisterChanges) {
    for (bool iret : {false, true}) {
        ScriptedBackend machine(false);
        if (iret) machine.use_iret_vector();
        machine.click(3, 3);
        for (uint16_t function : {0, 1, 2, 3}) {
            // Three different values, so a register that was cleared or swapped would show.
            const Registers after = call({function, 11, 22, 33});
            EXPECT_EQ(after.ax, function);
            EXPECT_EQ(after.bx, 11);
            EXPECT_EQ(after.cx, 22);
            EXPECT_EQ(after.dx, 33);
        }
        EXPECT_EQ(machine.blocking_waits(), 0) << "no poll reached the input";
    }
}

TEST(MouseDriver, ResetAnswersInstalled) {
    ScriptedBackend machine;
    const Registers after = call({0, 0, 0, 0});
    // 0xFFFF in AX reports the driver as installed. The reset also leaves the pointer hidden, with
    // the counter at -1.
    EXPECT_EQ(after.ax, 0xFFFF);
    EXPECT_NE(after.bx, 0);
    EXPECT_EQ(mouse_driver_show_counter(), -1);
}

TEST(MouseDriver, ShowAndHideCount) {
    ScriptedBackend machine;
    struct Step { uint16_t function; int counter; };
    // The steps share one machine, so each counter builds on the one before. After two hides from
    // 0 the counter is -2, and it takes two shows to get back to 0.
    const Step steps[] = {
        {0, -1}, {1, 0}, {1, 0},  // showing never goes above 0
        {2, -1}, {2, -2}, {1, -1}, {1, 0}, {0, -1},
    };
    for (const Step& step : steps) {
        call({step.function, 0, 0, 0});
        EXPECT_EQ(mouse_driver_show_counter(), step.counter) << "after function " << step.function;
    }
}

TEST(MouseDriver, PositionInVirtualPixelsAndButtonWord) {
    struct Case { int row, col; uint16_t buttons; uint16_t cx, dx; };
    // Cells count from 1 and are 8 virtual pixels wide and high: row 25, column 80 gives cx = 79 *
    // 8 = 632 and dx = 24 * 8 = 192. Row 99, column 200 is pulled back to that same cell, and row
    // -5, column 0 to the first one.
    const Case cases[] = {
        {1, 1, 1, 0, 0},
        {25, 80, 2, 632, 192},
        {13, 41, 3, 320, 96},
        {7, 2, 4, 8, 48},          // the middle button is bit 2
        {99, 200, 1, 632, 192},    // clamped to the screen
        {-5, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ScriptedBackend machine;
        machine.mouse(c.row, c.col, c.buttons);
        const Registers after = call({3, 0, 0, 0});
        EXPECT_EQ(after.ax, 3);
        EXPECT_EQ(after.bx, c.buttons) << c.row << "," << c.col;
        EXPECT_EQ(after.cx, c.cx) << c.row << "," << c.col;
        EXPECT_EQ(after.dx, c.dx) << c.row << "," << c.col;
    }
}

TEST(MouseDriver, ResizeAndResumeReleaseHeldButtons) {
    for (bool resize : {true, false}) {
        ScriptedBackend machine;
        machine.mouse(4, 6, 3);
        if (resize) {
            machine.resize();
        } else {
            machine.resume();
        }
        // The release waits behind the press: the first poll still reports both buttons, and only
        // the next one shows them up.
        EXPECT_EQ(call({3, 0, 0, 0}).bx, 3);
        const Registers after = call({3, 0, 0, 0});
        EXPECT_EQ(after.bx, 0);
        EXPECT_EQ(after.cx, 40) << "the pointer stays where it was";
        EXPECT_EQ(after.dx, 24);
    }
}

}  // namespace

// One reset for the whole program: what a run changed in any module is back
// to its start value after program_state_reset, which app_start and every new
// scripted machine run.
#include "failure_box.h"
#include "app_fixture.h"
#include "controls/button.h"
#include "events/event_loop.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/program_state.h"
#include "window/tables.h"
#include "window/window.h"

namespace {

TEST_F(AppTest, OneResetPutsEveryModuleBackAsAtStart) {
    value_slot_store(brightness_slot, "50");
    value_slot_store(gamma_slot, "1");
    command_tail = "LOG";
    int16_t row1 = 2, col1 = 2, row2 = 24, col2 = 79;
    window_open(1, row1, col1, row2, col2, 0, 7, 0, 7, 15, 0, 0, 0, -1, 1, "");
    button_open(15, PUSH_FOCUS, "Go", 23, 2, 0, 0, BUTTON_PUSH);
    event_report.event_code = EVENT_ENTER;
    primary_click = 0;
    failure_box_later({"The values were not saved."}, "");
    machine->extended(SCAN_INSERT);
    keyboard_read();  // Ins flips the Insert bit
    ASSERT_NE(keyboard_shift_flags(), 0);
    ASSERT_EQ(mouse_driver_show_counter(), 0);

    program_state_reset();

    EXPECT_EQ(slot_text(brightness_slot), NO_VALUE);
    EXPECT_EQ(slot_text(gamma_slot), NO_VALUE);
    EXPECT_EQ(command_tail, "");
    EXPECT_EQ(start_directory, "");
    EXPECT_EQ(window_count, 0);
    EXPECT_EQ(button_count, 0);
    EXPECT_EQ(window_table[1].handle, 0);
    EXPECT_EQ(button_table[1].handle, 0);
    EXPECT_EQ(event_inquire(EVENT_TAKE), EVENT_NONE);
    EXPECT_EQ(primary_click, -1);
    EXPECT_EQ(keyboard_shift_flags(), 0);
    EXPECT_EQ(mouse_driver_show_counter(), -1);
    for (int row = 1; row <= SCREEN_ROWS; ++row) EXPECT_EQ(ScriptedBackend::row_text(row), std::string(80, ' '));
    // No failure box is left waiting: showing the pending one opens nothing.
    app_start_toolkit();
    EXPECT_NO_THROW(failure_box_show_pending());
    EXPECT_EQ(window_count, 0);
}

}  // namespace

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
#ifndef _WIN32
#include "platform/terminal/terminfo_db.h"
#endif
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
#ifndef _WIN32
    terminfo_expand("%p1%PA", 7, 0);  // a static variable, kept for the next expansion
    ASSERT_EQ(terminfo_expand("%gA%d", 0, 0), "7");
#endif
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
#ifndef _WIN32
    EXPECT_EQ(terminfo_expand("%gA%d", 0, 0), "0");
#endif
    for (int row = 1; row <= SCREEN_ROWS; ++row) EXPECT_EQ(ScriptedBackend::row_text(row), std::string(80, ' '));
    // No failure box is left waiting: showing the pending one opens nothing.
    app_start_toolkit();
    EXPECT_NO_THROW(failure_box_show_pending());
    EXPECT_EQ(window_count, 0);
}

// The whole program is linked here: every entry of the list in
// program_state.h has its reset registered, once (terminfo's variables are the
// POSIX host's). An entry whose registration was forgotten, or a second
// registration under one entry, shows here.
TEST(ProgramState, EveryEntryOfTheListIsResetOnce) {
    for (int i = 0; i < static_cast<int>(ProgramState::COUNT); ++i) {
        const auto state = static_cast<ProgramState>(i);
#ifdef _WIN32
        if (state == ProgramState::TERMINFO_VARIABLES) {
            EXPECT_EQ(program_state_registrations(state), 0);
            continue;
        }
#endif
        EXPECT_EQ(program_state_registrations(state), 1) << "entry " << i << " of ProgramState";
    }
}

}  // namespace

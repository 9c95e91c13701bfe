// The event loop: waits in the current window for one keyboard or mouse event,
// editing the focused edit field in place, and leaves it in the event report.
#pragma once

#include <cstdint>

constexpr int16_t EVENT_NONE = 0;  // before the first event
constexpr int16_t EVENT_BUTTON = 1;
constexpr int16_t EVENT_EDIT_FIELD = 2;
constexpr int16_t EVENT_WINDOW = 3;
constexpr int16_t EVENT_ENTER = 6;
constexpr int16_t EVENT_TAB = 7;
constexpr int16_t EVENT_BACK_TAB = 8;
constexpr int16_t EVENT_ESCAPE = 9;
constexpr int16_t EVENT_UP = 10;
constexpr int16_t EVENT_DOWN = 11;
constexpr int16_t EVENT_LEFT = 12;
constexpr int16_t EVENT_RIGHT = 13;
constexpr int16_t EVENT_SPACE = 14;
constexpr int16_t EVENT_HOME = 16;
constexpr int16_t EVENT_END = 17;
constexpr int16_t EVENT_PAGE_UP = 18;
constexpr int16_t EVENT_PAGE_DOWN = 19;
constexpr int16_t EVENT_HELP = 59;
// The codes of window features this toolkit does not have (the close corner,
// resizing, moving): kept free, never reported by the loop.
constexpr int16_t EVENT_WINDOW_FEATURES[] = {4, 5, 20};

// What event_inquire gives: EVENT_TAKE makes the pending event the last one
// and returns its code; the others read the last event.
constexpr int16_t EVENT_TAKE = 0;
constexpr int16_t EVENT_LAST_BUTTON = 1;
constexpr int16_t EVENT_LAST_EDIT_FIELD = 2;
constexpr int16_t EVENT_LAST_WINDOW = 3;
constexpr int16_t EVENT_LAST_ROW = 17;
constexpr int16_t EVENT_LAST_COL = 18;
constexpr int16_t EVENT_LAST_SCROLL = 19;

struct EventReport {
    int16_t event_code;
    int16_t event_button, event_edit_field, event_window;
    int16_t event_close_window, event_scroll, event_row, event_col;
    int16_t last_button, last_edit_field, last_window;
    int16_t last_close_window, last_scroll, last_row, last_col;
};
extern EventReport event_report;

// 0 when the last mouse check found the right button down, -1 otherwise.
extern int16_t primary_click;

void event_loop(int16_t start_button, int16_t start_edit_field);
// Any other selector gives 0.
int16_t event_inquire(int16_t selector);

// Back to the state at program start (tests).
void event_module_reset();

// The alert box: a modal window with lines of text above a separator and one
// to three push buttons (handles 1..n) on its last row. It runs its own event
// loop until a button is chosen, then closes, giving back the screen beneath.
#include "alert/alert_box.h"

#include <string>

#include "controls/button.h"
#include "events/event_loop.h"
#include "platform/video.h"
#include "window/output.h"
#include "window/window.h"

namespace {

constexpr int16_t ALERT_TEXT_FORE = 15;
constexpr int16_t ALERT_TEXT_BACK = 4;
constexpr int16_t ALERT_WINDOW_FORE = 7;
constexpr int16_t ALERT_WINDOW_BACK = 4;
constexpr int16_t ALERT_HIGHLIGHT = 15;
constexpr int16_t ALERT_BORDER = 1;
constexpr int16_t ALERT_MODAL = -1;
constexpr int16_t MAX_ALERT_BUTTONS = 3;
// Columns at least before, between and after the buttons.
constexpr int16_t MIN_BUTTON_GAP = 3;
// A line of text, the separator and the buttons' row.
constexpr int16_t MIN_HEIGHT = 3;

struct AlertButtons {
    std::string label[MAX_ALERT_BUTTONS];
    int16_t n;
    int16_t label_total;
};

// Missing labels close up so that the buttons are numbered 1..n: no first
// label means a lone "OK", no second label drops the third.
AlertButtons alert_labels(std::string_view button1, std::string_view button2, std::string_view button3) {
    AlertButtons buttons{{std::string(button1), std::string(button2), std::string(button3)}, 0, 0};
    if (buttons.label[0].empty()) {
        buttons.label[0] = "OK";
        buttons.label[1].clear();
        buttons.label[2].clear();
    }
    if (buttons.label[1].empty()) buttons.label[2].clear();
    for (const std::string& label : buttons.label) {
        if (label.empty()) continue;
        buttons.n++;
        buttons.label_total = static_cast<int16_t>(buttons.label_total + label.size());
    }
    return buttons;
}

// The spacing s goes before the first button and between neighbours.
void alert_open_buttons(const AlertButtons& buttons, int16_t width, int16_t height) {
    int16_t spacing =
        static_cast<int16_t>((width - buttons.label_total - BUTTON_LABEL_EXTRA * buttons.n) / (buttons.n + 1));
    int16_t col = static_cast<int16_t>(spacing + 1);
    for (int16_t i = 0; i < buttons.n; i++) {
        button_open(static_cast<int16_t>(i + 1), i == 0 ? PUSH_FOCUS : PUSH_NORMAL, buttons.label[i], height, col, 0,
                    0, BUTTON_PUSH);
        col = static_cast<int16_t>(col + buttons.label[i].size() + BUTTON_LABEL_EXTRA + spacing);
    }
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

int16_t alert_escape_result(const AlertButtons& buttons) {
    int16_t result = 0;
    for (int16_t i = 0; i < MAX_ALERT_BUTTONS; i++)
        if (upper(buttons.label[i]) == "CANCEL") result = static_cast<int16_t>(i + 1);
    return result;
}

void alert_move_focus(int16_t& focus, int16_t next) {
    button_set_state(focus, PUSH_NORMAL);
    focus = next;
    button_set_state(focus, PUSH_FOCUS);
}

// Waits until a button is chosen; Tab and Shift+Tab cycle the focus.
int16_t alert_choose(const AlertButtons& buttons) {
    int16_t n = buttons.n;
    int16_t focus = 1;
    for (;;) {
        event_loop(focus, 0);
        switch (event_inquire(EVENT_TAKE)) {
            case EVENT_BUTTON: return event_inquire(EVENT_LAST_BUTTON);
            case EVENT_ENTER:
            case EVENT_SPACE: return focus;
            case EVENT_TAB: alert_move_focus(focus, static_cast<int16_t>(focus % n + 1)); break;
            case EVENT_BACK_TAB: alert_move_focus(focus, static_cast<int16_t>((n + focus - 2) % n + 1)); break;
            case EVENT_ESCAPE: return alert_escape_result(buttons);
            default: break;
        }
    }
}

}  // namespace

int16_t alert_box(int16_t print_mode, std::string_view text, int16_t row1, int16_t col1, int16_t row2,
                  int16_t col2, std::string_view button1, std::string_view button2, std::string_view button3) {
    // The frame needs a row and a column on every side of the interior, so a
    // rectangle window_open would refuse is refused here, before anything shows.
    if (row1 < 2 || row2 > SCREEN_ROWS - 1 || col1 < 2 || col2 > SCREEN_COLS - 1) return 0;
    AlertButtons buttons = alert_labels(button1, button2, button3);
    int16_t handle = window_next_free();
    if (handle == 0) return 0;
    int16_t width = static_cast<int16_t>(col2 - col1 + 1);
    int16_t height = static_cast<int16_t>(row2 - row1 + 1);
    const int needed = buttons.label_total + BUTTON_LABEL_EXTRA * buttons.n + MIN_BUTTON_GAP * (buttons.n + 1);
    if (needed > width || height < MIN_HEIGHT) return 0;

    window_open(handle, row1, col1, row2, col2, ALERT_TEXT_FORE, ALERT_TEXT_BACK, ALERT_WINDOW_FORE,
                ALERT_WINDOW_BACK, ALERT_HIGHLIGHT, 0, 0, 0, ALERT_MODAL, ALERT_BORDER, "");
    window_line(static_cast<int16_t>(height - 1));  // above the buttons' row
    window_print_lines(print_mode, text);  // lines that do not fit scroll the window
    alert_open_buttons(buttons, width, height);
    int16_t result = alert_choose(buttons);
    window_close(handle);
    return result;
}

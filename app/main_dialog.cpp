// The main dialog: opening, the event table, the focus cycles, the help rule
// and the help area.
#include "app/main_dialog.h"

#include <algorithm>
#include <string>

#include "app/app.h"
#include "failure_box.h"
#include "app/message_box.h"
#include "app/profile.h"
#include "controls/button.h"
#include "controls/edit_field.h"
#include "events/event_loop.h"
#include "general/general.h"
#include "mouse/mouse.h"
#include "platform/video.h"
#include "window/output.h"
#include "window/tables.h"
#include "window/window.h"

namespace {

// The focus is kept in two numbers: a current_button of 0 means an edit field has it and
// current_edit_field names which; any other value is the id of the focused button. A difference
// between help_text and shown_help_text is what makes help_area_refresh redraw.
struct DialogState {
    int16_t current_button = BUTTON_GO;
    int16_t current_edit_field = 1;  // names no field until one gets the focus
    std::string help_text{HELP_INTRO};
    // Empty at the start, so it differs from the intro and the first refresh prints that.
    std::string shown_help_text;
    bool quit_requested = false;
};

constexpr int16_t WRAPPED = 2;  // window_print mode that continues on the next rows
constexpr int16_t COLOUR_BLACK = 0, COLOUR_RED = 4, COLOUR_CYAN = 3, COLOUR_LIGHT_GREY = 7, COLOUR_WHITE = 15;
constexpr int16_t HELP_CAPTION_ROW = 15;
constexpr int16_t LOWER_SEPARATOR_ROW = 22;
constexpr int16_t HELP_TEXT_ROW = 17;
constexpr int16_t TEXT_COL = 2;
constexpr int16_t FIELD_COL = 18;
constexpr int16_t FIELD_WIDTH = 10;
constexpr int16_t FIELD_MAX_LENGTH = 10;
constexpr int16_t BUTTON_ROW = 23;
constexpr int16_t HELP_BOX_WIDTH = 50, HELP_BOX_HEIGHT = 10;
constexpr int16_t ABOUT_BOX_WIDTH = 50, ABOUT_BOX_HEIGHT = 11;
constexpr int16_t QUIT_BOX_WIDTH = 30, QUIT_BOX_HEIGHT = 4;
constexpr int16_t YES = 1;
// The help area on the screen; 8 lines scrolled off its 6 rows blank it.
constexpr int16_t HELP_AREA_TOP = 17, HELP_AREA_LEFT = 3, HELP_AREA_BOTTOM = 22, HELP_AREA_RIGHT = 79;
constexpr int16_t HELP_AREA_BLANKING_LINES = 8;

struct FieldLayout {
    int16_t id;
    std::string_view label;
    // A reference to the global slot, whose text is read when the field is opened, not when the
    // table is built.
    const ValueSlot& slot;
    int16_t row;
};

struct ButtonLayout {
    int16_t id;
    std::string_view text;
    int16_t col;
    int16_t state;
};

// Tab steps through ids, so the columns rise in id order to make the focus travel from left to
// right. Only Go opens with the focus mark, which has to match the initial current_button.
constexpr ButtonLayout BUTTONS[] = {
    {BUTTON_GO, "Go", 2, PUSH_FOCUS},
    {BUTTON_EXIT, "Exit", 22, PUSH_NORMAL},
    {BUTTON_HELP, "Help", 38, PUSH_NORMAL},
    {BUTTON_ABOUT, "About", 55, PUSH_NORMAL},
};

void help_area_refresh(DialogState& dialog);

// The dialog's window, its fields and buttons, and the help text.
void dialog_open(DialogState& dialog) {
    // These are the screen edges of the interior; the frame lies outside them, its top on row 1.
    // Rows given to the window count from the interior, so window row 15 is screen row 16.
    int16_t row1 = 2, col1 = 2, row2 = 24, col2 = 79;
    window_open(MAIN_WINDOW, row1, col1, row2, col2, COLOUR_BLACK, COLOUR_LIGHT_GREY, COLOUR_BLACK,
                COLOUR_LIGHT_GREY, COLOUR_WHITE, 0, 0, 0, -1, 1, "");
    window_line(HELP_CAPTION_ROW);
    window_locate(HELP_CAPTION_ROW, TEXT_COL);
    window_print(WRAPPED, "Help");
    window_line(LOWER_SEPARATOR_ROW);
    // The title sits in the top border, written straight onto the screen.
    text_locate(1, static_cast<int>(40 - DIALOG_TITLE.size() / 2));
    text_color(COLOUR_WHITE, COLOUR_RED);
    text_write(DIALOG_TITLE);
    cursor_show(true);
    cursor_shape(4, 7);
    mouse_hide();
    const FieldLayout fields[] = {
        {EDIT_BRIGHTNESS, "Brightness", brightness_slot, 8},
        {EDIT_GAMMA, "Gamma", gamma_slot, 11},
    };
    for (const FieldLayout& field : fields) {
        edit_field_open_labelled(field.id, field.label, value_slot_read(field.slot), field.row, FIELD_COL,
                                 COLOUR_BLACK, COLOUR_CYAN, FIELD_WIDTH, FIELD_MAX_LENGTH);
    }
    mouse_show();
    for (const ButtonLayout& button : BUTTONS) {
        button_open(button.id, button.state, button.text, BUTTON_ROW, button.col, 0, 0, BUTTON_PUSH);
    }
    help_area_refresh(dialog);
}

// Does nothing while the wanted text is already on the screen, so it can be called after each
// event.
void help_area_refresh(DialogState& dialog) {
    if (dialog.help_text == dialog.shown_help_text) return;
    mouse_hide();
    int16_t top = HELP_AREA_TOP, left = HELP_AREA_LEFT, bottom = HELP_AREA_BOTTOM, right = HELP_AREA_RIGHT;
    // Screen rows 17 to 22 are window rows 16 to 21, which keeps the blanking clear of the
    // separators at 15 and 22. The colour comes from the current window, so the dialog's window
    // must be the current one here.
    screen_scroll(top, left, bottom, right, HELP_AREA_BLANKING_LINES, window_table[window_current()].window_back);
    mouse_show();
    // From here the two texts are equal again, which lets help_rule choose by focus after the next
    // event.
    dialog.shown_help_text = dialog.help_text;
    window_locate(HELP_TEXT_ROW, TEXT_COL);
    // Wrapped printing of an empty part prints nothing and leaves the cursor.
    window_print_lines(WRAPPED, dialog.shown_help_text);
}

// The marks change before report_message because a message box returns only once it is left; until
// then the button it belongs to looks focused. In log mode no box opens and the marks go straight
// back.
void show_box(int16_t own_button, std::string_view text, int16_t width, int16_t height) {
    button_set_state(BUTTON_GO, PUSH_NORMAL);
    button_set_state(own_button, PUSH_FOCUS);
    report_message(text, width, height);
    button_set_state(BUTTON_GO, PUSH_FOCUS);
    button_set_state(own_button, PUSH_NORMAL);
}

void show_help_box() { show_box(BUTTON_HELP, HELP_BOX_TEXT, HELP_BOX_WIDTH, HELP_BOX_HEIGHT); }
void show_about_box() { show_box(BUTTON_ABOUT, ABOUT_BOX_TEXT, ABOUT_BOX_WIDTH, ABOUT_BOX_HEIGHT); }

// The caller must make sure that the step stays within Go to About, since nothing is checked here;
// both focus functions handle the end buttons before they call it.
void move_button_focus(DialogState& dialog, int16_t step) {
    button_set_state(dialog.current_button, PUSH_NORMAL);
    dialog.current_button = static_cast<int16_t>(dialog.current_button + step);
    button_set_state(dialog.current_button, PUSH_FOCUS);
}

// The cycle runs Go, Exit, Help, About, Brightness, Gamma and back to Go.
void focus_forward(DialogState& dialog) {
    // A start line after the end line: the cursor is shown but has no shape.
    cursor_show(true);
    cursor_shape(7, 6);
    if (dialog.current_button == 0) {
        // From Brightness the number goes from 2 to 3 and Gamma gets the focus; from Gamma it
        // becomes 4, past the last field, so Go takes over.
        if (++dialog.current_edit_field > EDIT_GAMMA) {
            dialog.current_edit_field = 0;
            dialog.current_button = BUTTON_GO;
        }
    } else if (dialog.current_button == BUTTON_ABOUT) {
        dialog.current_button = 0;
        dialog.current_edit_field = EDIT_BRIGHTNESS;
    } else {
        move_button_focus(dialog, 1);
    }
}

void focus_backward(DialogState& dialog) {
    if (dialog.current_button == BUTTON_GO) {
        dialog.current_edit_field = EDIT_GAMMA;
        dialog.current_button = 0;
    } else if (dialog.current_button == 0) {
        // From Gamma 3 becomes 2, which is Brightness; from Brightness 2 becomes 1, which names no
        // field, so the focus passes to About.
        if (--dialog.current_edit_field == 1) {
            dialog.current_button = BUTTON_ABOUT;
            // Stepping back from Go to Gamma leaves Go's mark alone, so it is cleared here before
            // About gets its own.
            button_set_state(BUTTON_GO, PUSH_NORMAL);
            button_set_state(BUTTON_ABOUT, PUSH_FOCUS);
        }
    } else {
        move_button_focus(dialog, -1);
    }
}

// Go and Exit act only when primary_click is set; any other click on them just changes the help
// text. Help and About open their box either way.
void on_button(DialogState& dialog) {
    dialog.current_button = event_inquire(EVENT_LAST_BUTTON);
    dialog.current_edit_field = 0;
    const bool primary = primary_click != 0;
    switch (dialog.current_button) {
        case BUTTON_GO:
            if (primary) profile_apply();
            dialog.help_text = primary ? HELP_INTRO : HELP_GO_EXIT;
            break;
        case BUTTON_EXIT:
            if (primary) dialog.quit_requested = true;
            dialog.help_text = HELP_GO_EXIT;
            break;
        case BUTTON_HELP: show_help_box(); break;
        case BUTTON_ABOUT: show_about_box(); break;
        default: break;
    }
    // Reset once the click is handled, so that it does not count for a later button event.
    primary_click = 0;
}

// Enter and Space on a focused button; they differ only on Go and on a field.
void on_activate(DialogState& dialog, bool enter) {
    switch (dialog.current_button) {
        case BUTTON_EXIT: dialog.quit_requested = true; break;
        case BUTTON_HELP: show_help_box(); break;
        case BUTTON_ABOUT: show_about_box(); break;
        case BUTTON_GO:
            if (enter) profile_apply();
            else dialog.quit_requested = true;  // Space on Go leaves without writing
            break;
        // With the focus on a field, Enter applies the profile just as on Go, and Space does
        // nothing.
        default:
            if (enter) profile_apply();
            break;
    }
}

// Acts on one event; false when the help rule is to be skipped: for no event,
// a window event and the window features' codes.
bool dialog_handle(DialogState& dialog, int16_t code) {
    if (code == EVENT_NONE || code == EVENT_WINDOW || std::ranges::count(EVENT_WINDOW_FEATURES, code) != 0) return false;
    switch (code) {
        case EVENT_EDIT_FIELD:
            dialog.current_button = 0;
            dialog.current_edit_field = event_inquire(EVENT_LAST_EDIT_FIELD);
            break;
        case EVENT_BUTTON: on_button(dialog); break;
        case EVENT_ENTER: on_activate(dialog, true); break;
        case EVENT_SPACE: on_activate(dialog, false); break;
        case EVENT_ESCAPE:
            // The box has no CANCEL button, so Escape inside it returns 0, which is not YES, and
            // the dialog stays open.
            if (message_box(QUIT_TEXT, QUIT_BOX_WIDTH, QUIT_BOX_HEIGHT, "YES", "NO", "") == YES) {
                dialog.quit_requested = true;
            }
            break;
        case EVENT_HELP: show_help_box(); break;
        case EVENT_TAB: focus_forward(dialog); break;
        case EVENT_BACK_TAB: focus_backward(dialog); break;
        // Codes without a case still return true, so the help rule runs for them too.
        default: break;
    }
    return true;
}

// A help text that a handler changed wins; otherwise the focus decides.
void help_rule(DialogState& dialog) {
    // A handler that sets the text already on the screen counts as no change, and the focus
    // decides after all.
    if (dialog.help_text != dialog.shown_help_text) return;
    switch (dialog.current_button) {
        case 0:
            if (dialog.current_edit_field == EDIT_BRIGHTNESS) dialog.help_text = HELP_BRIGHTNESS;
            if (dialog.current_edit_field == EDIT_GAMMA) dialog.help_text = HELP_GAMMA;
            break;
        // The intro shown at the start therefore gives way to this text after the first handled
        // event that leaves the focus on Go.
        case BUTTON_GO: case BUTTON_EXIT: dialog.help_text = HELP_GO_EXIT; break;
        case BUTTON_HELP: case BUTTON_ABOUT: dialog.help_text = HELP_INTRO; break;
        default: break;
    }
}

}  // namespace

// The state is dropped on return, so nothing tracks the focus of the dialog left open.
void main_dialog_open() {
    DialogState dialog;
    dialog_open(dialog);
}

void main_dialog_run() {
    DialogState dialog;
    dialog_open(dialog);
    failure_box_show_pending();  // a failed export, before the first wait
    while (!dialog.quit_requested) {
        event_loop(dialog.current_button, dialog.current_edit_field);
        if (dialog_handle(dialog, event_inquire(EVENT_TAKE))) help_rule(dialog);
        // Runs even when the help rule was skipped, and once more after the event that asks to
        // quit, since the loop tests quit_requested only at its top.
        help_area_refresh(dialog);
    }
    window_close(MAIN_WINDOW);
}

// Buttons: opening with validation, drawing by kind and state, state changes,
// and removal that keeps button_table packed. All drawing goes through
// control_write, so nothing lands outside the owning window's interior.
#include "controls/button.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "mouse/mouse.h"
#include "platform/video.h"
#include "window/output.h"
#include "window/tables.h"
#include "window/window.h"

namespace {

constexpr char UP_ARROW = 24;
constexpr char DOWN_ARROW = 25;
constexpr char RIGHT_ARROW = 26;
constexpr char LEFT_ARROW = 27;
constexpr char TRACK = static_cast<char>(176);   // light shade
constexpr char THUMB = static_cast<char>(219);   // full block
constexpr char OPTION_DOT = static_cast<char>(249);
constexpr int SCROLL_FORE = 0;  // scroll bars: black on light grey
constexpr int SCROLL_BACK = 7;
constexpr int OPTION_DOT_FORE = 4;  // red

// The states each kind takes at open, indexed by kind; kind 0 takes none.
struct StateRange {
    int16_t lowest, highest;
};
constexpr StateRange ACCEPTED_STATES[] = {
    {1, 0},                        // no such kind
    {PUSH_NORMAL, PUSH_PRESSED},   // push button
    {1, 2},                        // check box: off, on
    {1, 2},                        // option button: off, on
    {INT16_MIN, INT16_MAX},        // press area
    {INT16_MIN, INT16_MAX},        // release area
    {INT16_MIN, INT16_MAX},        // vertical scroll bar: thumb position
    {INT16_MIN, INT16_MAX},        // horizontal scroll bar: thumb position
};

bool state_accepted(int16_t kind, int16_t state) {
    if (kind < BUTTON_PUSH || kind > BUTTON_HSCROLL) return false;
    return ACCEPTED_STATES[kind].lowest <= state && state <= ACCEPTED_STATES[kind].highest;
}

int16_t saturate(int value) { return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX)); }

// A scroll bar's thumb is raised to 1, then lowered to the track's length (a
// bar without a track thus ends up at or before its first arrow); other kinds
// keep their state.
int16_t state_in_track(int16_t kind, int16_t state, int16_t row1, int16_t col1, int16_t row2, int16_t col2) {
    int track;
    if (kind == BUTTON_VSCROLL) {
        track = row2 - row1 - 1;
    } else if (kind == BUTTON_HSCROLL) {
        track = col2 - col1 - 1;
    } else {
        return state;
    }
    return saturate(std::min(std::max<int>(state, 1), track));
}

// One differently coloured piece of a button's row.
struct Piece {
    std::string text;
    int fore, back;
};

void write_pieces(int row, int col, const std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
        control_write(row, col, piece.fore, piece.back, piece.text);
        col += static_cast<int>(piece.text.size());
    }
}

std::string button_label(const ButtonRecord& button) { return fixed_text_trimmed(button.text, BUTTON_TEXT_LENGTH); }

// The row of a push button, check box or option button; nothing for a state
// its kind does not take, nor for the invisible areas.
std::vector<Piece> label_pieces(const ButtonRecord& button) {
    if (button.kind > BUTTON_OPTION || !state_accepted(button.kind, button.state)) return {};
    const WindowRecord& window = window_table[button.window];
    const std::string label = button_label(button);
    const int fore = window.text_fore, back = window.text_back, highlight = window.highlight_fore;
    const bool on = button.state == 2;
    switch (button.kind) {
        case BUTTON_PUSH:
            if (button.state == PUSH_FOCUS) {
                return {{"<", highlight, back}, {" " + label + " ", fore, back}, {">", highlight, back}};
            }
            if (button.state == PUSH_PRESSED) return {{"< " + label + " >", back, fore}};
            return {{"< " + label + " >", fore, back}};
        case BUTTON_CHECK_BOX:
            return {{(on ? "[X] " : "[ ] ") + label, fore, back}};
        default:  // option button
            if (on) return {{"(", fore, back}, {std::string(1, OPTION_DOT), OPTION_DOT_FORE, back}, {") " + label, fore, back}};
            return {{"( ) " + label, fore, back}};
    }
}

void scroll_cell(int row, int col, char character) {
    control_write(row, col, SCROLL_FORE, SCROLL_BACK, std::string_view(&character, 1));
}

// Rows from..to of the current window that lie inside its interior.
std::pair<int, int> visible_rows(int from, int to) {
    return {std::max(from, 1), std::min(to, static_cast<int>(window_rows(current_window)))};
}

void draw_vscroll(const ButtonRecord& button) {
    scroll_cell(button.row1, button.col1, UP_ARROW);
    const auto [first, last] = visible_rows(button.row1 + 1, button.row2 - 1);
    for (int row = first; row <= last; ++row) {
        scroll_cell(row, button.col1, row == button.row1 + button.state ? THUMB : TRACK);
    }
    scroll_cell(button.row2, button.col1, DOWN_ARROW);
}

void draw_hscroll(const ButtonRecord& button) {
    const int track = std::max(button.col2 - button.col1 - 1, 0);
    write_pieces(button.row1, button.col1,
                 {{std::string(1, LEFT_ARROW), SCROLL_FORE, SCROLL_BACK},
                  {std::string(track, TRACK), SCROLL_FORE, SCROLL_BACK},
                  {std::string(1, RIGHT_ARROW), SCROLL_FORE, SCROLL_BACK}});
    scroll_cell(button.row1, button.col1 + button.state, THUMB);
}

void paint_thumb_cell(const ButtonRecord& button, int state, char character) {
    if (button.kind == BUTTON_VSCROLL) {
        scroll_cell(button.row1 + state, button.col1, character);
    } else {
        scroll_cell(button.row1, button.col1 + state, character);
    }
}

void draw(const ButtonRecord& button) {
    if (button.kind == BUTTON_VSCROLL) {
        draw_vscroll(button);
    } else if (button.kind == BUTTON_HSCROLL) {
        draw_hscroll(button);
    } else {
        write_pieces(button.row1, button.col1, label_pieces(button));
    }
}

// Blanks the button's cells in the window's own colours.
void erase(const ButtonRecord& button) {
    const WindowRecord& window = window_table[button.window];
    const int fore = window.window_fore, back = window.window_back;
    if (button.kind <= BUTTON_OPTION) {
        control_write(button.row1, button.col1, fore, back, std::string(button_label(button).size() + BUTTON_LABEL_EXTRA, ' '));
    } else if (button.kind == BUTTON_VSCROLL) {
        const auto [first, last] = visible_rows(button.row1, button.row2);
        for (int row = first; row <= last; ++row) control_write(row, button.col1, fore, back, " ");
    } else if (button.kind == BUTTON_HSCROLL) {
        control_write(button.row1, button.col1, fore, back, std::string(std::max(button.col2 - button.col1 + 1, 0), ' '));
    }
}


// Erases the button at this position and closes the gap in the table.
void close_at(int16_t position) {
    mouse_hide();
    erase(button_table[position]);
    mouse_show();
    std::copy(button_table + position + 1, button_table + button_count + 1, button_table + position);
    button_table[button_count] = free_button_record();
    --button_count;
}

void report_refusal(int16_t kind, int16_t state) {
    mouse_hide();
    text_write("Cannot open button: kind " + std::to_string(kind) + " does not take state " + std::to_string(state));
    text_new_line();
    mouse_show();
}

}  // namespace

int16_t button_find(int16_t handle) { return control_find(button_table, button_count, handle); }

void button_open(int16_t handle, int16_t state, std::string_view text, int16_t row1, int16_t col1,
                 int16_t row2, int16_t col2, int16_t kind) {
    if (!current_window_valid()) return;
    if (control_window_sizable() && kind < BUTTON_VSCROLL) return;
    state = state_in_track(kind, state, row1, col1, row2, col2);
    if (!state_accepted(kind, state)) {
        report_refusal(kind, state);
        return;
    }
    button_close(handle);
    if (button_count >= MAX_BUTTONS) return;  // a full table takes no more
    ButtonRecord& button = button_table[++button_count];
    button.handle = handle;
    button.window = current_window;
    fixed_text_store(button.text, BUTTON_TEXT_LENGTH, text);
    button.state = state;
    button.row1 = row1;
    button.col1 = col1;
    button.row2 = row2;
    button.col2 = col2;
    button.kind = kind;
    button_show(handle);
}

void button_show(int16_t handle) {
    const int16_t position = button_find(handle);
    if (position == 0) return;
    mouse_hide();
    draw(button_table[position]);
    mouse_show();
}

void button_set_state(int16_t handle, int16_t state) {
    const int16_t position = button_find(handle);
    if (position != 0) {
        ButtonRecord& button = button_table[position];
        if (button.kind == BUTTON_VSCROLL || button.kind == BUTTON_HSCROLL) {
            if (state != button.state) {
                mouse_hide();
                paint_thumb_cell(button, button.state, TRACK);
                paint_thumb_cell(button, state, THUMB);
                mouse_show();
                button.state = state;
            }
        } else if (button.kind <= BUTTON_OPTION && state_accepted(button.kind, state)) {
            button.state = state;
        }
    }
    button_show(handle);
}

void button_toggle(int16_t handle) {
    const int16_t position = button_find(handle);
    if (position != 0) {
        int16_t& state = button_table[position].state;
        if (state == 1 || state == 2) state = static_cast<int16_t>(3 - state);
    }
    button_show(handle);
}

int16_t button_inquire(int16_t handle) {
    const int16_t position = button_find(handle);
    return position == 0 ? 0 : button_table[position].state;
}

void button_close(int16_t handle) { control_close(button_table, button_count, handle, close_at); }

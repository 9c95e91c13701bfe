// The dialog's screen as main_dialog_run lays it out, with the help text shown.
#include "bench/inner/dialog_scene.h"

#include <cstring>
#include <string_view>

#include "app/main_dialog.h"
#include "controls/button.h"
#include "controls/edit_field.h"
#include "mouse/mouse.h"
#include "window/output.h"
#include "window/tables.h"
#include "window/window.h"

namespace {

constexpr int16_t BLACK = 0, RED = 4, CYAN = 3, LIGHT_GREY = 7, WHITE = 15;
constexpr int16_t WRAPPED = 2;  // window_print mode that goes on to the next row

struct Field {
    int16_t id;
    std::string_view label, text;
    int16_t row;
};
constexpr Field FIELDS[] = {{EDIT_BRIGHTNESS, "Brightness", "1", 8}, {EDIT_GAMMA, "Gamma", "2.5", 11}};

struct Button {
    int16_t id;
    std::string_view text;
    int16_t col, state;
};
constexpr Button BUTTONS[] = {{BUTTON_GO, "Go", 2, PUSH_FOCUS},
                              {BUTTON_EXIT, "Exit", 22, PUSH_NORMAL},
                              {BUTTON_HELP, "Help", 38, PUSH_NORMAL},
                              {BUTTON_ABOUT, "About", 55, PUSH_NORMAL}};

}  // namespace

void dialog_scene_open() {
    tables_dimension();
    video_clear();
    mouse_reset();
    window_init();
    dialog_window_open();
}

void dialog_window_open() {
    int16_t row1 = 2, col1 = 2, row2 = 24, col2 = 79;
    window_open(MAIN_WINDOW, row1, col1, row2, col2, BLACK, LIGHT_GREY, BLACK, LIGHT_GREY, WHITE, 0, 0, 0, -1,
                1, "");
    window_line(15);
    window_locate(15, 2);
    window_print(WRAPPED, "Help");
    window_line(22);
    text_locate(1, static_cast<int>(40 - DIALOG_TITLE.size() / 2));
    text_color(WHITE, RED);
    text_write(DIALOG_TITLE);
    for (const Field& field : FIELDS)
        edit_field_open_labelled(field.id, field.label, field.text, field.row, 18, BLACK, CYAN, 10, 10);
    for (const Button& button : BUTTONS) button_open(button.id, button.state, button.text, 23, button.col, 0, 0, BUTTON_PUSH);
    window_locate(17, 2);
    std::string_view rest = HELP_INTRO;
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        window_print(WRAPPED, rest.substr(0, bar));
        rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    }
}

void screen_copy(ScreenImage& image) { std::memcpy(image, video_memory, sizeof image); }

// A known screen on the bare platform, for the terminal's end-to-end tests:
// a title, a box, colour swatches and code page 437 glyphs; every key and
// mouse report is echoed on rows 20 and 21.
// Keys: q ends (status 0), f ends with a fatal error, b rings the bell,
// c puts the cursor at row 23 column 10 as a block, u as an underline, h hides it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/program.h"
#include "platform/video.h"

namespace {

void put(int row, int col, int fore, int back, std::string_view text) {
    text_locate(row, col);
    text_color(fore, back);
    text_write(text);
}

void draw_screen() {
    video_clear();
    put(1, 1, 15, 1, std::string(80, ' '));
    put(1, 30, 15, 1, "Lumvex screen demo");
    put(3, 5, 14, 4, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    put(4, 5, 14, 4, "\xB3 box  \xB3");
    put(5, 5, 14, 4, "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
    put(3, 20, 7, 0, std::string_view("\xC9\xCD\xBB \xB0\xB1\xB2\xDB \x18\x19\x1A\x1B \xF9 \x01 [\0]", 21));
    for (int color = 0; color < 16; ++color) {
        put(7, 5 + color * 3, color, 0, "##");   // foregrounds 0..15 on black
        put(8, 5 + color * 3, 0, color, "  ");   // backgrounds 0..15, 8 and up in bit 7
    }
    put(25, 1, 0, 7, "bottom");
    put(25, 75, 0, 7, "right");
    text_locate(23, 10);
    cursor_shape(6, 7);
    cursor_show(true);
}

std::string number_text(int value) { return std::to_string(value); }

std::vector<std::string> too_small_notice(int cols, int rows) {
    return {"The demo needs a terminal of 80 x 25.", "This one is " + number_text(cols) + " x " + number_text(rows) + ".",
            "Please enlarge it, or press Ctrl+C to quit."};
}

// No registry editor: the demo runs no commands.
constexpr ProgramFacts SCREEN_DEMO{"screen_demo", "", "", "", too_small_notice, "LUMVEX_NO_MOUSE"};

}  // namespace

int main(int argc, char** argv) {
    platform_start(argc, argv, SCREEN_DEMO);
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    if (low_memory_word(0xCC) != 0 || low_memory_word(0xCE) != 0) mouse_interrupt(ax, bx, cx, dx);
    bool mouse = ax == 0xFFFF;
    draw_screen();
    put(2, 1, 7, 0, mouse ? "mouse: yes" : "mouse: no");
    text_locate(23, 10);
    int keys = 0, reports = 0;
    uint16_t last_buttons = 0, last_x = 0xFFFF, last_y = 0xFFFF;
    for (;;) {
        KeyRead key = keyboard_read();
        if (key.available) {
            ++keys;
            put(20, 1, 7, 0, std::string(80, ' '));
            put(20, 1, 7, 0, "key " + number_text(keys) + ": " + number_text(key.character) + " " +
                                 number_text(key.scan));
            text_locate(23, 10);
            if (key.character == 'q') platform_exit(0);
            if (key.character == 'f') dos_fatal_error("Demo fatal error");
            if (key.character == 'b') console_bell();
            if (key.character == 'c') cursor_shape(0, 7), cursor_show(true);
            if (key.character == 'u') cursor_shape(6, 7), cursor_show(true);
            if (key.character == 'h') cursor_shape(7, 6);
        }
        if (!mouse) continue;
        ax = 3;
        mouse_interrupt(ax, bx, cx, dx);
        if (bx != last_buttons || cx != last_x || dx != last_y) {
            last_buttons = bx, last_x = cx, last_y = dx;
            ++reports;
            put(21, 1, 7, 0, std::string(80, ' '));
            put(21, 1, 7, 0, "mouse " + number_text(reports) + ": row " + number_text(dx / 8 + 1) +
                                 " col " + number_text(cx / 8 + 1) + " buttons " + number_text(bx));
            text_locate(23, 10);
        }
    }
}

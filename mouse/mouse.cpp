// The mouse driver interface: one guarded driver call, and reset, show, hide
// and poll on top of it.
#include "mouse/mouse.h"

#include "platform/mouse_driver.h"
#include "platform/program_state.h"

namespace {

constexpr uint16_t INT33_OFFSET_WORD = 0x00CC;
constexpr uint16_t INT33_SEGMENT_WORD = 0x00CE;
constexpr uint8_t IRET = 0xCF;
constexpr int PIXELS_PER_CELL = 8;

int16_t tested = 0;   // -1 once presence is decided
int16_t present = 0;  // -1 when a driver answered the first call
struct Registers {
    uint16_t ax, bx, cx, dx;
} registers = {0, 0, 0, 0};
uint16_t button_word = 0;

// A zero INT 33h vector, or one that points at a bare IRET, means no driver.
bool vector_is_empty() {
    const uint16_t offset = low_memory_word(INT33_OFFSET_WORD);
    const uint16_t segment = low_memory_word(INT33_SEGMENT_WORD);
    return (segment == 0 && offset == 0) || memory_byte(segment, offset) == IRET;
}

// Virtual pixels to a text row or column from 1, rounded half to even
// (pixels / 8 + 1, in whole numbers: the program needs no maths library).
int16_t pixels_to_cell(int16_t pixels) {
    const int cell = (pixels >= 0 ? pixels : pixels - (PIXELS_PER_CELL - 1)) / PIXELS_PER_CELL + 1;
    const int rest = pixels - (cell - 1) * PIXELS_PER_CELL;  // 0 to 7 eighths beyond it
    const bool up = 2 * rest > PIXELS_PER_CELL || (2 * rest == PIXELS_PER_CELL && cell % 2 != 0);
    return static_cast<int16_t>(up ? cell + 1 : cell);
}

}  // namespace

void mouse_driver(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
    if (tested == 0 && vector_is_empty()) {
        present = 0;
        tested = -1;
    }
    if (present == 0 && tested == -1) return;
    const bool decided = tested == -1;
    registers = {ax, bx, cx, dx};
    mouse_interrupt(registers.ax, registers.bx, registers.cx, registers.dx);
    ax = registers.ax;
    bx = registers.bx;
    cx = registers.cx;
    dx = registers.dx;
    if (decided) return;
    if (ax != 0) present = -1;
    tested = -1;
}

namespace {

void call_function(uint16_t function) {
    uint16_t ax = function, bx = 0, cx = 0, dx = 0;
    mouse_driver(ax, bx, cx, dx);
}

}  // namespace

void mouse_reset() { call_function(0); }
void mouse_show() { call_function(1); }
void mouse_hide() { call_function(2); }

void mouse_poll(int16_t& row, int16_t& col, int16_t& left, int16_t& right) {
    // Without a driver the registers come back unchanged: the last button
    // word and the caller's own row and column.
    uint16_t ax = 3, bx = button_word;
    uint16_t cx = static_cast<uint16_t>(col), dx = static_cast<uint16_t>(row);
    mouse_driver(ax, bx, cx, dx);
    button_word = bx;
    col = pixels_to_cell(static_cast<int16_t>(cx));
    row = pixels_to_cell(static_cast<int16_t>(dx));
    left = (button_word & 1) != 0 ? -1 : 0;
    right = (button_word & 2) != 0 ? -1 : 0;
}

int16_t mouse_release_forced() {
    uint16_t ax = MOUSE_FUNCTION_RELEASE_FORCED, bx = 0, cx = 0, dx = 0;
    mouse_driver(ax, bx, cx, dx);
    return ax == 0xFFFF ? -1 : 0;
}

void mouse_module_reset() {
    tested = 0;
    present = 0;
    registers = {0, 0, 0, 0};
    button_word = 0;
}

namespace {
const StateReset mouse_state{ProgramState::MOUSE, mouse_module_reset};
}  // namespace

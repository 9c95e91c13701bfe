// INT 33h stand-in and the bit of low memory its presence test reads. The
// vector points at a driver entry when the back end reports a mouse; without
// one it is 0:0, or the BIOS's dummy IRET when a test asks for that.
#include "platform/mouse_driver.h"

#include "platform/backend.h"
#include "platform/input_queue.h"
#include "platform/program_state.h"

namespace {

constexpr uint16_t VECTOR_OFFSET = 0x00CC;  // INT 33h * 4
constexpr uint16_t VECTOR_SEGMENT = 0x00CE;

struct FarAddress {
    uint16_t segment;
    uint16_t offset;
};
constexpr FarAddress DRIVER_ENTRY = {0x0C80, 0x0010};
constexpr FarAddress DUMMY_IRET = {0xF000, 0xFF53};
constexpr uint8_t JMP_SHORT = 0xEB;  // a resident driver starts with a jump
constexpr uint8_t IRET = 0xCF;

constexpr uint16_t PIXELS_PER_CELL = 8;
constexpr uint16_t BUTTON_COUNT = 3;

bool iret_without_mouse = false;
int show_counter = -1;  // hidden until shown, as after a driver reset
bool release_forced = false;  // what the last function 3 found

bool driver_installed() {
    const Backend* backend = platform_backend();
    return backend != nullptr && backend->mouse_available();
}

FarAddress mouse_vector() {
    if (driver_installed()) return DRIVER_ENTRY;
    if (iret_without_mouse) return DUMMY_IRET;
    return {0, 0};
}

uint32_t linear(FarAddress address) {
    return uint32_t{address.segment} * 16 + address.offset;
}

void driver_reset(uint16_t& ax, uint16_t& bx) {
    show_counter = -1;
    ax = 0xFFFF;
    bx = BUTTON_COUNT;
}

void driver_position(uint16_t& bx, uint16_t& cx, uint16_t& dx) {
    const MouseState state = input_poll_mouse();
    release_forced = state.release_forced;
    bx = state.buttons;
    cx = static_cast<uint16_t>(state.col * PIXELS_PER_CELL);
    dx = static_cast<uint16_t>(state.row * PIXELS_PER_CELL);
}

}  // namespace

void mouse_interrupt(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
    if (!driver_installed()) return;  // a bare IRET, or nothing there at all
    switch (ax) {
    case 0: driver_reset(ax, bx); break;
    case 1: if (show_counter < 0) ++show_counter; break;
    case 2: --show_counter; break;
    case 3: driver_position(bx, cx, dx); break;
    case MOUSE_FUNCTION_RELEASE_FORCED: ax = release_forced ? 0xFFFF : 0; break;
    default: break;  // functions this system never calls
    }
}

uint16_t low_memory_word(uint16_t offset) {
    return static_cast<uint16_t>(memory_byte(0, offset) | memory_byte(0, offset + 1) << 8);
}

uint8_t memory_byte(uint16_t segment, uint16_t offset) {
    const FarAddress vector = mouse_vector();
    const uint32_t address = linear({segment, offset});
    switch (address) {
    case VECTOR_OFFSET: return vector.offset & 0xFF;
    case VECTOR_OFFSET + 1: return vector.offset >> 8;
    case VECTOR_SEGMENT: return vector.segment & 0xFF;
    case VECTOR_SEGMENT + 1: return vector.segment >> 8;
    default: break;
    }
    if (address == linear(DRIVER_ENTRY) && driver_installed()) return JMP_SHORT;
    if (address == linear(DUMMY_IRET)) return IRET;
    return 0;
}

int mouse_driver_show_counter() { return show_counter; }

void mouse_driver_reset(bool iret_vector) {
    iret_without_mouse = iret_vector;
    show_counter = -1;
    release_forced = false;
}

namespace {
const StateReset mouse_driver_state{ProgramState::MOUSE_DRIVER, [] { mouse_driver_reset(); }};
}  // namespace

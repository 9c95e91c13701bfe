// The scripted back end: script items become input events one read at a time, the
// screen is video memory itself, and the counters say what the machine did.
#include "platform/scripted.h"

#include <algorithm>
#include <cstdint>

#include "host_watch.h"
#include "platform/dos.h"
#include "platform/input_queue.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/program_state.h"
#include "platform/video.h"

namespace {

InputEvent key_event(uint8_t character, uint8_t scan) {
    InputEvent event;
    event.kind = InputEvent::KEY;
    event.character = character;
    event.scan = scan;
    return event;
}

InputEvent kind_event(InputEvent::Kind kind) {
    InputEvent event;
    event.kind = kind;
    return event;
}

// The 0-based cell as a terminal report would give it: off the screen when the
// script says so (the input queue clamps it), only saturated to 16 bits.
int16_t cell_index(int one_based) {
    return static_cast<int16_t>(std::clamp(one_based - 1, int{INT16_MIN}, int{INT16_MAX}));
}

}  // namespace

ScriptedBackend::ScriptedBackend(bool mouse_present) : mouse_present_(mouse_present) {
    platform_set_backend(this);
    program_state_reset();
}

ScriptedBackend::~ScriptedBackend() {
    if (platform_backend() == this) platform_set_backend(nullptr);
}

void ScriptedBackend::use_iret_vector() { mouse_driver_reset(true); }

void ScriptedBackend::add(const InputEvent& event) { script_.push_back(event); }

void ScriptedBackend::key(uint8_t character) { add(key_event(character, 0)); }

void ScriptedBackend::extended(uint8_t scan) { add(key_event(0, scan)); }

void ScriptedBackend::text(const std::string& characters) {
    for (char character : characters) key(static_cast<uint8_t>(character));
}

void ScriptedBackend::mouse(int row, int col, uint16_t buttons) {
    InputEvent event = kind_event(InputEvent::MOUSE);
    event.row = cell_index(row);
    event.col = cell_index(col);
    event.buttons = buttons;
    add(event);
}

void ScriptedBackend::click(int row, int col, uint16_t button) {
    mouse(row, col, button);
    mouse(row, col, 0);
}

void ScriptedBackend::resize() { add(kind_event(InputEvent::RESIZE)); }

void ScriptedBackend::resume() { add(kind_event(InputEvent::RESUME)); }

void ScriptedBackend::gap() { gaps_.push_back(script_.size()); }

std::string ScriptedBackend::row_text(int row) {
    if (row < 1 || row > SCREEN_ROWS) return "";
    std::string text;
    for (const VideoCell& cell : video_memory[row - 1]) text += static_cast<char>(cell.character);
    return text;
}

void ScriptedBackend::present() { ++presents_; }

void ScriptedBackend::bell() { ++bells_; }

bool ScriptedBackend::wait_input(int timeout_ms, std::vector<InputEvent>& out, const HostWatch* watch) {
    if (watch != nullptr) return host_watch_wait(*watch, timeout_ms);
    ++input_requests_;
    if (timeout_ms == 0) return false;
    if (script_done()) throw ScriptExhausted{};
    ++blocking_waits_;
    wait_timeouts_.push_back(timeout_ms);
    // The read ends at the first gap past what was already delivered.
    const auto gap = std::upper_bound(gaps_.begin(), gaps_.end(), next_);
    const size_t end = gap == gaps_.end() ? script_.size() : *gap;
    out.insert(out.end(), script_.begin() + static_cast<long>(next_),
               script_.begin() + static_cast<long>(end));
    next_ = end;
    return false;
}

// The input queue and the waiting rules. `delivered` remembers whether the
// last poll or read handed the program something; only when it did not, and
// nothing waits, may the next one block, so whatever has happened is always
// seen before the program sleeps. Every poll and read asks the back end, at
// least without waiting: that is where ending signals and a terminal that went
// away are acted on, so no queue contents can keep the program from seeing them.
#include "platform/input_queue.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/program_state.h"
#include "platform/video.h"

namespace {

std::deque<InputEvent> queue;
MouseState pointer;
bool applied_since_key_read = false;
bool delivered = false;

// The toolkit follows the left and right buttons only: a held middle button
// holds back no keys.
constexpr uint16_t FOLLOWED_BUTTONS = 1 | 2;

bool button_held() { return (pointer.buttons & FOLLOWED_BUTTONS) != 0; }

bool is_key(const InputEvent& event) { return event.kind == InputEvent::KEY; }

// RESIZE and RESUME release every button; with none held they change nothing.
bool releases_buttons(const InputEvent& event) {
    return event.kind == InputEvent::RESIZE || event.kind == InputEvent::RESUME;
}

bool changes_pointer(const InputEvent& event) {
    return event.kind == InputEvent::MOUSE || (releases_buttons(event) && pointer.buttons != 0);
}

bool mouse_report_waits() {
    return std::any_of(queue.begin(), queue.end(), changes_pointer);
}

// Takes what the back end has, waiting up to timeout_ms (0: not at all).
// The screen is shown before any real wait.
void fetch(int timeout_ms) {
    Backend* backend = platform_backend();
    if (backend == nullptr) return;
    if (timeout_ms != 0) backend->present();
    std::vector<InputEvent> events;
    backend->wait_input(timeout_ms, events, nullptr);
    for (const InputEvent& event : events) input_push(event);
}

void apply(const InputEvent& event) {
    if (event.kind == InputEvent::MOUSE) {
        pointer.row = event.row;
        pointer.col = event.col;
    }
    pointer.buttons = event.kind == InputEvent::MOUSE ? event.buttons : 0;
    pointer.release_forced = releases_buttons(event);
}

// Applies the oldest report unless an older key waits; a held button looks
// past keys (the program reads none while it follows the button). Releases
// that find no button held are dropped on the way.
bool apply_one_report() {
    for (auto it = queue.begin(); it != queue.end();) {
        if (is_key(*it)) {
            if (!button_held()) return false;
            ++it;
        } else if (changes_pointer(*it)) {
            apply(*it);
            queue.erase(it);
            return true;
        } else {
            it = queue.erase(it);
        }
    }
    return false;
}

// The oldest key, when no report is older than it.
KeyRead take_key() {
    while (!queue.empty()) {
        const InputEvent front = queue.front();
        if (is_key(front)) {
            queue.pop_front();
            return {true, front.character, front.scan};
        }
        if (changes_pointer(front)) break;
        queue.pop_front();
    }
    return {false, 0, 0};
}

}  // namespace

MouseState input_poll_mouse() {
    int timeout_ms = 0;
    if (!delivered && queue.empty())
        timeout_ms = -1;
    else if (!delivered && button_held() && !mouse_report_waits())
        timeout_ms = HELD_BUTTON_WAIT_MS;
    fetch(timeout_ms);
    delivered = apply_one_report();
    if (delivered) applied_since_key_read = true;
    return pointer;
}

KeyRead input_read_key() {
    KeyRead key{false, 0, 0};
    if (applied_since_key_read) {
        fetch(0);
    } else {
        fetch(!delivered && queue.empty() ? -1 : 0);
        key = take_key();
    }
    applied_since_key_read = false;
    delivered = key.available;
    return key;
}

void input_push(const InputEvent& event) {
    // No driver takes a report when the back end has no mouse (one can still
    // arrive: a terminal left in mouse mode, a paste); kept, it would stand
    // before every later key for good.
    const Backend* backend = platform_backend();
    if (event.kind == InputEvent::MOUSE && (backend == nullptr || !backend->mouse_available())) return;
    // Full: what comes on top is lost, as a keyboard buffer loses it.
    if (queue.size() >= (is_key(event) ? INPUT_QUEUE_KEYS : 2 * INPUT_QUEUE_KEYS)) return;
    InputEvent clamped = event;
    clamped.row = std::clamp<int16_t>(event.row, 0, SCREEN_ROWS - 1);
    clamped.col = std::clamp<int16_t>(event.col, 0, SCREEN_COLS - 1);
    queue.push_back(clamped);
}

void input_reset() {
    queue.clear();
    pointer = MouseState{};
    applied_since_key_read = false;
    delivered = false;
}

namespace {
const StateReset input_state{ProgramState::INPUT_QUEUE, input_reset};
}  // namespace

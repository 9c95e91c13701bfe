// One queue for keys and mouse reports, in the order the terminal sent them,
// and the rules that decide what a mouse poll and a keyboard read may take:
// - a mouse poll applies at most one report, the oldest, and only when no older
//   key waits, unless the left or right button is held (the middle one the
//   toolkit does not follow);
// - a keyboard read takes the oldest key, unless an older mouse report waits,
//   or a poll applied a report since the previous keyboard read;
// - a poll or read blocks only when the queue is empty and the previous poll
//   or read delivered nothing; with a button held and only keys waiting, a
//   poll blocks for at most HELD_BUTTON_WAIT_MS;
// - every poll and read asks the back end for what has arrived, without
//   waiting when it may not block, so ending signals are seen whatever waits;
// - a mouse report is dropped when the back end has no mouse;
// - RESIZE and RESUME take their place in the queue like a report that lets
//   every button up; with no button held they change nothing and are dropped.
// - the queue holds at most INPUT_QUEUE_KEYS keys: as a keyboard buffer, a
//   terminal that sends faster than the program reads loses what comes on top
//   (mouse reports, resizes and resumes have as many places again, so that a
//   release is not lost behind a flood of keys).
// Every wait that may block shows the screen first (Backend::present).
#pragma once

#include <cstddef>

#include <cstdint>

#include "platform/backend.h"
#include "platform/keyboard.h"

constexpr int HELD_BUTTON_WAIT_MS = 20;
constexpr size_t INPUT_QUEUE_KEYS = 4096;

struct MouseState {
    int16_t row = 0;  // 0-based cell
    int16_t col = 0;
    uint16_t buttons = 0;
    // The buttons were last let go by the machine (a resize, a resume), not by
    // the user; false again from the next mouse report on.
    bool release_forced = false;
};

// Called by the mouse driver's function 3: applies at most one report by the
// rules above and gives the pointer as it now stands.
MouseState input_poll_mouse();

// Called by keyboard_read().
KeyRead input_read_key();

// Adds events (back ends and the child-command wait use this).
void input_push(const InputEvent& event);

// Empties the queue and the pointer state (tests).
void input_reset();

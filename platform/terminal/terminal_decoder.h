// The terminal's input bytes decoded into PC keys and mouse reports.
// A pure function over a byte buffer; its only state is the DecoderState the
// caller keeps (the mouse buttons held, the input encoding). A sequence that
// has not fully arrived is never decoded into keys: the answer stays NEED_MORE
// until it completes or the caller says the escape wait has expired.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/backend.h"

// How long a lone Esc waits for the rest of a sequence before it counts as Esc,
// unless ESCDELAY says otherwise (see terminal_escape_wait).
constexpr int ESCAPE_WAIT_MS = 25;

// How long a begun sequence (ESC [, ESC O, a mouse report, a UTF-8 character)
// waits for each further byte: a link that splits it (SSH over a slow line)
// still delivers it whole.
constexpr int SEQUENCE_WAIT_MS = 1000;

// An escape sequence longer than this is dropped whole, its rest as it arrives
// (no terminal sends one; the limit keeps the buffer bounded).
constexpr size_t MAX_SEQUENCE_LENGTH = 256;

enum class DecodeResult : uint8_t {
    EVENT,      // `event` holds a key or a mouse report
    IGNORED,    // the bytes mean nothing here (wheel, unknown sequence, character not in code page 437)
    NEED_MORE,  // a sequence has begun but not ended; nothing consumed
    INTERRUPT,  // Ctrl+C
    SUSPEND,    // Ctrl+Z
};

struct DecoderState {
    uint16_t buttons = 0;  // mouse buttons held after the last report (bit 0 left, 1 right, 2 middle)
    bool utf8 = true;      // input is UTF-8; otherwise bytes from A0h are Latin-1
    bool dropping = false; // inside an over-long sequence whose rest is dropped
};

struct Decoded {
    DecodeResult result;
    size_t length;  // bytes consumed: 0 with NEED_MORE, at least 1 otherwise
    InputEvent event;
};

// The wait for a lone Esc from the ESCDELAY setting, in milliseconds as for
// ncurses programs: a whole non-negative decimal number; ESCAPE_WAIT_MS when the
// setting is missing or not such a number.
int terminal_escape_wait(const char* escdelay);

// How long the unfinished bytes `pending` (what the decoder answered NEED_MORE
// for) may wait for their next byte before the escape wait expires.
int terminal_pending_wait(std::string_view pending, int escape_wait_ms);

// Decodes the start of `bytes` (which must not be empty). With `expired` the
// escape wait is over: a lone Esc is the Esc key and any other unfinished
// sequence is dropped whole, so its bytes never become keys.
Decoded terminal_decode(std::string_view bytes, DecoderState& state, bool expired);

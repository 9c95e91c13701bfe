#include "platform/terminal/terminal_decoder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "codepage/cp437.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

constexpr uint8_t ESC = 27;
constexpr int MAX_PARAMETERS = 8;
constexpr int32_t PARAMETER_LIMIT = 1000000;  // numbers saturate here

Decoded need_more() { return {DecodeResult::NEED_MORE, 0, {}}; }
Decoded ignored(size_t length) { return {DecodeResult::IGNORED, length, {}}; }

Decoded key(size_t length, uint8_t character, uint8_t scan = 0) {
    InputEvent event;
    event.kind = InputEvent::KEY;
    event.character = character;
    event.scan = scan;
    return {DecodeResult::EVENT, length, event};
}

Decoded extended(size_t length, uint8_t scan) { return key(length, 0, scan); }

// --- Single bytes ------------------------------------------------------------

Decoded control_byte(uint8_t byte) {
    switch (byte) {
    case 0: return ignored(1);
    case 3: return {DecodeResult::INTERRUPT, 1, {}};
    case 26: return {DecodeResult::SUSPEND, 1, {}};
    case '\n': return key(1, 13);  // LF from a terminal without CR mapping
    case 127: return key(1, 8);    // Backspace sends DEL on most terminals
    default: return key(1, byte);  // CR, Tab, BS and the other Ctrl letters as the BIOS gives them
    }
}

Decoded typed_character(size_t length, char32_t code_point) {
    int character = cp437_from_typed(code_point);
    return character < 0 ? ignored(length) : key(length, static_cast<uint8_t>(character));
}

Decoded utf8_character(std::string_view bytes, bool expired) {
    auto lead = static_cast<uint8_t>(bytes[0]);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4) return ignored(1);  // stray continuation byte or overlong lead
    char32_t code_point = lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) return expired ? ignored(i) : need_more();
        auto next = static_cast<uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) return ignored(i);
        code_point = (code_point << 6) | (next & 0x3F);
    }
    bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
    bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (overlong || surrogate || code_point > 0x10FFFF) return ignored(length);
    return typed_character(length, code_point);
}

// --- Escape sequences ----------------------------------------------------------

// CSI (ESC [) or SS3 (ESC O) with its parameters split out.
struct Sequence {
    size_t length = 0;
    char introducer = 0;  // '[' or 'O'
    char marker = 0;      // private marker '<', '=', '>', '?' or 0
    char final = 0;
    int count = 0;        // parameters given
    int32_t parameters[MAX_PARAMETERS] = {};
    bool malformed = false;  // a byte that cannot be inside a sequence ended it early

    int32_t parameter(int i, int32_t missing) const {
        return i < count && parameters[i] > 0 ? parameters[i] : missing;
    }
    // xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
    bool ctrl() const { return ((parameter(1, 1) - 1) & 4) != 0; }
};

enum class Scan { COMPLETE, INCOMPLETE };

Scan scan_sequence(std::string_view bytes, Sequence& sequence) {
    sequence.introducer = bytes[1];
    size_t i = 2;
    if (i < bytes.size() && bytes[i] >= '<' && bytes[i] <= '?') sequence.marker = bytes[i++];
    bool digits = false;
    for (; i < bytes.size(); ++i) {
        auto byte = static_cast<uint8_t>(bytes[i]);
        if (byte >= '0' && byte <= '9') {
            if (!digits && sequence.count < MAX_PARAMETERS) sequence.parameters[sequence.count++] = 0;
            digits = true;
            int32_t& value = sequence.parameters[sequence.count - 1];
            value = value >= PARAMETER_LIMIT / 10 ? PARAMETER_LIMIT : value * 10 + (byte - '0');
        } else if (byte == ';' || byte == ':') {
            if (!digits && sequence.count < MAX_PARAMETERS) sequence.parameters[sequence.count++] = 0;
            digits = false;
        } else if (byte >= 0x20 && byte <= 0x3F) {
            digits = false;  // intermediate or other parameter byte: kept out of the numbers
        } else if (byte >= 0x40 && byte <= 0x7E) {
            sequence.final = static_cast<char>(byte);
            sequence.length = i + 1;
            return Scan::COMPLETE;
        } else {
            sequence.malformed = true;
            sequence.length = i;
            return Scan::COMPLETE;
        }
    }
    return Scan::INCOMPLETE;
}

// The keys of CSI n ~ (and rxvt's CSI n ^), by n.
constexpr uint8_t TILDE_KEYS[22] = {
    0,           SCAN_HOME,   SCAN_INSERT, SCAN_DELETE, SCAN_END, SCAN_PAGE_UP, SCAN_PAGE_DOWN,
    SCAN_HOME,   SCAN_END,    0,           0,
    SCAN_F1,     SCAN_F1 + 1, SCAN_F1 + 2, SCAN_F1 + 3, SCAN_F1 + 4,  // 11..15: F1..F5
    0,
    SCAN_F1 + 5, SCAN_F1 + 6, SCAN_F1 + 7, SCAN_F1 + 8, SCAN_F1 + 9,  // 17..21: F6..F10
};

// End with Ctrl held is its own key; every other key is the same with or without Ctrl.
uint8_t with_ctrl(uint8_t scan, bool ctrl) { return scan == SCAN_END && ctrl ? SCAN_CTRL_END : scan; }

// The keys of CSI x and SS3 x with a letter x.
uint8_t letter_key(char final) {
    switch (final) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    case 'Z': return SCAN_SHIFT_TAB;
    case 'P': return SCAN_F1;
    case 'Q': return SCAN_F1 + 1;
    case 'R': return SCAN_F1 + 2;
    case 'S': return SCAN_F1 + 3;
    default: return 0;
    }
}

int16_t clamp_cell(int32_t one_based, int cells) {
    if (one_based < 1) return 0;
    if (one_based > cells) return static_cast<int16_t>(cells - 1);
    return static_cast<int16_t>(one_based - 1);
}

// Button numbers of the reports (0 left, 1 middle, 2 right) as bits of the button word.
constexpr uint16_t BUTTON_BITS[3] = {1, 4, 2};

Decoded mouse_report(size_t length, DecoderState& state, int32_t code, bool release, int32_t x,
                     int32_t y) {
    if (code & (64 | 128)) return ignored(length);  // wheel and extra buttons
    int button = code & 3;  // bit 5 (a drag) reports the held button as a press does
    if (button == 3) {
        state.buttons = 0;  // X10 release, or motion with no button held
    } else if (release) {
        state.buttons &= static_cast<uint16_t>(~BUTTON_BITS[button]);
    } else {
        state.buttons |= BUTTON_BITS[button];
    }
    InputEvent event;
    event.kind = InputEvent::MOUSE;
    event.col = clamp_cell(x, SCREEN_COLS);
    event.row = clamp_cell(y, SCREEN_ROWS);
    event.buttons = state.buttons;
    return {DecodeResult::EVENT, length, event};
}

Decoded csi_keys(const Sequence& s) {
    if (s.marker != 0) return ignored(s.length);  // replies and reports we never asked for
    if (s.final == '~' || s.final == '^') {
        int32_t n = s.parameter(0, 0);
        uint8_t scan = with_ctrl(n < 22 ? TILDE_KEYS[n] : 0, s.final == '^' || s.ctrl());
        return scan ? extended(s.length, scan) : ignored(s.length);
    }
    uint8_t scan = with_ctrl(letter_key(s.final), s.ctrl());
    return scan ? extended(s.length, scan) : ignored(s.length);
}

Decoded escape_sequence(std::string_view bytes, DecoderState& state, bool expired) {
    if (bytes.size() < 2) return expired ? key(1, ESC) : need_more();
    char introducer = bytes[1];
    if (introducer != '[' && introducer != 'O') return key(1, ESC);  // Esc, then the next byte on its own
    size_t available = bytes.size() < MAX_SEQUENCE_LENGTH ? bytes.size() : MAX_SEQUENCE_LENGTH;
    if (introducer == '[' && available >= 3 && bytes[2] == 'M') {  // X10 mouse: ESC [ M b x y
        if (available < 6) return expired ? ignored(available) : need_more();
        auto code = static_cast<uint8_t>(bytes[3]);
        if (code < 32) return ignored(6);
        return mouse_report(6, state, code - 32, false, static_cast<uint8_t>(bytes[4]) - 32,
                            static_cast<uint8_t>(bytes[5]) - 32);
    }
    if (introducer == '[' && available >= 3 && bytes[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
        if (available < 4) {
            if (!expired) return need_more();
            state.dropping = true;  // the late letter is not typed
            return ignored(available);
        }
        char letter = bytes[3];
        if (letter >= 'A' && letter <= 'E') return extended(4, static_cast<uint8_t>(SCAN_F1 + letter - 'A'));
        return ignored(4);
    }
    Sequence s;
    if (scan_sequence(bytes.substr(0, available), s) == Scan::INCOMPLETE) {
        if (available == MAX_SEQUENCE_LENGTH) {
            state.dropping = true;  // its rest is dropped as it comes, never read as keys
            return ignored(available);
        }
        if (!expired) return need_more();
        state.dropping = true;  // a late tail (parameters, final byte) is dropped too
        return ignored(available);
    }
    if (s.malformed) return ignored(s.length);
    if (introducer == 'O') {
        if (s.final == 'M') return key(s.length, 13);  // keypad Enter in application mode
        uint8_t scan = with_ctrl(s.final == 'Z' ? 0 : letter_key(s.final), s.ctrl());
        return scan ? extended(s.length, scan) : ignored(s.length);
    }
    if (s.marker == '<' && (s.final == 'M' || s.final == 'm')) {  // SGR mouse: ESC [ < b ; x ; y M/m
        if (s.count != 3) return ignored(s.length);
        return mouse_report(s.length, state, s.parameters[0], s.final == 'm', s.parameters[1],
                            s.parameters[2]);
    }
    return csi_keys(s);
}

// The rest of an over-long sequence: its parameter bytes and its final byte.
Decoded rest_of_dropped_sequence(std::string_view bytes, DecoderState& state) {
    size_t i = 0;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
    if (i == bytes.size()) return ignored(i);
    state.dropping = false;
    bool final = bytes[i] >= 0x40 && bytes[i] <= 0x7E;
    return ignored(final ? i + 1 : i);
}

}  // namespace

int terminal_escape_wait(const char* escdelay) {
    if (escdelay == nullptr || *escdelay < '0' || *escdelay > '9') return ESCAPE_WAIT_MS;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(escdelay, &end, 10);
    if (errno != 0 || *end != '\0' || value > INT_MAX) return ESCAPE_WAIT_MS;
    return static_cast<int>(value);
}

int terminal_pending_wait(std::string_view pending, int escape_wait_ms) {
    if (pending.size() == 1 && static_cast<uint8_t>(pending[0]) == ESC) return escape_wait_ms;
    return std::max(SEQUENCE_WAIT_MS, escape_wait_ms);
}

Decoded terminal_decode(std::string_view bytes, DecoderState& state, bool expired) {
    if (state.dropping) {
        Decoded rest = rest_of_dropped_sequence(bytes, state);
        if (rest.length > 0) return rest;
    }
    auto byte = static_cast<uint8_t>(bytes[0]);
    if (byte == ESC) return escape_sequence(bytes, state, expired);
    if (byte < 32 || byte == 127) return control_byte(byte);
    if (byte < 128) return key(1, byte);
    if (state.utf8) return utf8_character(bytes, expired);
    return byte >= 0xA0 ? typed_character(1, byte) : ignored(1);
}

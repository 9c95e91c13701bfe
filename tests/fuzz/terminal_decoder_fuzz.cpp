// libFuzzer target: any bytes as the terminal's input, decoded as the
// terminal back end decodes them. The first byte picks the encoding and how
// the rest arrives: whole, or in pieces of one to eight bytes, each piece
// decoded as far as it goes before the next comes (a slow link). Every answer
// must consume what it says (nothing with NEED_MORE, at most what is there
// otherwise), an expired wait must never answer NEED_MORE, a mouse report
// must lie on the 80 x 25 screen with known buttons, and both ways of arrival
// must give the same keys, reports, interrupts and suspensions.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_decoder.h"

namespace {

// What one decode gave, as far as the program sees it.
struct Seen {
    DecodeResult result;
    InputEvent event;
    bool operator==(const Seen& other) const {
        if (result != other.result) return false;
        if (result != DecodeResult::EVENT) return true;
        const InputEvent &a = event, &b = other.event;
        return a.kind == b.kind && a.character == b.character && a.scan == b.scan && a.row == b.row && a.col == b.col &&
               a.buttons == b.buttons;
    }
};

void check(const Decoded& decoded, size_t available, bool expired, const DecoderState& state) {
    if (decoded.result == DecodeResult::NEED_MORE) {
        if (decoded.length != 0 || expired) std::abort();
        return;
    }
    if (decoded.length < 1 || decoded.length > available) std::abort();
    if (state.buttons > 7) std::abort();
    if (decoded.result == DecodeResult::EVENT && decoded.event.kind == InputEvent::MOUSE) {
        const InputEvent& e = decoded.event;
        if (e.row < 0 || e.row > 24 || e.col < 0 || e.col > 79 || e.buttons > 7) std::abort();
    }
}

// Decodes what `pending` holds as far as it goes; with `expired`, the
// unfinished bytes at its start have waited out the escape wait.
void decode(std::string& pending, DecoderState& state, bool expired, std::vector<Seen>& seen) {
    size_t position = 0;
    while (position < pending.size()) {
        const std::string_view rest = std::string_view(pending).substr(position);
        const bool waited = expired && position == 0;
        const Decoded decoded = terminal_decode(rest, state, waited);
        check(decoded, rest.size(), waited, state);
        if (decoded.result == DecodeResult::NEED_MORE) break;
        position += decoded.length;
        if (decoded.result != DecodeResult::IGNORED) seen.push_back({decoded.result, decoded.event});
    }
    pending.erase(0, position);
}

// Every byte of `input` arriving in pieces of `piece` bytes (0: all at once),
// then the wait expiring until nothing is left.
std::vector<Seen> arrive(std::string_view input, bool utf8, size_t piece) {
    DecoderState state;
    state.utf8 = utf8;
    std::vector<Seen> seen;
    std::string pending;
    const size_t step = piece == 0 ? input.size() : piece;
    for (size_t at = 0; at < input.size(); at += step) {
        pending.append(input.substr(at, step));
        decode(pending, state, false, seen);
    }
    while (!pending.empty()) {
        const size_t before = pending.size();
        decode(pending, state, true, seen);
        if (pending.size() >= before) std::abort();  // an expired wait consumes something
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool utf8 = (data[0] & 0x80) == 0;
    const size_t piece = 1 + (data[0] & 0x07);
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (arrive(input, utf8, 0) != arrive(input, utf8, piece)) std::abort();
    return 0;
}

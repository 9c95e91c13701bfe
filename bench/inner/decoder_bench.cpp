// The key decoder on a long stream of what terminals send: typed text (ASCII
// and UTF-8), control keys, xterm cursor and function keys in their CSI and
// SS3 forms, SGR and X10 mouse reports with drags. Decoded whole, as one big
// read, and as it arrives one byte per read.
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "bench/inner/spread.h"
#include "platform/terminal/terminal_decoder.h"

namespace {

constexpr std::string_view PIECES[] = {
    "Brightness 1.000 gamma 2.5 ",       // typed text
    "\t", "\x1b[Z", "\r", "\x7f",         // Tab, Shift+Tab, Enter, Backspace
    "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D",  // cursor keys
    "\x1bOA", "\x1bOD",                   // cursor keys in application mode
    "\x1b[H", "\x1b[F", "\x1bOH", "\x1bOF", "\x1b[1;5F",  // Home, End, Ctrl+End
    "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",  // Ins, Del, PgUp, PgDn
    "\x1bOP", "\x1b[15~", "\x1b[21~",     // F1, F5, F10
    "\xc3\xa9\xc3\xbc", "\xe2\x96\x91",   // é ü, light shade
    "\x1b[<0;42;9M", "\x1b[<32;43;9M", "\x1b[<32;44;9M", "\x1b[<0;44;9m",  // SGR press, drag, release
    "\x1b[<2;40;18M", "\x1b[<2;40;18m",   // right button
    "\x1b[M !!", "\x1b[M#!!",             // X10 press and release at the top-left
};

constexpr size_t STREAM_BYTES = 64 * 1024;

std::string long_stream() {
    std::string stream;
    while (stream.size() < STREAM_BYTES)
        for (std::string_view piece : PIECES) stream += piece;
    return stream;
}

// Decodes what has arrived, stream[position, end); returns the events found
// and moves position past what was consumed. -1 when the stream held a byte
// that would end or stop the program.
long decode_available(std::string_view stream, size_t& position, size_t end, DecoderState& state) {
    long events = 0;
    while (position < end) {
        Decoded decoded = terminal_decode(stream.substr(position, end - position), state, false);
        if (decoded.result == DecodeResult::NEED_MORE) break;
        if (decoded.result == DecodeResult::INTERRUPT || decoded.result == DecodeResult::SUSPEND) return -1;
        position += decoded.length;
        events += decoded.result == DecodeResult::EVENT;
    }
    return events;
}

// Runs `decode`(stream, position, decoder) -> events on a fresh decoder once per
// iteration; every run must consume the whole stream.
template <typename Decode>
void decode_benchmark(benchmark::State& state, Decode decode) {
    const std::string stream = long_stream();
    long events = 0;
    for (auto _ : state) {
        DecoderState decoder;
        size_t position = 0;
        events = decode(stream, position, decoder);
        if (position != stream.size() || events < 0) {
            state.SkipWithError("the stream did not decode to its end");
            return;
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["events_per_stream"] = static_cast<double>(events);
}

void decode_whole_stream(benchmark::State& state) {
    decode_benchmark(state, [](std::string_view stream, size_t& position, DecoderState& decoder) {
        return decode_available(stream, position, stream.size(), decoder);
    });
}

void decode_byte_by_byte(benchmark::State& state) {
    decode_benchmark(state, [](std::string_view stream, size_t& position, DecoderState& decoder) {
        long events = 0;
        for (size_t end = 1; end <= stream.size(); ++end) {
            const long found = decode_available(stream, position, end, decoder);
            if (found < 0) return found;
            events += found;
        }
        return events;
    });
}

}  // namespace

BENCHMARK(decode_whole_stream)->Apply(with_spread);
BENCHMARK(decode_byte_by_byte)->Apply(with_spread);

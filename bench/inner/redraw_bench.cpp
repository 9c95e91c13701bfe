// A full redraw of video memory through the terminal back end (its own writer
// onto the pseudo-terminal): two screens that differ in every cell, shown in turn.
#include <cstring>

#include <benchmark/benchmark.h>

#include "bench/inner/dialog_scene.h"
#include "bench/inner/pty_host.h"
#include "bench/inner/spread.h"
#include "platform/backend.h"
#include "platform/scripted.h"
#include "platform/terminal/terminal.h"

namespace {

Backend* terminal_backend() {
    static Backend* backend = [] {
        char name[] = "lumvex_bench_inner";
        char* argv[] = {name, nullptr};
        platform_start_terminal(1, argv, ProgramFacts{});
        return platform_backend();
    }();
    return backend;
}

// The dialog, and the dialog with every foreground and background colour
// flipped, so that going from one to the other changes all cells.
int make_images(ScreenImage (&images)[2]) {
    {
        ScriptedBackend scripted;
        dialog_scene_open();
        screen_copy(images[0]);
    }
    int differing = 0;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            VideoCell cell = images[0][row][col];
            cell.attribute ^= 0x77;
            images[1][row][col] = cell;
            differing += std::memcmp(&cell, &images[0][row][col], sizeof cell) != 0;
        }
    }
    return differing;
}

void show(Backend* backend, const ScreenImage& image) {
    std::memcpy(video_memory, image, sizeof image);
    backend->present();
}

ScreenImage images[2];
int images_differing = -1;  // cells in which the two images differ, once made

// The terminal back end in use and showing the dialog (images[0]).
Backend* terminal_showing_dialog() {
    Backend* backend = terminal_backend();
    if (images_differing < 0) images_differing = make_images(images);
    platform_set_backend(backend);
    show(backend, images[0]);
    return backend;
}

// The bytes the terminal received since `before`, per iteration.
benchmark::Counter bytes_per_iteration(uint64_t before) {
    return benchmark::Counter(static_cast<double>(terminal_bytes_settled() - before),
                              benchmark::Counter::kAvgIterations);
}

void full_redraw_terminal(benchmark::State& state) {
    Backend* backend = terminal_showing_dialog();
    if (images_differing != SCREEN_ROWS * SCREEN_COLS) {
        state.SkipWithError("the two screens do not differ in every cell");
        return;
    }
    int which = 0;
    const uint64_t before = terminal_bytes_settled();
    for (auto _ : state) {
        which ^= 1;
        show(backend, images[which]);
    }
    state.SetItemsProcessed(state.iterations() * SCREEN_ROWS * SCREEN_COLS);
    state.counters["bytes_per_redraw"] = bytes_per_iteration(before);
}

// A present with nothing changed: the cost of every wait's redraw when idle.
void unchanged_present_terminal(benchmark::State& state) {
    Backend* backend = terminal_showing_dialog();
    const uint64_t before = terminal_bytes_settled();
    for (auto _ : state) backend->present();
    state.counters["bytes_per_present"] = bytes_per_iteration(before);
}

// One cell changed per present, as a character typed into a field changes it:
// what a keystroke's redraw costs and writes (the cursor moves there and back,
// which a typed character at the caret would not need).
void one_cell_present_terminal(benchmark::State& state) {
    Backend* backend = terminal_showing_dialog();
    VideoCell& cell = video_memory[8][42];  // inside the Brightness field
    const uint8_t characters[2] = {'2', '3'};
    int which = 0;
    const uint64_t before = terminal_bytes_settled();
    for (auto _ : state) {
        which ^= 1;
        cell.character = characters[which];
        backend->present();
    }
    state.counters["bytes_per_present"] = bytes_per_iteration(before);
}

}  // namespace

BENCHMARK(full_redraw_terminal)->Apply(with_spread);
BENCHMARK(unchanged_present_terminal)->Apply(with_spread);
BENCHMARK(one_cell_present_terminal)->Apply(with_spread);

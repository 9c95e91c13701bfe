// Windows over the full dialog, on the scripted back end: an alert-box window
// (the quit question's and the About box's sizes) opened and closed over the
// dialog, and the dialog itself, opened by the program's own code with its
// controls and help text, and closed.
#include <cstring>

#include <benchmark/benchmark.h>

#include "app/main_dialog.h"
#include "bench/inner/dialog_scene.h"
#include "bench/inner/spread.h"
#include "platform/scripted.h"
#include "window/window.h"

namespace {

constexpr int16_t ALERT_WINDOW = 2;

// Opens window 2 centred on row 12, column 40 as the message box places it,
// in the alert box's colours (bright white on red), then closes it.
void alert_open_close(int16_t width, int16_t height) {
    int16_t row1 = static_cast<int16_t>(12 - height / 2), col1 = static_cast<int16_t>(40 - width / 2);
    int16_t row2 = static_cast<int16_t>(row1 + height), col2 = static_cast<int16_t>(col1 + width);
    window_open(ALERT_WINDOW, row1, col1, row2, col2, 15, 4, 7, 4, 15, 0, 0, 0, -1, 1, "");
    window_close(ALERT_WINDOW);
}

bool screen_is(const ScreenImage& image) { return std::memcmp(image, video_memory, sizeof image) == 0; }

void alert_window_over_dialog(benchmark::State& state) {
    const auto width = static_cast<int16_t>(state.range(0));
    const auto height = static_cast<int16_t>(state.range(1));
    ScriptedBackend scripted;
    dialog_scene_open();
    static ScreenImage dialog;
    screen_copy(dialog);
    alert_open_close(width, height);
    if (!screen_is(dialog)) {
        state.SkipWithError("closing the window did not give back the dialog");
        return;
    }
    for (auto _ : state) alert_open_close(width, height);
    benchmark::DoNotOptimize(video_memory);
}

void dialog_open_close(benchmark::State& state) {
    ScriptedBackend scripted;
    dialog_scene_open();
    window_close(MAIN_WINDOW);
    static ScreenImage bare;
    screen_copy(bare);
    for (auto _ : state) {
        main_dialog_open();
        window_close(MAIN_WINDOW);
    }
    if (!screen_is(bare)) state.SkipWithError("closing the dialog did not give back the screen");
}

}  // namespace

BENCHMARK(alert_window_over_dialog)->Args({30, 4})->Args({50, 11})->Apply(with_spread);
BENCHMARK(dialog_open_close)->Apply(with_spread);

/*
 * Chooses between the too-small notice and a frame compared with the front buffer, which is kept
 * in step with what the sink last drew.
 */
#include "platform/display.h"

#include <cstring>

#include "platform/program.h"

void Display::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    forget();
}

void Display::forget() {
    front_valid_ = false;
    notice_shown_ = false;
}

void Display::present(DisplaySink& sink) {
    if (too_small()) {
        if (!notice_shown_) sink.notice(program_too_small_notice(cols_, rows_));
        notice_shown_ = true;
        front_valid_ = false;
        return;
    }
    const bool whole = notice_shown_ || !front_valid_;
    sink.frame(whole ? nullptr : &front_, video_memory, cursor_state());
    // Copied after the frame call, which still compares against the old cells.
    std::memcpy(front_, video_memory, sizeof front_);
    front_valid_ = true;
    notice_shown_ = false;
}

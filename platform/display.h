// The part of showing video memory that every back end shares: the front
// buffer (the cells the display holds now), whether it holds them at all, and
// the notice shown instead of the screen while the display is smaller than
// 80 x 25. A back end draws through a DisplaySink; the Display decides what.
#pragma once

#include <string>
#include <vector>

#include "platform/video.h"

// What a back end sends to its display; each call is one whole update.
class DisplaySink {
public:
    virtual ~DisplaySink() = default;
    // The cells of `next` that differ from `shown`, then the cursor; without
    // `shown` the display is cleared and every cell drawn.
    virtual void frame(const ScreenCells* shown, const ScreenCells& next, const CursorState& cursor) = 0;
    // The display cleared, the lines from the top (cut at its right edge), no cursor.
    virtual void notice(const std::vector<std::string>& lines) = 0;
};

class Display {
public:
    // The display's size now; what it shows is forgotten, so the next present
    // draws everything (after a resize, at start, back from a suspension).
    void resize(int rows, int cols);
    // Forgets what the display shows without a new size.
    void forget();

    // Smaller than the screen: the notice stands in for it, and input typed
    // over it goes nowhere.
    bool too_small() const { return rows_ < SCREEN_ROWS || cols_ < SCREEN_COLS; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // Shows video memory and the cursor through `sink`: only what changed
    // since the last present, everything after a resize or the notice, and
    // the notice once (with the program's wording) while too small.
    void present(DisplaySink& sink);

private:
    int rows_ = SCREEN_ROWS, cols_ = SCREEN_COLS;
    ScreenCells front_ = {};
    bool front_valid_ = false;  // front_ is what the display holds
    bool notice_shown_ = false;
};

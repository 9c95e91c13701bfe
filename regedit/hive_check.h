// The check of every line of a large user.reg, made beside other work: the
// text is cut at section lines into pieces that threads check at once, each
// with a HiveReader of its own. A piece's reader starts at a section line as
// the reader of the whole text would reach it there (it keeps nothing from the
// lines before that a section line needs) and reads on past the piece's end
// when its last line goes on, so the pieces find a fault exactly when the
// whole text has one. Which fault comes first, and on what line, is left to a
// HiveReader over the whole text (HiveMerge::prepare), once this has failed.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>
#include <thread>
#include <vector>

#include "regedit/mapped_pages.h"

namespace regedit {

class HiveCheck {
public:
    // Starts checking `text`, which must stay as it is until wait() returns,
    // in pieces_for(text.size()) pieces.
    // Each piece lets go of the pages of `pages` it has passed.
    explicit HiveCheck(std::string_view text, MappedPages pages = {})
        : HiveCheck(text, pieces_for(text.size()), pages) {}
    // In that many pieces, each on a thread of its own; with none, the text
    // is checked whole, here, by the first wait().
    HiveCheck(std::string_view text, size_t pieces, MappedPages pages = {});
    ~HiveCheck() { wait(); }
    HiveCheck(const HiveCheck&) = delete;
    HiveCheck& operator=(const HiveCheck&) = delete;

    // None for a short text (a thread costs more than its check); else one
    // for every PIECE bytes begun, at most MAX_THREADS, however many
    // processors there are: on a few, the pieces keep them all busy while the
    // writer waits for the disk (50 MiB on two here: 44 ms in 8 pieces, 85 ms
    // in one).
    static size_t pieces_for(size_t size);
    static constexpr size_t AT_ONCE = size_t{128} << 10;
    static constexpr size_t PIECE = size_t{1} << 20;
    static constexpr size_t MAX_THREADS = 8;

    // True once a piece has found a fault; does not wait.
    bool failed() const { return failed_.load(std::memory_order_relaxed); }
    // Waits for every piece: true when every line of the text can be read.
    bool wait();
    // True while pieces are being checked on threads.
    bool on_threads() const { return !threads_.empty(); }

private:
    void check_piece(size_t index, size_t count);

    std::string_view text_;
    MappedPages pages_;
    bool pending_ = false;  // the check without threads is still to be made
    std::atomic<bool> failed_{false};
    std::vector<std::thread> threads_;
};

}  // namespace regedit

// The pages of a mapped user.reg that a pass over its text has left behind,
// let go as the pass goes on. The kernel then drops them from the process;
// they stay in the page cache, and a later read of them maps them again. The
// passes of an import (the plan, each piece of the check, the writer) each
// let go behind them, so that a large file is resident a few steps at a time
// rather than whole.
#pragma once

#include <cstddef>
#include <string_view>

namespace regedit {

class MappedPages {
public:
    // Nothing to let go: a text in ordinary memory, whose pages would be lost.
    MappedPages() = default;
    // `text` is a private, read-only mapping of a file, whole.
    explicit MappedPages(std::string_view text);

    // For a pass at byte `at` of the text that let go up to `released`: when
    // that is a step or more behind, lets go of the whole pages between them
    // and moves `released` to `at`.
    void passed(size_t& released, size_t at) const {
        if (step_ != 0 && at >= released + step_) release(released, at);
    }
    // The same for a piece of the text that a pass has done with.
    void passed(std::string_view piece) const;

    // How far a pass goes between two lets-go; 0 when nothing is let go.
    size_t step() const { return step_; }

private:
    // Lets go of the whole pages in bytes [from, to) of the text, and sets
    // `from` to `to`; only called with a step, that is with a mapping.
    void release(size_t& from, size_t to) const;

    const char* data_ = nullptr;
    size_t size_ = 0;
    size_t step_ = 0;
};

}  // namespace regedit

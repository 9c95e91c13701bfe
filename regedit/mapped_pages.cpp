#include "regedit/mapped_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace regedit {

namespace {

// A step is a 128th of the file, and never less than 64 KiB: each pass makes
// at most some 128 calls, and what is resident at once stays a small part of
// a large file.
constexpr size_t STEPS = 128;
constexpr size_t MIN_STEP = size_t{64} << 10;

}  // namespace

MappedPages::MappedPages(std::string_view text)
    : data_(text.data()), size_(text.size()), step_(std::max(text.size() / STEPS, MIN_STEP)) {}

void MappedPages::passed(std::string_view piece) const {
    if (step_ == 0 || piece.size() < step_) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(piece.data());
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    if (begin < start || begin - start > size_ || piece.size() > size_ - (begin - start)) return;
    size_t from = begin - start;
    release(from, from + piece.size());
}

void MappedPages::release(size_t& from, size_t to) const {
    to = std::min(to, size_);
    if (from < to) {
        const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(data_ + from);
        const auto end = reinterpret_cast<std::uintptr_t>(data_ + to);
        // Whole pages only: the part pages at either end are kept.
        const std::uintptr_t first = (begin + page - 1) / page * page, last = end / page * page;
        if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
    from = std::max(from, to);
}

}  // namespace regedit

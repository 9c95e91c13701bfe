#include "regedit/hive_check.h"

#include <algorithm>
#include <system_error>

#include "regedit/hive.h"

namespace regedit {

namespace {

// Where piece `index` of `count` begins: at the first section line that
// begins at or after byte index * size / count; piece 0 begins with the text.
size_t piece_start(std::string_view text, size_t index, size_t count) {
    if (index == 0) return 0;
    if (index >= count || text.empty()) return text.size();
    const size_t near = std::max<size_t>(text.size() * index / count, 1);
    return hive_section_start(text, hive_line_after(text, near - 1));
}

}  // namespace

size_t HiveCheck::pieces_for(size_t size) {
    if (size < AT_ONCE) return 0;
    return std::min((size + PIECE - 1) / PIECE, MAX_THREADS);
}

HiveCheck::HiveCheck(std::string_view text, size_t pieces, MappedPages pages) : text_(text), pages_(pages) {
    if (pieces == 0) {
        pending_ = true;
        return;
    }
    threads_.reserve(pieces);
    size_t started = 0;
    try {
        for (; started < pieces; ++started) threads_.emplace_back(&HiveCheck::check_piece, this, started, pieces);
    } catch (const std::system_error&) {
        // No more threads to be had: the pieces left are checked here.
        for (size_t i = started; i < pieces; ++i) check_piece(i, pieces);
    }
}

void HiveCheck::check_piece(size_t index, size_t count) {
    const size_t begin = piece_start(text_, index, count), end = piece_start(text_, index + 1, count);
    if (begin >= end) return;
    HiveReader reader = begin == 0 ? HiveReader(text_) : HiveReader(text_, begin);
    reader.set_decode_values(false);
    HiveLine line;
    // The last line may go on past `end`, and is read whole.
    size_t released = begin;
    for (size_t at = begin; at < end && !failed() && reader.next(line);) {
        at = line.end;
        pages_.passed(released, at);
    }
    if (reader.failed()) failed_.store(true, std::memory_order_relaxed);
}

bool HiveCheck::wait() {
    if (pending_) {
        pending_ = false;
        check_piece(0, 1);
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    return !failed();
}

}  // namespace regedit

/*
 * Stateless conversions from video memory to console terms: cells are translated one at a time,
 * rows are compared from both ends inward, and cursor lines are scaled to a percentage.
 */
#include "platform/win32/console/console_cells.h"

#include "codepage/cp437.h"

CHAR_INFO console_cell(const VideoCell& cell) {
    CHAR_INFO info{};
    info.Char.UnicodeChar = static_cast<WCHAR>(cp437_glyph(cell.character));
    info.Attributes = cell.attribute;
    return info;
}

CellSpan console_changed_span(const VideoCell* shown, const VideoCell* next, int cols) {
    if (shown == nullptr) return {0, cols - 1};
    auto same = [&](int col) {
        return shown[col].character == next[col].character && shown[col].attribute == next[col].attribute;
    };
    int first = 0;
    while (first < cols && same(first)) ++first;
    // An unchanged row leaves here, so the backward scan below must meet a differing cell and
    // needs no lower bound.
    if (first == cols) return {cols, cols - 1};
    int last = cols - 1;
    while (same(last)) --last;
    return {first, last};
}

DWORD console_cursor_percent(int start_line, int end_line) {
    if (start_line > end_line) return 0;
    int lines = end_line - start_line + 1;
    int percent = lines * 100 / 8;
    return static_cast<DWORD>(percent < 1 ? 1 : percent > 100 ? 100 : percent);
}

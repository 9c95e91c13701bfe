// Video memory as console cells: the Unicode character that shows each code
// page 437 byte, and the attribute byte as it is, since the console's
// attribute bits are the PC's (bit 7 the bright background). Which rows
// changed, and where in them, decides what WriteConsoleOutputW is given.
#pragma once

#include <windows.h>

#include "platform/video.h"

// One cell of video memory as the console takes it.
CHAR_INFO console_cell(const VideoCell& cell);

// The changed columns of one row: [first, last], inclusive; first > last when
// nothing changed. Without `shown` the whole row counts as changed.
struct CellSpan {
    int first;
    int last;
};
CellSpan console_changed_span(const VideoCell* shown, const VideoCell* next, int cols);

// A cursor of start and end scan lines 0..7 as the console's cursor size in
// per cent of a cell (1..100); 0 where the lines hide it (start after end).
DWORD console_cursor_percent(int start_line, int end_line);

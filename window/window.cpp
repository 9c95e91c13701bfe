// Windows: opening, restacking and closing framed windows with their titles
// and shadows, over the save buffers of the screen helpers.
#include "window/window.h"

#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "general/general.h"
#include "mouse/mouse.h"
#include "platform/video.h"
#include "window/tables.h"

namespace {

// Frame characters of the border strings' first twelve positions, by frame kind.
const std::string FRAME_NONE(12, ' ');
const std::string FRAME_SINGLE = "\xDA\xC4\xBF\xB3 \xB3\xC0\xC4\xD9\xC3\xC4\xB4";
const std::string FRAME_DOUBLE = "\xC9\xCD\xBB\xBA \xBA\xC8\xCD\xBC\xCC\xCD\xB9";

// Style code bits and the border-string marks they set.
constexpr int MOVABLE = 1, CLOSABLE = 2, SIZABLE = 4, SINGLE = 8, DOUBLE = 16;
// Lies above HIGHEST_STYLE, so window_border treats it as frameless with no marks for moving,
// closing or sizing.
constexpr int16_t NO_FEATURES = 99;
constexpr int HIGHEST_STYLE = 23;
constexpr char CLOSE_BOX = '=', DRAG_BAR = '\xB0', SIZE_BOX = '+';
constexpr size_t CLOSE_POSITION = 0, DRAG_POSITION = 1, SIZE_POSITION = 8;

// The limits follow from an 80 by 25 screen. Up to col2 = 77 the right shadow is two columns wide,
// ending at col2 + 3; at 78 only column 80 is left; at 79 the frame itself fills column 80 and
// there is no right strip. Likewise row2 = 24 puts the frame on row 25 and leaves no row for the
// bottom strip.
constexpr int16_t LAST_COLUMN_FOR_WIDE_SHADOW = 77;
constexpr int16_t LAST_COLUMN_WITH_RIGHT_SHADOW = 78;
constexpr int16_t LAST_ROW_WITH_BOTTOM_SHADOW = 23;
constexpr int16_t RIGHT_STRIP = 1, BOTTOM_STRIP = 2;
static_assert(BOTTOM_STRIP < std::extent_v<decltype(save_area), 1>, "both strips have a save slot");

// Constant-initialised, so hooks added during static initialisation of any
// other file are kept.
WindowCloseHook close_hooks[MAX_CLOSE_HOOKS] = {};
int close_hook_count = 0;

bool valid_handle(int16_t handle) { return handle >= 1 && handle <= MAX_WINDOWS; }

bool is_open(int16_t handle) { return valid_handle(handle) && window_table[handle].handle >= 1; }

// Indexes window_table unchecked, so callers must pass a handle from 1 to MAX_WINDOWS.
// window_border ends every string with "ST", whatever the style.
bool has_mark(int16_t handle, char mark) {
    return window_border(window_table[handle].style).find(mark) != std::string::npos;
}

bool casts_shadow(int16_t handle) { return has_mark(handle, 'S'); }

// Sums the feature bits and negates the sum for a modal window: movable, closable and a single
// border give 1 + 2 + 8 = 11, or -11 when modal. A plain window becomes 99 instead of 0, because 0
// has no negative and could not carry the modal sign.
int16_t style_code(int16_t movable, int16_t closable, int16_t sizable, int16_t modal, int16_t border) {
    int16_t code = (movable != 0 ? MOVABLE : 0) + (closable != 0 ? CLOSABLE : 0) + (sizable != 0 ? SIZABLE : 0);
    if (border == 1) code += SINGLE;
    if (border == 2) code += DOUBLE;
    if (code == 0) code = NO_FEATURES;
    return modal != 0 ? static_cast<int16_t>(-code) : code;
}

// Frame rectangle of a window into or out of one of its save slots.
void save_frame(int16_t handle, int16_t slot) {
    if (!is_open(handle)) return;
    const WindowRecord& w = window_table[handle];
    mouse_hide();
    // The frame lies one cell outside the interior on each side. The bounds check in window_open
    // keeps these coordinates on the screen.
    screen_save(w.row1 - 1, w.col1 - 1, w.row2 + 1, w.col2 + 1, save_area[handle][slot]);
    mouse_show();
}

void restore_frame(int16_t handle, int16_t slot) {
    if (!is_open(handle)) return;
    const WindowRecord& w = window_table[handle];
    mouse_hide();
    screen_restore(w.row1 - 1, w.col1 - 1, save_area[handle][slot]);
    mouse_show();
}

// Last column of both shadow strips: three right of the interior, or the screen's edge.
int16_t shadow_last_column(const WindowRecord& w) {
    return w.col2 <= LAST_COLUMN_FOR_WIDE_SHADOW ? static_cast<int16_t>(w.col2 + 3) : int16_t{SCREEN_COLS};
}

// Saves the cells before recolouring them; the other way round, the buffer would hold the shadow
// itself and removing it would change nothing. All windows share this one pair of strip buffers,
// so one window at a time can have a shadow.
void shade(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t strip) {
    screen_save(row1, col1, row2, col2, save_area[SHADOW_SLOT][strip]);
    screen_set_attribute(row1, col1, row2, col2, SHADOW_ATTRIBUTE);
}

// Position of a handle in the window stack, 0 when it is not there.
int16_t stack_position(int16_t handle) {
    for (int16_t k = window_count; k >= 1; --k) {
        if (window_stack[k] == handle) return k;
    }
    return 0;
}

// Takes a window off the screen, keeping its image for the re-lay.
void peel(int16_t handle) {
    window_save_image(handle);
    window_restore_background(handle);
}

// Lays a peeled window back onto what the screen shows now.
void lay(int16_t handle) {
    window_save_background(handle);
    window_restore_image(handle);
    save_area[handle][SAVE_IMAGE].clear();
}

void close_one(int16_t handle) {
    // Moves the window to the top of the stack first, so that the count decrement below drops this
    // window's entry, and its saved background matches what is directly beneath it.
    window_set_current(handle);
    if (casts_shadow(handle)) window_shadow_remove();
    // Hooks run while the record is still open and current, so they can still use the window's
    // coordinates and output calls.
    for (int i = 0; i < close_hook_count; ++i) close_hooks[i]();
    mouse_hide();
    window_restore_background(handle);
    save_area[handle][SAVE_BACKGROUND].clear();
    save_area[handle][SAVE_IMAGE].clear();
    // Must follow the restore above: restore_frame ignores a window that is not open, so freeing
    // the handle earlier would leave the window on the screen.
    window_table[handle].handle = -1;
    --window_count;
    if (window_count > 0) {
        current_window = window_stack[window_count];
        // Comes after the background is back, since that background was saved without the shadow
        // of the window below.
        if (casts_shadow(current_window)) window_shadow_draw();
    } else {
        current_window = 0;
    }
    mouse_show();
}

}  // namespace

void window_open(int16_t handle, int16_t& row1, int16_t& col1, int16_t& row2, int16_t& col2,
                 int16_t text_fore, int16_t text_back, int16_t window_fore, int16_t window_back,
                 int16_t highlight_fore, int16_t movable, int16_t closable, int16_t sizable,
                 int16_t modal, int16_t border, std::string_view title) {
    if (!valid_handle(handle)) return;
    if (row1 > row2) std::swap(row1, row2);
    if (col1 > col2) std::swap(col1, col2);
    if (row1 < 2 || col1 < 2 || col2 > SCREEN_COLS - 1 || row2 > SCREEN_ROWS - 1) return;
    // Runs after the bounds check, so a rejected rectangle leaves a window already open under this
    // handle untouched.
    window_close(handle);
    const int16_t style = style_code(movable, closable, sizable, modal, border);
    const std::string border_string = window_border(style);
    mouse_hide();
    // The window below must not leave its shadow in what this one saves.
    if (window_count > 0 && casts_shadow(window_stack[window_count])) window_shadow_remove();
    WindowRecord& w = window_table[handle];
    // The record is filled before window_save_background, which takes the rectangle from it and
    // does nothing unless the handle is open.
    w = WindowRecord{handle, row1, col1, row2, col2, 1, 1, highlight_fore, text_fore, text_back,
                     window_fore, window_back, style, {}};
    fixed_text_store(w.title, TITLE_LENGTH, title);
    window_save_background(handle);
    screen_box(row1 - 1, col1 - 1, row2 + 1, col2 + 1, window_fore, window_back, border_string, 1);
    mouse_show();
    current_window = handle;
    ++window_count;
    window_stack[window_count] = handle;
    // The title and shadow calls work on current_window, so it has to be set before them. The
    // shadow comes last.
    window_draw_title();
    if (casts_shadow(handle)) window_shadow_draw();
}

void window_close(int16_t handle) {
    if (handle == 0) {
        // Going from the top down, each window is normally already current when its turn comes, so
        // no restacking is needed. The count shrinks with each close, but p still points at the
        // new top.
        for (int16_t p = window_count; p >= 1; --p) {
            if (is_open(window_stack[p])) close_one(window_stack[p]);
        }
        return;
    }
    if (is_open(handle)) close_one(handle);
}

void window_on_close(WindowCloseHook hook) {
    if (close_hook_count < MAX_CLOSE_HOOKS) close_hooks[close_hook_count++] = hook;
}

// Peels every window from the top down to the wanted one, then lays the others back in their old
// order and the wanted one last. With stack 1, 2 and handle 1: 2 and 1 are peeled, 2 is laid and
// moves to position 1, then 1 is laid and takes position 2.
void window_set_current(int16_t handle) {
    if (!is_open(handle) || handle == current_window) return;
    const int16_t position = stack_position(handle);
    if (position == 0) return;
    mouse_hide();
    // The shadow goes before any peeling, or its strips would be saved as part of the windows and
    // screen beneath. The test for a positive handle keeps 0 and -1 from being used as a table
    // index.
    if (current_window > 0 && casts_shadow(current_window)) window_shadow_remove();
    for (int16_t k = window_count; k > position; --k) peel(window_stack[k]);
    peel(handle);
    for (int16_t e = position + 1; e <= window_count; ++e) {
        lay(window_stack[e]);
        window_stack[e - 1] = window_stack[e];
    }
    lay(handle);
    mouse_show();
    current_window = handle;
    window_stack[window_count] = handle;
    // Waits until current_window has changed, because the drawing takes its rectangle from there.
    if (casts_shadow(handle)) window_shadow_draw();
}

int16_t window_current() { return current_window; }

int16_t window_next_free() {
    for (int16_t h = 1; h <= MAX_WINDOWS; ++h) {
        if (window_table[h].handle == -1) return h;
    }
    return 0;
}

int16_t window_cols(int16_t handle) {
    if (!is_open(handle)) return 0;
    return static_cast<int16_t>(window_table[handle].col2 - window_table[handle].col1 + 1);
}

int16_t window_rows(int16_t handle) {
    if (!is_open(handle)) return 0;
    return static_cast<int16_t>(window_table[handle].row2 - window_table[handle].row1 + 1);
}

// Searches from the top of the stack, so where windows overlap the visible one wins. Frame cells
// count and shadow cells do not: interior rows 5 to 10 match rows 4 to 11.
int16_t window_at(int16_t row, int16_t col) {
    for (int16_t p = window_count; p >= 1; --p) {
        const int16_t handle = window_stack[p];
        if (!is_open(handle)) continue;
        const WindowRecord& w = window_table[handle];
        if (w.row1 - 1 <= row && row <= w.row2 + 1 && w.col1 - 1 <= col && col <= w.col2 + 1) return handle;
    }
    return 0;
}

std::string window_border(int16_t style) {
    // The sign only records modality, so a modal window gets the same border as its plain
    // counterpart.
    int code = std::abs(static_cast<int>(style));
    if (code > HIGHEST_STYLE) code = 0;
    // Both border bits together would make at least 24, which the limit above has already turned
    // into 0. The marks below then overwrite single frame characters; positions 9 to 11, which
    // window_line uses for separators, keep the plain frame's characters.
    std::string border = (code & SINGLE) != 0 ? FRAME_SINGLE : (code & DOUBLE) != 0 ? FRAME_DOUBLE : FRAME_NONE;
    if ((code & CLOSABLE) != 0) border[CLOSE_POSITION] = CLOSE_BOX;
    if ((code & MOVABLE) != 0) border[DRAG_POSITION] = DRAG_BAR;
    if ((code & SIZABLE) != 0) border[SIZE_POSITION] = SIZE_BOX;
    return border + "ST";
}

void window_draw_title() {
    if (!is_open(current_window) || !has_mark(current_window, 'T')) return;
    const WindowRecord& w = window_table[current_window];
    const std::string t = fixed_text_trimmed(w.title, TITLE_LENGTH);
    if (t.empty()) return;
    const int width = window_cols(current_window);
    const int n = static_cast<int>(t.size());
    const std::string framed = " " + t + " ";
    text_color(w.highlight_fore, w.window_back);
    mouse_hide();
    if (n + 2 < width) {
        // The framed text starts one cell before the centred title. With width 20 and a
        // 5-character title, floor(10 - 2.5) = 7, so the leading blank is at interior column 7 and
        // the title at 8 to 12, with the odd spare cell on the right. The condition above leaves a
        // difference of at least 3, so the start is never left of col1.
        text_locate(w.row1 - 1, w.col1 + static_cast<int>(std::floor(width / 2.0 - n / 2.0)) - 1);
        text_write(framed);
    } else {
        text_locate(w.row1 - 1, w.col1);
        // Cutting to the interior width keeps a long title off the frame's right corner.
        text_write(std::string_view(framed).substr(0, width));
    }
    mouse_show();
}

// The strips sit one row down and two columns right of the frame. Interior rows 5 to 10 and
// columns 10 to 40 give a right strip at rows 5 to 11, columns 42 to 43, and a bottom strip at row
// 12, columns 11 to 43. They never overlap, so neither saves cells already shaded by the other.
void window_shadow_draw() {
    if (!is_open(current_window)) return;
    const WindowRecord& w = window_table[current_window];
    const int16_t last = shadow_last_column(w);
    mouse_hide();
    if (w.col2 <= LAST_COLUMN_WITH_RIGHT_SHADOW) shade(w.row1, w.col2 + 2, w.row2 + 1, last, RIGHT_STRIP);
    if (w.row2 <= LAST_ROW_WITH_BOTTOM_SHADOW) shade(w.row2 + 2, w.col1 + 1, w.row2 + 2, last, BOTTOM_STRIP);
    mouse_show();
}

// Call it while the shadow is showing and before current_window changes: the position comes from
// the current window, and a call with no shadow drawn would write old cells over the screen. The
// two conditions must match those in window_shadow_draw, or a strip saved for another window could
// be put back.
void window_shadow_remove() {
    if (!is_open(current_window)) return;
    const WindowRecord& w = window_table[current_window];
    mouse_hide();
    // The strips' buffers stay filled after the shadow is taken away.
    if (w.col2 <= LAST_COLUMN_WITH_RIGHT_SHADOW) screen_restore(w.row1, w.col2 + 2, save_area[SHADOW_SLOT][RIGHT_STRIP]);
    if (w.row2 <= LAST_ROW_WITH_BOTTOM_SHADOW) screen_restore(w.row2 + 2, w.col1 + 1, save_area[SHADOW_SLOT][BOTTOM_STRIP]);
    mouse_show();
}

void window_save_background(int16_t handle) { save_frame(handle, SAVE_BACKGROUND); }
void window_restore_background(int16_t handle) { restore_frame(handle, SAVE_BACKGROUND); }
void window_save_image(int16_t handle) { save_frame(handle, SAVE_IMAGE); }
void window_restore_image(int16_t handle) { restore_frame(handle, SAVE_IMAGE); }

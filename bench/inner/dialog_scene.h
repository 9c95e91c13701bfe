// The main dialog's screen, built with the toolkit itself, as the content the
// benchmarks draw and open windows over. Needs a back end installed (the
// scripted one); leaves the dialog's window open and current, its two fields
// and four buttons in the tables.
#pragma once

#include "platform/video.h"

using ScreenImage = VideoCell[SCREEN_ROWS][SCREEN_COLS];

// Fresh tables and a cleared screen, then dialog_window_open.
void dialog_scene_open();

// The dialog window with its separators, title, fields, buttons and help text,
// over whatever the screen shows; window_close(MAIN_WINDOW) takes it all away.
void dialog_window_open();

// The screen as it stands.
void screen_copy(ScreenImage& image);

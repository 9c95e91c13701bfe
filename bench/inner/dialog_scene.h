// The main dialog's screen, opened by the program's own code (main_dialog_open)
// after the start-up steps of app_start that draw nothing but set up the tables,
// the mouse and the toolkit, with the values Brightness 1 and Gamma 2.5. Needs a
// back end installed (the scripted one); leaves the dialog's window open and
// current, its two fields and four buttons in the tables.
#pragma once

#include "platform/video.h"

using ScreenImage = VideoCell[SCREEN_ROWS][SCREEN_COLS];

// Fresh tables and a cleared screen, then main_dialog_open.
void dialog_scene_open();

// The screen as it stands.
void screen_copy(ScreenImage& image);

/*
 * Opens the dialog from fixed slot values and copies video_memory out.
 */
#include "bench/inner/dialog_scene.h"

#include <cstring>

#include "app/app.h"
#include "app/main_dialog.h"
#include "mouse/mouse.h"
#include "window/tables.h"
#include "window/window.h"

void dialog_scene_open() {
    tables_dimension();
    video_clear();
    value_slot_store(brightness_slot, "1");
    value_slot_store(gamma_slot, "2.5");
    mouse_reset();
    window_init();
    mouse_show();
    main_dialog_open();
}

// The reference parameter keeps the array type, so sizeof covers the whole screen.
void screen_copy(ScreenImage& image) { std::memcpy(image, video_memory, sizeof image); }

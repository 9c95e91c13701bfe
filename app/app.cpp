// Start-up and program flow: one pass through start, profile, dialog and end.
#include "app/app.h"

#include "app/main_dialog.h"
#include "app/profile.h"
#include "mouse/mouse.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "window/tables.h"

std::string command_tail;
std::string start_directory;

std::string command_tail_from(std::string_view tail) {
    const size_t first = tail.find_first_not_of(' ');
    std::string kept(first == std::string_view::npos ? std::string_view{} : tail.substr(first));
    for (char& c : kept) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return kept;
}

void app_start() {
    tables_dimension();
    video_clear();
    command_tail = command_tail_from(dos_command_tail());
    start_directory = dos_current_directory();
    profile_read();
    // From here on a child's output would land on the dialog; keep it for the end.
    dos_keep_child_output(true);
    mouse_reset();
    window_init();
    mouse_show();
}

void app_main() {
    app_start();
    main_dialog_run();
    platform_exit(0);
}

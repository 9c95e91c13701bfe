// What the platform knows of the program that runs on it: nothing of its own.
// The program hands these facts over at start (platform_start), and
// tests register theirs with platform_set_program. Until then every fact is
// empty: no prefix, no registry editor, no notice text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ProgramFacts {
    // Prefixes the messages of a failed start: "lumvex: not started from a terminal ...".
    std::string_view name;
    // The command word that runs the program's registry editor ("regedit"),
    // matched without regard to case; empty: no word is special.
    std::string_view editor_word;
    // The environment variable that names another editor to run for that word.
    std::string_view editor_setting;
    // The installed editor's folder, relative to the executable's own; the
    // editor is also looked for beside the executable (a build tree).
    std::string_view editor_folder;
    // The lines shown instead of the screen while the display is smaller than
    // 80 x 25, for a display of cols x rows; none without a function.
    std::vector<std::string> (*too_small_notice)(int cols, int rows) = nullptr;
    // The environment variable that, set to 1, keeps the mouse off ("LUMVEX_NO_MOUSE").
    std::string_view no_mouse_setting;
    // What the program's own editor changes, for the message that an editor
    // needing elevation gives ("HKEY_CURRENT_USER": it needs none for it).
    std::string_view editor_changes = {};
};

// The program's start on the platform: registers its facts, sets the
// arguments and installs the host's back end. Each host's own file chooses
// it (host_posix.cpp the terminal, platform_start_terminal in terminal.h;
// win32/host_win32.cpp the console, platform_start_console in
// win32/console.h). A back end that cannot start ends the program as a start
// failure (program_end.h). `beside`, when given, runs first, as soon as the
// signals the back end takes are caught: a child command it starts
// (dos_start_command) runs while the back end is set up.
void platform_start(int argc, char** argv, const ProgramFacts& program, void (*beside)() = nullptr);

// Registers the program's facts. The struct is copied; the texts it points
// at must live until the program ends (string literals).
void platform_set_program(const ProgramFacts& facts);
const ProgramFacts& platform_program();

// The notice's lines for a display of cols x rows (none without a function).
std::vector<std::string> program_too_small_notice(int cols, int rows);

// Start-up and program flow: one pass through start, profile, dialog and end.
#include "app/app.h"

#include <cstdio>
#include <cstdlib>

#include "app/main_dialog.h"
#include "app/profile.h"
#include "app/program.h"
#include "codepage/shown_text.h"
#include "mouse/mouse.h"
#include "platform/dos.h"
#include "platform/program_state.h"
#include "window/tables.h"

std::string command_tail;
std::string start_directory;

namespace {
void app_state_reset() {
    brightness_slot = ValueSlot{};
    gamma_slot = ValueSlot{};
    command_tail.clear();
    start_directory.clear();
}
const StateReset app_state{ProgramState::APP, app_state_reset};

constexpr const char* USAGE =
    "usage: lumvex [ARGUMENT...]\n"
    "Sets brightness and gamma of Half-Life (OEM) in a full-screen dialog: the values are\n"
    "exported from the registry into HALFLIFE.REG in the current folder, and Go writes\n"
    "that file and imports it.\n"
    "With any argument (other than --help or --version alone) Help and About are appended\n"
    "to Corvane.ERR in the start-up folder instead of being shown.\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "The registry editor is LUMVEX_REGEDIT, else our own regedit (see " LUMVEX_READ_MORE ").\n";

// The lines a child printed, each indented, without CRs.
std::string indented(std::string_view output) {
    std::string text;
    bool line_start = true;
    for (char c : output) {
        if (c == '\r') continue;
        if (line_start) text += "  ";
        text += c;
        line_start = c == '\n';
    }
    if (!line_start) text += '\n';
    return text;
}

// The end of --help: which registry Go changes from this folder, and why. The
// program knows no registry of its own, so it asks our regedit, the one it
// would run; another editor chooses its registry itself.
std::string registry_in_use() {
    platform_set_program(app_program());
    const std::string setting(app_program().editor_setting);
    if (!dos_editor_is_own()) {
        const char* other = std::getenv(setting.c_str());
        return "\n" + setting + " names another registry editor, " + (other ? other : "") +
               ": which registry Go changes is that editor's choice, which Lumvex cannot tell.\n";
    }
    dos_keep_child_output(true);
    const ChildEnd end = dos_run_command("regedit --which-registry");
    dos_reset_child_output();
    if (child_succeeded(end)) return "\nFrom this folder, Go changes (regedit --which-registry):\n" + indented(end.output);
    if (end.how == ChildEnd::NOT_STARTED) {
        return "\nWhich registry Go changes cannot be told: our regedit could not be started:\n" + indented(end.output);
    }
    return "\nFrom this folder, Go would be refused; our regedit says:\n" + indented(end.output);
}
}  // namespace

std::string command_tail_from(std::string_view tail) {
    const size_t first = tail.find_first_not_of(' ');
    std::string kept(first == std::string_view::npos ? std::string_view{} : tail.substr(first));
    for (char& c : kept) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return kept;
}

int app_answer_first_command(int argc, char** argv) {
    if (argc != 2) return -1;
    const std::string_view argument = argv[1];
    if (argument == "--version") {
        std::fputs("lumvex " LUMVEX_VERSION "\n", stdout);
    } else if (argument == "--help") {
        std::fputs(USAGE, stdout);
        // Our regedit's answer names folders, whose names may hold anything.
        std::fputs(shown_text(registry_in_use()).c_str(), stdout);
    } else {
        return -1;
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

void app_start() {
    program_state_reset();  // the tables dimensioned, the screen bare
    command_tail = command_tail_from(dos_command_tail());
    start_directory = dos_current_directory();
    profile_read();
    app_start_toolkit();
}

void app_start_toolkit() {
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

// Child commands without a shell, the portable part: the line is split as
// COMMAND.COM splits it, the host starts the program (host_child.h), and the
// wait ends when the child itself exits. Meanwhile keys go into the input
// queue and the output is teletyped (shown now and then) or kept.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "child_runner.h"
#include "codepage/shown_text.h"
#include "host.h"
#include "host_child.h"
#include "host_watch.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/input_queue.h"
#include "platform/program.h"
#include "platform/program_state.h"
#include "platform/video.h"

namespace {

constexpr size_t KEPT_OUTPUT_LIMIT = 16 * 1024;
// What one wake-up of the wait reads at most, so input and drawing keep up.
constexpr size_t READ_LIMIT = 256 * 1024;
// After the child exits, what is readable at once is taken, up to this much:
// a grandchild that keeps printing must not hold the program.
constexpr size_t DRAIN_LIMIT = 4 * 1024 * 1024;
constexpr int CHILD_OUTPUT_SHOW_MS = 50;
constexpr const char* NOT_FOUND_MESSAGE = "Bad command or file name";

bool keep_output = false;
bool ever_kept = false;
bool teletyped_unshown = false;  // output in video memory that the terminal does not show yet
std::string kept_output;        // while keep_output
std::string teletyped_output;   // before anything was kept, for a fatal error
std::string run_output;         // the running command's own, for its ChildEnd

// The command dos_start_command started, until dos_wait_command has waited for it.
struct StartedCommand {
    bool pending = false;
    bool empty = true;                 // the line held no word: nothing runs
    std::unique_ptr<HostChild> child;  // null when the program could not be started
    std::string not_started;           // then what is said instead of its output
};
StartedCommand started;

// Appends and keeps the last KEPT_OUTPUT_LIMIT bytes; trims in batches so
// that a flood of output costs linear time.
void keep_tail(std::string& store, std::string_view bytes, size_t limit = KEPT_OUTPUT_LIMIT) {
    if (bytes.size() >= limit) {
        store.assign(bytes.substr(bytes.size() - limit));
        return;
    }
    store.append(bytes);
    if (store.size() > 2 * limit) store.erase(0, store.size() - limit);
}

std::string last_part(const std::string& store, size_t limit = KEPT_OUTPUT_LIMIT) {
    return store.size() > limit ? store.substr(store.size() - limit) : store;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool same_word_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// Waits for the child, showing its output and queueing input meanwhile.
// A DOS box shows a child's output as it comes; a child that prints a lot is
// shown at most every CHILD_OUTPUT_SHOW_MS so that drawing never slows it.
// Returns how long the wait may block before unshown output is due (-1: no limit).
int show_output_now_and_then(Backend* backend, std::chrono::steady_clock::time_point& shown_at) {
    if (backend == nullptr || !teletyped_unshown) return -1;
    const auto now = std::chrono::steady_clock::now();
    const auto due = shown_at + std::chrono::milliseconds(CHILD_OUTPUT_SHOW_MS);
    if (now < due) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
    }
    backend->present();
    shown_at = now;
    teletyped_unshown = false;
    return -1;
}

void wait_for_child(HostChild& child, ChildEnd& end) {
    Backend* backend = platform_backend();
    auto shown_at = std::chrono::steady_clock::now();  // the caller showed the screen just now
    teletyped_unshown = false;
    const int exit_check = child.exit_check_ms();
    int output_due = -1;
    std::vector<InputEvent> events;
    while (true) {
        const int timeout = output_due < 0 ? exit_check : exit_check < 0 ? output_due : std::min(exit_check, output_due);
        if (backend) {
            events.clear();
            backend->wait_input(timeout, events, &child.watch());
            for (const InputEvent& event : events) input_push(event);
        } else {
            host_watch_wait(child.watch(), timeout);
        }
        child.read_output(READ_LIMIT);
        if (child.exited(end)) break;
        output_due = show_output_now_and_then(backend, shown_at);
    }
    child.read_output(DRAIN_LIMIT);
}

}  // namespace

std::vector<std::string> dos_split_command_line(std::string_view command_line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (true) {
        while (i < command_line.size() && is_blank(command_line[i])) ++i;
        if (i == command_line.size()) return words;
        std::string word;
        bool quoted = false;
        for (; i < command_line.size() && (quoted || !is_blank(command_line[i])); ++i) {
            if (command_line[i] == '"')
                quoted = !quoted;
            else
                word += command_line[i];
        }
        words.push_back(std::move(word));
    }
}

namespace {

// The editor setting's value, "" when it is not set.
std::string editor_setting_value() {
    const std::string setting(platform_program().editor_setting);
    const char* configured = setting.empty() ? nullptr : std::getenv(setting.c_str());
    return configured ? configured : "";
}

bool is_editor_word(std::string_view word) {
    const ProgramFacts& program = platform_program();
    return !program.editor_word.empty() && same_word_ignoring_case(word, program.editor_word);
}

// The folders our own editor is looked for in, in order. The installed folder
// comes first: Wine installs a `regedit` of its own in /usr/bin, right beside
// an installed lumvex. In a build tree there is no such folder and the editor
// sits beside the program.
std::vector<std::string> editor_folders(const std::string& exe_dir) {
    const std::string_view installed = platform_program().editor_folder;
    std::vector<std::string> folders;
    if (!installed.empty()) folders.push_back(exe_dir + "/" + std::string(installed));
    folders.push_back(exe_dir);
    return folders;
}

// The program's own registry editor, "" when it is not found.
std::string own_editor_path(const std::string& exe_dir) {
    if (exe_dir.empty()) return "";
    const std::string file(platform_program().editor_word);
    for (const std::string& folder : editor_folders(exe_dir))
        if (host_is_program(folder + "/" + file)) return folder + "/" + file;
    return "";
}

// A folder as the player reads it: "a/b/../c" as "a/c", in the separator
// the host's own names use (Windows names the program's folder with "\").
std::string shown_folder(const std::string& folder) {
    const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/' && folder[i] != '\\') {
            part += folder[i];
            continue;
        }
        if (part == ".." && parts.size() > 1 && parts.back() != "..")
            parts.pop_back();
        else if (part != "." && (!part.empty() || parts.empty()))
            parts.push_back(part);
        part.clear();
    }
    std::string shown;
    for (size_t i = 0; i < parts.size(); ++i) shown += (i > 0 ? std::string(1, separator) : "") + parts[i];
    return shown.empty() ? std::string(1, separator) : shown;
}

}  // namespace

std::string child_not_started_message(std::string_view word, const std::string& path, DosError refused,
                                      const std::string& exe_dir) {
    const ProgramFacts& program = platform_program();
    const std::string setting(program.editor_setting);
    const bool editor = is_editor_word(word);
    const std::string configured = editor_setting_value();
    std::string text;
    if (refused == DosError::ELEVATION_REQUIRED) {
        text = path + " requires elevation, which " + std::string(program.name) + " cannot give a program it starts";
        if (editor && !configured.empty())
            text += "; without " + setting + ", " + std::string(program.name) + " runs its own " +
                    std::string(program.editor_word) + ", which needs none" +
                    (program.editor_changes.empty() ? "" : " for " + std::string(program.editor_changes));
    } else if (!path.empty()) {
        text = std::string(NOT_FOUND_MESSAGE) + ": " + path + " cannot be run";
    } else if (!editor) {
        text = NOT_FOUND_MESSAGE;
    } else if (!configured.empty()) {
        text = std::string(NOT_FOUND_MESSAGE) + ": " + setting + " names " + configured +
               ", which is neither the path of a program nor a program on PATH";
    } else if (exe_dir.empty()) {
        text = std::string(NOT_FOUND_MESSAGE) + ": " + std::string(program.editor_word) +
               " is looked for beside the program, whose folder cannot be told";
    } else {
        const std::vector<std::string> folders = editor_folders(exe_dir);
        text = std::string(NOT_FOUND_MESSAGE) + ": " + std::string(program.editor_word) + " was looked for in ";
        for (size_t i = 0; i < folders.size(); ++i)
            text += (i == 0 ? "" : i + 1 == folders.size() ? " and in " : ", ") + shown_folder(folders[i]);
        text += " (beside " + std::string(program.name) + ")";
        if (!setting.empty()) text += "; " + setting + " can name another";
    }
    return text + "\r\n";
}

std::string child_program_path(std::string_view word, const std::string& exe_dir) {
    if (!is_editor_word(word)) return host_find_program(word);
    const std::string configured = editor_setting_value();
    if (!configured.empty()) return host_find_program(configured);
    return own_editor_path(exe_dir);
}

bool dos_editor_is_own() {
    const std::string configured = editor_setting_value();
    if (configured.empty()) return true;
    const std::string own = own_editor_path(host_executable_folder());
    const std::string named = host_find_program(configured);
    if (own.empty() || named.empty()) return false;
    const DosFileStamp own_stamp = dos_file_stamp(own);
    return own_stamp.exists && own_stamp == dos_file_stamp(named);
}

bool child_succeeded(const ChildEnd& end) { return end.how == ChildEnd::EXITED && end.code == 0; }

namespace {

void show_screen() {
    if (Backend* backend = platform_backend()) backend->present();
}

// Starts the command into `started`; with show_first the screen is shown
// before (a pending end of the program then comes before the child starts).
void start_command(std::string_view command_line, bool show_first) {
    if (started.pending) dos_wait_command();
    started = StartedCommand{};
    started.pending = true;
    run_output.clear();
    const std::vector<std::string> words = dos_split_command_line(command_line);
    started.empty = words.empty();
    if (started.empty) return;
    if (show_first) show_screen();
    const std::string exe_dir = host_executable_folder();
    const std::string path = child_program_path(words[0], exe_dir);
    DosError refused = DosError::FILE_NOT_FOUND;
    started.child = path.empty() ? nullptr : HostChild::start(path, words, &refused);
    if (!started.child) started.not_started = child_not_started_message(words[0], path, refused, exe_dir);
}

ChildEnd wait_command() {
    ChildEnd end;
    if (!started.pending || started.empty) {
        started = StartedCommand{};
        return end;
    }
    if (started.child) {
        wait_for_child(*started.child, end);
    } else {
        end.how = ChildEnd::NOT_STARTED;
        child_output(started.not_started);
    }
    started = StartedCommand{};
    end.output = last_part(run_output, CHILD_END_OUTPUT_LIMIT);
    run_output.clear();
    return end;
}

}  // namespace

ChildEnd dos_run_command(std::string_view command_line) {
    start_command(command_line, true);
    return wait_command();
}

void dos_start_command(std::string_view command_line) { start_command(command_line, false); }

ChildEnd dos_wait_command() {
    if (started.pending && !started.empty) show_screen();
    return wait_command();
}

void dos_keep_child_output(bool keep) {
    keep_output = keep;
    ever_kept = ever_kept || keep;
}

std::string dos_kept_child_output() { return last_part(kept_output); }

void dos_reset_child_output() {
    keep_output = false;
    ever_kept = false;
    kept_output.clear();
    teletyped_output.clear();
}

namespace {
const StateReset child_output_state{ProgramState::CHILD_OUTPUT, dos_reset_child_output};
}  // namespace

void child_output(std::string_view bytes) {
    keep_tail(run_output, bytes, CHILD_END_OUTPUT_LIMIT);
    if (keep_output) {
        keep_tail(kept_output, bytes);
        return;
    }
    teletype_write(bytes);
    teletyped_unshown = true;
    if (!ever_kept) keep_tail(teletyped_output, bytes);
}

// What the children printed goes to a terminal the program has given back:
// shown as text, never acted on (a title, a cleared screen, the alternate
// screen or mouse reporting left on).
void child_output_write_at_end(bool fatal) {
    if (fatal && !ever_kept) host_write_error(shown_text(last_part(teletyped_output)));
    host_write_error(shown_text(last_part(kept_output)));
}

void child_group_kill() {
    if (started.child) started.child->end_tree();
    started = StartedCommand{};
}

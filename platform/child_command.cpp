// Child commands without a shell: the line is split as COMMAND.COM splits it,
// the program is started directly in its own process group with stdin from
// /dev/null and stdout+stderr into one pipe, and the wait ends when the child
// itself exits. Keys that arrive meanwhile go into the input queue.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/input_queue.h"
#include "platform/program.h"
#include "platform/program_state.h"
#include "platform/video.h"

extern char** environ;

namespace {

constexpr size_t KEPT_OUTPUT_LIMIT = 16 * 1024;
constexpr size_t PIPE_CHUNK = 64 * 1024;
// After the child exits, what is readable at once is taken, up to this much:
// a grandchild that keeps printing must not hold the program.
constexpr size_t DRAIN_LIMIT = 4 * 1024 * 1024;
// Without a process descriptor the exit is checked this often.
constexpr int EXIT_CHECK_MS = 10;
constexpr int CHILD_OUTPUT_SHOW_MS = 50;
constexpr const char* NOT_FOUND_MESSAGE = "Bad command or file name\r\n";

bool keep_output = false;
bool ever_kept = false;
bool teletyped_unshown = false;  // output in video memory that the terminal does not show yet
std::string kept_output;        // while keep_output
std::string teletyped_output;   // before anything was kept, for a fatal error
std::string run_output;         // the running command's own, for its ChildEnd
pid_t running_group = 0;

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

bool is_executable_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A word with a slash is a path; otherwise it is looked up on PATH.
std::string find_program(std::string_view word) {
    if (word.empty()) return "";
    if (word.find('/') != std::string_view::npos) {
        std::string path(word);
        return is_executable_file(path) ? path : "";
    }
    const char* search = std::getenv("PATH");
    std::string_view folders = search ? search : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        std::string path = (folder.empty() ? std::string(".") : std::string(folder)) + "/";
        path += word;
        if (is_executable_file(path)) return path;
        if (colon == std::string_view::npos) return "";
        folders.remove_prefix(colon + 1);
    }
}

std::string executable_folder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return "";
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

[[noreturn]] void machinery_failed(int errno_value) {
    dos_fatal_error(errno_value == ENOMEM || errno_value == EAGAIN ? "Out of memory"
                                                                   : dos_error_message(errno_value));
}

Pipe open_output_pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) machinery_failed(errno);
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return {ends[0], ends[1]};
}

// Starts the program; 0 when it cannot be run (not found, not executable),
// fatal when no process can be started at all.
pid_t start_child(const std::string& path, const std::vector<std::string>& words, int output) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (size_t i = 1; i < words.size(); ++i) argv.push_back(const_cast<char*>(words[i].c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    // Nothing else of ours (the terminal, files a caller left open) reaches it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // Its own group, no signals blocked, and the dispositions the terminal
    // back end changed put back to their defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error == EAGAIN || error == ENOMEM) machinery_failed(error);
    return error == 0 ? pid : 0;
}

// Reads what the pipe holds now, at most `limit` bytes; false at its end.
bool read_available(int fd, size_t limit) {
    static char chunk[PIPE_CHUNK];
    size_t total = 0;
    while (total < limit) {
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count > 0) {
            child_output({chunk, static_cast<size_t>(count)});
            total += static_cast<size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return count < 0 && errno == EAGAIN;
        }
    }
    return true;
}

// One descriptor the back end can wait on: readable when the pipe has output
// or (through a process descriptor, where the kernel has them) the child has
// exited.
struct ChildWatch {
    int epoll = -1;
    int process = -1;
    int pipe = -1;
};

ChildWatch watch_child(pid_t pid, int pipe_fd) {
    ChildWatch watch;
    watch.pipe = pipe_fd;
    watch.epoll = epoll_create1(EPOLL_CLOEXEC);
    if (watch.epoll < 0) machinery_failed(errno);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = pipe_fd;
    if (epoll_ctl(watch.epoll, EPOLL_CTL_ADD, pipe_fd, &event) != 0) machinery_failed(errno);
    watch.process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (watch.process >= 0) {
        event.data.fd = watch.process;
        // Without it the exit is checked now and then, as without process descriptors.
        if (epoll_ctl(watch.epoll, EPOLL_CTL_ADD, watch.process, &event) != 0) {
            close(watch.process);
            watch.process = -1;
        }
    }
    return watch;
}

// A pipe at its end stays readable: left in the set it would end every wait at once.
void stop_watching_pipe(ChildWatch& watch) {
    if (epoll_ctl(watch.epoll, EPOLL_CTL_DEL, watch.pipe, nullptr) != 0) machinery_failed(errno);
    watch.pipe = -1;
}

void close_watch(const ChildWatch& watch) {
    if (watch.process >= 0) close(watch.process);
    close(watch.epoll);
}

// Reaps the child if it has exited and notes how it ended in `end`.
bool child_exited(pid_t pid, ChildEnd& end) {
    int status = 0;
    pid_t result;
    do result = waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result == 0) return false;
    if (result < 0) return true;  // no such child any more: nothing to tell
    if (WIFSIGNALED(status)) {
        end.how = ChildEnd::SIGNALLED;
        end.code = WTERMSIG(status);
    } else {
        end.how = ChildEnd::EXITED;
        end.code = WEXITSTATUS(status);
    }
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

void wait_for_child(pid_t pid, int pipe_fd, ChildEnd& end) {
    Backend* backend = platform_backend();
    auto shown_at = std::chrono::steady_clock::now();  // the caller showed the screen just now
    teletyped_unshown = false;
    ChildWatch watch = watch_child(pid, pipe_fd);
    const int exit_check = watch.process >= 0 ? -1 : EXIT_CHECK_MS;
    int output_due = -1;
    std::vector<InputEvent> events;
    while (true) {
        const int timeout = output_due < 0 ? exit_check : exit_check < 0 ? output_due : std::min(exit_check, output_due);
        if (backend) {
            events.clear();
            backend->wait_input(timeout, events, watch.epoll);
            for (const InputEvent& event : events) input_push(event);
        } else {
            pollfd ready{watch.epoll, POLLIN, 0};
            poll(&ready, 1, timeout);
        }
        if (watch.pipe >= 0 && !read_available(pipe_fd, PIPE_CHUNK * 4)) stop_watching_pipe(watch);
        if (child_exited(pid, end)) break;
        output_due = show_output_now_and_then(backend, shown_at);
    }
    if (watch.pipe >= 0) read_available(pipe_fd, DRAIN_LIMIT);
    close_watch(watch);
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

std::string child_program_path(std::string_view word, const std::string& exe_dir) {
    const ProgramFacts& program = platform_program();
    if (program.editor_word.empty() || !same_word_ignoring_case(word, program.editor_word))
        return find_program(word);
    const std::string setting(program.editor_setting);
    const char* configured = setting.empty() ? nullptr : std::getenv(setting.c_str());
    if (configured && *configured) return find_program(configured);
    if (exe_dir.empty()) return "";
    // The installed folder comes first: Wine installs a `regedit` of its own in
    // /usr/bin, right beside an installed lumvex. In a build tree there is no
    // such folder and the editor sits beside the program.
    const std::string file(program.editor_word);
    std::vector<std::string> places;
    if (!program.editor_folder.empty()) places.push_back(exe_dir + "/" + std::string(program.editor_folder) + "/" + file);
    places.push_back(exe_dir + "/" + file);
    for (const std::string& path : places)
        if (is_executable_file(path)) return path;
    return "";
}

const char* dos_signal_name(int signal_number) { return sigabbrev_np(signal_number); }

bool child_succeeded(const ChildEnd& end) { return end.how == ChildEnd::EXITED && end.code == 0; }

ChildEnd dos_run_command(std::string_view command_line) {
    ChildEnd end;
    run_output.clear();
    const std::vector<std::string> words = dos_split_command_line(command_line);
    if (words.empty()) return end;
    if (Backend* backend = platform_backend()) backend->present();
    const std::string path = child_program_path(words[0], executable_folder());
    pid_t pid = 0;
    if (!path.empty()) {
        const Pipe output = open_output_pipe();
        pid = start_child(path, words, output.write_end);
        close(output.write_end);
        if (pid > 0) {
            running_group = pid;
            wait_for_child(pid, output.read_end, end);
            running_group = 0;
        }
        close(output.read_end);
    }
    if (pid == 0) {
        end.how = ChildEnd::NOT_STARTED;
        child_output(NOT_FOUND_MESSAGE);
    }
    end.output = last_part(run_output, CHILD_END_OUTPUT_LIMIT);
    run_output.clear();
    return end;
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
const StateReset child_output_state{dos_reset_child_output};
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

void child_output_write_at_end(bool fatal) {
    if (fatal && !ever_kept) host_write_error(last_part(teletyped_output));
    host_write_error(last_part(kept_output));
}

void child_group_kill() {
    if (running_group <= 0) return;
    const pid_t group = running_group;
    running_group = 0;
    kill(-group, SIGTERM);
    // A child that ignores SIGTERM must not outlive the program. The leader is
    // ours to reap; the rest of its group is gone once kill finds no member.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CHILD_KILL_GRACE_MS);
    while (std::chrono::steady_clock::now() < deadline) {
        int status;
        waitpid(group, &status, WNOHANG);
        if (kill(-group, 0) != 0 && errno == ESRCH) return;
        usleep(5 * 1000);
    }
    kill(-group, SIGKILL);
}

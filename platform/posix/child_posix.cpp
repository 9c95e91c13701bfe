// Child processes on a POSIX host: the program is started directly (no shell)
// with posix_spawn in its own process group, stdin from /dev/null and
// stdout+stderr into one pipe; an epoll set over the pipe and, where the
// kernel has them, a process descriptor is what the back end waits on, so the
// wait ends when the child itself exits, not when its pipe closes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "child_runner.h"
#include "platform/posix/errno_posix.h"
#include "platform/posix/file_descriptor.h"
#include "host_child.h"
#include "host_watch.h"

extern char** environ;

namespace {

constexpr size_t PIPE_CHUNK = 64 * 1024;
// Without a process descriptor the exit is checked this often.
constexpr int EXIT_CHECK_MS = 10;

[[noreturn]] void machinery_failed(int errno_value) {
    dos_fatal_error(dos_error_message(errno_value == ENOMEM || errno_value == EAGAIN ? DosError::OUT_OF_MEMORY
                                                                                     : dos_error_from_errno(errno_value)));
}

struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;
};

Pipe open_output_pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) machinery_failed(errno);
    Pipe pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return pipe;
}

// Starts the program; 0 when it cannot be run (not found, not executable),
// fatal when no process can be started at all.
pid_t spawn(const std::string& path, const std::vector<std::string>& words, int output) {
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

}  // namespace

struct HostChild::State {
    pid_t pid = 0;
    FileDescriptor pipe;     // the read end; invalid once it was at its end
    FileDescriptor epoll;    // the watch: the pipe and the process descriptor
    FileDescriptor process;  // the pidfd, where the kernel has them
    HostWatch watch;
};

HostChild::HostChild(std::unique_ptr<State> state) : state_(std::move(state)) {}

HostChild::~HostChild() = default;

std::unique_ptr<HostChild> HostChild::start(const std::string& path, const std::vector<std::string>& words,
                                            DosError* refused) {
    Pipe output = open_output_pipe();
    const pid_t pid = spawn(path, words, output.write_end.get());
    if (pid == 0) {
        if (refused) *refused = DosError::FILE_NOT_FOUND;
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->pid = pid;
    state->pipe = std::move(output.read_end);
    state->epoll.reset(epoll_create1(EPOLL_CLOEXEC));
    if (!state->epoll.valid()) machinery_failed(errno);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = state->pipe.get();
    if (epoll_ctl(state->epoll.get(), EPOLL_CTL_ADD, state->pipe.get(), &event) != 0) machinery_failed(errno);
    state->process.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (state->process.valid()) {
        event.data.fd = state->process.get();
        // Without it the exit is checked now and then, as without process descriptors.
        if (epoll_ctl(state->epoll.get(), EPOLL_CTL_ADD, state->process.get(), &event) != 0) state->process.reset();
    }
    state->watch.fd = state->epoll.get();
    return std::unique_ptr<HostChild>(new HostChild(std::move(state)));
}

const HostWatch& HostChild::watch() const { return state_->watch; }

int HostChild::exit_check_ms() const { return state_->process.valid() ? -1 : EXIT_CHECK_MS; }

void HostChild::read_output(size_t limit) {
    if (!state_->pipe.valid()) return;
    static char chunk[PIPE_CHUNK];
    size_t total = 0;
    while (total < limit) {
        const ssize_t count = read(state_->pipe.get(), chunk, sizeof chunk);
        if (count > 0) {
            child_output({chunk, static_cast<size_t>(count)});
            total += static_cast<size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && errno == EAGAIN) {
            return;
        } else {
            // A pipe at its end stays readable: left in the set it would end every wait at once.
            if (epoll_ctl(state_->epoll.get(), EPOLL_CTL_DEL, state_->pipe.get(), nullptr) != 0) machinery_failed(errno);
            state_->pipe.reset();
            return;
        }
    }
}

bool HostChild::exited(ChildEnd& end) {
    int status = 0;
    pid_t result;
    do result = waitpid(state_->pid, &status, WNOHANG);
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

void HostChild::end_tree() {
    const pid_t group = state_->pid;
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
    int status;
    while (waitpid(group, &status, 0) < 0 && errno == EINTR) {}
}

const char* dos_signal_name(int signal_number) { return sigabbrev_np(signal_number); }

bool host_is_program(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A word with a slash is a path; otherwise it is looked up on PATH.
std::string host_find_program(std::string_view word) {
    if (word.empty()) return "";
    if (word.find('/') != std::string_view::npos) {
        std::string path(word);
        return host_is_program(path) ? path : "";
    }
    const char* search = std::getenv("PATH");
    std::string_view folders = search ? search : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        std::string path = (folder.empty() ? std::string(".") : std::string(folder)) + "/";
        path += word;
        if (host_is_program(path)) return path;
        if (colon == std::string_view::npos) return "";
        folders.remove_prefix(colon + 1);
    }
}

std::string host_executable_folder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return "";
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The terminal back end: video memory drawn on /dev/tty by our own writer
// (terminal_writer), input read from the same descriptor and decoded by
// terminal_decode. The terminfo entry is read by our own reader; the tty modes
// are ours (raw, and the saved modes back on leaving). Every present goes out in one write. Signals reach the program
// through a self-pipe that every wait and every present looks at.
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/file_descriptor.h"
#include "host_watch.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/program.h"
#include "platform/program_end.h"
#include "platform/terminal/terminal_decoder.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminal_terminfo.h"
#include "platform/terminal/terminal_writer.h"
#include "platform/video.h"

namespace {

// The signals the back end takes, as bits of the pending set.
constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
// The self-pipe: the handler writes a signal's number, the waits read it.
FileDescriptor signal_read, signal_write;

void on_signal(int signal_number) {
    int saved = errno;
    auto byte = static_cast<char>(signal_number);
    ssize_t ignored = write(signal_write.get(), &byte, 1);
    (void)ignored;  // a full pipe already holds a byte for this signal
    errno = saved;
}

void catch_signal(int signal_number) {
    struct sigaction action{};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

int64_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

[[noreturn]] void start_failure(const std::string& message) {
    platform_end({ProgramEnd::START_FAILURE, 1, message});
}

// tcsetattr, again after a signal (draining the output may be interrupted);
// false with errno set when the terminal refuses the modes.
bool set_modes(int fd, const termios& modes) {
    int result;
    do result = tcsetattr(fd, TCSADRAIN, &modes);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

class TerminalBackend : public Backend, private DisplaySink {
public:
    void start(FileDescriptor fd, const TerminalProfile& profile);

    void present() override;
    bool wait_input(int timeout_ms, std::vector<InputEvent>& out, const HostWatch* watch) override;
    bool mouse_available() const override { return mouse_; }
    void bell() override;
    void restore() override;

private:
    // The display's updates, as bytes for the terminal in out_.
    void frame(const ScreenCells* shown, const ScreenCells& next, const CursorState& cursor) override {
        writer_frame(writer_, shown, next, cursor, out_);
    }
    void notice(const std::vector<std::string>& lines) override { writer_notice(writer_, lines, out_); }
    void enter();
    void leave();
    void redraw_all();
    void flush();
    void take_signals();
    void act_on_signals(std::vector<InputEvent>& out);
    void read_terminal();
    void decode(std::vector<InputEvent>& out);
    void suspend(std::vector<InputEvent>& out);
    void resized(InputEvent::Kind kind, std::vector<InputEvent>& out);

    FileDescriptor fd_;  // the terminal, /dev/tty
    termios saved_modes_{};  // the tty modes found on entering, given back on leaving
    bool modes_saved_ = false;
    bool active_ = false;   // started and not yet restored for good
    bool entered_ = false;  // the terminal is in the program's modes right now
    bool started_ = false;  // the first enter is done: a failure is no start failure any more
    bool mouse_ = false;
    unsigned pending_signals_ = 0;
    std::string input_;          // bytes not decoded yet (an unfinished sequence)
    int64_t input_since_ = 0;    // when the unfinished sequence last got a byte
    int escape_wait_ms_ = ESCAPE_WAIT_MS;  // for a lone Esc (ESCDELAY)
    DecoderState decoder_;
    Display display_;            // what the terminal shows, or the notice
    TerminalWriter writer_;
    std::string out_;            // bytes for the terminal, sent by flush() in one write
};

TerminalBackend terminal;

unsigned signal_bit(int signal_number) {
    for (unsigned i = 0; i < std::size(HANDLED_SIGNALS); ++i)
        if (HANDLED_SIGNALS[i] == signal_number) return 1u << i;
    return 0;
}

// Sends everything waiting in out_ in one write, or as few as the terminal takes.
void TerminalBackend::flush() {
    std::string_view bytes = out_;
    while (!bytes.empty()) {
        ssize_t count = write(fd_.get(), bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) {
            pollfd writable{fd_.get(), POLLOUT, 0};
            poll(&writable, 1, 100);
            continue;
        }
        if (count <= 0) break;  // the terminal went away: nothing to show it on
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    out_.clear();
}

void TerminalBackend::start(FileDescriptor fd, const TerminalProfile& profile) {
    fd_ = std::move(fd);
    decoder_.utf8 = profile.utf8;
    escape_wait_ms_ = terminal_escape_wait(std::getenv("ESCDELAY"));
    writer_setup(writer_, profile);
    const std::string setting(platform_program().no_mouse_setting);
    const char* no_mouse = setting.empty() ? nullptr : std::getenv(setting.c_str());
    mouse_ = !(no_mouse && std::strcmp(no_mouse, "1") == 0) && writer_.profile.mouse_reports;
    active_ = true;
    enter();
    started_ = true;
    std::atexit([] { terminal.restore(); });
}

// Takes the terminal's size as it is now and forgets what it shows, so that
// the next present clears it and draws every cell.
void TerminalBackend::redraw_all() {
    winsize size{};
    if (ioctl(fd_.get(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        writer_.rows = size.ws_row;
        writer_.cols = size.ws_col;
    }
    display_.resize(writer_.rows, writer_.cols);
}

// Puts the terminal into the program's modes (again, after a suspension) and
// redraws everything, all in the one write of the present.
void TerminalBackend::enter() {
    if (entered_) return;
    entered_ = true;
    modes_saved_ = tcgetattr(fd_.get(), &saved_modes_) == 0;
    if (modes_saved_) {
        termios raw = saved_modes_;
        // Ctrl+C, Ctrl+Z, Ctrl+S arrive as bytes, Enter as CR; nothing echoed;
        // output goes out as written (a line feed only moves down).
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR | ISTRIP);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (!set_modes(fd_.get(), raw)) {
            // At start the user is told; later (back from a suspension) the
            // terminal is gone or no longer ours: the program ends as when it hangs up.
            if (started_) platform_terminate(SIGHUP);
            const std::string cause = std::strerror(errno);
            entered_ = active_ = false;  // nothing was changed, nothing to give back
            start_failure("cannot set the terminal's modes (" + cause + ")");
        }
    }
    redraw_all();
    writer_enter(writer_, mouse_, out_);
    present();
}

void TerminalBackend::leave() {
    if (!entered_) return;
    entered_ = false;
    writer_leave(writer_, mouse_, out_);
    flush();
    // The user's tty modes back. Should the terminal refuse them, it is gone
    // or no longer ours, and nothing is left to give back.
    if (modes_saved_) (void)set_modes(fd_.get(), saved_modes_);
}

void TerminalBackend::restore() {
    if (!active_) return;
    leave();
    active_ = false;
}

void TerminalBackend::bell() {
    if (!entered_) return;
    writer_bell(writer_, out_);
    flush();
}

void TerminalBackend::present() {
    if (!active_) return;
    take_signals();
    if (pending_signals_ & (signal_bit(SIGINT) | signal_bit(SIGTERM) | signal_bit(SIGHUP))) {
        std::vector<InputEvent> none;
        act_on_signals(none);  // ends the program
    }
    if (!entered_) return;
    display_.present(*this);
    flush();
}

void TerminalBackend::take_signals() {
    char bytes[64];
    ssize_t count;
    while ((count = read(signal_read.get(), bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i) pending_signals_ |= signal_bit(bytes[i]);
}

void TerminalBackend::act_on_signals(std::vector<InputEvent>& out) {
    for (int ending : {SIGINT, SIGTERM, SIGHUP})
        if (pending_signals_ & signal_bit(ending)) platform_terminate(ending);
    unsigned pending = pending_signals_;
    pending_signals_ = 0;
    if (pending & signal_bit(SIGTSTP)) {
        suspend(out);
    } else if (pending & signal_bit(SIGCONT)) {
        // Stopped and continued from outside (SIGSTOP): the terminal may have been used meanwhile.
        leave();
        resized(InputEvent::RESUME, out);
    }
    if (pending & signal_bit(SIGWINCH)) resized(InputEvent::RESIZE, out);
}

// Re-enters the terminal at its current size, redraws and reports `kind`;
// every mouse button reads as up afterwards.
void TerminalBackend::resized(InputEvent::Kind kind, std::vector<InputEvent>& out) {
    if (entered_) {
        redraw_all();
        present();
    } else {
        enter();
    }
    decoder_.buttons = 0;
    InputEvent event;
    event.kind = kind;
    out.push_back(event);
}

// Ctrl+Z: gives the terminal back, stops the process group as the terminal's
// own suspend key would, and on continuing takes the terminal again.
void TerminalBackend::suspend(std::vector<InputEvent>& out) {
    leave();
    signal(SIGTSTP, SIG_DFL);
    kill(0, SIGTSTP);  // an orphaned group (no job control) is not stopped and goes on at once
    catch_signal(SIGTSTP);
    take_signals();
    pending_signals_ &= ~signal_bit(SIGCONT);  // this continuation is handled here
    resized(InputEvent::RESUME, out);
}

void TerminalBackend::read_terminal() {
    char bytes[4096];
    ssize_t count = read(fd_.get(), bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) platform_terminate(SIGHUP);  // the terminal went away
    // A begun sequence waits afresh with every byte that arrives for it.
    input_since_ = now_ms();
    input_.append(bytes, static_cast<size_t>(count));
}

void TerminalBackend::decode(std::vector<InputEvent>& out) {
    if (input_.empty()) return;
    bool expired = now_ms() - input_since_ >= terminal_pending_wait(input_, escape_wait_ms_);
    size_t position = 0;
    while (position < input_.size()) {
        // Only the bytes that have waited count as expired, never the ones after them.
        Decoded decoded = terminal_decode(std::string_view(input_).substr(position), decoder_,
                                          expired && position == 0);
        if (decoded.result == DecodeResult::NEED_MORE) break;
        position += decoded.length;
        // Over the notice the user sees no dialog to act on: keys and mouse
        // reports go nowhere (Ctrl+C and Ctrl+Z still work).
        if (decoded.result == DecodeResult::EVENT && !display_.too_small()) out.push_back(decoded.event);
        if (decoded.result == DecodeResult::INTERRUPT) platform_terminate(SIGINT);
        if (decoded.result == DecodeResult::SUSPEND) suspend(out);
    }
    input_.erase(0, position);
    if (position > 0) input_since_ = now_ms();
}

bool TerminalBackend::wait_input(int timeout_ms, std::vector<InputEvent>& out, const HostWatch* watch) {
    const int extra_fd = watch ? watch->fd : -1;
    if (!active_) return false;
    const size_t before = out.size();
    const int64_t deadline = now_ms() + (timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        int64_t now = now_ms();
        int64_t wait = timeout_ms < 0 ? -1 : deadline > now ? deadline - now : 0;
        if (!input_.empty()) {
            int64_t escape = input_since_ + terminal_pending_wait(input_, escape_wait_ms_) - now;
            if (escape < 0) escape = 0;
            if (wait < 0 || escape < wait) wait = escape;
        }
        // A present may already have taken signals off the pipe (a resize during
        // the last redraw): act on them now rather than after the next key.
        if (pending_signals_ != 0) wait = 0;
        pollfd fds[3] = {{fd_.get(), POLLIN, 0}, {signal_read.get(), POLLIN, 0}, {extra_fd, POLLIN, 0}};
        int ready = poll(fds, extra_fd >= 0 ? 3 : 2, static_cast<int>(wait));
        bool extra_ready = false;
        if (ready > 0) {
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_terminal();
            extra_ready = extra_fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) take_signals();
        act_on_signals(out);
        decode(out);
        if (out.size() > before || extra_ready) return extra_ready;
        if (timeout_ms >= 0 && now_ms() >= deadline) return false;
    }
}

void install_signal_handlers() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) start_failure("cannot make a signal pipe");
    signal_read.reset(ends[0]);
    signal_write.reset(ends[1]);
    for (int signal_number : HANDLED_SIGNALS) catch_signal(signal_number);
}

}  // namespace

void platform_start_terminal(int argc, char** argv, const ProgramFacts& program, void (*beside)()) {
    platform_set_program(program);
    dos_set_arguments(argc, argv);
    // Before the child that `beside` may start, so that a signal finds it to end,
    // and before the terminal changes, so that a signal finds it restorable.
    install_signal_handlers();
    if (beside) beside();
    FileDescriptor tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty.valid()) {
        int cause = errno;
        // The system's message in the user's language and characters.
        std::setlocale(LC_CTYPE, "");
        std::setlocale(LC_MESSAGES, "");
        start_failure(std::string("not started from a terminal (/dev/tty: ") + std::strerror(cause) + ")");
    }
    const char* term = std::getenv("TERM");
    const char* no_color = std::getenv("NO_COLOR");
    const bool utf8 = charset_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    TerminalProfile profile;
    std::string refusal = terminfo_load(term, utf8, no_color && *no_color, profile);
    if (!refusal.empty()) start_failure(refusal);
    platform_set_backend(&terminal);  // an end during start-up restores what was changed
    terminal.start(std::move(tty), profile);
}

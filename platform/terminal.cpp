// The terminal back end: video memory drawn on /dev/tty through ncursesw,
// input read from the same descriptor and decoded by terminal_decode.
// ncurses only draws: it never reads the terminal. Signals reach the program
// through a self-pipe that every wait and every present looks at.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ctime>
#include <langinfo.h>
#include <string>
#include <string_view>

#include <curses.h>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/terminal_decoder.h"
#include "platform/terminal_glyphs.h"
#include "platform/terminal_terminfo.h"
#include "platform/video.h"

namespace {

// The signals the back end takes, as bits of the pending set.
constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
int signal_pipe[2] = {-1, -1};

void on_signal(int signal_number) {
    int saved = errno;
    auto byte = static_cast<char>(signal_number);
    ssize_t ignored = write(signal_pipe[1], &byte, 1);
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
    std::fprintf(stderr, "lumvex: %s\n", message.c_str());
    std::exit(1);
}

bool capability(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

bool name_starts(const char* term, std::string_view prefix) {
    return std::string_view(term).substr(0, prefix.size()) == prefix;
}

class TerminalBackend : public Backend {
public:
    void start(int fd, const char* term);

    void present() override;
    bool wait_input(int timeout_ms, std::vector<InputEvent>& out, int extra_fd) override;
    bool mouse_available() const override { return mouse_; }
    void bell() override;
    void restore() override;

private:
    void enter();
    void leave();
    void redraw_all();
    void send(std::string_view bytes);
    void take_signals();
    void act_on_signals(std::vector<InputEvent>& out);
    void read_terminal();
    void decode(std::vector<InputEvent>& out);
    void suspend(std::vector<InputEvent>& out);
    void resized(InputEvent::Kind kind, std::vector<InputEvent>& out);
    void draw_notice(int rows, int cols);
    void draw_cell(int row, int col, VideoCell cell);
    void show_cursor();
    short pair_for(int16_t fore, int16_t back);

    int fd_ = -1;
    SCREEN* screen_ = nullptr;
    bool active_ = false;   // started and not yet restored for good
    bool entered_ = false;  // the terminal is in the program's modes right now
    bool utf8_ = false;
    bool colors_ = false;
    bool mouse_ = false;
    bool cursor_styles_ = false;  // the terminal knows DECSCUSR
    unsigned pending_signals_ = 0;
    std::string input_;          // bytes not decoded yet (an unfinished sequence)
    int64_t input_since_ = 0;    // when the unfinished sequence began to wait
    DecoderState decoder_;
    VideoCell shown_[SCREEN_ROWS][SCREEN_COLS] = {};
    bool shown_valid_ = false;   // shown_ is what the terminal has
    bool notice_shown_ = false;
    int cursor_style_ = -1;      // the DECSCUSR style last sent
    short pairs_[256] = {};      // colour pair of (curses fore) * 16 + (curses back); 0: none yet
    short next_pair_ = 1;
};

TerminalBackend terminal;

unsigned signal_bit(int signal_number) {
    for (unsigned i = 0; i < std::size(HANDLED_SIGNALS); ++i)
        if (HANDLED_SIGNALS[i] == signal_number) return 1u << i;
    return 0;
}

void TerminalBackend::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = write(fd_, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
}

void TerminalBackend::start(int fd, const char* term) {
    fd_ = fd;
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    decoder_.utf8 = utf8_;
    FILE* file = fdopen(fd, "r+");
    screen_ = file ? newterm(term, file, file) : nullptr;
    if (screen_ == nullptr) start_failure(std::string("cannot start the terminal TERM=") + term);
    set_term(screen_);
    raw();         // Ctrl+C, Ctrl+Z, Ctrl+S arrive as bytes
    noecho();
    nonl();
    typeahead(-1);  // never cut a screen update short because input waits
    // keypad() stays off: ncurses never reads keys here, and the cursor keys keep
    // their normal form (the decoder knows the application form too).
    leaveok(stdscr, FALSE);
    const char* no_color = std::getenv("NO_COLOR");
    if (has_colors() && !(no_color && *no_color)) {
        start_color();
        colors_ = COLORS >= 8;
    }
    const char* no_mouse = std::getenv("LUMVEX_NO_MOUSE");
    bool xterm_like = name_starts(term, "xterm") || name_starts(term, "tmux") ||
                      name_starts(term, "screen") || name_starts(term, "rxvt");
    mouse_ = !(no_mouse && std::strcmp(no_mouse, "1") == 0) && (capability("kmous") || xterm_like);
    cursor_styles_ = capability("Ss");
    active_ = true;
    enter();
    std::atexit([] { terminal.restore(); });
}

// Takes the terminal's size as it is now and forgets what it shows, so that
// the next present draws every cell.
void TerminalBackend::redraw_all() {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    shown_valid_ = false;
    notice_shown_ = false;
}

// Puts the terminal into the program's modes (again, after a suspension) and
// redraws everything.
void TerminalBackend::enter() {
    if (entered_) return;
    entered_ = true;
    redraw_all();
    cursor_style_ = -1;
    refresh();  // ncurses enters the alternate screen and its tty modes here
    if (mouse_) {
        send("\x1b[?1000h");  // report button presses and releases
        send("\x1b[?1002h");  // ... and motion while a button is held (drags)
        send("\x1b[?1006h");  // in SGR form: ESC [ < b ; x ; y M/m, no coordinate limit
    }
    present();
}

void TerminalBackend::leave() {
    if (!entered_) return;
    entered_ = false;
    if (mouse_) {
        send("\x1b[?1006l");  // SGR mouse reports off
        send("\x1b[?1002l");  // drag reporting off
        send("\x1b[?1000l");  // press and release reporting off
    }
    if (cursor_styles_) send("\x1b[0 q");  // DECSCUSR 0: the user's own cursor style
    endwin();  // leaves the alternate screen and gives back the tty modes
    if (capability("cnorm")) send(tigetstr("cnorm"));  // the cursor visible, as the shell expects
}

void TerminalBackend::restore() {
    if (!active_) return;
    leave();
    active_ = false;
}

void TerminalBackend::bell() {
    if (entered_) beep();
}

short TerminalBackend::pair_for(int16_t fore, int16_t back) {
    short& pair = pairs_[(fore & 15) * 16 + (back & 15)];
    if (pair == 0 && next_pair_ < COLOR_PAIRS && init_pair(next_pair_, fore, back) == OK)
        pair = next_pair_++;
    return pair;  // 0 (the terminal's default colours) once the pairs run out
}

void TerminalBackend::draw_cell(int row, int col, VideoCell cell) {
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (colors_) {
        TerminalColor color = terminal_color(cell.attribute, COLORS);
        pair = pair_for(color.fore, color.back);
        if (color.bold) attributes |= A_BOLD;
    } else {
        MonochromeLook look = terminal_monochrome(cell.attribute);
        if (look.reverse) attributes |= A_REVERSE;
        if (look.bold) attributes |= A_BOLD;
        if (look.dim) attributes |= A_DIM;
        if (look.underline) attributes |= A_UNDERLINE;
    }
    wchar_t text[2] = {0, 0};
    if (utf8_) {
        text[0] = static_cast<wchar_t>(cp437_to_unicode(cell.character));
    } else if (char letter = cp437_acs(cell.character)) {
        chtype line = NCURSES_ACS(letter);  // the terminal's line-drawing glyph, or ncurses' ASCII fallback
        text[0] = static_cast<wchar_t>(line & A_CHARTEXT);
        attributes |= line & A_ALTCHARSET;
    } else {
        text[0] = static_cast<wchar_t>(cp437_ascii(cell.character));
    }
    cchar_t glyph;
    setcchar(&glyph, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &glyph);
}

void TerminalBackend::draw_notice(int rows, int cols) {
    char size[64];
    std::snprintf(size, sizeof size, "This one is %d x %d.", cols, rows);
    const std::string lines[] = {"Lumvex needs a terminal of 80 x 25.", size,
                                 "Please enlarge it."};
    erase();
    for (int row = 0; row < 3 && row < rows; ++row)
        mvaddnstr(row, 0, lines[row].c_str(), cols);
    curs_set(0);
    notice_shown_ = true;
    shown_valid_ = false;
}

void TerminalBackend::show_cursor() {
    CursorState cursor = cursor_state();
    bool hidden = !cursor.visible || cursor.start_line > cursor.end_line;
    if (hidden) {
        curs_set(0);
        return;
    }
    bool tall = cursor.end_line - cursor.start_line + 1 > 3;  // the normal PC cursor is 2 lines
    int row = cursor.row >= 1 && cursor.row <= SCREEN_ROWS ? cursor.row - 1 : SCREEN_ROWS - 1;
    int col = cursor.col >= 1 && cursor.col <= SCREEN_COLS ? cursor.col - 1 : SCREEN_COLS - 1;
    wmove(stdscr, row, col);
    curs_set(tall && !cursor_styles_ ? 2 : 1);
    int style = tall ? 1 : 3;
    if (cursor_styles_ && style != cursor_style_) {
        cursor_style_ = style;
        send(tall ? "\x1b[1 q"    // DECSCUSR 1: blinking block
                  : "\x1b[3 q");  // DECSCUSR 3: blinking underline
    }
}

void TerminalBackend::present() {
    if (!active_) return;
    take_signals();
    if (pending_signals_ & (signal_bit(SIGINT) | signal_bit(SIGTERM) | signal_bit(SIGHUP))) {
        std::vector<InputEvent> none;
        act_on_signals(none);  // ends the program
    }
    if (!entered_) return;
    int rows = getmaxy(stdscr);
    int cols = getmaxx(stdscr);
    if (rows < SCREEN_ROWS || cols < SCREEN_COLS) {
        if (!notice_shown_) draw_notice(rows, cols);
        refresh();
        return;
    }
    if (notice_shown_ || !shown_valid_) {
        erase();  // also blanks what lies right of and below the 80 x 25 screen
        notice_shown_ = false;
    }
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            VideoCell cell = video_memory[row][col];
            VideoCell& shown = shown_[row][col];
            if (shown_valid_ && shown.character == cell.character && shown.attribute == cell.attribute)
                continue;
            draw_cell(row, col, cell);
            shown = cell;
        }
    }
    shown_valid_ = true;
    show_cursor();
    refresh();
}

void TerminalBackend::take_signals() {
    char bytes[64];
    ssize_t count;
    while ((count = read(signal_pipe[0], bytes, sizeof bytes)) > 0)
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
    ssize_t count = read(fd_, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) platform_terminate(SIGHUP);  // the terminal went away
    if (input_.empty()) input_since_ = now_ms();
    input_.append(bytes, static_cast<size_t>(count));
}

void TerminalBackend::decode(std::vector<InputEvent>& out) {
    if (input_.empty()) return;
    bool expired = now_ms() - input_since_ >= ESCAPE_WAIT_MS;
    size_t position = 0;
    while (position < input_.size()) {
        // Only the bytes that have waited count as expired, never the ones after them.
        Decoded decoded = terminal_decode(std::string_view(input_).substr(position), decoder_,
                                          expired && position == 0);
        if (decoded.result == DecodeResult::NEED_MORE) break;
        position += decoded.length;
        if (decoded.result == DecodeResult::EVENT) out.push_back(decoded.event);
        if (decoded.result == DecodeResult::INTERRUPT) platform_terminate(SIGINT);
        if (decoded.result == DecodeResult::SUSPEND) suspend(out);
    }
    input_.erase(0, position);
    if (position > 0) input_since_ = now_ms();
}

bool TerminalBackend::wait_input(int timeout_ms, std::vector<InputEvent>& out, int extra_fd) {
    if (!active_) return false;
    const size_t before = out.size();
    const int64_t deadline = now_ms() + (timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        int64_t now = now_ms();
        int64_t wait = timeout_ms < 0 ? -1 : deadline > now ? deadline - now : 0;
        if (!input_.empty()) {
            int64_t escape = input_since_ + ESCAPE_WAIT_MS - now;
            if (escape < 0) escape = 0;
            if (wait < 0 || escape < wait) wait = escape;
        }
        pollfd fds[3] = {{fd_, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}, {extra_fd, POLLIN, 0}};
        int ready = poll(fds, extra_fd >= 0 ? 3 : 2, static_cast<int>(wait));
        bool extra_ready = false;
        if (ready > 0) {
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_terminal();
            extra_ready = extra_fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        }
        take_signals();
        act_on_signals(out);
        decode(out);
        if (out.size() > before || extra_ready) return extra_ready;
        if (timeout_ms >= 0 && now_ms() >= deadline) return false;
    }
}

void install_signal_handlers() {
    if (pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) start_failure("cannot make a signal pipe");
    for (int signal_number : HANDLED_SIGNALS) catch_signal(signal_number);
}

}  // namespace

void platform_start_terminal(int argc, char** argv) {
    dos_set_arguments(argc, argv);
    std::setlocale(LC_ALL, "");
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        start_failure(std::string("not started from a terminal (/dev/tty: ") + std::strerror(errno) + ")");
    const char* term = std::getenv("TERM");
    std::string refusal = terminfo_refusal(term, fd);
    if (!refusal.empty()) start_failure(refusal);
    install_signal_handlers();  // before ncurses, so that it installs none of its own
    platform_set_backend(&terminal);  // an end during start-up restores what was changed
    terminal.start(fd, term);
}

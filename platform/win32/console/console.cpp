// The console back end, the Windows counterpart of the terminal's: video
// memory written into a screen buffer of the program's own with
// WriteConsoleOutputW (only the changed part of each changed row), input read
// as the console's key and mouse records. The user's screen buffer, console
// modes and cursor come back at the end. Ctrl+C arrives as a key (processed
// input is off); Ctrl+Break and closing the console come through the control
// handler, which ends the program with the console restored.
#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "platform/win32/console/console.h"
#include "platform/win32/console/console_cells.h"
#include "platform/win32/console/console_input.h"
#include "host_watch.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/program.h"
#include "platform/program_end.h"
#include "platform/video.h"

namespace {

// A pipe cannot be waited on: while a watch on one is out, the input is
// waited on in slices of this length and the pipe looked at between them.
constexpr DWORD PIPE_SLICE_MS = 2;
constexpr DWORD RECORDS_PER_READ = 64;
constexpr WORD NOTICE_ATTRIBUTE = 0x07;

[[noreturn]] void start_failure(const std::string& message) {
    platform_end({ProgramEnd::START_FAILURE, 1, message});
}

std::string error_text(DWORD code) {
    return "error " + std::to_string(code);
}

class ConsoleBackend : public Backend, private DisplaySink {
public:
    ConsoleBackend() { InitializeCriticalSection(&lock_); }
    void start();

    void present() override;
    bool wait_input(int timeout_ms, std::vector<InputEvent>& out, const HostWatch* watch) override;
    bool mouse_available() const override { return mouse_; }
    void bell() override;
    void restore() override;

    // From the control handler's thread: the console is closing or Ctrl+Break was typed.
    [[noreturn]] void end_from_handler(int signal_number);

private:
    void frame(const ScreenCells* shown, const ScreenCells& next, const CursorState& cursor) override;
    void notice(const std::vector<std::string>& lines) override;
    void clear();
    void show_cursor(const CursorState& cursor);
    bool measure();
    void take_records(std::vector<InputEvent>& out);

    CRITICAL_SECTION lock_;  // drawing and the end from the control handler, one at a time
    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE user_screen_ = INVALID_HANDLE_VALUE;  // the buffer active at start, active again at the end
    HANDLE screen_ = INVALID_HANDLE_VALUE;       // the program's own
    DWORD saved_input_mode_ = 0;
    DWORD saved_output_mode_ = 0;
    CONSOLE_CURSOR_INFO saved_cursor_{};
    COORD saved_position_{};
    bool active_ = false;
    bool mouse_ = true;
    ConsoleMouseState mouse_state_;
    Display display_;
    COORD size_{SCREEN_COLS, SCREEN_ROWS};     // the console window's size, which the buffer takes
    bool measured_ = false;
    CONSOLE_CURSOR_INFO cursor_shown_{0, FALSE};  // none shown yet
    COORD position_shown_{-1, -1};
};

ConsoleBackend console;

BOOL WINAPI on_control(DWORD kind) {
    switch (kind) {
    case CTRL_C_EVENT: console.end_from_handler(SIGINT);
    case CTRL_BREAK_EVENT: console.end_from_handler(SIGBREAK);
    default: console.end_from_handler(SIGTERM);  // close, log-off, shut-down
    }
}

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

void ConsoleBackend::start() {
    input_ = open_console(L"CONIN$");
    user_screen_ = open_console(L"CONOUT$");
    if (input_ == INVALID_HANDLE_VALUE || user_screen_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &saved_input_mode_))
        start_failure("not started from a console (" + error_text(GetLastError()) + ")");
    GetConsoleMode(user_screen_, &saved_output_mode_);
    GetConsoleCursorInfo(user_screen_, &saved_cursor_);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(user_screen_, &info)) saved_position_ = info.dwCursorPosition;
    screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) start_failure("cannot make a console screen buffer (" + error_text(GetLastError()) + ")");
    // Key and mouse records, window size changes; no line editing, no echo,
    // no Ctrl+C as a signal, no quick-edit selection taking the mouse.
    const DWORD mode = ENABLE_EXTENDED_FLAGS | ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT;
    if (!SetConsoleMode(input_, mode)) start_failure("cannot set the console's modes (" + error_text(GetLastError()) + ")");
    active_ = true;  // from here the end gives the console back
    SetConsoleActiveScreenBuffer(screen_);
    const std::string setting(platform_program().no_mouse_setting);
    const char* no_mouse = setting.empty() ? nullptr : std::getenv(setting.c_str());
    mouse_ = !(no_mouse && std::strcmp(no_mouse, "1") == 0);
    SetConsoleCtrlHandler(on_control, TRUE);
    measure();
    present();
    std::atexit([] { console.restore(); });
}

// The window's size now: the buffer is made the same, so nothing scrolls,
// and the display forgets what it shows.
// Whether the size changed (always at the first measure).
bool ConsoleBackend::measure() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return false;
    const COORD window{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                       static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    if (window.X <= 0 || window.Y <= 0) return false;
    // A new buffer size is itself reported as a size change: set only when it differs.
    if (info.dwSize.X != window.X || info.dwSize.Y != window.Y) SetConsoleScreenBufferSize(screen_, window);
    if (measured_ && window.X == size_.X && window.Y == size_.Y) return false;
    measured_ = true;
    size_ = window;
    display_.resize(size_.Y, size_.X);
    return true;
}

void ConsoleBackend::restore() {
    EnterCriticalSection(&lock_);
    if (active_) {
        active_ = false;
        SetConsoleCtrlHandler(on_control, FALSE);
        SetConsoleActiveScreenBuffer(user_screen_);
        SetConsoleMode(input_, saved_input_mode_);
        SetConsoleMode(user_screen_, saved_output_mode_);
        if (saved_cursor_.dwSize != 0) SetConsoleCursorInfo(user_screen_, &saved_cursor_);
        SetConsoleCursorPosition(user_screen_, saved_position_);
        CloseHandle(screen_);
        screen_ = INVALID_HANDLE_VALUE;
    }
    LeaveCriticalSection(&lock_);
}

void ConsoleBackend::end_from_handler(int signal_number) {
    EnterCriticalSection(&lock_);  // no frame half written into the buffer being given back
    platform_terminate(signal_number);
}

void ConsoleBackend::bell() {
    if (!active_) return;
    DWORD written = 0;
    WriteConsoleW(screen_, L"\a", 1, &written, nullptr);
}

void ConsoleBackend::present() {
    EnterCriticalSection(&lock_);
    if (active_) display_.present(*this);
    LeaveCriticalSection(&lock_);
}

void ConsoleBackend::clear() {
    DWORD written = 0;
    const DWORD cells = static_cast<DWORD>(size_.X) * static_cast<DWORD>(size_.Y);
    FillConsoleOutputCharacterW(screen_, L' ', cells, {0, 0}, &written);
    FillConsoleOutputAttribute(screen_, NOTICE_ATTRIBUTE, cells, {0, 0}, &written);
}

void ConsoleBackend::frame(const ScreenCells* shown, const ScreenCells& next, const CursorState& cursor) {
    if (shown == nullptr) clear();  // a window larger than the screen: blank beside it
    CHAR_INFO row_cells[SCREEN_COLS];
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        const CellSpan span = console_changed_span(shown ? (*shown)[row] : nullptr, next[row], SCREEN_COLS);
        if (span.first > span.last) continue;
        for (int col = span.first; col <= span.last; ++col) row_cells[col] = console_cell(next[row][col]);
        SMALL_RECT area{static_cast<SHORT>(span.first), static_cast<SHORT>(row), static_cast<SHORT>(span.last),
                        static_cast<SHORT>(row)};
        WriteConsoleOutputW(screen_, row_cells, {SCREEN_COLS, 1}, {static_cast<SHORT>(span.first), 0}, &area);
    }
    show_cursor(cursor);
}

void ConsoleBackend::show_cursor(const CursorState& cursor) {
    const DWORD percent = cursor.visible ? console_cursor_percent(cursor.start_line, cursor.end_line) : 0;
    // The console wants a size even for a hidden cursor.
    CONSOLE_CURSOR_INFO info{percent > 0 ? percent : cursor_shown_.dwSize > 0 ? cursor_shown_.dwSize : 1, percent > 0};
    if (info.dwSize != cursor_shown_.dwSize || info.bVisible != cursor_shown_.bVisible) {
        SetConsoleCursorInfo(screen_, &info);
        cursor_shown_ = info;
    }
    COORD position{static_cast<SHORT>(cursor.col - 1), static_cast<SHORT>(cursor.row - 1)};
    if (info.bVisible && (position.X != position_shown_.X || position.Y != position_shown_.Y)) {
        SetConsoleCursorPosition(screen_, position);
        position_shown_ = position;
    }
}

void ConsoleBackend::notice(const std::vector<std::string>& lines) {
    clear();
    SHORT row = 0;
    for (const std::string& line : lines) {
        if (row >= size_.Y) break;
        std::wstring text;
        for (char byte : line) {
            if (static_cast<SHORT>(text.size()) >= size_.X) break;
            text += static_cast<wchar_t>(cp437_to_unicode(static_cast<uint8_t>(byte)));
        }
        DWORD written = 0;
        WriteConsoleOutputCharacterW(screen_, text.data(), static_cast<DWORD>(text.size()), {0, row++}, &written);
    }
    CONSOLE_CURSOR_INFO hidden{cursor_shown_.dwSize > 0 ? cursor_shown_.dwSize : 1, FALSE};
    SetConsoleCursorInfo(screen_, &hidden);
    cursor_shown_ = hidden;
}

// Takes every record waiting, without blocking.
void ConsoleBackend::take_records(std::vector<InputEvent>& out) {
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(input_, &waiting)) platform_terminate(SIGTERM);  // the console is gone
        if (waiting == 0) return;
        INPUT_RECORD records[RECORDS_PER_READ];
        DWORD count = 0;
        if (!ReadConsoleInputW(input_, records, RECORDS_PER_READ, &count)) platform_terminate(SIGTERM);
        for (DWORD i = 0; i < count; ++i) {
            const INPUT_RECORD& record = records[i];
            InputEvent event;
            if (record.EventType == KEY_EVENT) {
                ConsoleKey key = console_key(record.Event.KeyEvent, event);
                if (key == ConsoleKey::INTERRUPT) platform_terminate(SIGINT);
                // Over the notice the user sees no dialog to act on: keys and clicks go nowhere.
                if (key == ConsoleKey::EVENT && !display_.too_small())
                    for (WORD repeat = 0; repeat < record.Event.KeyEvent.wRepeatCount; ++repeat) out.push_back(event);
            } else if (record.EventType == MOUSE_EVENT) {
                if (console_mouse(record.Event.MouseEvent, mouse_state_, event) && !display_.too_small())
                    out.push_back(event);
            } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                EnterCriticalSection(&lock_);
                const bool resized_now = measure();
                LeaveCriticalSection(&lock_);
                if (!resized_now) continue;
                mouse_state_.buttons = 0;
                InputEvent resized;
                resized.kind = InputEvent::RESIZE;
                out.push_back(resized);
                present();
            }
        }
    }
}

bool ConsoleBackend::wait_input(int timeout_ms, std::vector<InputEvent>& out, const HostWatch* watch) {
    if (!active_) return false;
    HANDLE watched = INVALID_HANDLE_VALUE;
    bool watched_pipe = false;
    if (watch && watch->fd >= 0) {
        watched = reinterpret_cast<HANDLE>(_get_osfhandle(watch->fd));
        watched_pipe = watched != INVALID_HANDLE_VALUE && GetFileType(watched) == FILE_TYPE_PIPE;
    }
    const size_t before = out.size();
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        take_records(out);
        const bool watch_ready = watch && watch->fd >= 0 && descriptor_wait_readable(watch->fd, 0);
        if (out.size() > before || watch_ready) return watch_ready;
        const ULONGLONG now = GetTickCount64();
        if (timeout_ms >= 0 && now >= deadline) return false;
        DWORD wait = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(deadline - now);
        if (watched_pipe) {
            WaitForSingleObject(input_, wait < PIPE_SLICE_MS ? wait : PIPE_SLICE_MS);
        } else {
            HANDLE handles[2] = {input_, watched};
            WaitForMultipleObjects(watched != INVALID_HANDLE_VALUE ? 2 : 1, handles, FALSE, wait);
        }
    }
}

}  // namespace

void platform_start_console(int argc, char** argv, const ProgramFacts& program, void (*beside)()) {
    platform_set_program(program);
    dos_set_arguments(argc, argv);
    // A child `beside` starts is in the program's job: it ends with the program.
    if (beside) beside();
    platform_set_backend(&console);  // an end during start-up gives back what was changed
    console.start();
}

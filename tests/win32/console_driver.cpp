// Drives a console program under test from outside, through the console
// itself, as a user at the keyboard and the mouse would, and reads back every
// cell the console shows. Two roles:
//
//   console_driver keep PROGRAM [ARGUMENTS...]
//     Runs in the console the program is to have: writes the console's state
//     as it finds it on one line ("kept input=... cursor=... at=..."), runs
//     the program in the same console, writes "exited N" when it ends and
//     stays until a key is typed, so that the console can be read after the
//     program has given it back.
//
//   console_driver attach NAME
//     Attaches to the console of the process whose executable is NAME
//     (AttachConsole) and answers commands, one a line, on standard input:
//       key VK SCAN CHARACTER MODIFIERS   a key pressed and let go
//       mouse X Y BUTTONS FLAGS           one mouse record
//       screen                            the active screen buffer's window
//     Each answer starts with "ok" or "error". "screen" answers
//       ok COLS ROWS CURSOR_X CURSOR_Y VISIBLE SIZE INPUT_MODE
//     and then ROWS lines of COLS cells, each cell 8 hex digits: the UTF-16
//     character and the attribute word.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

HANDLE answers = INVALID_HANDLE_VALUE;

void answer(const std::string& text) {
    std::string line = text + "\n";
    DWORD written = 0;
    WriteFile(answers, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string format(const char* pattern, ...) {
    char buffer[256];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    return buffer;
}

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// ---- keep ---------------------------------------------------------------

void write_console(HANDLE screen, const std::string& text) {
    std::wstring wide(text.begin(), text.end());
    DWORD written = 0;
    WriteConsoleW(screen, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

int keep(int argc, wchar_t** argv) {
    HANDLE input = open_console(L"CONIN$");
    HANDLE screen = open_console(L"CONOUT$");
    DWORD input_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleMode(input, &input_mode) || !GetConsoleCursorInfo(screen, &cursor) ||
        !GetConsoleScreenBufferInfo(screen, &info)) {
        std::fprintf(stderr, "console_driver: no console (error %lu)\n", GetLastError());
        return 2;
    }
    write_console(screen, format("kept input=%lx cursor=%lu,%d at=%d,%d\r\n", input_mode, cursor.dwSize,
                                 cursor.bVisible ? 1 : 0, info.dwCursorPosition.X, info.dwCursorPosition.Y + 1));
    std::wstring command;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) command += L' ';
        command += L'"';
        command += argv[i];
        command += L'"';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        write_console(screen, format("cannot start the program (error %lu)\r\n", GetLastError()));
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    write_console(screen, format("exited %lu\r\n", status));
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputW(input, &record, 1, &count)) return 2;
        if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return 0;
    }
}

// ---- attach -------------------------------------------------------------

DWORD find_process(const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

bool write_records(const INPUT_RECORD* records, DWORD count) {
    HANDLE input = open_console(L"CONIN$");
    DWORD written = 0;
    bool done = input != INVALID_HANDLE_VALUE && WriteConsoleInputW(input, records, count, &written) && written == count;
    CloseHandle(input);
    return done;
}

std::string key(const char* arguments) {
    unsigned virtual_key = 0, scan = 0, character = 0;
    unsigned long modifiers = 0;
    if (std::sscanf(arguments, "%u %u %u %lu", &virtual_key, &scan, &character, &modifiers) != 4) return "error key";
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
        k.bKeyDown = i == 0;
        k.wRepeatCount = 1;
        k.wVirtualKeyCode = static_cast<WORD>(virtual_key);
        k.wVirtualScanCode = static_cast<WORD>(scan);
        k.uChar.UnicodeChar = static_cast<WCHAR>(character);
        k.dwControlKeyState = modifiers;
    }
    return write_records(records, 2) ? "ok" : format("error %lu", GetLastError());
}

std::string mouse(const char* arguments) {
    int x = 0, y = 0;
    unsigned long buttons = 0, flags = 0;
    if (std::sscanf(arguments, "%d %d %lu %lu", &x, &y, &buttons, &flags) != 4) return "error mouse";
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwMousePosition = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
    record.Event.MouseEvent.dwButtonState = buttons;
    record.Event.MouseEvent.dwEventFlags = flags;
    return write_records(&record, 1) ? "ok" : format("error %lu", GetLastError());
}

void screen() {
    HANDLE input = open_console(L"CONIN$");
    HANDLE buffer = open_console(L"CONOUT$");  // the buffer active now
    CONSOLE_SCREEN_BUFFER_INFO info{};
    CONSOLE_CURSOR_INFO cursor{};
    DWORD input_mode = 0;
    if (!GetConsoleScreenBufferInfo(buffer, &info) || !GetConsoleCursorInfo(buffer, &cursor) ||
        !GetConsoleMode(input, &input_mode)) {
        answer(format("error %lu", GetLastError()));
    } else {
        SMALL_RECT area = info.srWindow;
        const SHORT cols = static_cast<SHORT>(area.Right - area.Left + 1);
        const SHORT rows = static_cast<SHORT>(area.Bottom - area.Top + 1);
        std::vector<CHAR_INFO> cells(static_cast<size_t>(cols) * static_cast<size_t>(rows));
        if (!ReadConsoleOutputW(buffer, cells.data(), {cols, rows}, {0, 0}, &area)) {
            answer(format("error %lu", GetLastError()));
        } else {
            answer(format("ok %d %d %d %d %d %lu %lx", cols, rows, info.dwCursorPosition.X - info.srWindow.Left,
                          info.dwCursorPosition.Y - info.srWindow.Top, cursor.bVisible ? 1 : 0, cursor.dwSize,
                          input_mode));
            for (SHORT row = 0; row < rows; ++row) {
                std::string line;
                for (SHORT col = 0; col < cols; ++col) {
                    const CHAR_INFO& cell = cells[static_cast<size_t>(row) * cols + col];
                    line += format("%04x%04x", static_cast<unsigned>(cell.Char.UnicodeChar), cell.Attributes);
                }
                answer(line);
            }
        }
    }
    CloseHandle(buffer);
    CloseHandle(input);
}

int attach(const wchar_t* name) {
    answers = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE commands = GetStdHandle(STD_INPUT_HANDLE);
    FreeConsole();
    // The program may not be there yet, or not have its console yet; one of
    // the same name that is ending (a test's earlier run) refuses too.
    DWORD pid = 0, error = 0;
    for (int tries = 0; tries < 300; ++tries) {
        pid = find_process(name);
        if (pid != 0 && AttachConsole(pid)) break;
        error = pid == 0 ? 0 : GetLastError();
        pid = 0;
        Sleep(50);
    }
    if (pid == 0) {
        answer(format("error attach %lu", error));
        return 2;
    }
    answer(format("ok %lu", pid));
    std::string line;
    char byte;
    DWORD count = 0;
    while (ReadFile(commands, &byte, 1, &count, nullptr) && count == 1) {
        if (byte == '\r') continue;
        if (byte != '\n') {
            line += byte;
            continue;
        }
        if (line.rfind("key ", 0) == 0) answer(key(line.c_str() + 4));
        else if (line.rfind("mouse ", 0) == 0) answer(mouse(line.c_str() + 6));
        else if (line == "screen") screen();
        else if (line == "quit") return 0;
        else answer("error unknown command");
        line.clear();
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wcscmp(argv[1], L"keep") == 0) return keep(argc, argv);
    if (argc == 3 && std::wcscmp(argv[1], L"attach") == 0) return attach(argv[2]);
    std::fprintf(stderr, "usage: console_driver keep PROGRAM [ARGUMENTS...] | attach NAME\n");
    return 2;
}

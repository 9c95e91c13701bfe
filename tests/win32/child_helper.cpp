// A child for the Windows child-command tests: exits with the status its first
// word gives, after printing each word it was given in brackets (as UTF-8,
// split from its command line the way Windows splits it), how many bytes its
// standard input held, and a line on standard error. With "spawn" as the
// second word it first starts itself again with "sleep", which waits for a
// minute: a grandchild left behind. With "quiet" it closes its standard
// output and error at once and exits a while later: its pipe ends first.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

void spawn_sleeper() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" 0 sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        std::printf("grandchild %lu\n", started.dwProcessId);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count >= 3 && std::wcscmp(words[2], L"sleep") == 0) {
        Sleep(60 * 1000);
        return 0;
    }
    if (count >= 3 && std::wcscmp(words[2], L"quiet") == 0) {
        CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
        CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
        Sleep(300);
        return _wtoi(words[1]);
    }
    if (count >= 3 && std::wcscmp(words[2], L"spawn") == 0) spawn_sleeper();
    for (int i = 1; i < count; ++i) std::printf("[%s]", utf8(words[i]).c_str());
    size_t input = 0;
    char buffer[256];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) input += got;
    std::printf("\nstdin %zu\n", input);
    std::fflush(stdout);
    std::fputs("on stderr\n", stderr);
    return count >= 2 ? _wtoi(words[1]) : 0;
}

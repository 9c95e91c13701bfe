// Child processes on Windows: the program is started directly with
// CreateProcessW (no cmd.exe), its command line quoted so that the C runtime
// gives each word back as it was, standard input from NUL, standard output and
// error into one pipe, and no console of its own to draw on. Every child goes
// into one job object that ends with the program (kill on close), so a child
// and whatever it started never outlive it. The watch is the pipe's
// descriptor while it has data to come, then none; the exit is read from the
// process handle every EXIT_CHECK_MS.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "child_runner.h"
#include "host_child.h"
#include "host_watch.h"
#include "wide_path.h"
#include "win32_error.h"

namespace {

constexpr size_t PIPE_CHUNK = 64 * 1024;
// The pipe cannot be waited on together with the process: the exit is
// looked at this often.
constexpr int EXIT_CHECK_MS = 10;

[[noreturn]] void machinery_failed(DWORD code) {
    const bool memory = code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
                        code == ERROR_NO_SYSTEM_RESOURCES || code == ERROR_COMMITMENT_LIMIT;
    dos_fatal_error(dos_error_message(memory ? DosError::OUT_OF_MEMORY : dos_error_from_win32(code)));
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

bool has_extension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    return std::none_of(path.begin() + static_cast<long>(dot), path.end(), is_separator);
}

bool ends_with_ignoring_case(const std::wstring& text, const wchar_t* end) {
    const size_t length = wcslen(end);
    return text.size() >= length && CompareStringOrdinal(text.c_str() + text.size() - length, static_cast<int>(length),
                                                         end, static_cast<int>(length), TRUE) == CSTR_EQUAL;
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program file `path` names: itself when it is a .exe or .com, else with
// .exe added when it has no extension (as CreateProcess assumes); "" for none.
std::wstring program_file(const std::string& path) {
    std::wstring name = wide_path(path);
    if (name.empty()) return {};
    if (has_extension(name))
        return (ends_with_ignoring_case(name, L".exe") || ends_with_ignoring_case(name, L".com")) && is_file(name)
                   ? name
                   : std::wstring();
    name += L".exe";
    return is_file(name) ? name : std::wstring();
}

// One word for the command line, quoted where needed so that the C runtime
// (and CommandLineToArgvW) split it back into the same word: backslashes
// count only before a quote.
void append_word(std::wstring& line, const std::wstring& word) {
    if (!line.empty()) line += L' ';
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The job every child goes into; its handle closes with the program, and
// with it ends everything still in it.
HANDLE program_job() {
    static const HANDLE job = [] {
        const HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) machinery_failed(GetLastError());
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits))
            machinery_failed(GetLastError());
        return made;
    }();
    return job;
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset(HANDLE handle = nullptr) {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

// A C runtime descriptor that owns `handle`, for the watch.
int descriptor_of(HANDLE handle) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd == -1) {
        CloseHandle(handle);
        machinery_failed(ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
}

}  // namespace

struct HostChild::State {
    Handle process;
    int pipe = -1;     // the read end's descriptor; -1 once it was at its end
    HostWatch watch;
    ~State() {
        if (pipe != -1) _close(pipe);
    }
};

HostChild::HostChild(std::unique_ptr<State> state) : state_(std::move(state)) {}

HostChild::~HostChild() = default;

std::unique_ptr<HostChild> HostChild::start(const std::string& path, const std::vector<std::string>& words,
                                            DosError* refused) {
    if (refused) *refused = DosError::FILE_NOT_FOUND;
    const std::wstring program = program_file(path);
    if (program.empty()) return nullptr;
    std::wstring line;
    append_word(line, program);
    for (size_t i = 1; i < words.size(); ++i) append_word(line, wide_path(words[i]));

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, PIPE_CHUNK)) machinery_failed(GetLastError());
    Handle pipe_read(read_end);
    Handle pipe_write(write_end);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (null_input.get() == INVALID_HANDLE_VALUE) machinery_failed(GetLastError());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.get();
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it starts escapes it.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &started)) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY || code == ERROR_NO_SYSTEM_RESOURCES ||
            code == ERROR_COMMITMENT_LIMIT)
            machinery_failed(code);
        // Not a program that can be run, or one that asks for elevation: a
        // program started from a console cannot be given it.
        if (refused && dos_error_from_win32(code) == DosError::ELEVATION_REQUIRED)
            *refused = DosError::ELEVATION_REQUIRED;
        return nullptr;
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    if (!AssignProcessToJobObject(program_job(), process.get())) {
        const DWORD code = GetLastError();
        TerminateProcess(process.get(), 1);
        machinery_failed(code);
    }
    ResumeThread(thread.get());

    auto state = std::make_unique<State>();
    state->pipe = descriptor_of(pipe_read.release());
    state->process.reset(process.release());
    state->watch.fd = state->pipe;
    return std::unique_ptr<HostChild>(new HostChild(std::move(state)));
}

const HostWatch& HostChild::watch() const { return state_->watch; }

int HostChild::exit_check_ms() const { return EXIT_CHECK_MS; }

void HostChild::read_output(size_t limit) {
    if (state_->pipe == -1) return;
    const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(state_->pipe));
    static char chunk[PIPE_CHUNK];
    size_t total = 0;
    while (total < limit) {
        DWORD available = 0;
        DWORD count = 0;
        const bool open = PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr);
        if (open && available == 0) return;
        if (open && ReadFile(pipe, chunk, std::min<DWORD>(available, sizeof chunk), &count, nullptr) && count > 0) {
            child_output({chunk, count});
            total += count;
            continue;
        }
        // The writers are gone: from now on nothing is watched (a pipe at its
        // end would end every wait) and the exit is looked at every
        // EXIT_CHECK_MS. A process handle cannot be a C runtime descriptor:
        // _open_osfhandle refuses what GetFileType cannot tell.
        _close(state_->pipe);
        state_->pipe = -1;
        state_->watch.fd = -1;
        return;
    }
}

bool HostChild::exited(ChildEnd& end) {
    if (WaitForSingleObject(state_->process.get(), 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(state_->process.get(), &code);
    end.how = ChildEnd::EXITED;
    end.code = static_cast<int>(code);
    return true;
}

// A windowless child cannot be asked to end: the job ends it and all it
// started at once.
void HostChild::end_tree() { TerminateJobObject(program_job(), 1); }

bool host_is_program(const std::string& path) { return !program_file(path).empty(); }

// A word with a folder in it is a path; any other is looked for in the
// folders of PATH, the system's own among them. The program's own folder is
// not searched first as CreateProcess would: `regedit` names the system's.
std::string host_find_program(std::string_view word) {
    if (word.empty()) return "";
    if (word.find_first_of("\\/:") != std::string_view::npos) {
        std::string path(word);
        return host_is_program(path) ? path : "";
    }
    const char* search = std::getenv("PATH");
    std::string_view folders = search ? search : "";
    while (!folders.empty()) {
        const size_t semicolon = folders.find(';');
        const std::string_view folder = folders.substr(0, semicolon);
        if (!folder.empty()) {
            std::string path(folder);
            if (!is_separator(static_cast<wchar_t>(path.back()))) path += '\\';
            path += word;
            const std::wstring file = program_file(path);
            if (!file.empty()) return narrow_path(file);
        }
        if (semicolon == std::string_view::npos) break;
        folders.remove_prefix(semicolon + 1);
    }
    return "";
}

std::string host_executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return "";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? "" : narrow_path(path.substr(0, slash));
}

// DOS services, the portable part: command tail, the DOS messages, and
// sequential files (a table of file numbers, buffered line reading) on the
// host's files (host_files.h).
#include "platform/dos.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host_files.h"
#include "platform/backend.h"
#include "platform/input_queue.h"

namespace {

std::string command_tail;

struct DosMessage {
    DosError error;
    const char* message;
};

// The one table of DOS messages; every host maps its own codes to DosError.
constexpr DosMessage DOS_MESSAGES[] = {
    {DosError::FILE_NOT_FOUND, "File not found"},
    {DosError::PATH_NOT_FOUND, "Path not found"},
    {DosError::PERMISSION_DENIED, "Permission denied"},
    {DosError::DISK_FULL, "Disk full"},
    {DosError::DISK_NOT_READY, "Disk not ready"},
    {DosError::DEVICE_IO, "Device I/O error"},
    {DosError::TOO_MANY_FILES, "Too many files"},
    {DosError::OUT_OF_MEMORY, "Out of memory"},
    {DosError::BAD_FILE_NUMBER, "Bad file number"},
    {DosError::BAD_FILE_MODE, "Bad file mode"},
    {DosError::ELEVATION_REQUIRED, "Elevation required"},
    {DosError::ACCESS_ERROR, "Path/File access error"},
};

constexpr int MAX_FILES = 16;
constexpr size_t READ_BUFFER_SIZE = 64 * 1024;

struct DosFile {
    HostFile file;
    std::string name;  // as opened, for the messages
    FileMode mode = FileMode::INPUT;
    std::unique_ptr<char[]> buffer;  // INPUT only
    size_t start = 0;                // unread bytes are buffer[start, end)
    size_t end = 0;
    bool at_end = false;
    bool long_read = false;  // the last block filled the buffer: the next read answers the user first
};
DosFile files[MAX_FILES];

[[noreturn]] void fatal_file_error(std::string_view name, DosError error) {
    dos_fatal_error(dos_file_error(name, error));
}

[[noreturn]] void fatal_error(DosError error) { dos_fatal_error(dos_error_message(error)); }

int free_slot(std::string_view name) {
    for (int slot = 0; slot < MAX_FILES; ++slot)
        if (!files[slot].file.is_open()) return slot;
    fatal_file_error(name, DosError::TOO_MANY_FILES);
}

DosFile& open_file(int file) {
    if (file < 1 || file > MAX_FILES || !files[file - 1].file.is_open()) fatal_error(DosError::BAD_FILE_NUMBER);
    return files[file - 1];
}

DosFile& input_file(int file) {
    DosFile& f = open_file(file);
    if (f.mode != FileMode::INPUT) fatal_error(DosError::BAD_FILE_MODE);
    return f;
}

// A read of many blocks answers the user meanwhile, as any wait does: what
// the back end has is taken, so Ctrl+C and an ending signal end the program
// there and keys wait in the queue. A file smaller than a block, as an
// exported HALFLIFE.REG is, never gets here.
void answer_while_reading() {
    Backend* backend = platform_backend();
    if (backend == nullptr) return;
    std::vector<InputEvent> events;
    backend->wait_input(0, events, nullptr);
    for (const InputEvent& event : events) input_push(event);
}

// Reads the next block; false at the end of the file.
bool refill(DosFile& f) {
    if (f.at_end) return false;
    if (f.long_read) answer_while_reading();
    size_t count = 0;
    if (const DosError error = f.file.read(f.buffer.get(), READ_BUFFER_SIZE, count); error != DosError::NONE)
        fatal_file_error(f.name, error);
    f.start = 0;
    f.end = count;
    f.at_end = count == 0;
    f.long_read = count == READ_BUFFER_SIZE;
    return count > 0;
}

}  // namespace

void dos_set_arguments(int argc, char** argv) {
    command_tail.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_tail += ' ';
        command_tail += argv[i];
    }
}

std::string dos_command_tail() { return command_tail; }

const char* dos_error_message(DosError error) {
    for (const DosMessage& entry : DOS_MESSAGES)
        if (entry.error == error) return entry.message;
    return dos_error_message(DosError::ACCESS_ERROR);
}

std::string dos_file_error(std::string_view name, DosError error) {
    const size_t slash = name.rfind('/');
    std::string text(slash == std::string_view::npos ? name : name.substr(slash + 1));
    text += " in ";
    if (slash == std::string_view::npos)
        text += host_working_directory_name();
    else
        text += slash == 0 ? std::string_view("/") : name.substr(0, slash);
    text += ": ";
    text += dos_error_message(error);
    return text;
}

int dos_open(std::string_view name, FileMode mode) {
    const std::string path(name);
    const int slot = free_slot(name);
    HostFile opened;
    if (const DosError error = opened.open(path, mode); error != DosError::NONE) fatal_file_error(name, error);
    DosFile& f = files[slot];
    f = DosFile{};
    f.file = std::move(opened);
    f.name = path;
    f.mode = mode;
    // Not zeroed: reads fill it, and the pages a small file never reaches stay untouched.
    if (mode == FileMode::INPUT) f.buffer = std::make_unique_for_overwrite<char[]>(READ_BUFFER_SIZE);
    return slot + 1;
}

bool dos_eof(int file) {
    DosFile& f = open_file(file);
    if (f.mode != FileMode::INPUT) return true;
    return f.start == f.end && !refill(f);
}

std::string dos_read_line(int file, size_t keep) {
    DosFile& f = input_file(file);
    // One byte beyond `keep` is stored so that a CR before the LF can still
    // be told from the line's own bytes.
    const size_t stored_limit = keep == SIZE_MAX ? keep : keep + 1;
    std::string line;
    size_t length = 0;
    bool ends_in_cr = false;
    while (f.start < f.end || refill(f)) {
        const char* begin = f.buffer.get() + f.start;
        const size_t available = f.end - f.start;
        const char* lf = static_cast<const char*>(std::memchr(begin, '\n', available));
        const size_t taken = lf ? static_cast<size_t>(lf - begin) : available;
        line.append(begin, std::min(taken, stored_limit - line.size()));
        if (taken > 0) ends_in_cr = begin[taken - 1] == '\r';
        length += taken;
        f.start += taken;
        if (lf) {
            ++f.start;
            break;
        }
    }
    if (ends_in_cr && length == line.size()) line.pop_back();
    if (line.size() > keep) line.resize(keep);
    return line;
}

void dos_write(int file, std::string_view bytes) {
    DosFile& f = open_file(file);
    if (f.mode == FileMode::INPUT) fatal_error(DosError::BAD_FILE_MODE);
    if (const DosError error = f.file.write(bytes); error != DosError::NONE) fatal_file_error(f.name, error);
}

void dos_close(int file) {
    if (file < 1 || file > MAX_FILES || !files[file - 1].file.is_open()) return;
    DosFile& f = files[file - 1];
    HostFile closing = std::move(f.file);
    const std::string name = std::move(f.name);
    f = DosFile{};
    if (const DosError error = closing.close(); error != DosError::NONE) fatal_file_error(name, error);
}

DosError dos_replace_file(std::string_view name, std::string_view bytes) {
    return host_replace_file(std::string(name), bytes);
}

DosError dos_check_new_file(std::string_view name) { return host_check_new_file(std::string(name)); }

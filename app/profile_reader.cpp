// The profile reader: export the key, then scan HALFLIFE.REG line by line for
// the brightness and gamma values until both are found or the file ends. An
// export that failed is shown once the dialog is open, saying where the
// fields came from; a key that is not there yet is no failure.
#include "app/app.h"
#include "failure_box.h"
#include "app/profile.h"
#include "profile_lines.h"
#include "platform/dos.h"

namespace {

// The export profile_start_export began and profile_read has not waited for,
// and HALFLIFE.REG as it was before.
bool export_begun = false;
DosFileStamp export_before;

struct ValueLine {
    std::string_view key;
    size_t value_position;
    ValueSlot& slot;
};

// The characters up to and including the first "=", or "" without one.
std::string_view line_key(std::string_view line) {
    const size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view{} : line.substr(0, equals + 1);
}

std::string_view value_piece(std::string_view line, size_t position) {
    return position - 1 < line.size() ? line.substr(position - 1, VALUE_PIECE_LENGTH) : std::string_view{};
}

// No value was found for the slot: it still holds its start-up NULs.
bool slot_empty(const ValueSlot& slot) { return value_slot_read(slot) == std::string(VALUE_SLOT_LENGTH, '\0'); }

// The export left no HALFLIFE.REG: the program ends with "File not found",
// and the same line, the last one the player sees, says why. A folder that
// takes no new file (read-only, or a full disk) is named as the cause where
// the editor ran, since no editor could have left a file there.
[[noreturn]] void no_exported_file(const ChildEnd& end) {
    std::string text = dos_file_error(PROFILE_FILE, DosError::FILE_NOT_FOUND);
    const DosError writing = end.how == ChildEnd::NOT_STARTED ? DosError::NONE : dos_check_new_file(PROFILE_FILE);
    if (writing != DosError::NONE) {
        text += std::string(" (no new file can be written in this folder: ") + dos_error_message(writing) +
                "; start Lumvex in a folder it can write)";
    } else {
        std::string why = child_end_text(end);
        why[0] = static_cast<char>(why[0] - 'A' + 'a');
        text += " (" + why + (child_succeeded(end) ? " and left none)" : ")");
    }
    dos_fatal_error(text);
}

}  // namespace

std::string export_command() {
    std::string command = "regedit /e ";
    command += PROFILE_FILE;
    command += " \"";
    command += PROFILE_KEY;
    command += '"';
    return command;
}

void profile_scan() {
    const int file = dos_open(PROFILE_FILE, FileMode::INPUT);
    ProfileLines lines;
    profile_lines_open(lines, file);
    ValueLine brightness{BRIGHTNESS_KEY, BRIGHTNESS_VALUE_POSITION, brightness_slot};
    ValueLine gamma{GAMMA_KEY, GAMMA_VALUE_POSITION, gamma_slot};
    bool brightness_found = false;
    bool gamma_found = false;
    std::string line;
    do {
        // At the end the line keeps its value: an empty file examines "".
        if (!profile_lines_at_end(lines)) line = profile_lines_next(lines);
        const std::string_view key = line_key(line);
        if (key == brightness.key) {
            brightness_found = true;
            value_slot_store(brightness.slot, number_text(value_piece(line, brightness.value_position)));
        } else if (key == gamma.key) {
            gamma_found = true;
            value_slot_store(gamma.slot, number_text(value_piece(line, gamma.value_position)));
        }
    } while (!profile_lines_at_end(lines) && !(brightness_found && gamma_found));
    dos_close(file);
}

void profile_start_export() {
    export_before = dos_file_stamp(PROFILE_FILE);
    dos_start_command(export_command());
    export_begun = true;
}

void profile_read() {
    if (!export_begun) profile_start_export();
    export_begun = false;
    const DosFileStamp before = export_before;
    const ChildEnd end = dos_wait_command();
    if (!dos_file_stamp(PROFILE_FILE).exists) no_exported_file(end);
    profile_scan();
    if (child_succeeded(end)) return;
    const bool empty = slot_empty(brightness_slot) && slot_empty(gamma_slot);
    // A first start: the game never saved its settings, so the fields stay empty.
    // The status is our own editor's word for it; from another editor it is a failure.
    if (empty && end.how == ChildEnd::EXITED && end.code == EXPORT_KEY_MISSING && dos_editor_is_own()) return;
    const bool older = before.exists && before == dos_file_stamp(PROFILE_FILE);
    const char* fields = empty ? "The fields are empty."
                         : older ? "The fields come from an older HALFLIFE.REG."
                                 : "The fields come from the HALFLIFE.REG the editor left.";
    failure_box_later({std::string(NOT_READ_TEXT), fields, child_end_line(end)}, end.output);
}

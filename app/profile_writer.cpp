// The profile writer: the two edit-field texts into the slots, HALFLIFE.REG
// written as five CR LF lines, and the registry editor's import of it. A file
// that cannot be written or an import that fails is shown in the failure box
// and the dialog goes on.
#include "app/app.h"
#include "failure_box.h"
#include "app/main_dialog.h"
#include "app/profile.h"
#include "controls/edit_field.h"
#include "platform/dos.h"

namespace {

constexpr std::string_view LINE_END = "\r\n";

std::string_view trim_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A registry string value in quotes; backslash and quote are escaped so that
// the registry editor reads back exactly the text.
std::string quoted_value(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::string profile_file_text(std::string_view brightness, std::string_view gamma) {
    std::string text = "REGEDIT4";
    text += LINE_END;
    text += LINE_END;
    text += "[";
    text += PROFILE_KEY;
    text += "]";
    text += LINE_END;
    text += BRIGHTNESS_KEY;
    text += quoted_value(trim_blanks(brightness));
    text += LINE_END;
    text += GAMMA_KEY;
    text += quoted_value(trim_blanks(gamma));
    text += LINE_END;
    return text;
}

void profile_write() {
    const std::string text = profile_file_text(value_slot_read(brightness_slot), value_slot_read(gamma_slot));
    if (const DosError error = dos_replace_file(PROFILE_FILE, text); error != DosError::NONE) {
        failure_box({std::string(NOT_SAVED_TEXT), dos_file_error(PROFILE_FILE, error)}, "");
        return;
    }
    const ChildEnd end = dos_run_command("regedit " + std::string(PROFILE_FILE));
    if (!child_succeeded(end)) failure_box({std::string(NOT_SAVED_TEXT), child_end_line(end)}, end.output);
}

void profile_apply() {
    value_slot_store(brightness_slot, edit_field_text(EDIT_BRIGHTNESS));
    value_slot_store(gamma_slot, edit_field_text(EDIT_GAMMA));
    profile_write();
}

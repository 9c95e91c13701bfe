// The profile writer: the two edit-field texts into the slots, HALFLIFE.REG
// written as five CR LF lines, and the registry editor's import of it.
#include "app/app.h"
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
    const int file = dos_open(PROFILE_FILE, FileMode::OUTPUT);
    dos_write(file, profile_file_text(value_slot_read(brightness_slot), value_slot_read(gamma_slot)));
    dos_close(file);
    dos_run_command("regedit " + std::string(PROFILE_FILE));
}

void profile_apply() {
    value_slot_store(brightness_slot, edit_field_text(EDIT_BRIGHTNESS));
    value_slot_store(gamma_slot, edit_field_text(EDIT_GAMMA));
    profile_write();
}

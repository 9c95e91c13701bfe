// The player profile: exported from the registry into HALFLIFE.REG at start,
// scanned for the brightness and gamma lines, written back and imported on Go.
// The reader streams (bounded memory whatever the file holds); the writer's
// file is always five CR LF lines with the two slot values quoted and escaped.
#pragma once

#include <string>
#include <string_view>

constexpr std::string_view PROFILE_KEY =
    "HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR\\";
constexpr std::string_view PROFILE_FILE = "HALFLIFE.REG";
constexpr std::string_view BRIGHTNESS_KEY = "\"brightness\"=";
constexpr std::string_view GAMMA_KEY = "\"gamma\"=";
constexpr size_t BRIGHTNESS_VALUE_POSITION = 15;  // 1-based
constexpr size_t GAMMA_VALUE_POSITION = 10;       // 1-based
constexpr size_t VALUE_PIECE_LENGTH = 9;

// Our regedit's exit status for an export of a key that does not exist yet
// (HALFLIFE.REG then holds only its header): a first start, not a failure.
constexpr int EXPORT_KEY_MISSING = 3;

// "regedit /e HALFLIFE.REG " and the key in double quotes.
std::string export_command();

// The leading decimal number of `piece` written back as " 1", " .8", "-1.5":
// a blank or minus sign, then at most 16 significant digits, no trailing
// zeros, no 0 before the point. A piece that starts with no number gives " 0".
std::string number_text(std::string_view piece);

// Begins the export and returns while it runs: the program starts it before
// the terminal is set up (platform_start), and profile_read waits for it.
// HALFLIFE.REG is looked at first, to tell afterwards whether the export
// changed it. Kept across program_state_reset, which the start runs later.
void profile_start_export();
// Runs the export (or waits for the one begun), then scans PROFILE_FILE into
// the value slots.
void profile_read();
// The scan alone, on PROFILE_FILE as it stands.
void profile_scan();

// Edit fields 2 and 3 into the slots, then profile_write.
void profile_apply();
// Writes PROFILE_FILE from the slots and has the registry editor import it.
void profile_write();
// The five lines of PROFILE_FILE for the two values as given.
std::string profile_file_text(std::string_view brightness, std::string_view gamma);

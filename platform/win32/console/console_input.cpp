#include "platform/win32/console/console_input.h"

#include "codepage/cp437.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

constexpr uint8_t TAB_SCAN = 15;  // the Tab key's scan code, also Shift+Tab's BIOS code
constexpr uint8_t SCAN_F11 = 133;
constexpr uint8_t SCAN_F12 = 134;

// The extended keys: the scan code the keyboard sends (the grey keys with
// ENHANCED_KEY set send the keypad's), the virtual key for a console that
// fills in no scan code, and the BIOS code INT 16h gives with character 0.
struct ExtendedKey {
    WORD scan;
    WORD virtual_key;
    uint8_t bios;
};

constexpr ExtendedKey EXTENDED_KEYS[] = {
    {0x3B, VK_F1, SCAN_F1},         {0x3C, VK_F2, SCAN_F1 + 1},     {0x3D, VK_F3, SCAN_F1 + 2},
    {0x3E, VK_F4, SCAN_F1 + 3},     {0x3F, VK_F5, SCAN_F1 + 4},     {0x40, VK_F6, SCAN_F1 + 5},
    {0x41, VK_F7, SCAN_F1 + 6},     {0x42, VK_F8, SCAN_F1 + 7},     {0x43, VK_F9, SCAN_F1 + 8},
    {0x44, VK_F10, SCAN_F1 + 9},    {0x57, VK_F11, SCAN_F11},       {0x58, VK_F12, SCAN_F12},
    {0x47, VK_HOME, SCAN_HOME},     {0x48, VK_UP, SCAN_UP},         {0x49, VK_PRIOR, SCAN_PAGE_UP},
    {0x4B, VK_LEFT, SCAN_LEFT},     {0x4D, VK_RIGHT, SCAN_RIGHT},   {0x4F, VK_END, SCAN_END},
    {0x50, VK_DOWN, SCAN_DOWN},     {0x51, VK_NEXT, SCAN_PAGE_DOWN}, {0x52, VK_INSERT, SCAN_INSERT},
    {0x53, VK_DELETE, SCAN_DELETE},
};

const ExtendedKey* extended_key(const KEY_EVENT_RECORD& record) {
    for (const ExtendedKey& key : EXTENDED_KEYS) {
        bool same = record.wVirtualScanCode != 0 ? key.scan == record.wVirtualScanCode
                                                 : key.virtual_key == record.wVirtualKeyCode;
        if (same) return &key;
    }
    return nullptr;
}

InputEvent key_event(uint8_t character, uint8_t scan) {
    return {.kind = InputEvent::KEY, .character = character, .scan = scan};
}

int16_t clamp(SHORT cell, int cells) {
    if (cell < 0) return 0;
    return static_cast<int16_t>(cell >= cells ? cells - 1 : cell);
}

}  // namespace

ConsoleKey console_key(const KEY_EVENT_RECORD& record, InputEvent& event) {
    if (!record.bKeyDown) return ConsoleKey::IGNORED;
    const DWORD modifiers = record.dwControlKeyState;
    const bool shift = (modifiers & SHIFT_PRESSED) != 0;
    const bool ctrl = (modifiers & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    const char16_t typed = static_cast<char16_t>(record.uChar.UnicodeChar);
    if (typed == u'\t' && shift) {
        event = key_event(0, TAB_SCAN);
        return ConsoleKey::EVENT;
    }
    if (typed != 0) {
        if (typed == 3) return ConsoleKey::INTERRUPT;
        // The same byte as the terminal's decoder gives for the character.
        int character = typed < 32 ? typed : typed == 127 ? 8 : cp437_from_typed(typed);
        if (character <= 0) return ConsoleKey::IGNORED;  // not in code page 437
        // The scan code comes along for the keys of the main block, as the BIOS gives it.
        uint8_t scan = character < 128 && record.wVirtualScanCode < 128 ? static_cast<uint8_t>(record.wVirtualScanCode) : 0;
        event = key_event(static_cast<uint8_t>(character), scan);
        return ConsoleKey::EVENT;
    }
    const ExtendedKey* key = extended_key(record);
    if (key == nullptr) return ConsoleKey::IGNORED;  // Shift, Ctrl, Alt and the locks on their own
    event = key_event(0, key->bios == SCAN_END && ctrl ? SCAN_CTRL_END : key->bios);
    return ConsoleKey::EVENT;
}

bool console_mouse(const MOUSE_EVENT_RECORD& record, ConsoleMouseState& state, InputEvent& event) {
    if (record.dwEventFlags & (MOUSE_WHEELED | MOUSE_HWHEELED)) return false;
    // The console's button bits are the driver's: left 1, right 2, middle 4.
    const auto buttons = static_cast<uint16_t>(
        record.dwButtonState & (FROM_LEFT_1ST_BUTTON_PRESSED | RIGHTMOST_BUTTON_PRESSED | FROM_LEFT_2ND_BUTTON_PRESSED));
    const bool moved = (record.dwEventFlags & MOUSE_MOVED) != 0;
    if (moved && buttons == 0 && state.buttons == 0) return false;
    state.buttons = buttons;
    event = InputEvent{};
    event.kind = InputEvent::MOUSE;
    event.row = clamp(record.dwMousePosition.Y, SCREEN_ROWS);
    event.col = clamp(record.dwMousePosition.X, SCREEN_COLS);
    event.buttons = buttons;
    return true;
}

// A scripted machine with the toolkit initialised and a full-screen modal
// window open (interior rows 2..24, columns 2..79, so window row r is screen
// row r + 1), plus the main dialog's controls for the tests that want them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/edit_field.h"
#include "events/event_loop.h"
#include "mouse/mouse.h"
#include "platform/keyboard.h"
#include "platform/scripted.h"
#include "window/tables.h"
#include "window/window.h"

// One key of a script: a character, or character 0 and a scan code.
struct Key {
    uint8_t character;
    uint8_t scan;
    constexpr Key(char c) : character(static_cast<uint8_t>(c)), scan(0) {}
    constexpr Key(uint8_t c, uint8_t s) : character(c), scan(s) {}
};
constexpr Key extended_key(uint8_t scan) { return Key(0, scan); }

constexpr Key KEY_ENTER = Key(13, 0);
constexpr Key KEY_BACKSPACE = Key(8, 0);
constexpr Key KEY_F1 = extended_key(SCAN_F1);
constexpr Key KEY_F2 = extended_key(SCAN_F1 + 1);
constexpr Key KEY_LEFT = extended_key(SCAN_LEFT);
constexpr Key KEY_RIGHT = extended_key(SCAN_RIGHT);
constexpr Key KEY_HOME = extended_key(SCAN_HOME);
constexpr Key KEY_END = extended_key(SCAN_END);
constexpr Key KEY_INSERT = extended_key(SCAN_INSERT);
constexpr Key KEY_DELETE = extended_key(SCAN_DELETE);
constexpr Key KEY_CTRL_END = extended_key(SCAN_CTRL_END);

// Screen cells of the main dialog's controls.
constexpr int GO_ROW = 24, GO_COL = 3;      // "< Go >", columns 3..8
constexpr int EXIT_COL = 23;                // "< Exit >", columns 23..30
constexpr int BRIGHTNESS_ROW = 9, FIELD_COL = 42;  // edit field 2, table position 1
constexpr int GAMMA_ROW = 12;                       // edit field 3, table position 2

struct Scene {
    ScriptedBackend backend;

    // The backend puts the program's state back as at start.
    explicit Scene(bool mouse_present = true) : backend(mouse_present) {
        mouse_reset();
        window_init();
        int16_t row1 = 2, col1 = 2, row2 = 24, col2 = 79;
        window_open(1, row1, col1, row2, col2, 0, 7, 0, 7, 15, 0, 0, 0, -1, 1, "");
    }

    // Two labelled edit fields and the Go, Exit, Help and About buttons.
    void open_dialog_controls(const std::string& brightness = "50", const std::string& gamma = "1") {
        edit_field_open_labelled(2, "Brightness", brightness, 8, 18, 0, 3, 10, 10);
        edit_field_open_labelled(3, "Gamma", gamma, 11, 18, 0, 3, 10, 10);
        button_open(15, PUSH_FOCUS, "Go", 23, 2, 0, 0, BUTTON_PUSH);
        button_open(16, PUSH_NORMAL, "Exit", 23, 22, 0, 0, BUTTON_PUSH);
        button_open(17, PUSH_NORMAL, "Help", 23, 38, 0, 0, BUTTON_PUSH);
        button_open(18, PUSH_NORMAL, "About", 23, 55, 0, 0, BUTTON_PUSH);
    }

    void keys(const std::vector<Key>& script) {
        for (const Key& k : script) {
            if (k.character == 0)
                backend.extended(k.scan);
            else
                backend.key(k.character);
        }
    }
};

// Runs a wait; true when it ended, false when it would wait for more input
// than the script holds.
inline bool ends(const std::function<void()>& wait) {
    try {
        wait();
        return true;
    } catch (const ScriptExhausted&) {
        return false;
    }
}

// The scripted back end: the same machine with keys and mouse states fed from
// a test. A read that would have to wait once the script has run out throws
// ScriptExhausted, so a test ends instead of hanging.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

struct ScriptExhausted {};

class ScriptedBackend : public Backend {
public:
    // Installs itself as the back end and resets video memory, cursor, input
    // queue, mouse driver state and shift flags.
    explicit ScriptedBackend(bool mouse_present = true);
    ~ScriptedBackend() override;

    // Script input, delivered in this order.
    void key(uint8_t character);                 // a plain character
    void extended(uint8_t scan);                 // character 0 + scan code
    void text(const std::string& characters);    // one key per byte
    void mouse(int row, int col, uint16_t buttons);  // 1-based cell
    void click(int row, int col, uint16_t button = 1);  // press then release
    void resize();
    // Items before a gap arrive in one terminal read; each wait_input call
    // delivers the items up to the next gap. Without gaps everything arrives
    // in one read.
    void gap();

    // What the machine did.
    int presents() const { return presents_; }
    int bells() const { return bells_; }
    int blocking_waits() const { return blocking_waits_; }

    // Text of screen row `row` (1-based), characters only.
    static std::string row_text(int row);

    void present() override;
    bool wait_input(int timeout_ms, std::vector<InputEvent>& out, int extra_fd) override;
    bool mouse_available() const override { return mouse_present_; }
    void bell() override;
    void restore() override {}

private:
    bool mouse_present_;
    std::vector<InputEvent> script_;
    size_t next_ = 0;
    int presents_ = 0;
    int bells_ = 0;
    int blocking_waits_ = 0;
};

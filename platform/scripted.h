// The scripted back end: the same machine with keys and mouse states fed from
// a test. A wait that may wait (timeout not 0) takes the script's next read
// (the items up to the next gap); one that would have to wait once the script
// has run out throws ScriptExhausted, so a test ends instead of hanging. A
// wait with timeout 0 finds nothing new: the user acts only while the program
// waits. A wait with a watch (a child command running) waits on the watch
// for real and leaves the script alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

struct ScriptExhausted {};

class ScriptedBackend : public Backend {
public:
    // Installs itself as the back end and puts the whole program's state back
    // as at start (program_state_reset): video memory, cursor, input queue,
    // mouse driver, shift flags, kept child output, and every module above.
    explicit ScriptedBackend(bool mouse_present = true);
    // Without a mouse, points the INT 33h vector at a bare IRET instead of 0:0.
    void use_iret_vector();
    ~ScriptedBackend() override;

    // Script input, delivered in this order.
    void key(uint8_t character);                 // a plain character
    void extended(uint8_t scan);                 // character 0 + scan code
    void text(const std::string& characters);    // one key per byte
    void mouse(int row, int col, uint16_t buttons);  // 1-based cell
    void click(int row, int col, uint16_t button = 1);  // press then release
    void resize();
    void resume();
    // Items before a gap arrive in one terminal read; each waiting
    // wait_input call delivers the items up to the next gap. Without gaps
    // everything arrives in one read.
    void gap();
    // Whether script items are still to be delivered.
    bool script_done() const { return next_ == script_.size(); }

    // What the machine did.
    int presents() const { return presents_; }
    int bells() const { return bells_; }
    int blocking_waits() const { return blocking_waits_; }
    // Every time the input side asked for input, waiting or not.
    int input_requests() const { return input_requests_; }
    // The timeout of every wait that delivered script input, in order.
    const std::vector<int>& wait_timeouts() const { return wait_timeouts_; }

    // Text of screen row `row` (1-based), characters only.
    static std::string row_text(int row);

    void present() override;
    bool wait_input(int timeout_ms, std::vector<InputEvent>& out, const HostWatch* watch) override;
    bool mouse_available() const override { return mouse_present_; }
    void bell() override;
    void restore() override {}

private:
    bool mouse_present_;
    void add(const InputEvent& event);

    std::vector<InputEvent> script_;
    std::vector<size_t> gaps_;  // a read ends before script_[gap]
    size_t next_ = 0;
    std::vector<int> wait_timeouts_;
    int presents_ = 0;
    int bells_ = 0;
    int blocking_waits_ = 0;
    int input_requests_ = 0;
};

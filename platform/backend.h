// What a back end provides to the machine: a place to show video memory and a
// source of input. Three exist: the terminal (/dev/tty, driven from terminfo;
// the POSIX host's), the Windows console (the Windows host's) and the
// scripted one used by tests. Each host's platform_start picks its own
// (program.h). Nothing here knows windows or dialogs.
#pragma once

#include <cstdint>
#include <vector>

struct InputEvent {
    enum Kind : uint8_t {
        KEY,     // character, or character 0 + scan for an extended key
        MOUSE,   // pointer cell and button word after a mouse report
        RESIZE,  // the terminal changed size; buttons read as up afterwards
        RESUME,  // back from a suspension (Ctrl+Z); buttons read as up afterwards
    };
    Kind kind = KEY;
    uint8_t character = 0;
    uint8_t scan = 0;
    int16_t row = 0;       // MOUSE: 0-based cell, already clamped to 0..24
    int16_t col = 0;       // MOUSE: 0-based cell, already clamped to 0..79
    uint16_t buttons = 0;  // MOUSE: bit 0 left, bit 1 right, bit 2 middle
};

// What a back end waits on besides its input while a child command runs:
// opaque here, made by the host's child processes and defined in the
// platform's private internal/host_watch.h. A back end of that host knows the
// definition; the scripted back end waits on it through host_watch_wait.
struct HostWatch;

class Backend {
public:
    virtual ~Backend() = default;

    // Shows video memory and the cursor. Called before every blocking wait,
    // before a child command runs and at the end. Can end the program: an
    // ending signal (Ctrl+C from outside, SIGTERM, SIGHUP) that arrived since
    // the last wait ends it here, as platform_end INTERRUPTED does
    // (platform/program_end.h), so a caller never draws past a request to stop.
    virtual void present() = 0;

    // Appends the input that is available to `out`, waiting up to timeout_ms
    // (-1: without limit, 0: not at all) for some to arrive. With a watch (a
    // child command running) the wait also ends as soon as the watch is
    // ready, and the result says whether it is. Ends the program (platform_end INTERRUPTED)
    // on Ctrl+C typed, an ending signal, or a terminal that went away.
    virtual bool wait_input(int timeout_ms, std::vector<InputEvent>& out, const HostWatch* watch) = 0;

    // Whether the terminal reports the mouse (decides the INT 33h vector).
    virtual bool mouse_available() const = 0;

    // The terminal's bell.
    virtual void bell() = 0;

    // Gives the terminal back as it was found (modes, mouse reporting, cursor
    // and its style, the user's screen). Safe to call more than once.
    virtual void restore() = 0;
};

// The back end in use; set once at start-up, before anything else runs.
void platform_set_backend(Backend* backend);
Backend* platform_backend();

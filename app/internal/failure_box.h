// The failure box: what went wrong with the profile, shown over the dialog in
// a message box with one OK button, in log mode too. A box asked for before
// the dialog exists waits until the dialog has opened. The registry editor's
// last lines are shown as code page 437, wrapped to the box, as many as fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

constexpr std::string_view NOT_SAVED_TEXT = "The values were not saved.";
constexpr std::string_view NOT_READ_TEXT = "The values could not be read from the registry.";
constexpr int16_t FAILURE_BOX_WIDTH = 72;
constexpr size_t FAILURE_LINE_WIDTH = 70;       // a line shorter than the interior is centred
constexpr size_t FAILURE_OUTPUT_LINES = 12;     // of the editor's output, at most

// "The registry editor ended with status 3", "... was ended by signal 9
// (SIGKILL)", "... could not be started".
std::string child_end_text(const ChildEnd& end);

// The same, then ":" when its output follows in the box, "." when it
// printed nothing to show.
std::string child_end_line(const ChildEnd& end);

// A child's output as box lines: UTF-8 (or stray bytes as "?") turned into
// code page 437, control characters dropped, "|" (the box's line break) drawn
// as a bar, empty lines left out, each line wrapped at blanks to `width`;
// the last `count` lines.
std::vector<std::string> output_box_lines(std::string_view output, size_t width, size_t count);

// Shows the box now: the lines, then the output's last lines.
void failure_box(const std::vector<std::string>& lines, std::string_view output);

// The same, kept for failure_box_show_pending while no dialog is open.
void failure_box_later(const std::vector<std::string>& lines, std::string_view output);
void failure_box_show_pending();

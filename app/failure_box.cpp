// The failure box: the lines of the text, the editor's output made fit for a
// message box, and the box kept for later while no dialog is open.
#include "failure_box.h"

#include <algorithm>
#include <cstring>

#include "app/message_box.h"
#include "codepage/shown_text.h"
#include "profile_lines.h"
#include "platform/program_state.h"

namespace {

constexpr int16_t FAILURE_BOX_MAX_HEIGHT = 18;  // frame and shadow stay off the title and the buttons
constexpr char BOX_BAR = '\xB3';                 // code page 437's vertical line

std::vector<std::string> pending_lines;
std::string pending_output;
bool pending = false;

void pending_reset() {
    pending_lines.clear();
    pending_output.clear();
    pending = false;
}
const StateReset pending_state{ProgramState::FAILURE_BOX, pending_reset};

// One line of output as code page 437 text fit for the box.
void append_cp437(std::string& line, char32_t code_point) {
    if (code_point == '\t') code_point = ' ';
    if (code_point < 0x20 || code_point == 0x7F) return;
    if (code_point == '|') {
        line += BOX_BAR;
        return;
    }
    line += static_cast<char>(cp437_byte_of(code_point));
}

// Cuts a line into pieces of at most `width`, at the last blank where there is one.
void wrap_into(std::vector<std::string>& lines, std::string_view line, size_t width) {
    while (!line.empty()) {
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (line.empty()) return;
        size_t cut = std::min(line.size(), width);
        if (cut < line.size()) {
            const size_t blank = line.substr(0, width + 1).rfind(' ');
            if (blank != std::string_view::npos && blank > 0) cut = blank;
        }
        lines.emplace_back(line.substr(0, cut));
        line.remove_prefix(cut);
    }
}

// The message text: the lines, then the output lines padded to one length so
// that the centring keeps them aligned on the left; and how many rows it takes.
std::string box_text(const std::vector<std::string>& lines, std::string_view output, size_t& rows) {
    std::vector<std::string> shown;
    for (const std::string& line : lines) wrap_into(shown, line, FAILURE_LINE_WIDTH);
    const size_t most = FAILURE_BOX_MAX_HEIGHT - 3;  // rows between the two empty ones
    const size_t room = most - std::min(shown.size(), most);
    std::vector<std::string> tail = output_box_lines(output, FAILURE_LINE_WIDTH, std::min(room, FAILURE_OUTPUT_LINES));
    size_t longest = 0;
    for (const std::string& line : tail) longest = std::max(longest, line.size());
    for (std::string& line : tail) shown.push_back(line + std::string(longest - line.size(), ' '));
    std::string text;
    for (const std::string& line : shown) text += line + "|";
    rows = shown.size();
    return text;
}

}  // namespace

std::string child_end_text(const ChildEnd& end) {
    std::string text;
    switch (end.how) {
        case ChildEnd::NOT_STARTED: text = "The registry editor could not be started"; break;
        case ChildEnd::SIGNALLED:
            text = "The registry editor was ended by signal " + std::to_string(end.code);
            if (const char* name = dos_signal_name(end.code)) text += std::string(" (SIG") + name + ")";
            break;
        case ChildEnd::EXITED: text = "The registry editor ended with status " + std::to_string(end.code); break;
    }
    return text;
}

std::string child_end_line(const ChildEnd& end) {
    return child_end_text(end) + (output_box_lines(end.output, FAILURE_LINE_WIDTH, 1).empty() ? "." : ":");
}

std::vector<std::string> output_box_lines(std::string_view output, size_t width, size_t count) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < output.size();) {
        if (output[at] == '\n' || output[at] == '\r') {
            wrap_into(lines, line, width);
            line.clear();
            ++at;
            continue;
        }
        const Utf8Char decoded = utf8_decode(output, at);
        append_cp437(line, decoded.length == 0 ? U'?' : decoded.code_point);
        at += std::max<size_t>(decoded.length, 1);
    }
    wrap_into(lines, line, width);
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

void failure_box(const std::vector<std::string>& lines, std::string_view output) {
    size_t rows = 0;
    const std::string text = box_text(lines, output, rows);
    // An empty row above (the message box's) and below the text, the separator and the buttons.
    const auto height = static_cast<int16_t>(std::min<size_t>(rows + 3, FAILURE_BOX_MAX_HEIGHT));
    message_box(text, FAILURE_BOX_WIDTH, height, "OK", "", "");
}

void failure_box_later(const std::vector<std::string>& lines, std::string_view output) {
    pending_lines = lines;
    pending_output = output;
    pending = true;
}

void failure_box_show_pending() {
    if (!pending) return;
    pending = false;
    failure_box(pending_lines, pending_output);
    pending_lines.clear();
    pending_output.clear();
}

// terminfo_expand: the stack machine of terminfo's parameterised strings,
// for two integer parameters. Where ncurses' tparm has an answer for an odd
// string (an empty stack, a full one, a division by zero, a zero byte), this
// gives the same.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/program_state.h"
#include "platform/terminal/terminfo_db.h"

namespace {

// %PA..%PZ and %gA..%gZ: kept from one expansion to the next, as tparm keeps
// them; zero again at each reset of the program's state.
int static_variables[26];
void static_variables_reset() { std::fill(std::begin(static_variables), std::end(static_variables), 0); }
const StateReset static_variables_state{ProgramState::TERMINFO_VARIABLES, static_variables_reset};

// tparm's stack: 20 deep; a push beyond is lost, a pop from empty gives 0.
class Stack {
public:
    void push(int value) {
        if (size_ < DEPTH) values_[size_++] = value;
    }
    int pop() { return size_ > 0 ? values_[--size_] : 0; }

private:
    static constexpr int DEPTH = 20;
    int values_[DEPTH] = {};
    int size_ = 0;
};

// Arithmetic as the machine's int does it, without the undefined cases:
// sums and products wrap, a division by zero gives 0.
int binary(char op, int x, int y) {
    const unsigned ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
    switch (op) {
        case '+': return static_cast<int>(ux + uy);
        case '-': return static_cast<int>(ux - uy);
        case '*': return static_cast<int>(ux * uy);
        case '/': return y == 0 ? 0 : y == -1 ? static_cast<int>(0u - ux) : x / y;
        case 'm': return y == 0 || y == -1 ? 0 : x % y;
        case '&': return x & y;
        case '|': return x | y;
        case '^': return x ^ y;
        case '=': return x == y;
        case '>': return x > y;
        case '<': return x < y;
        case 'A': return x && y;
        case 'O': return x || y;
    }
    return 0;
}

// From just after a %t whose test failed (`to_else`) or after the %e that
// ends a taken branch: the position just past the %e or %; that closes this
// %?, with the %? ... %; nested inside skipped whole.
size_t skip_branch(std::string_view s, size_t at, bool to_else) {
    int depth = 0;
    while (at < s.size()) {
        if (s[at++] != '%' || at >= s.size()) continue;
        char c = s[at++];
        if (c == '?') {
            ++depth;
        } else if (c == ';') {
            if (depth == 0) return at;
            --depth;
        } else if (c == 'e' && depth == 0 && to_else) {
            return at;
        }
    }
    return at;
}

// A width or precision beyond this is dropped rather than written out.
constexpr int WIDEST = 9999;

// %[[:]flags][width[.precision]]conversion from just after the %: `spec`
// gets the printf form of it (without the conversion), `at` moves past what
// was read. The ":" lets a "-" flag follow, which would otherwise be %-.
void read_spec(std::string_view s, size_t& at, std::string& spec) {
    spec = "%";
    bool colon = at < s.size() && s[at] == ':';
    if (colon) ++at;
    while (at < s.size() && (s[at] == '#' || s[at] == ' ' || (colon && s[at] == '-'))) spec += s[at++];
    for (bool precision : {false, true}) {
        if (precision) {
            if (at >= s.size() || s[at] != '.') break;
            ++at;
        }
        size_t start = at;
        long value = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            if (value <= WIDEST) value = value * 10 + (s[at] - '0');
            ++at;
        }
        if (value > WIDEST) continue;
        if (precision) spec += '.';
        spec.append(s.substr(start, at - start));
    }
}

void append_formatted(std::string& out, const std::string& spec, char conversion, int value) {
    if (conversion == 'd' && spec.size() == 1) {  // the usual plain %d
        char digits[16];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return;
    }
    std::string format = spec + conversion;
    char buffer[2 * WIDEST + 32];
    int length = conversion == 's'   ? std::snprintf(buffer, sizeof buffer, format.c_str(), "")
                 : conversion == 'd' ? std::snprintf(buffer, sizeof buffer, format.c_str(), value)
                                     : std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<unsigned>(value));
    if (length > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
}

bool is_conversion(char c) { return c == 'd' || c == 'o' || c == 'x' || c == 'X' || c == 's'; }

}  // namespace

std::string terminfo_expand(std::string_view s, int first, int second) {
    int parameters[9] = {first, second};
    int dynamic_variables[26] = {};
    bool incremented = false;
    Stack stack;
    std::string out, spec;
    size_t at = 0;
    while (at < s.size()) {
        char c = s[at++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (at >= s.size()) break;
        c = s[at];
        if (c == ':' || c == '#' || c == ' ' || c == '.' || (c >= '0' && c <= '9')) {
            read_spec(s, at, spec);
            if (at >= s.size()) break;
            c = s[at];
            if (is_conversion(c)) {
                ++at;
                // Parameters are numbers: %s of one has no text.
                append_formatted(out, spec, c, c == 's' ? 0 : stack.pop());
                continue;
            }
            // Not a conversion: the spec is dropped and `c` taken as an operator.
        }
        ++at;
        const char next = at < s.size() ? s[at] : '\0';
        switch (c) {
            case '%': out += '%'; break;
            case 'd': case 'o': case 'x': case 'X': case 's':
                append_formatted(out, "%", c, c == 's' ? 0 : stack.pop());
                break;
            case 'c': {
                // A zero byte would end tparm's string: 0 is sent as 0200, and
                // another value whose low byte is zero ends the output there.
                int value = stack.pop();
                if (value == 0) value = 0200;
                if (static_cast<char>(value) == '\0') return out;
                out += static_cast<char>(value);
                break;
            }
            case 'p':
                if (next >= '1' && next <= '9') stack.push(parameters[next - '1']);
                if (at < s.size()) ++at;
                break;
            case 'P': case 'g': {
                int* variable = next >= 'a' && next <= 'z'   ? &dynamic_variables[next - 'a']
                                : next >= 'A' && next <= 'Z' ? &static_variables[next - 'A']
                                                             : nullptr;
                if (variable != nullptr && c == 'P') *variable = stack.pop();
                if (variable != nullptr && c == 'g') stack.push(*variable);
                if (at < s.size()) ++at;
                break;
            }
            case '\'':  // %'c': the character c; the closing quote is taken on trust
                stack.push(static_cast<unsigned char>(next));
                at = std::min(at + 2, s.size());
                break;
            case '{': {  // %{nn}: a decimal constant; its closing brace is taken on trust
                unsigned value = 0;
                while (at < s.size() && s[at] >= '0' && s[at] <= '9') value = value * 10 + (s[at++] - '0');
                stack.push(static_cast<int>(value));
                if (at < s.size()) ++at;
                break;
            }
            case 'l':  // strlen of a number's text, which it has none of
                stack.pop();
                stack.push(0);
                break;
            case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
            case '=': case '>': case '<': case 'A': case 'O': {
                int y = stack.pop();
                int x = stack.pop();
                stack.push(binary(c, x, y));
                break;
            }
            case '!': stack.push(!stack.pop()); break;
            case '~': stack.push(~stack.pop()); break;
            case 'i':  // the first two parameters count from 1, once however many %i there are
                if (!incremented) {
                    for (int i : {0, 1}) parameters[i] = static_cast<int>(static_cast<unsigned>(parameters[i]) + 1);
                    incremented = true;
                }
                break;
            case 't':
                if (stack.pop() == 0) at = skip_branch(s, at, true);
                break;
            case 'e': at = skip_branch(s, at, false); break;
            default: break;  // %? and %; mark places only; anything else is ignored
        }
    }
    return out;
}

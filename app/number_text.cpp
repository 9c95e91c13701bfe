// Number text: the leading decimal number of a registry value, written back
// the way the dialog shows it (" 1", " .8", "-1.5").
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/profile.h"

namespace {

constexpr int SIGNIFICANT_DIGITS = 16;
// Decimal exponents whose plain form is still written without an exponent.
constexpr int PLAIN_EXPONENT_LOW = -16;
constexpr int PLAIN_EXPONENT_HIGH = 15;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_digits(std::string_view text, size_t at) {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

// The number at the start of `piece` in a form from_chars reads ("-0.8e3"),
// or "" when the piece does not start with one. Exponents may be marked E or D.
std::string leading_number(std::string_view piece) {
    std::string number;
    size_t at = 0;
    if (at < piece.size() && (piece[at] == '+' || piece[at] == '-')) {
        if (piece[at] == '-') number += '-';
        ++at;
    }
    const size_t integer_end = skip_digits(piece, at);
    number += '0';
    number.append(piece.substr(at, integer_end - at));
    bool any_digit = integer_end > at;
    at = integer_end;
    if (at < piece.size() && piece[at] == '.') {
        const size_t fraction_end = skip_digits(piece, at + 1);
        any_digit = any_digit || fraction_end > at + 1;
        number.append(piece.substr(at, fraction_end - at));
        at = fraction_end;
    }
    if (!any_digit) return "";
    if (at < piece.size() && std::strchr("eEdD", piece[at]) != nullptr) {
        size_t digits_at = at + 1;
        if (digits_at < piece.size() && (piece[digits_at] == '+' || piece[digits_at] == '-')) ++digits_at;
        const size_t exponent_end = skip_digits(piece, digits_at);
        if (exponent_end > digits_at) {
            number += 'e';
            number.append(piece.substr(at + 1, exponent_end - at - 1));
        }
    }
    return number;
}

double number_value(const std::string& number) {
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large: the largest double; too small: zero.
        const size_t e = number.find('e');
        const bool tiny = e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
        const double magnitude = tiny ? 0.0 : DBL_MAX;
        value = number[0] == '-' ? -magnitude : magnitude;
    }
    return value;
}

// The shortest scientific form that reads back as `magnitude`.
std::string_view scientific(double magnitude, char (&buffer)[40], int precision) {
    const auto result = precision < 0
                            ? std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific)
                            : std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                            std::chars_format::scientific, precision);
    return std::string_view(buffer, static_cast<size_t>(result.ptr - buffer));
}

// |value| > 0 as at most 16 significant digits without trailing zeros, and
// the decimal exponent of the first one. The shortest exact form is taken
// when it is short enough (1e-20 stays 1, not 9.999...), else it is rounded.
void decimal_digits(double magnitude, std::string& digits, int& exponent) {
    char buffer[40];
    std::string_view text = scientific(magnitude, buffer, -1);
    if (text.find('e') > static_cast<size_t>(SIGNIFICANT_DIGITS) + 1) {
        text = scientific(magnitude, buffer, SIGNIFICANT_DIGITS - 1);
    }
    const size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
}

std::string plain_form(const std::string& digits, int exponent) {
    if (exponent < 0) return "." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    const size_t integer_length = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integer_length) return digits + std::string(integer_length - digits.size(), '0');
    return digits.substr(0, integer_length) + "." + digits.substr(integer_length);
}

std::string exponent_form(const std::string& digits, int exponent) {
    std::string text = digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += exponent < 0 ? "E-" : "E+";
    const std::string power = std::to_string(std::abs(exponent));
    return text + (power.size() < 2 ? "0" : "") + power;
}

}  // namespace

std::string number_text(std::string_view piece) {
    const std::string number = leading_number(piece);
    const double value = number.empty() ? 0.0 : number_value(number);
    if (value == 0) return " 0";
    std::string digits;
    int exponent = 0;
    decimal_digits(value < 0 ? -value : value, digits, exponent);
    const bool plain = exponent >= PLAIN_EXPONENT_LOW && exponent <= PLAIN_EXPONENT_HIGH;
    return (value < 0 ? "-" : " ") + (plain ? plain_form(digits, exponent) : exponent_form(digits, exponent));
}

#include "regedit/import_file.h"

#include <cstdint>

namespace regedit {

namespace {

constexpr std::u16string_view HEADER_4 = u"REGEDIT4";
constexpr std::u16string_view HEADER_5 = u"Windows Registry Editor Version 5.00";

// Roots this editor knows but does not keep; their keys are refused.
constexpr std::u16string_view OTHER_ROOTS[] = {
    u"HKEY_LOCAL_MACHINE", u"HKLM", u"HKEY_CLASSES_ROOT", u"HKCR",
    u"HKEY_USERS",         u"HKU",  u"HKEY_CURRENT_CONFIG", u"HKCC",
    u"HKEY_DYN_DATA",      u"HKEY_PERFORMANCE_DATA",
};

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

std::u16string_view trim_blanks(std::u16string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool starts_with_folded(std::u16string_view s, std::u16string_view word) {
    return s.size() >= word.size() && same_name(s.substr(0, word.size()), word);
}

// Reads up to `max_digits` hex digits; false when there is none.
bool read_hex_number(std::u16string_view& s, int max_digits, uint32_t& number) {
    number = 0;
    int count = 0;
    while (!s.empty() && count < max_digits && hex_digit(s.front()) >= 0) {
        number = number << 4 | static_cast<uint32_t>(hex_digit(s.front()));
        s.remove_prefix(1);
        ++count;
    }
    return count > 0;
}

// The decoded text of the file and the lines it is cut into.
struct Source {
    std::u16string text;
    std::vector<std::u16string_view> lines;
    bool unicode_hex = false;  // hex(N) strings hold UTF-16LE (version 5) or bytes (REGEDIT4)
};

bool decode_source(std::string_view bytes, Source& source, std::string& error) {
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
        static_cast<uint8_t>(bytes[1]) == 0xFE) {
        if (bytes.size() % 2 != 0) {
            error = "UTF-16 text with an odd number of bytes";
            return false;
        }
        source.text = utf16_from_data(bytes.substr(2));
    } else if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE &&
               static_cast<uint8_t>(bytes[1]) == 0xFF) {
        error = "big-endian UTF-16 text is not supported";
        return false;
    } else {
        source.text.resize(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            source.text[i] = cp437_to_unicode(static_cast<uint8_t>(bytes[i]));
        }
    }
    std::u16string_view rest = source.text;
    while (!rest.empty()) {
        size_t end = rest.find(u'\n');
        std::u16string_view line = rest.substr(0, end);
        rest = end == std::u16string_view::npos ? std::u16string_view{} : rest.substr(end + 1);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        source.lines.push_back(line);
    }
    return true;
}

// Reads a quoted text whose opening quote is already taken; `s` is left after
// the closing quote. Knows \\, \", \n, \r and \0; any other backslash stays.
bool read_quoted(std::u16string_view& s, std::u16string& out, std::string& error) {
    out.clear();
    while (!s.empty()) {
        char16_t c = s.front();
        s.remove_prefix(1);
        if (c == u'"') return true;
        if (c != u'\\' || s.empty()) {
            out += c;
            continue;
        }
        char16_t next = s.front();
        s.remove_prefix(1);
        switch (next) {
            case u'\\': out += u'\\'; break;
            case u'"': out += u'"'; break;
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u'0': out += u'\0'; break;
            default: out += u'\\'; out += next; break;
        }
    }
    error = "missing closing quote";
    return false;
}

// After a value only blanks or a ';' comment may follow.
bool expect_line_end(std::u16string_view s, std::string& error) {
    s = trim_blanks(s);
    if (s.empty() || s.front() == u';') return true;
    error = "unexpected text after the value: \"" + to_utf8(s) + "\"";
    return false;
}

class Parser {
public:
    Parser(Source& source, std::vector<ImportOp>& ops) : source_(source), ops_(ops) {}

    bool run(std::string& error) {
        if (source_.lines.empty()) return fail(error, 0, "empty file, no \"REGEDIT4\" header");
        std::u16string_view header = trim_blanks(source_.lines[0]);
        if (header == HEADER_5) {
            source_.unicode_hex = true;
        } else if (header != HEADER_4) {
            return fail(error, 0,
                        "the first line is not \"REGEDIT4\" or \"Windows Registry Editor "
                        "Version 5.00\"");
        }
        for (line_ = 1; line_ < source_.lines.size(); ++line_) {
            std::string what;
            if (!parse_line(what)) return fail(error, line_, what);
        }
        return true;
    }

private:
    bool fail(std::string& error, size_t line, const std::string& what) {
        ops_.clear();
        error = "line " + std::to_string(line + 1) + ": " + what;
        return false;
    }

    bool parse_line(std::string& error) {
        std::u16string_view s = source_.lines[line_];
        while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
        if (s.empty() || s.front() == u';') return true;
        if (s.front() == u'[') return parse_section(s.substr(1), error);
        if (s.front() == u'@' || s.front() == u'"') return parse_value(s, error);
        error = "not a key, a value or a comment: \"" + to_utf8(s) + "\"";
        return false;
    }

    bool parse_section(std::u16string_view s, std::string& error) {
        size_t close = s.rfind(u']');
        if (close == std::u16string_view::npos) {
            error = "key name without a closing ]";
            return false;
        }
        if (!trim_blanks(s.substr(close + 1)).empty()) {
            error = "text after the key name's closing ]";
            return false;
        }
        std::u16string_view name = s.substr(0, close);
        bool deletion = !name.empty() && name.front() == u'-';
        if (deletion) name.remove_prefix(1);
        KeyPath path;
        if (!parse_key_name(name, path, error)) return false;
        if (deletion && path.empty()) {
            error = "HKEY_CURRENT_USER itself cannot be deleted";
            return false;
        }
        in_key_ = !deletion;
        in_deleted_key_ = deletion;
        key_ = std::make_shared<const KeyPath>(std::move(path));
        ImportOp op;
        op.kind = deletion ? OpKind::DeleteKey : OpKind::CreateKey;
        op.key = key_;
        ops_.push_back(std::move(op));
        return true;
    }

    bool parse_value(std::u16string_view s, std::string& error) {
        if (!in_key_ && !in_deleted_key_) {
            error = "a value before the first key";
            return false;
        }
        ImportOp op;
        op.key = key_;
        if (s.front() == u'@') {
            s.remove_prefix(1);
        } else {
            s.remove_prefix(1);
            // "" names the default value, as @ does.
            if (!read_quoted(s, op.value.name, error)) return false;
        }
        s = trim_blanks(s);
        if (s.empty() || s.front() != u'=') {
            error = "missing = after the value name";
            return false;
        }
        s = trim_blanks(s.substr(1));
        if (!parse_data(s, op, error)) return false;
        // Values under a deleted key are checked but change nothing.
        if (in_key_) ops_.push_back(std::move(op));
        return true;
    }

    bool parse_data(std::u16string_view s, ImportOp& op, std::string& error) {
        op.kind = OpKind::SetValue;
        if (!s.empty() && s.front() == u'-') {
            op.kind = OpKind::DeleteValue;
            return expect_line_end(s.substr(1), error);
        }
        if (!s.empty() && s.front() == u'"') {
            s.remove_prefix(1);
            std::u16string text;
            if (!read_quoted(s, text, error)) return false;
            op.value.type = REG_SZ;
            op.value.data = string_data(text);
            return expect_line_end(s, error);
        }
        if (starts_with_folded(s, u"dword:")) {
            s.remove_prefix(6);
            uint32_t number = 0;
            if (!read_hex_number(s, 8, number)) {
                error = "dword: needs up to 8 hex digits";
                return false;
            }
            op.value.type = REG_DWORD;
            op.value.data.clear();
            for (int i = 0; i < 4; ++i) op.value.data += static_cast<char>(number >> (8 * i));
            return expect_line_end(s, error);
        }
        if (starts_with_folded(s, u"hex")) return parse_hex(s.substr(3), op.value, error);
        error = "unknown value type: \"" + to_utf8(s) + "\"";
        return false;
    }

    bool parse_hex(std::u16string_view s, RegValue& value, std::string& error) {
        value.type = REG_BINARY;
        if (!s.empty() && s.front() == u'(') {
            s.remove_prefix(1);
            if (!read_hex_number(s, 8, value.type) || s.empty() || s.front() != u')') {
                error = "hex(N): needs a hex type number";
                return false;
            }
            s.remove_prefix(1);
        }
        if (s.empty() || s.front() != u':') {
            error = "missing : after hex";
            return false;
        }
        s.remove_prefix(1);
        std::string bytes;
        if (!read_hex_bytes(s, bytes, error)) return false;
        bool byte_string = value.type == REG_SZ || value.type == REG_EXPAND_SZ ||
                           value.type == REG_MULTI_SZ;
        if (byte_string && !source_.unicode_hex) {
            std::u16string text;
            for (char byte : bytes) text += cp437_to_unicode(static_cast<uint8_t>(byte));
            bytes = data_from_utf16(text);
        }
        value.data = std::move(bytes);
        return true;
    }

    // Comma-separated bytes; a backslash at a line's end continues on the next.
    bool read_hex_bytes(std::u16string_view s, std::string& bytes, std::string& error) {
        for (;;) {
            s = trim_blanks(s);
            if (s.empty() || s.front() == u';') return true;
            if (s.front() == u'\\' && trim_blanks(s.substr(1)).empty()) {
                if (line_ + 1 >= source_.lines.size()) {
                    error = "the file ends after a \\ continuation";
                    return false;
                }
                s = source_.lines[++line_];
                continue;
            }
            uint32_t byte = 0;
            if (!read_hex_number(s, 2, byte)) {
                error = "bad hex byte: \"" + to_utf8(s) + "\"";
                return false;
            }
            bytes += static_cast<char>(byte);
            s = trim_blanks(s);
            if (!s.empty() && s.front() == u',') {
                s.remove_prefix(1);
            } else if (!s.empty() && s.front() != u'\\' && s.front() != u';') {
                error = "missing , between hex bytes";
                return false;
            }
        }
    }

    Source& source_;
    std::vector<ImportOp>& ops_;
    size_t line_ = 0;
    bool in_key_ = false;
    bool in_deleted_key_ = false;
    std::shared_ptr<const KeyPath> key_;
};

}  // namespace

bool parse_key_name(std::u16string_view text, KeyPath& path, std::string& error) {
    path.clear();
    std::u16string_view root = text.substr(0, text.find(u'\\'));
    std::u16string_view rest =
        root.size() < text.size() ? text.substr(root.size() + 1) : std::u16string_view{};
    if (!same_name(root, u"HKEY_CURRENT_USER") && !same_name(root, u"HKCU")) {
        for (std::u16string_view other : OTHER_ROOTS) {
            if (same_name(root, other)) {
                error = "key \"" + to_utf8(text) + "\" is outside HKEY_CURRENT_USER, the only "
                        "root this registry editor keeps";
                return false;
            }
        }
        error = "key \"" + to_utf8(text) + "\" does not start with HKEY_CURRENT_USER";
        return false;
    }
    while (!rest.empty()) {
        size_t end = rest.find(u'\\');
        std::u16string_view part = rest.substr(0, end);
        if (!part.empty()) {
            if (path.size() == MAX_KEY_DEPTH) {
                path.clear();
                error = too_deep_message();
                return false;
            }
            path.emplace_back(part);
        }
        rest = end == std::u16string_view::npos ? std::u16string_view{} : rest.substr(end + 1);
    }
    return true;
}

bool parse_import(std::string_view bytes, std::vector<ImportOp>& ops, std::string& error) {
    ops.clear();
    Source source;
    if (!decode_source(bytes, source, error)) return false;
    Parser parser(source, ops);
    return parser.run(error);
}

}  // namespace regedit

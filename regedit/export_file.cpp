/*
 * Turns a tree of keys into the body of an export, appended to a caller's string. For the key and
 * each subkey one header string is grown and cut back as the walk goes, then the values are
 * written in order as a string, a dword or hex lines. Text passes through code page 437 on the
 * way, and one counter gathers what did not fit.
 */
#include "regedit/export_file.h"

#include <vector>

#include "regedit/hex_lines.h"

namespace regedit {

namespace {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    size_t lossy() const { return lossy_; }

    // The key and its subkeys, each before its own subkeys.
    void keys(const TreeKey& top, std::u16string_view given_name) {
        std::u16string header(given_name);
        key(top, header);
        std::vector<size_t> ends = {header.size()};  // of the header at each depth
        // The walk must give direct subkeys depth 1, since entry depth - 1 is the parent's header
        // length. Under "HKCU\a" (6), subkey "b" makes the ends 6, 8; a sibling of "b" cuts the
        // header back to 6.
        tree_walk(top, [&](const TreeKey& sub, size_t depth) {
            ends.resize(depth);
            header.resize(ends.back());
            header += u'\\';
            header += sub.name;
            ends.push_back(header.size());
            key(sub, header);
        });
    }

private:
    void key(const TreeKey& key, std::u16string_view header) {
        out_ += '[';
        text(header, false);
        out_ += "]\r\n";
        for (const RegValue& value : key.values) this->value(value);
        out_ += "\r\n";
    }

    // Code page 437 text; `quoted` escapes it for use between double quotes.
    void text(std::u16string_view s, bool quoted) {
        for (char16_t c : s) {
            if (quoted) {
                const char* escape = c == u'\\' ? "\\\\" : c == u'"' ? "\\\"" : c == u'\n' ? "\\n"
                                   : c == u'\r' ? "\\r" : c == 0 ? "\\0" : nullptr;
                // Escaped characters skip the conversion, so they never count as lossy.
                if (escape != nullptr) {
                    out_ += escape;
                    continue;
                }
            }
            int byte = cp437_from_unicode(c);
            // An unquoted line feed would break the key's header line in two, so it becomes "?" as
            // well.
            if (byte < 0 || (!quoted && c == u'\n')) {
                ++lossy_;
                byte = '?';
            }
            out_ += static_cast<char>(byte);
        }
    }

    void value(const RegValue& value) {
        size_t line_start = out_.size();
        if (value.name.empty()) {
            out_ += '@';
        } else {
            out_ += '"';
            text(value.name, true);
            out_ += '"';
        }
        out_ += '=';
        std::u16string string;
        if (value.type == REG_SZ && string_from_data(value.data, string)) {
            out_ += '"';
            text(string, true);
            out_ += "\"\r\n";
        } else if (value.type == REG_DWORD && value.data.size() == 4) {
            uint32_t number = 0;
            // The data is little-endian: bytes 78 56 34 12 give dword:12345678.
            for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<uint8_t>(value.data[i]);
            out_ += "dword:";
            append_number(out_, number, 16, 8);
            out_ += "\r\n";
        } else {
            // Also takes a REG_SZ that string_from_data refuses and a REG_DWORD that is not four
            // bytes long, so their data is still written.
            hex(value, line_start);
        }
    }

    // String types keep code page 437 bytes in this format, other types raw bytes.
    void hex(const RegValue& value, size_t line_start) {
        std::string bytes = value.data;
        bool string_type = value.type == REG_SZ || value.type == REG_EXPAND_SZ ||
                           value.type == REG_MULTI_SZ;
        if (string_type) bytes = string_bytes(value.data);
        append_hex_head(out_, value.type);
        // The name counts towards the width: after "x"=hex: (8 columns) the first line breaks
        // after 23 bytes, at column 77.
        append_hex_lines(bytes, out_.size() - line_start, REG_FILE_HEX_WIDTH, "\r\n", out_);
        out_ += "\r\n";
    }

    std::string string_bytes(const std::string& data) {
        if (data.size() % 2 != 0) {
            ++lossy_;
            return data;
        }
        std::string bytes;
        for (char16_t c : utf16_from_data(data)) {
            int byte = cp437_from_unicode(c);
            if (byte < 0) {
                ++lossy_;
                // One character that does not fit drops the whole conversion, so the result never
                // mixes code page 437 with UTF-16.
                return data;
            }
            bytes += static_cast<char>(byte);
        }
        return bytes;
    }

    std::string& out_;
    size_t lossy_ = 0;
};

}  // namespace

// Leaves EXPORT_HEADER to the caller and keeps what `out` already holds.
size_t export_regedit4(const TreeKey& key, std::u16string_view given_name, std::string& out) {
    Writer writer(out);
    writer.keys(key, given_name);
    return writer.lossy();
}

}  // namespace regedit

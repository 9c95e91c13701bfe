// Short readable forms of import operations and values for the test tables.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "regedit/import_file.h"

namespace regedit_test {

// A separator goes in only once out has text, so parts A and B give A\B and an empty path gives an
// empty string.
inline std::string join_path(const regedit::KeyPath& path) {
    std::string out;
    for (const auto& part : path) out += (out.empty() ? "" : "\\") + regedit::to_utf8(part);
    return out;
}

// sz "text" for a terminated string, dword N, else the type and the bytes.
inline std::string describe_value(const regedit::RegValue& value) {
    std::string out = "\"" + regedit::to_utf8(value.name) + "\" ";
    std::u16string text;
    // Data that string_from_data rejects falls through to the byte form, even for REG_SZ.
    if (value.type == regedit::REG_SZ && regedit::string_from_data(value.data, text)) {
        return out + "sz \"" + regedit::to_utf8(text) + "\"";
    }
    // Type 3 with bytes 01 ff gives type3 01 ff; empty data leaves just type3.
    out += "type" + std::to_string(value.type);
    for (char byte : value.data) {
        char buffer[4];
        // Without the cast, a signed char 0x80 would widen to ffffff80 and be cut to ff by the
        // four-byte buffer.
        std::snprintf(buffer, sizeof buffer, " %02x", static_cast<unsigned char>(byte));
        out += buffer;
    }
    return out;
}

// Operations keep their order, one newline-ended line each.
inline std::string describe(const std::vector<regedit::ImportOp>& ops) {
    std::string out;
    for (const auto& op : ops) {
        switch (op.kind) {
            case regedit::OpKind::CreateKey: out += "key " + join_path(op.path()); break;
            case regedit::OpKind::DeleteKey: out += "delete " + join_path(op.path()); break;
            // Set and unset lines omit the key path.
            case regedit::OpKind::SetValue: out += "set " + describe_value(op.value); break;
            case regedit::OpKind::DeleteValue:
                out += "unset \"" + regedit::to_utf8(op.value.name) + "\"";
                break;
        }
        out += "\n";
    }
    return out;
}

}  // namespace regedit_test

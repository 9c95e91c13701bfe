// Import files: parsing never crashes nor takes a key deeper than Windows
// allows, and a file that imports into an empty registry exports to text
// that imports to the same keys and values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "regedit/export_file.h"
#include "regedit/import_file.h"
#include "regedit/tree.h"
#include "regedit/tree_testing.h"

using namespace regedit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<ImportOp> ops;
    std::string error;
    if (!parse_import(bytes, ops, error)) return 0;
    for (const ImportOp& op : ops) {
        if (op.path().size() > MAX_KEY_DEPTH) {
            std::fprintf(stderr, "a key of %zu levels was taken\n", op.path().size());
            std::abort();
        }
    }
    TreeKey first;
    tree_apply(first, ops);
    std::string text(EXPORT_HEADER);
    if (export_regedit4(first, u"HKEY_CURRENT_USER", text) > 0) return 0;
    std::vector<ImportOp> again;
    if (!parse_import(text, again, error)) {
        std::fprintf(stderr, "export does not parse: %s\n%s", error.c_str(), text.c_str());
        std::abort();
    }
    TreeKey second;
    tree_apply(second, again);
    if (!trees_equal(first, second)) {
        std::fprintf(stderr, "round trip differs:\n%s---\n%s", tree_dump(first).c_str(),
                     tree_dump(second).c_str());
        std::abort();
    }
    return 0;
}

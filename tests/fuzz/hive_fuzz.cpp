// Registry files: parsing never crashes; a merge that goes ahead names a kept
// fault exactly when the reader finds one; a parsed file written out parses
// to the same tree; and merging a fixed import into it gives the tree that
// applying the import to the parsed tree gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "regedit/user_reg/hive.h"
#include "regedit/import_file.h"
#include "regedit/user_reg/merge.h"
#include "regedit/tree.h"
#include "regedit/tree_testing.h"

using namespace regedit;

namespace {

const char IMPORT[] =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CURRENT_USER\\a]\r\n\"x\"=\"1\"\r\n@=dword:00000002\r\n\"y\"=-\r\n"
    "[-HKEY_CURRENT_USER\\b]\r\n"
    "[HKEY_CURRENT_USER\\B\\c d]\r\n\"Q\"=hex:01,02\r\n"
    "[-HKEY_CURRENT_USER\\a\\b]\r\n";

[[noreturn]] void differ(const char* what, const TreeKey& a, const TreeKey& b) {
    std::fprintf(stderr, "%s:\n%s---\n%s", what, tree_dump(a).c_str(), tree_dump(b).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TreeKey first;
    bool found = false;
    std::string error;
    const bool readable = tree_from_hive(text, {}, first, found, error);
    std::vector<ImportOp> ops;
    if (!parse_import(IMPORT, ops, error)) std::abort();
    const uint64_t now = hive_now();
    HiveMerge merge;
    // A merge that goes ahead keeps the faults of the sections it leaves
    // alone, and names one exactly when the reader of the whole text finds one.
    if (merge.prepare(text, ops, now, error) && merge.kept_faults().empty() != readable) {
        std::fprintf(stderr, "the faults kept and the reader differ (the reader %s)\n",
                     readable ? "reads it" : "does not");
        std::abort();
    }
    if (!readable) return 0;

    std::string written;
    tree_to_hive(first, hive_now(), written);
    TreeKey second;
    if (!tree_from_hive(written, {}, second, found, error)) {
        std::fprintf(stderr, "written file does not parse: %s\n%s", error.c_str(), written.c_str());
        std::abort();
    }
    if (!trees_equal(first, second)) differ("write and read back differ", first, second);

    if (!merge.prepare(text, ops, now, error)) return 0;
    std::string merged;
    merge.write([&](std::string_view piece) {
        merged += piece;
        return true;
    });
    if (!merge.changed()) merged = text;
    TreeKey expected = first;
    tree_apply(expected, ops);
    TreeKey actual;
    if (!tree_from_hive(merged, {}, actual, found, error)) {
        std::fprintf(stderr, "merged file does not parse: %s\n%s", error.c_str(), merged.c_str());
        std::abort();
    }
    if (!trees_equal(expected, actual)) differ("merge and tree differ", expected, actual);
    return 0;
}

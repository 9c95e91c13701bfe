// Registry files: parsing never crashes; the check in pieces agrees with the
// reader; a parsed file written out parses to the same tree; and merging a
// fixed import into it gives the tree that applying the import to the parsed
// tree gives, and the same text when worked out from the section lines alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "regedit/hive.h"
#include "regedit/hive_check.h"
#include "regedit/import_file.h"
#include "regedit/merge.h"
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
    // The check in pieces finds a fault exactly when the reader of the whole text does.
    HiveReader reader(text);
    HiveLine line;
    while (reader.next(line)) {
    }
    if (HiveCheck(text, size % 5).wait() == reader.failed()) {
        std::fprintf(stderr, "the check in %zu pieces and the reader differ\n", size % 5);
        std::abort();
    }
    TreeKey first;
    bool found = false;
    std::string error;
    if (!tree_from_hive(text, {}, first, found, error)) return 0;

    std::string written;
    tree_to_hive(first, hive_now(), written);
    TreeKey second;
    if (!tree_from_hive(written, {}, second, found, error)) {
        std::fprintf(stderr, "written file does not parse: %s\n%s", error.c_str(), written.c_str());
        std::abort();
    }
    if (!trees_equal(first, second)) differ("write and read back differ", first, second);

    std::vector<ImportOp> ops;
    if (!parse_import(IMPORT, ops, error)) std::abort();
    HiveMerge merge;
    const uint64_t now = hive_now();
    if (!merge.prepare(text, ops, now, error)) return 0;
    std::string merged;
    merge.write([&](std::string_view piece) {
        merged += piece;
        return true;
    });
    // Worked out from the section lines alone, the same text.
    HiveMerge planned;
    std::string planned_text;
    if (!planned.plan(text, ops, now) || planned.changed() != merge.changed()) std::abort();
    planned.write([&](std::string_view piece) {
        planned_text += piece;
        return true;
    });
    if (planned_text != merged) {
        std::fprintf(stderr, "the planned merge differs:\n%s---\n%s", planned_text.c_str(), merged.c_str());
        std::abort();
    }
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

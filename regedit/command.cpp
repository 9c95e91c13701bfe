/*
 * Runs the regedit command line: arguments are sorted into switches and operands, then one export
 * or one import is carried out on a registry store opened for that run. Helpers report failures on
 * stderr themselves and return the exit status, which regedit_main passes on: 0 for success, 1 for
 * failure, 2 for wrong usage, KEY_MISSING for an export whose key was not found.
 */
#include "regedit/command.h"

#include <cstdio>
#include <memory>

#include "regedit/export_file.h"
#include "regedit/files.h"
#include "regedit/import_file.h"
#include "regedit/registry_store.h"

namespace regedit {

namespace {

constexpr const char* USAGE =
    "usage: regedit [/s] FILE...          merge registry files into the registry\n"
    "       regedit [/s] /e FILE \"KEY\"    export KEY and its subkeys to FILE\n"
    "       regedit --which-registry      show the registry an import or export here changes, and why\n"
    "       regedit --help | /?           show this help\n"
    "       regedit --version             show the version\n"
    "KEY is HKEY_CURRENT_USER\\... or HKCU\\...; switches may be written with - too.\n";

void say(const std::string& message) {
    std::fprintf(stderr, "regedit: %s\n", message.c_str());
}

int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

// The arguments are code page 437 text, like the files.
std::u16string from_cp437(const std::string& text) {
    std::u16string out;
    // The cast keeps bytes from 128 up from going negative where char is signed.
    for (char c : text) out += cp437_to_unicode(static_cast<uint8_t>(c));
    return out;
}

// Says the store's warnings, each once.
void say_warnings(RegistryStore& store) {
    for (const std::string& warning : store.take_warnings()) say("warning: " + warning);
}

// A failed export's message, naming the registry that was read where it does
// not already (the dialog's failure box shows it).
std::string not_exported(const std::string& error, const RegistryStore& store) {
    const std::string source = store.source();
    return error + "; nothing was exported" + (error.find(source) == std::string::npos ? " from " + source : "");
}

// Parses the name, reads the key and only then writes, so a failure before the write leaves `file`
// as it was.
int export_key(const std::string& file, const std::string& key_text) {
    std::u16string given = from_cp437(key_text);
    KeyPath path;
    std::string error;
    if (!parse_key_name(given, path, error)) {
        say(error + "; nothing was exported");
        return 1;
    }
    std::unique_ptr<RegistryStore> store;
    if (!open_registry_store(store, error)) {
        say(error + "; nothing was exported");
        return 1;
    }
    TreeKey tree;
    bool found = false;
    bool read = store->read_key(path, tree, found, error);
    // Said before the result is checked, so that warnings come out for a failed read too.
    say_warnings(*store);
    if (!read) {
        say(not_exported(error, *store));
        return 1;
    }
    // Has to come before the write, which would put the export in the registry's place.
    if (store->is_registry_file(file)) {
        say(file + " is the registry file itself; nothing was exported");
        return 1;
    }
    std::string out(EXPORT_HEADER);
    // A key that was not found adds nothing, so the file gets the header alone and the status
    // below tells the caller.
    size_t lossy = found ? export_regedit4(tree, given, out) : 0;
    if (!write_whole_file(file, out, error)) {
        say(not_exported(error, *store));
        return 1;
    }
    // Lost characters are only warned about; the status stays 0.
    if (lossy > 0) {
        say("warning: " + std::to_string(lossy) +
            " names or values hold characters that code page 437 lacks; they were written "
            "with \"?\" or as hex bytes");
    }
    if (!found) {
        say("the key \"" + key_text + "\" does not exist in " + store->source() + "; " + file +
            " holds only the header");
        return KEY_MISSING;
    }
    return 0;
}

// Gathers the operations of all files, in the order given, and applies them in one call at the
// end. A file that can't be read or parsed, even the last one, therefore stops the import before
// the registry is changed.
int import_files(const std::vector<std::string>& files) {
    std::string error;
    std::unique_ptr<RegistryStore> store;
    if (!open_registry_store(store, error)) {
        say(error + "; nothing was imported");
        return 1;
    }
    std::vector<ImportOp> all;
    for (const std::string& file : files) {
        // Merging the registry into itself would replace it with a REGEDIT4 reading of it.
        if (store->is_registry_file(file)) {
            say(file + " is the registry file itself; nothing was imported");
            return 1;
        }
        std::string bytes;
        bool missing = false;
        if (!read_whole_file(file, bytes, missing, error)) {
            say(error + "; nothing was imported");
            return 1;
        }
        std::vector<ImportOp> ops;
        if (!parse_import(bytes, ops, error)) {
            say(file + ": " + error + "; nothing was imported");
            return 1;
        }
        all.insert(all.end(), ops.begin(), ops.end());
    }
    bool applied = store->apply(all, error);
    say_warnings(*store);
    if (!applied) {
        say(error);
        return 1;
    }
    return 0;
}

// What --which-registry prints: the registry and the rule that chose it.
int which_registry() {
    std::string where, why, error;
    if (!describe_registry(where, why, error)) {
        say(error);
        return 1;
    }
    std::fputs(("registry: " + where + "\nwhy:      " + why + "\n").c_str(), stdout);
    // Flushing here lets a failed write, to a full disk for instance, reach the exit status
    // instead of going unnoticed at exit.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// "/x" or "-x": the letter in lower case, or 0 for anything else.
char switch_letter(const std::string& arg) {
    // Exactly two characters count: "/E" gives 'e' and "/?" gives '?', while "-" and "--help" give
    // 0.
    if (arg.size() != 2 || (arg[0] != '/' && arg[0] != '-')) return 0;
    char c = arg[1];
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The long options and the help switches work only as the sole argument; beside others they end in
// the usage message. Switches and operands may come in any order.
int regedit_main(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "/?" || args[0] == "-?")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--which-registry") return which_registry();
    if (args.size() == 1 && args[0] == "--version") {
        std::fputs("regedit (lumvex) " LUMVEX_VERSION "\n", stdout);
        return 0;
    }
    bool exporting = false;
    std::vector<std::string> operands;
    for (const std::string& arg : args) {
        char letter = switch_letter(arg);
        if (letter == 'e') {
            // A second /e is refused, whereas /s may be repeated and changes nothing here.
            if (exporting) return usage();
            exporting = true;
        } else if (letter == 's') {
            continue;
        } else if (letter != 0 || (!arg.empty() && arg[0] == '-')) {
            // Unknown switches and anything else starting with "-" are refused. A longer argument
            // starting with "/" is an operand, so "/tmp/a.reg" works as a file name but "/a" does
            // not.
            return usage();
        } else {
            operands.push_back(arg);
        }
    }
    // An export takes exactly two operands, the file first and then the key; an import takes one
    // file or more.
    if (exporting) return operands.size() == 2 ? export_key(operands[0], operands[1]) : usage();
    return operands.empty() ? usage() : import_files(operands);
}

}  // namespace regedit

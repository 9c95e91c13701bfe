#include "regedit/command.h"

#include <sys/stat.h>

#include <cstdio>

#include "regedit/export_file.h"
#include "regedit/hive_scan.h"
#include "regedit/import_file.h"
#include "regedit/store.h"
#include "regedit/tree.h"
#include "regedit/wine_handoff.h"

namespace regedit {

namespace {

constexpr const char* USAGE =
    "usage: regedit [/s] FILE...          merge registry files into the registry\n"
    "       regedit [/s] /e FILE \"KEY\"    export KEY and its subkeys to FILE\n"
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
    for (char c : text) out += cp437_to_unicode(static_cast<uint8_t>(c));
    return out;
}

// Two names of one file, links followed (the registry is never exported onto
// or imported).
bool same_file(const std::string& a, const std::string& b) {
    struct stat x{}, y{};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// True when a Wine server keeps the registry file in memory and a wine
// program can reach it: then the server must make the change and give the
// values (what is written into the file would be lost when it ends). With no
// wine program an import is refused as the file's lock is taken. `found`
// tells what server was found, whether it takes over or not.
bool wine_takes_over(const std::string& path, const std::string& target, WineRun& wine,
                     RegistryServer& found) {
    found = registry_server(path, target);
    return found.server.running && found.user_reg && wine_run_for(found.server, found.prefix, wine);
}

// Reads the registry's keys at or below `path` (none when there is no
// registry file yet); false after saying why it cannot.
bool load_key(const std::string& registry, const KeyPath& path, TreeKey& tree, bool& found) {
    std::string hive, error;
    bool missing = false;
    found = false;
    // The key's sections are picked out of the mapped file without decoding
    // the rest; where that does not settle it, the file is read and parsed
    // whole, as the messages about a file that cannot be read need.
    if (!path.empty() && hive_file_sections_under(registry, path, hive) &&
        tree_from_hive(hive, path, tree, found, error)) {
        return true;
    }
    tree = TreeKey{};
    found = false;
    error.clear();
    if (!read_whole_file(registry, hive, missing, error)) {
        if (missing) return true;
        say(error + "; nothing was exported");
        return false;
    }
    if (hive.empty()) error = "line 1: empty file, not a Wine registry file";
    if (hive.empty() || !tree_from_hive(hive, path, tree, found, error)) {
        say("the registry file " + registry + " cannot be parsed: " + error + "; nothing was exported");
        return false;
    }
    return true;
}

int export_key(const std::string& file, const std::string& key_text) {
    std::u16string given = from_cp437(key_text);
    KeyPath path;
    std::string error;
    if (!parse_key_name(given, path, error)) {
        say(error + "; nothing was exported");
        return 1;
    }
    RegistryPlace place;
    std::string target;
    if (!registry_place(place, error) || !registry_file_target(place.path, target, error)) {
        say(error + "; nothing was exported");
        return 1;
    }
    TreeKey tree;
    bool found = false;
    std::string source = place.path;
    WineRun wine;
    RegistryServer server;
    if (wine_takes_over(place.path, target, wine, server)) {
        // The server holds the live values; the file has them only once it ends.
        if (!wine_export(wine, path, tree, found, error)) {
            say(error + "; nothing was exported");
            return 1;
        }
        source += " (read through the Wine server running for " + wine.prefix + ")";
    } else {
        if (server.server.running && server.prefix == folder_of(place.path)) {
            say("warning: a Wine server is running for " + folder_of(place.path) +
                "; the exported values may be older than Wine's");
        }
        if (!load_key(place.path, path, tree, found)) return 1;
    }
    if (same_file(file, place.path)) {
        say(file + " is the registry file itself; nothing was exported");
        return 1;
    }
    std::string out(EXPORT_HEADER);
    size_t lossy = found ? export_regedit4(tree, given, out) : 0;
    if (!write_whole_file(file, out, error)) {
        say(error);
        return 1;
    }
    if (lossy > 0) {
        say("warning: " + std::to_string(lossy) +
            " names or values hold characters that code page 437 lacks; they were written "
            "with \"?\" or as hex bytes");
    }
    if (!found) {
        say("the key \"" + key_text + "\" does not exist in " + source + "; " + file +
            " holds only the header");
        return 1;
    }
    return 0;
}

int import_files(const std::vector<std::string>& files) {
    std::string error;
    RegistryPlace place;
    if (!registry_place(place, error)) {
        say(error + "; nothing was imported");
        return 1;
    }
    std::vector<ImportOp> all;
    for (const std::string& file : files) {
        // Merging the registry into itself would replace Wine's file with a REGEDIT4 reading of it.
        if (same_file(file, place.path)) {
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
    std::string target;
    WineRun wine;
    RegistryServer server;
    if (registry_file_target(place.path, target, error) && wine_takes_over(place.path, target, wine, server)) {
        if (!wine_import(wine, all, error)) {
            say(error + "; the import through Wine did not complete");
            return 1;
        }
        return 0;
    }
    if (!import_into_registry(place, all, error)) {
        say(error + "; nothing was imported");
        return 1;
    }
    return 0;
}

// "/x" or "-x": the letter in lower case, or 0 for anything else.
char switch_letter(const std::string& arg) {
    if (arg.size() != 2 || (arg[0] != '/' && arg[0] != '-')) return 0;
    char c = arg[1];
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int regedit_main(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "/?" || args[0] == "-?")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::fputs("regedit (lumvex) " LUMVEX_VERSION "\n", stdout);
        return 0;
    }
    bool exporting = false;
    std::vector<std::string> operands;
    for (const std::string& arg : args) {
        char letter = switch_letter(arg);
        if (letter == 'e') {
            if (exporting) return usage();
            exporting = true;
        } else if (letter == 's') {
            continue;
        } else if (letter != 0 || (!arg.empty() && arg[0] == '-')) {
            return usage();
        } else {
            operands.push_back(arg);
        }
    }
    if (exporting) return operands.size() == 2 ? export_key(operands[0], operands[1]) : usage();
    return operands.empty() ? usage() : import_files(operands);
}

}  // namespace regedit

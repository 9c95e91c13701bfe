// The recording stand-in for the registry editor on Windows, for the
// application tests: the same settings and behaviour as tests/e2e/fake_regedit.py
// (see there), except that a Windows program cannot end by a signal, so
// FAKE_REGEDIT_<OP>_SIGNAL is refused with status 125.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// getenv gives null for a name that is not set, and a string must not be built from null, so the
// fallback steps in.
std::string setting(const std::string& name, const std::string& fallback = "") {
    const char* value = std::getenv(name.c_str());
    return value ? value : fallback;
}

// Both streams are binary, so line ends and encodings arrive byte for byte. The source is opened
// first: if that fails, an existing target is not emptied.
bool copy_file_bytes(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << std::string(std::istreambuf_iterator<char>(in), {});
    return static_cast<bool>(out);
}

// The operation picks the settings: EXPORT reads FAKE_REGEDIT_EXPORT_SAY, _TIMES, _SIGNAL and
// _STATUS. The complaint is written before the signal is refused, so it appears in both cases.
int finish(const std::string& operation) {
    const std::string prefix = "FAKE_REGEDIT_" + operation + "_";
    const std::string complaint = setting(prefix + "SAY");
    for (int i = 0, times = std::atoi(setting(prefix + "TIMES", "1").c_str()); i < times; ++i)
        std::fputs(complaint.c_str(), stderr);
    std::fflush(stderr);
    if (!setting(prefix + "SIGNAL").empty()) {
        std::fputs("fake_regedit: no signals on Windows\n", stderr);
        return 125;
    }
    return std::atoi(setting(prefix + "STATUS", "0").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string log = setting("FAKE_REGEDIT_LOG");
    const std::string say = setting("FAKE_REGEDIT_SAY");
    if (!say.empty()) {
        std::fputs(say.c_str(), stdout);
        std::fflush(stdout);
    }
    if (!log.empty()) {
        std::string line;
        // Tabs part the arguments, so a path with spaces stays one field in the log.
        for (int i = 1; i < argc; ++i) line += (i > 1 ? "\t" : "") + std::string(argv[i]);
        std::ofstream(log, std::ios::binary | std::ios::app) << line << "\n";
    }
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc >= 3 && (first == "/e" || first == "/E")) {
        const std::string source = setting("FAKE_REGEDIT_EXPORT");
        // A source that is missing leaves the export file unwritten, yet the status still comes
        // from finish alone.
        if (!source.empty() && fs::is_regular_file(source)) copy_file_bytes(source, argv[2]);
        return finish("EXPORT");
    }
    if (argc == 2) {
        if (!log.empty()) {
            // Takes the first free number, so repeated imports keep their own copies: with
            // .import.1 and .import.2 there, the next is .import.3.
            int n = 1;
            while (fs::exists(log + ".import." + std::to_string(n))) ++n;
            copy_file_bytes(argv[1], log + ".import." + std::to_string(n));
        }
        return finish("IMPORT");
    }
    return 0;
}

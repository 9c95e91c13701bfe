// Helpers for the regedit tests: a scratch folder, the fixtures, and a run of
// the real executable with its own environment, optionally as another user
// (so that permission checks bite when the tests run as root).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/temp_root.h"

namespace regedit_test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string text(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string fixture(const std::string& name) {
    return read_file(std::string(REGEDIT_FIXTURES) + "/" + name);
}

class Scratch {
public:
    Scratch() {
        std::string pattern = temp_root() + "/lumvex-regedit-XXXXXX";
        path_ = mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::string put(const std::string& name, const std::string& bytes) const {
        write_file(*this / name, bytes);
        return *this / name;
    }
    std::string get(const std::string& name) const { return read_file(*this / name); }
    // Names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
    std::string out;
};

struct RunOptions {
    std::map<std::string, std::string> env;  // the whole environment of the child
    std::string cwd;
    uid_t user = 0;                          // run as this user when not 0
    long file_size_limit = -1;               // RLIMIT_FSIZE in bytes
    bool file_size_signal = false;           // SIGXFSZ left as it is (it ends the run) under the limit
    mode_t umask = 022;
};

// Starts regedit with `args`; the standard error goes to `err_file`, the
// standard output to `out_file` when one is given.
inline pid_t start_regedit(const std::vector<std::string>& args, const RunOptions& options,
                           const std::string& err_file, const std::string& out_file = "") {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(err, 2);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out_file.empty() ? null : open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    ::umask(options.umask);
    if (options.file_size_limit >= 0) {
        signal(SIGXFSZ, options.file_size_signal ? SIG_DFL : SIG_IGN);
        rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                     static_cast<rlim_t>(options.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.user != 0 && (setgid(options.user) != 0 || setuid(options.user) != 0)) _exit(126);
    std::vector<std::string> words = {REGEDIT_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_words;
    for (const auto& [name, value] : options.env) env_words.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& w : env_words) envp.push_back(w.data());
    envp.push_back(nullptr);
    execve(REGEDIT_BINARY, argv.data(), envp.data());
    _exit(127);
}

inline int wait_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline Outcome run_regedit(const std::vector<std::string>& args, const RunOptions& options) {
    std::string err_file = temp_root() + "/lumvex-regedit-err-" + std::to_string(getpid());
    std::string out_file = temp_root() + "/lumvex-regedit-out-" + std::to_string(getpid());
    pid_t pid = start_regedit(args, options, err_file, out_file);
    Outcome outcome;
    outcome.status = wait_status(pid);
    outcome.err = read_file(err_file);
    outcome.out = read_file(out_file);
    unlink(err_file.c_str());
    unlink(out_file.c_str());
    return outcome;
}

// The environment that points regedit at one registry file.
inline RunOptions with_registry(const std::string& registry, const std::string& cwd = "") {
    RunOptions options;
    options.env = {{"LUMVEX_REGISTRY", registry}, {"HOME", "/nonexistent"}, {"PATH", "/usr/bin:/bin"}};
    options.cwd = cwd;
    return options;
}

constexpr const char* PROFILE_KEY =
    "HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR\\";

}  // namespace regedit_test

// Runs the benchmarks in a child that owns a pseudo-terminal as its controlling
// terminal; the parent reads everything drawn on it, so drawing never blocks.
// Each benchmark runs in 9 repetitions and reports only their statistics (mean,
// median, standard deviation, minimum, maximum); options on the command line,
// such as --benchmark_repetitions=1, come later and win.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/inner/pty_host.h"

namespace {

std::atomic<uint64_t>* drained = nullptr;  // in memory shared by parent and child

int run_benchmarks(int argc, char** argv, int slave) {
    // The session's controlling terminal is the pseudo-terminal; the benchmark's
    // own report still goes to the standard output it was given.
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) < 0) {
        std::perror("lumvex_bench_inner: pseudo-terminal");
        return 1;
    }
    // The same terminal every time, whatever the caller's is.
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    char repetitions[] = "--benchmark_repetitions=9";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> arguments{argv[0], repetitions, aggregates};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;  // the slave stays open until the process ends
}

// Reads the pseudo-terminal until the child has gone; returns its exit status.
int drain(int master, pid_t child) {
    char buffer[65536];
    for (;;) {
        ssize_t count = read(master, buffer, sizeof buffer);
        if (count > 0) {
            drained->fetch_add(static_cast<uint64_t>(count), std::memory_order_relaxed);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        break;  // EIO: every slave descriptor is closed, the child has ended
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

uint64_t terminal_bytes_drained() { return drained->load(std::memory_order_relaxed); }

uint64_t terminal_bytes_settled() {
    uint64_t last = terminal_bytes_drained();
    for (int still = 0; still < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        uint64_t now = terminal_bytes_drained();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return last;
}

int main(int argc, char** argv) {
    void* shared = mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("lumvex_bench_inner: mmap");
        return 1;
    }
    drained = new (shared) std::atomic<uint64_t>(0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) < 0) {
        std::perror("lumvex_bench_inner: openpty");
        return 1;
    }
    pid_t child = fork();
    if (child < 0) {
        std::perror("lumvex_bench_inner: fork");
        return 1;
    }
    if (child == 0) {
        close(master);
        std::exit(run_benchmarks(argc, argv, slave));
    }
    close(slave);
    return drain(master, child);
}

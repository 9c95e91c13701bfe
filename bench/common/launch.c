/* Starts a program as its child and, once it has ended, writes into REPORT the
 * CLOCK_MONOTONIC times in nanoseconds just before the fork and just after the
 * wait, and the peak resident set (KiB) of the child and of every child it
 * waited for. The benchmarks run programs through this: the peak then counts
 * only the program, not the memory of the process that forked it (a fork's peak
 * survives exec), and the times are the program's own, without the start of a
 * shell or an interpreter.
 *   launch [-d] REPORT PROGRAM [ARGUMENT...]
 * With -d it lets go of its standard descriptors once the program runs, so that
 * a terminal's output ends with the program's. Exits with the program's status
 * (128 + the signal that ended it). */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long nanoseconds(const struct timespec* t) { return (long long)t->tv_sec * 1000000000LL + t->tv_nsec; }

int main(int argc, char** argv) {
    int detach = argc > 1 && strcmp(argv[1], "-d") == 0;
    argv += detach;
    argc -= detach;
    if (argc < 3) return 127;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = fork();
    if (child < 0) return 127;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (detach) {
        close(0);
        close(1);
        close(2);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 127;
    }
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    FILE* report = fopen(argv[1], "w");
    if (report == NULL) return 127;
    fprintf(report, "%lld %lld %ld\n", nanoseconds(&start), nanoseconds(&end), usage.ru_maxrss);
    if (fclose(report) != 0) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* The floor of an all-or-nothing rewrite of a file: reads FILE whole, writes
 * the same bytes to FILE.new beside it, flushes that to the disk, renames it
 * over FILE and flushes the folder, so that the new name is on the disk too.
 * Any durable import must do at least this much.
 *   durable_replace FILE */
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char* what) {
    perror(what);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* path = argv[1];
    int in = open(path, O_RDONLY);
    struct stat info;
    if (in < 0 || fstat(in, &info) != 0) return fail(path);
    size_t size = (size_t)info.st_size, have = 0;
    char* bytes = malloc(size ? size : 1);
    if (bytes == NULL) return fail("malloc");
    while (have < size) {
        ssize_t got = read(in, bytes + have, size - have);
        if (got <= 0) return fail(path);
        have += (size_t)got;
    }
    close(in);

    char fresh[4096];
    snprintf(fresh, sizeof fresh, "%s.new", path);
    int out = open(fresh, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return fail(fresh);
    for (size_t done = 0; done < size;) {
        ssize_t put = write(out, bytes + done, size - done);
        if (put <= 0) return fail(fresh);
        done += (size_t)put;
    }
    if (fsync(out) != 0 || close(out) != 0) return fail(fresh);
    if (rename(fresh, path) != 0) return fail(path);

    char folder_path[4096];
    snprintf(folder_path, sizeof folder_path, "%s", path);
    int folder = open(dirname(folder_path), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || fsync(folder) != 0) return fail("folder");
    close(folder);
    free(bytes);
    return 0;
}

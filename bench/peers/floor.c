/* The floor of a first frame: puts the terminal in raw mode, as a full-screen
 * program must, writes one frame, built in from frame.inc (the bytes of a
 * program's first frame, as a list of numbers), in one write, then waits for a
 * key and gives the terminal its modes back. */
#include <termios.h>
#include <unistd.h>

static const unsigned char frame[] = {
#include "frame.inc"
};

int main(void) {
    struct termios saved, raw;
    if (tcgetattr(0, &saved) != 0) return 1;
    raw = saved;
    cfmakeraw(&raw);
    if (tcsetattr(0, TCSANOW, &raw) != 0) return 1;
    const unsigned char* next = frame;
    size_t left = sizeof frame;
    while (left > 0) {
        ssize_t written = write(1, next, left);
        if (written <= 0) return 1;
        next += (size_t)written;
        left -= (size_t)written;
    }
    char key;
    const int status = read(0, &key, 1) == 1 ? 0 : 1;
    tcsetattr(0, TCSANOW, &saved);
    return status;
}

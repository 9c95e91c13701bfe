#include <cstdio>

int main() {
    std::fputs("regedit: not built yet\n", stderr);
    return 2;
}

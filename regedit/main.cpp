#include <string>
#include <vector>

#include "regedit/command.h"

int main(int argc, char** argv) {
    return regedit::regedit_main(std::vector<std::string>(argv + 1, argv + argc));
}

#include "app/app.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    platform_start_terminal(argc, argv);
    app_main();
}

#include "app/app.h"
#include "app/program.h"

int main(int argc, char** argv) {
    if (const int status = app_answer_first_command(argc, argv); status >= 0) return status;
    platform_start(argc, argv, app_program());
    app_main();
}

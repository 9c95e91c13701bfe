#include "app/app.h"
#include "app/profile.h"
#include "app/program.h"

int main(int argc, char** argv) {
    if (const int status = app_answer_first_command(argc, argv); status >= 0) return status;
    // The export runs while the terminal is set up; profile_read waits for it.
    platform_start(argc, argv, app_program(), profile_start_export);
    app_main();
}

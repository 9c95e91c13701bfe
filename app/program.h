// The program's facts as the platform needs them (platform/program.h): its
// name in messages, its registry editor and where that is installed, and the
// wording of the notice for a display smaller than the screen.
#pragma once

#include "platform/program.h"

const ProgramFacts& app_program();

// The DosError for an errno value (files_posix.cpp holds the table), for the
// POSIX host's sources and their tests.
#pragma once

#include "platform/dos.h"

DosError dos_error_from_errno(int errno_value);

// The DosError for a Win32 error code (files_win32.cpp holds the table), for
// the Windows host's sources and their tests.
#pragma once

#include <cstdint>

#include "platform/dos.h"

DosError dos_error_from_win32(uint32_t code);

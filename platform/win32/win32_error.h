// The DosError for a Win32 error code (files_win32.cpp holds the table), for
// the Windows host's sources and their tests.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// What CreateProcessW says for a program whose manifest asks for an
// administrator's rights (Windows' regedit.exe for an administrator under
// UAC); MinGW-w64's winerror.h lacks it.
#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif

DosError dos_error_from_win32(uint32_t code);

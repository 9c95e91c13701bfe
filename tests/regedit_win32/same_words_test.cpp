// One cause, one word: regedit.exe names the causes a file meets most as
// lumvex.exe's DOS messages do, instead of the system's own wording ("Access
// denied" beside lumvex's "Permission denied" for one read-only folder).
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "regedit/win32/win32_text.h"
#include "win32_error.h"

// Last: it defines REG_SZ and the other type numbers as macros.
#include <windows.h>

namespace {

TEST(SameWords, RegeditNamesAWin32ErrorAsLumvexDoes) {
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT,
                             ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL})
        EXPECT_EQ(regedit::win32_message(code), dos_error_message(dos_error_from_win32(code)))
            << "Win32 error " << code;
    EXPECT_EQ(regedit::win32_message(ERROR_INVALID_PARAMETER).empty(), false) << "any other: the system's text";
}

}  // namespace

// One cause, one word: regedit names the causes a file meets most as lumvex's
// DOS messages do, so that the editor's line and lumvex's agree ("cannot create
// a new copy of HALFLIFE.REG in /game: Permission denied" above "HALFLIFE.REG
// in /game: ... Permission denied").
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/posix/errno_posix.h"
#include "platform/dos.h"
#include "regedit/posix/posix_files.h"

namespace {

TEST(SameWords, RegeditNamesAFileErrorAsLumvexDoes) {
    for (const int error : {EACCES, EPERM, EROFS, ENOSPC, EDQUOT})
        EXPECT_EQ(regedit::cause(error), dos_error_message(dos_error_from_errno(error))) << "errno " << error;
}

}  // namespace

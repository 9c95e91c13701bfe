// The Win32 host's own platform pieces, run under Wine: file stamps, waits on
// a descriptor, standard error and the immediate end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host.h"
#include "platform/descriptor_wait.h"
#include "platform/dos.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(FileStamp, SameWhileUntouchedAndDifferentAfterEachKindOfChange) {
    TempFolder folder;
    const fs::path file = folder / "HALFLIFE.REG";
    write_file(file, "REGEDIT4\r\n");
    const DosFileStamp first = dos_file_stamp(utf8_name(file));
    ASSERT_TRUE(first.exists);
    EXPECT_EQ(first.size, 10);
    EXPECT_EQ(dos_file_stamp(utf8_name(file)), first);

    // Written again with other bytes of the same length, at another time.
    write_file(file, "REGEDIT5\r\n");
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    const DosFileStamp rewritten = dos_file_stamp(utf8_name(file));
    EXPECT_NE(rewritten, first);
    EXPECT_EQ(rewritten.size, first.size);
    EXPECT_EQ(rewritten.file_number, first.file_number);

    // Replaced by another file with the same bytes and time: a different file.
    const fs::path other = folder / "HALFLIFE.NEW";
    write_file(other, "REGEDIT5\r\n");
    fs::last_write_time(other, fs::last_write_time(file));
    fs::rename(other, file);
    const DosFileStamp replaced = dos_file_stamp(utf8_name(file));
    ASSERT_TRUE(replaced.exists);
    EXPECT_NE(replaced.file_number, rewritten.file_number);
    EXPECT_NE(replaced, rewritten);
}

TEST(FileStamp, MissingFilesAndNamesBeyondAsciiAndNamesNoFileCanHave) {
    TempFolder folder;
    EXPECT_FALSE(dos_file_stamp(utf8_name(folder / "HALFLIFE.REG")).exists);
    EXPECT_FALSE(dos_file_stamp(utf8_name(folder / "gone" / "HALFLIFE.REG")).exists);
    EXPECT_FALSE(dos_file_stamp("").exists);
    EXPECT_FALSE(dos_file_stamp(std::string("HALFLIFE.REG\0x", 14)).exists);
    EXPECT_FALSE(dos_file_stamp("\xff\xfe.REG").exists);

    const fs::path accented = folder / fs::path(u8"Grö\u00dfe.reg");
    write_file(accented, "abc");
    const DosFileStamp stamp = dos_file_stamp(utf8_name(accented));
    ASSERT_TRUE(stamp.exists);
    EXPECT_EQ(stamp.size, 3);
}

// A pipe, as a child command's output comes through one.
class PipeWait : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0); }
    void TearDown() override {
        for (int end : ends)
            if (end != -1) _close(end);
    }
    void close_end(int which) {
        _close(ends[which]);
        ends[which] = -1;
    }
    int ends[2] = {-1, -1};  // read, write
};

TEST_F(PipeWait, ReadyOnlyWithBytesOrOnceTheWriterHasGone) {
    EXPECT_FALSE(descriptor_wait_readable(ends[0], 0));
    EXPECT_FALSE(descriptor_wait_readable(ends[0], 20));

    ASSERT_EQ(_write(ends[1], "x", 1), 1);
    EXPECT_TRUE(descriptor_wait_readable(ends[0], 0));
    char byte = 0;
    ASSERT_EQ(_read(ends[0], &byte, 1), 1);
    EXPECT_FALSE(descriptor_wait_readable(ends[0], 0));

    // The writer ends: a read returns at once with the end of the data.
    close_end(1);
    EXPECT_TRUE(descriptor_wait_readable(ends[0], -1));
    EXPECT_EQ(_read(ends[0], &byte, 1), 0);
}

TEST(DescriptorWait, FilesAreAlwaysReadyAndClosedDescriptorsAreLeftToTheRead) {
    TempFolder folder;
    const fs::path file = folder / "data";
    write_file(file, "");
    const int fd = _wopen(file.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_NE(fd, -1);
    EXPECT_TRUE(descriptor_wait_readable(fd, 0));
    _close(fd);
    EXPECT_TRUE(descriptor_wait_readable(fd, 0));
}

// The end at once writes nothing the C runtime still holds and runs no exit
// handler: only what went straight to standard error is there.
TEST(HostEnd, WritesStraightToStandardErrorAndEndsWithoutTheRuntime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static char buffer[256];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::fputs("held by the runtime\n", stderr);
            std::atexit([] { host_write_error("exit handler ran\n"); });
            host_write_error("Disk full\n");
            host_exit_at_once(130);
        },
        ::testing::ExitedWithCode(130), "^Disk full\n$");
}

}  // namespace

// The Windows host's files under Wine: Win32 error codes as DOS messages, the
// file layer's modes and failures, the durable replace and the working
// directory's name.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_files.h"
#include "platform/dos.h"
#include "temp_folder.h"
#include "win32_error.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps each CR LF as two bytes, so the comparisons see exactly what was written. A
// file that can't be opened gives an empty string here, not an error.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted because directory_iterator promises no order. The list holds bare names without their
// folder, so a test can compare it with literals and notice a stray file.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(utf8_name(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Win32Errors, EachCodeGivesTheCauseDosGaveForIt) {
    struct Case {
        DWORD code;
        DosError error;
    };
    // The mapping is many to one: a malformed name, an overlong one and a bad drive all count as a
    // path that was not found. The rows after the comment inside have no cause of their own, and
    // 0xFFFFFFFF shows that even the largest DWORD gets an answer.
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, DosError::FILE_NOT_FOUND},
        {ERROR_PATH_NOT_FOUND, DosError::PATH_NOT_FOUND},
        {ERROR_INVALID_NAME, DosError::PATH_NOT_FOUND},
        {ERROR_FILENAME_EXCED_RANGE, DosError::PATH_NOT_FOUND},
        {ERROR_INVALID_DRIVE, DosError::PATH_NOT_FOUND},
        {ERROR_ACCESS_DENIED, DosError::PERMISSION_DENIED},
        {ERROR_SHARING_VIOLATION, DosError::PERMISSION_DENIED},
        {ERROR_WRITE_PROTECT, DosError::PERMISSION_DENIED},
        {ERROR_DISK_FULL, DosError::DISK_FULL},
        {ERROR_HANDLE_DISK_FULL, DosError::DISK_FULL},
        {ERROR_NOT_READY, DosError::DISK_NOT_READY},
        {ERROR_NO_MEDIA_IN_DRIVE, DosError::DISK_NOT_READY},
        {ERROR_CRC, DosError::DEVICE_IO},
        {ERROR_WRITE_FAULT, DosError::DEVICE_IO},
        {ERROR_IO_DEVICE, DosError::DEVICE_IO},
        {ERROR_TOO_MANY_OPEN_FILES, DosError::TOO_MANY_FILES},
        {ERROR_NOT_ENOUGH_MEMORY, DosError::OUT_OF_MEMORY},
        {ERROR_INVALID_HANDLE, DosError::BAD_FILE_NUMBER},
        {ERROR_ELEVATION_REQUIRED, DosError::ELEVATION_REQUIRED},
        // Anything else: DOS's catch-all.
        {ERROR_FILE_EXISTS, DosError::ACCESS_ERROR},
        {ERROR_INVALID_PARAMETER, DosError::ACCESS_ERROR},
        {0xFFFFFFFFu, DosError::ACCESS_ERROR},
    };
    // EXPECT lets the loop go on after a mismatch, so the code is streamed to tell which row
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(dos_error_from_win32(c.code), c.error) << "Win32 error " << c.code;
}

TEST(HostFiles, OutputEmptiesAppendAddsAndInputReadsWhatIsThere) {
    TempFolder folder;
    const std::string path = utf8_name(folder / "Corvane.ERR");
    // Each call opens a new HostFile, so the mode acts on what the previous call left on disk. A
    // failed ASSERT returns from this lambda, not from the test. Closing is explicit so that its
    // error code can be checked too.
    const auto put = [&](FileMode mode, const std::string& bytes) {
        HostFile file;
        ASSERT_EQ(file.open(path, mode), DosError::NONE);
        ASSERT_EQ(file.write(bytes), DosError::NONE);
        ASSERT_EQ(file.close(), DosError::NONE);
        EXPECT_FALSE(file.is_open());
    };
    put(FileMode::OUTPUT, "first line\r\nsecond\r\n");
    put(FileMode::OUTPUT, "new\r\n");
    put(FileMode::APPEND, "more\r\n");
    EXPECT_EQ(file_text(folder / "Corvane.ERR"), "new\r\nmore\r\n");

    HostFile input;
    ASSERT_EQ(input.open(path, FileMode::INPUT), DosError::NONE);
    std::string got;
    // Smaller than the 11 bytes in the file, so the text has to be put together from several
    // reads, such as 4, 4 and 3 bytes.
    char buffer[4];
    // The count starts at 1 merely to enter the loop. The end of the data is a successful read of
    // zero bytes, not an error.
    for (size_t count = 1; count != 0;) {
        ASSERT_EQ(input.read(buffer, sizeof buffer, count), DosError::NONE);
        got.append(buffer, count);
    }
    EXPECT_EQ(got, "new\r\nmore\r\n");
}

TEST(HostFiles, OpenFailuresTellAMissingFileFromAMissingFolder) {
    TempFolder folder;
    // A folder under a file's name: opening it must give ACCESS_ERROR, not the PERMISSION_DENIED
    // that ERROR_ACCESS_DENIED maps to.
    fs::create_directory(folder / "HALFLIFE.DIR");
    struct Case {
        std::string path;
        FileMode mode;
        DosError error;
    };
    // The last name needs its explicit length of 14: twelve letters, a zero byte and an x. Without
    // the length the string would end at the zero byte and name an ordinary file.
    const Case cases[] = {
        {utf8_name(folder / "HALFLIFE.REG"), FileMode::INPUT, DosError::FILE_NOT_FOUND},
        {utf8_name(folder / "gone" / "HALFLIFE.REG"), FileMode::INPUT, DosError::PATH_NOT_FOUND},
        {utf8_name(folder / "gone" / "HALFLIFE.REG"), FileMode::OUTPUT, DosError::PATH_NOT_FOUND},
        {utf8_name(folder / "HALFLIFE.DIR"), FileMode::INPUT, DosError::ACCESS_ERROR},
        {utf8_name(folder / "HALFLIFE.DIR"), FileMode::OUTPUT, DosError::ACCESS_ERROR},
        {std::string("HALFLIFE.REG\0x", 14), FileMode::OUTPUT, DosError::ACCESS_ERROR},
    };
    for (const Case& c : cases) {
        HostFile file;
        EXPECT_EQ(file.open(c.path, c.mode), c.error) << c.path;
        EXPECT_FALSE(file.is_open());
    }
    // The failed OUTPUT opens must have created neither a file nor the folder "gone".
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"HALFLIFE.DIR"});
}

TEST(HostFiles, ReplaceIsWholeAndLeavesNothingBeside) {
    TempFolder folder;
    const fs::path file = folder / "HALFLIFE.REG";
    // The temporary stream closes at the end of this statement, so no handle of the test's own is
    // open on the file when it is replaced.
    std::ofstream(file, std::ios::binary) << "old";
    ASSERT_EQ(host_replace_file(utf8_name(file), "REGEDIT4\r\n\r\n"), DosError::NONE);
    EXPECT_EQ(file_text(file), "REGEDIT4\r\n\r\n");
    ASSERT_EQ(host_replace_file(utf8_name(folder / "new.reg"), "x"), DosError::NONE);
    // The second call had no file to replace and created one. The outer parentheses keep the comma
    // in the braces from splitting the macro's arguments.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"HALFLIFE.REG", "new.reg"}));
}

TEST(HostFiles, ReplaceRefusesAReadOnlyFileAndAMissingFolderAndChangesNothing) {
    TempFolder folder;
    const fs::path file = folder / "HALFLIFE.REG";
    std::ofstream(file, std::ios::binary) << "kept";
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    // EXPECT rather than ASSERT, so a mismatch still reaches the line that clears the attribute.
    EXPECT_EQ(host_replace_file(utf8_name(file), "new"), DosError::PERMISSION_DENIED);
    EXPECT_EQ(file_text(file), "kept");
    // Windows refuses to delete a read-only file, and TempFolder's destructor ignores errors, so
    // the folder could stay behind if this were left out.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(host_replace_file(utf8_name(folder / "gone" / "HALFLIFE.REG"), "new"), DosError::PATH_NOT_FOUND);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"HALFLIFE.REG"});
}

TEST(HostFiles, TheWorkingDirectoryIsNamedInUtf8) {
    TempFolder folder;
    const fs::path accented = folder / fs::path(u8"Spiele \u00e4");
    fs::create_directory(accented);
    // The working directory belongs to the whole process. Both names are taken first and checked
    // after the return, so a mismatch can't leave later tests in this folder, and the folder is no
    // longer in use when its destructor removes it.
    const fs::path before = fs::current_path();
    fs::current_path(accented);
    const std::string named = dos_current_directory();
    const std::string kept = host_working_directory_name();
    fs::current_path(before);
    EXPECT_EQ(named, utf8_name(fs::canonical(accented)));
    EXPECT_EQ(kept, named);
}

}  // namespace

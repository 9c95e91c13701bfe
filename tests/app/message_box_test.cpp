// The message box's place on the screen, and the error log of log mode.
#include <sys/stat.h>

#include "app/message_box.h"
#include "app_fixture.h"

namespace {

// The expected edges come from half the size with the remainder dropped: width 11 gives 40 - 5 =
// 35 for the left, height 5 gives 12 - 2 = 10 for the top. Both edges belong to the box, so a
// width of 30 spans 31 columns, 25 to 55.
TEST(MessageBoxRectangle, CentredWithRemaindersDropped) {
    const struct {
        int16_t width, height;
        BoxRectangle box;
    } cases[] = {
        {30, 4, {10, 25, 14, 55}},   // the quit question
        {50, 10, {7, 15, 17, 65}},   // Help
        {50, 11, {7, 15, 18, 65}},   // About
        {11, 5, {10, 35, 15, 46}},   // odd sizes
    };
    for (const auto& c : cases) {
        const BoxRectangle box = message_box_rectangle(c.width, c.height);
        EXPECT_EQ(box.top, c.box.top) << c.width << "x" << c.height;
        EXPECT_EQ(box.left, c.box.left) << c.width << "x" << c.height;
        EXPECT_EQ(box.bottom, c.box.bottom) << c.width << "x" << c.height;
        EXPECT_EQ(box.right, c.box.right) << c.width << "x" << c.height;
    }
}

class MessageBoxTest : public AppTest {};

// The root directory already ends in a slash, so no second one may be added.
TEST_F(MessageBoxTest, ErrorLogBesideTheStartDirectory) {
    const struct {
        const char* directory;
        const char* path;
    } cases[] = {{"/home/gordon", "/home/gordon/Corvane.ERR"}, {"/", "/Corvane.ERR"}, {".", "./Corvane.ERR"}};
    for (const auto& c : cases) {
        start_directory = c.directory;
        EXPECT_EQ(error_log_path(), c.path);
    }
}

TEST_F(MessageBoxTest, QuestionShownCentredAndAnswered) {
    const struct {
        const char* name;
        std::vector<uint8_t> keys;
        int16_t result;
    } cases[] = {
        {"Enter on YES", {13}, 1},
        {"Tab to NO, Enter", {9, 13}, 2},
        {"Escape", {27}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh machine keeps the last case's keys and screen out of this one. The keys must be
        // queued before message_box, which reads them while it runs.
        restart();
        for (uint8_t key : c.keys) machine->key(key);
        EXPECT_EQ(message_box("Quit Lumvex?", 30, 4, "YES", "NO", ""), c.result);
        for (int row = 1; row <= SCREEN_ROWS; ++row) EXPECT_EQ(ScriptedBackend::row_text(row), std::string(80, ' '));
    }
    restart();
    // With no key queued the script runs out while the box is still drawn, and the exception
    // leaves it on the screen for the checks below.
    EXPECT_THROW(message_box("Quit Lumvex?", 30, 4, "YES", "NO", ""), ScriptExhausted);
    // Interior rows 10 to 14, columns 25 to 55: an empty first line, then the text centred.
    EXPECT_EQ(ScriptedBackend::row_text(10).substr(24, 31), std::string(31, ' '));
    const std::string row11 = ScriptedBackend::row_text(11);
    // Columns count from 1, string indexes from 0. The 12 characters leave 31 - 12 = 19 blank
    // columns, 9 of them on the left, so the text starts in column 25 + 9 = 34, which is index 33.
    EXPECT_EQ(row11.substr(33, 12), "Quit Lumvex?");
    EXPECT_EQ(video_memory[10][33].attribute, 0x4F);
    EXPECT_NE(row11[23], ' ') << "left frame in column 24";
    EXPECT_NE(row11[55], ' ') << "right frame in column 56";
    EXPECT_NE(ScriptedBackend::row_text(14).find("YES"), std::string::npos);
}

TEST_F(MessageBoxTest, LogModeAppendsWholeLinesAndShowsNothing) {
    command_tail = "X";
    write_bytes("Corvane.ERR", "earlier\r\n");
    // No key is queued, so a box opened here would end in ScriptExhausted. The double bars, which
    // break lines on the screen, go into the log unchanged.
    report_message("Lumvex|| Adjusts Gamma and Brightness for||Halflife OEM version", 50, 11);
    report_message("second", 50, 10);
    EXPECT_EQ(file_bytes("Corvane.ERR"),
              "earlier\r\nLumvex|| Adjusts Gamma and Brightness for||Halflife OEM version\r\nsecond\r\n");
    for (int row = 1; row <= SCREEN_ROWS; ++row) EXPECT_EQ(ScriptedBackend::row_text(row), std::string(80, ' '));
}

TEST_F(MessageBoxTest, LogCreatedWithMode0644) {
    command_tail = "X";
    // With a mask of 0 the file shows the very mode it was created with; under a mask of 022 a
    // requested 0666 would come out as 0644 too.
    const mode_t old_mask = umask(0);
    report_message("one", 50, 10);
    // The mask belongs to the whole process, so it is put back before a failing ASSERT can leave
    // the test.
    umask(old_mask);
    struct stat info {};
    ASSERT_EQ(stat("Corvane.ERR", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(file_bytes("Corvane.ERR"), "one\r\n");
}

TEST_F(MessageBoxTest, LogThatCannotBeOpenedIsFatal) {
    command_tail = "X";
    // A directory under the log's name makes opening it fail even for root, whom file permissions
    // would not stop.
    std::filesystem::create_directory("Corvane.ERR");
    EXPECT_EXIT(report_message("one", 50, 10), ::testing::ExitedWithCode(1),
                "Path/File access error|Permission denied");
    start_directory = directory + "/missing";
    EXPECT_EXIT(report_message("one", 50, 10), ::testing::ExitedWithCode(1), "Path not found|File not found");
}

TEST_F(MessageBoxTest, WithoutLogModeTheTextIsShownWithOk) {
    machine->key(13);
    report_message("Lumvex|| Adjusts Gamma and Brightness for||Halflife OEM version", 50, 11);
    EXPECT_FALSE(std::filesystem::exists("Corvane.ERR"));
    restart();
    EXPECT_THROW(report_message("Lumvex|| Adjusts Gamma", 50, 11), ScriptExhausted);
    // Interior rows 7 to 18: the empty first line, then "Lumvex" on row 8.
    EXPECT_NE(ScriptedBackend::row_text(8).find("Lumvex"), std::string::npos);
    EXPECT_NE(ScriptedBackend::row_text(18).find("OK"), std::string::npos);
}

}  // namespace

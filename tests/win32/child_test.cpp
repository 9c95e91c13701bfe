// Child commands on Windows, under Wine: the words the program gets, its
// standard streams, its status, a program that is not there, the system's own
// programs found on PATH, and the job that ends a child's tree.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "child_runner.h"
#include "host_child.h"
#include "platform/dos.h"
#include "platform/program.h"
#include "platform/scripted.h"

namespace {

// The process is opened only for waiting. A wait of zero milliseconds times out while the process
// lives and succeeds at once when it has ended, so WAIT_TIMEOUT means running. An id that cannot
// be opened counts as not running.
bool process_running(DWORD id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

class WindowsChild : public ::testing::Test {
protected:
    void SetUp() override { dos_keep_child_output(true); }
    ScriptedBackend machine;
    // The helper sits beside the test program.
    const std::string helper = host_executable_folder() + "\\win32_child_helper.exe";
};

TEST_F(WindowsChild, GetsEachWordAsSplitWithNulAsInputAndBothStreamsInOnePipe) {
    const ChildEnd end = dos_run_command("\"" + helper +
                                         "\" 3 /e HALFLIFE.REG \"two words\" back\\slash \"ends in\\\" "
                                         "\"\" caf\xc3\xa9");
    EXPECT_EQ(end.how, ChildEnd::EXITED);
    EXPECT_EQ(end.code, 3);
    // The helper flushes its standard output before it writes to standard error, which fixes the
    // order of the two in the one pipe. Its text-mode streams turn each \n into \r\n.
    EXPECT_EQ(end.output, "[3][/e][HALFLIFE.REG][two words][back\\slash][ends in\\][][caf\xc3\xa9]\r\n"
                          "stdin 0\r\non stderr\r\n");
    // Having exited is not enough for success: status 3 fails, status 0 passes.
    EXPECT_FALSE(child_succeeded(end));
    EXPECT_TRUE(child_succeeded(dos_run_command("\"" + helper + "\" 0")));
}

TEST_F(WindowsChild, AChildThatClosesItsOutputFirstIsWaitedForUntilItExits) {
    // The helper closes both streams, sleeps 300 ms and only then exits with 4. A runner that took
    // the end of the pipe for the end of the child would have no status to report yet.
    const ChildEnd end = dos_run_command("\"" + helper + "\" 4 quiet");
    EXPECT_EQ(end.how, ChildEnd::EXITED);
    EXPECT_EQ(end.code, 4);
    EXPECT_EQ(end.output, "");
}

TEST_F(WindowsChild, AProgramThatIsNotThereIsNotStarted) {
    for (const std::string& line : {std::string("no_such_program_here 1"), helper + ".missing\\x.exe",
                                    host_executable_folder() + "\\child_helper.cpp"}) {
        const ChildEnd end = dos_run_command(line);
        EXPECT_EQ(end.how, ChildEnd::NOT_STARTED) << line;
        EXPECT_EQ(end.output, "Bad command or file name\r\n") << line;
    }
}

TEST_F(WindowsChild, ProgramsAreFoundWithOrWithoutExeOnPathAndBesideTheProgram) {
    const std::string folder = host_executable_folder();
    EXPECT_TRUE(host_is_program(folder + "\\win32_child_helper"));
    EXPECT_TRUE(host_is_program(folder + "/win32_child_helper.EXE"));
    EXPECT_FALSE(host_is_program(folder));
    EXPECT_FALSE(host_is_program(folder + "\\CTestTestfile.cmake"));
    // Wine's system folder is on PATH, with its own regedit.
    const std::string regedit = host_find_program("regedit");
    ASSERT_FALSE(regedit.empty());
    EXPECT_NE(regedit.find("regedit.exe"), std::string::npos) << regedit;
    // The path found must lie outside the test's own folder.
    EXPECT_EQ(regedit.find(folder), std::string::npos) << regedit;
    EXPECT_EQ(host_find_program("no_such_program_here"), "");
}

TEST_F(WindowsChild, EndingTheTreeEndsWhatTheChildStarted) {
    dos_reset_child_output();
    dos_keep_child_output(true);
    const std::unique_ptr<HostChild> child = HostChild::start(helper, {helper, "0", "spawn"});
    ASSERT_NE(child, nullptr);
    ChildEnd end;
    // Gives the child up to 1000 waits of 10 ms, about ten seconds, so that a hang fails the test
    // instead of stopping it.
    for (int waits = 0; !child->exited(end) && waits < 1000; ++waits) Sleep(10);
    ASSERT_EQ(end.how, ChildEnd::EXITED);
    child->read_output(CHILD_END_OUTPUT_LIMIT);
    const std::string output = dos_kept_child_output();
    const size_t at = output.find("grandchild ");
    ASSERT_NE(at, std::string::npos) << output;
    // The id starts 11 characters on, after "grandchild " with its space, and stoul stops at the
    // line end.
    const DWORD grandchild = std::stoul(output.substr(at + 11));
    // Without this check a grandchild that had already ended by itself would pass the last one
    // too.
    EXPECT_TRUE(process_running(grandchild));
    child->end_tree();
    for (int waits = 0; process_running(grandchild) && waits < 100; ++waits) Sleep(10);
    EXPECT_FALSE(process_running(grandchild));
}

}  // namespace

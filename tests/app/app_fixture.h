// Shared by the application tests: a scripted machine with fresh toolkit and
// application state, run inside a temporary working directory, with the
// recording stand-in registry editor as `regedit`.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/program.h"
#include "platform/dos.h"
#include "platform/scripted.h"
#include "platform/video.h"

inline const std::string TEST_DATA = LUMVEX_TEST_DATA_DIR;
inline const std::string FAKE_REGEDIT = TEST_DATA + "/../e2e/fake_regedit.py";

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string slot_text(const ValueSlot& slot) { return std::string(slot.text, VALUE_SLOT_LENGTH); }
inline const std::string NO_VALUE(VALUE_SLOT_LENGTH, '\0');

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumvex_app_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        previous_directory = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        platform_set_program(app_program());
        setenv("LUMVEX_REGEDIT", FAKE_REGEDIT.c_str(), 1);
        setenv("FAKE_REGEDIT_LOG", (directory + "/regedit.log").c_str(), 1);
        unsetenv("FAKE_REGEDIT_EXPORT");
        unsetenv("FAKE_REGEDIT_SAY");
        for (const char* setting : {"FAKE_REGEDIT_IMPORT_STATUS", "FAKE_REGEDIT_EXPORT_STATUS", "FAKE_REGEDIT_IMPORT_SAY",
                                    "FAKE_REGEDIT_EXPORT_SAY", "FAKE_REGEDIT_IMPORT_SIGNAL", "FAKE_REGEDIT_EXPORT_SIGNAL"})
            unsetenv(setting);
        restart();
    }

    void TearDown() override {
        machine.reset();
        std::filesystem::current_path(previous_directory);
        std::filesystem::remove_all(directory);
    }

    // A fresh machine and program state, as at the start of a run with an
    // empty command tail in this directory, without the profile read.
    void restart(bool mouse_present = true) {
        machine.reset();
        machine = std::make_unique<ScriptedBackend>(mouse_present);
        start_directory = directory;
        app_start_toolkit();
    }

    // Each call of the stand-in registry editor: its arguments.
    std::vector<std::vector<std::string>> regedit_calls() const {
        std::vector<std::vector<std::string>> calls;
        std::istringstream log(file_bytes(directory + "/regedit.log"));
        for (std::string line; std::getline(log, line);) {
            std::vector<std::string> args;
            std::istringstream fields(line);
            for (std::string arg; std::getline(fields, arg, '\t');) args.push_back(arg);
            calls.push_back(args);
        }
        return calls;
    }
    // The bytes of the n-th imported file (from 1).
    std::string imported(int n) const { return file_bytes(directory + "/regedit.log.import." + std::to_string(n)); }

    std::string directory;
    std::filesystem::path previous_directory;
    std::unique_ptr<ScriptedBackend> machine;
};

// Shared by the application tests: a scripted machine with fresh toolkit and
// application state, run inside a temporary working directory, with the
// recording stand-in registry editor as `regedit`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/program.h"
#include "platform/dos.h"
#include "platform/scripted.h"
#include "platform/video.h"

inline const std::string TEST_DATA = LUMVEX_TEST_DATA_DIR;
// The recording stand-in: tests/e2e/fake_regedit.py, on Windows its port
// tests/win32/fake_regedit.cpp.
inline const std::string FAKE_REGEDIT = LUMVEX_FAKE_REGEDIT;

// Settings the program and its children read, on either host.
inline void set_setting(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}
inline void clear_setting(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes it
#else
    unsetenv(name);
#endif
}

// A new folder of this test's own in the temporary folder, named as mkdtemp
// names it: six more characters (the messages shown in a box fit its width).
inline std::string new_test_folder() {
    constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "lumvex_app_test.";
        for (int i = 0; i < 6; ++i) name += LETTERS[random() % (sizeof LETTERS - 1)];
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(folder)) return folder.generic_string();
    }
    return "";
}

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
        directory = new_test_folder();
        ASSERT_FALSE(directory.empty());
        previous_directory = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        platform_set_program(app_program());
        set_setting("LUMVEX_REGEDIT", FAKE_REGEDIT);
        set_setting("FAKE_REGEDIT_LOG", directory + "/regedit.log");
        clear_setting("FAKE_REGEDIT_EXPORT");
        clear_setting("FAKE_REGEDIT_SAY");
        for (const char* setting : {"FAKE_REGEDIT_IMPORT_STATUS", "FAKE_REGEDIT_EXPORT_STATUS", "FAKE_REGEDIT_IMPORT_SAY",
                                    "FAKE_REGEDIT_EXPORT_SAY", "FAKE_REGEDIT_IMPORT_SIGNAL", "FAKE_REGEDIT_EXPORT_SIGNAL"})
            clear_setting(setting);
        restart();
    }

    void TearDown() override {
        machine.reset();
        std::filesystem::current_path(previous_directory);
        // Under Wine a child's hold on its working folder outlives its exit
        // by a moment: the folder goes once that is let go.
        std::error_code error;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::remove_all(directory, error);
            if (!error) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(error) << directory << ": " << error.message();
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

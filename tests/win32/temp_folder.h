// A fresh folder for one Windows test, in the prefix's temporary folder,
// removed with everything in it afterwards; and names as the program holds
// them (UTF-8).
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

class TempFolder {
public:
    TempFolder() {
        static int made = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("lumvex-win32-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
        std::filesystem::create_directory(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string utf8_name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// Whole files: read at once, and written whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace regedit {

// Reads a whole file; `missing` tells a file that does not exist from other
// failures (then false, with a message naming the file and the cause).
bool read_whole_file(const std::string& path, std::string& text, bool& missing,
                     std::string& error);

// Creates or replaces a file that is not the registry (an export file) the
// way the registry is replaced: a new file beside it renamed over the name,
// so a link of that name is replaced and the file it named left alone.
bool write_whole_file(const std::string& path, std::string_view text, std::string& error);

// Two names of one existing file, links followed.
bool same_file(const std::string& a, const std::string& b);

// The folder part of a path: "." for a bare name, "/" for a file in the root.
std::string folder_of(const std::string& path);

// The same for messages: a bare name's folder is the working directory, by
// its absolute name ("." only where that cannot be had).
std::string named_folder_of(const std::string& path);

// The words lumvex's DOS messages give the causes a file meets most (a folder
// or file that may not be written, a full disk); regedit says them alike on
// every host, so that one cause reads the same from both programs.
inline constexpr char PERMISSION_DENIED_TEXT[] = "Permission denied";
inline constexpr char DISK_FULL_TEXT[] = "Disk full";

}  // namespace regedit

#pragma once
// What the script debugger window keeps between frames: the scripts it
// offers and the source it shows.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// The text's lines, split at every line feed, one trailing carriage return
// taken off each: a text ending with a line feed has an empty last line.
std::vector<std::string> splitSourceLines(std::string_view text);

struct ScriptDebuggerState {
    std::vector<std::string> scriptFiles;  // the assets' ".lua" files
    float listCountdown = 0.0f;            // seconds until the list is read again
    // The source shown: the asset path and the file's last write time when it
    // was read (none when the time could not be read, itself a time of its own).
    bool loaded = false;
    std::string sourcePath;
    std::optional<std::filesystem::file_time_type> sourceTime;
    std::vector<std::string> sourceLines;  // empty for an unreadable file

    // Reads the file again when the path or its write time changed.
    void refreshSource(const std::filesystem::path& file, const std::string& assetPath);
};

}  // namespace zv

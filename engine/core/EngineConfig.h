#pragma once
// Start-up options: which of editor, game, server or self-test a run is
// depends only on the command line parsed into this record.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zv {

inline constexpr const char* kEngineVersion = "0.6.1";

struct EngineConfig {
    std::string title = "Zorvan";                  // window title; crash-report name without a project
    int32_t width = 1600;                          // window and back-buffer size ("--size")
    int32_t height = 900;
    bool headless = false;                         // no window, off-screen rendering ("--headless", "--server")
    uint32_t frames = 0;                           // end after this many frames; 0 = no limit
    std::filesystem::path screenshotPath;          // capture the last frame here ("--screenshot")
    bool validation = false;                       // graphics API validation layer
    bool vsync = true;                             // off with "--novsync"
    bool editor = false;                           // the editor shell ("--editor", "--noeditor")
    bool play = false;                             // start play before the first frame
    bool autotest = false;                         // run the self-test suite
    bool audio = true;                             // audio is on when this is set and not headless
    bool noTextureCompression = false;             // keep every texture uncompressed
    std::filesystem::path scenePath;               // scene opened first ("--scene")
    std::filesystem::path assetRoot;               // empty: "assets" beside the executable
    std::string logFile;                           // empty: "Zorvan.log"
    std::vector<std::pair<std::string, std::string>> overrides;  // "--set" key=value, in order
    bool server = false;                           // dedicated server
    uint16_t port = 0;                             // 0 = the project's port
    std::string relay;                             // relay address
    std::string joinAddress;                       // address to connect to
    std::string joinCode;                          // join code to connect with
    // French warnings about rejected option values, logged once the log is open
    // (the parser runs before the logger has a file).
    std::vector<std::string> warnings;
};

// The process arguments as UTF-8 strings, the program path first.
std::vector<std::string> commandLineArguments(int argc, char** argv);
// Applies every recognised option to config, in order. Writes no message:
// values out of range keep the field's value and add to config.warnings.
EngineConfig parseCommandLine(int argc, char** argv, EngineConfig config);
// The same on arguments already split (the first is the program path).
EngineConfig parseArguments(const std::vector<std::string>& args, EngineConfig config);

}  // namespace zv

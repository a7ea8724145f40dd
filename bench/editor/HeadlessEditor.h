#pragma once
// A headless Engine with the editor for one benchmark process, over a
// temporary asset folder of its own and without a layout file.
#include <filesystem>
#include <string>

#include <imgui.h>
#include <unistd.h>

#include "runtime/Engine.h"

namespace zv::bench {

// A folder named after the benchmark and the process.
inline std::filesystem::path benchFolder(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
}

// Made once by the caller and kept until the process ends.
inline Engine* newHeadlessEditor(const std::filesystem::path& assetRoot, int32_t width, int32_t height) {
    std::filesystem::create_directories(assetRoot);
    EngineConfig config;
    config.headless = true;
    config.audio = false;
    config.editor = true;
    config.width = width;
    config.height = height;
    config.assetRoot = assetRoot;
    config.logFile = (assetRoot / "bench.log").string();
    auto* made = new Engine(config);
    ImGui::GetIO().IniFilename = nullptr;
    return made;
}

}  // namespace zv::bench

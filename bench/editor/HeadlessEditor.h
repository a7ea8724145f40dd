#pragma once
// One headless Engine with its editor per benchmark process, over an empty
// asset folder of its own; made at first use, kept until the process ends.

#include <cstdint>
#include <filesystem>
#include <string>

#include <imgui.h>
#include <unistd.h>

#include "runtime/Engine.h"

namespace zv::bench {

inline Engine& headlessEditor(const std::string& folder, uint32_t width, uint32_t height) {
    static Engine* e = [&] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / (folder + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = width;
        config.height = height;
        config.assetRoot = dir;
        config.logFile = (dir / "bench.log").string();
        auto* made = new Engine(config);
        ImGui::GetIO().IniFilename = nullptr;
        return made;
    }();
    return *e;
}

}  // namespace zv::bench

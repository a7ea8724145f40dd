#pragma once
// A headless 1600 x 900 editor Engine over an asset folder, as the benchmarks
// of whole editor frames build it; its log goes into that folder.

#include <filesystem>

#include "runtime/Engine.h"

namespace zv::bench {

inline Engine* makeHeadlessEditor(const std::filesystem::path& assetRoot) {
    EngineConfig config;
    config.headless = true;
    config.audio = false;
    config.editor = true;
    config.width = 1600;
    config.height = 900;
    config.assetRoot = assetRoot;
    config.logFile = (assetRoot / "bench.log").string();
    return new Engine(config);
}

}  // namespace zv::bench

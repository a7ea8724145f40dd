#pragma once
// Process-wide configuration of texture preparation.

#include <filesystem>

namespace zv {

class JobSystem;

struct TexturePipelineConfig {
    bool compress = true;                 // block-compress sRGB colour textures
    std::filesystem::path cacheFolder;    // where ".zvtex" files live
    JobSystem* jobs = nullptr;
};

void configureTexturePipeline(const TexturePipelineConfig& config);
// Stops the prefetch thread (queued work is dropped) and empties the caches.
void shutdownTexturePipeline();
const TexturePipelineConfig& texturePipelineConfig();

}  // namespace zv

#include "assets/TexturePipeline.h"

#include <mutex>

namespace zv {
namespace {

std::mutex pipelineMutex;
TexturePipelineConfig pipeline;

}  // namespace

void configureTexturePipeline(const TexturePipelineConfig& config) {
    std::lock_guard lock(pipelineMutex);
    pipeline = config;
}

void shutdownTexturePipeline() {
    std::lock_guard lock(pipelineMutex);
    pipeline.jobs = nullptr;
}

const TexturePipelineConfig& texturePipelineConfig() { return pipeline; }

}  // namespace zv

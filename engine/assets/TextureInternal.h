#pragma once
// State the texture pipeline's source files share; not for other callers.

#include <mutex>

#include "assets/TexturePipeline.h"

namespace zv::detail {

// Guards the statistics and the in-memory cache; never held during file
// access, decoding or compression.
std::mutex& texturePipelineMutex();
// The statistics; the caller holds texturePipelineMutex.
TextureCacheStats& textureStatsLocked();
void setTexturePipelineJobs(JobSystem* jobs);

}  // namespace zv::detail

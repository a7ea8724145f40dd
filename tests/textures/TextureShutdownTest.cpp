// Shutting the texture pipeline down drops queued preloads for good. Its own
// executable: after it no preload runs in the process.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TextureTestSupport.h"
#include "assets/TexturePrefetch.h"
#include "core/JobSystem.h"

namespace zv::test {
namespace {

TEST(TextureShutdown, QueuedJobsNeverRunAndTheCacheEmpties) {
    ScratchDir dir;
    JobSystem jobs(2);
    configureForTest({}, &jobs);
    std::vector<std::filesystem::path> files;
    for (uint32_t i = 0; i < 6; ++i) {
        files.push_back(dir.path() / fmt::format("t{}.png", i));
        writeBytes(files.back(), pngOf(patternImage(1024, 1024, 255, i + 1)));
    }
    const TextureCacheStats before = textureCacheStats();
    for (const auto& f : files) prefetchTextureFile(f, true);
    shutdownTexturePipeline();

    // Only a job already running when the stop came may have finished.
    EXPECT_LE(textureCacheStats().compressed - before.compressed, 1u);
    EXPECT_EQ(prefetchPendingCount(), 0);
    EXPECT_EQ(textureMemoryCacheSize(), 0u);
    EXPECT_EQ(texturePipelineConfig().jobs, nullptr);

    prefetchTextureFile(files[0], true);
    EXPECT_EQ(prefetchPendingCount(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(textureMemoryCacheSize(), 0u);
}

}  // namespace
}  // namespace zv::test

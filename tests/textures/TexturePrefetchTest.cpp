// The prefetch thread: what it queues, what it warms, and the pending count.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TextureTestSupport.h"
#include "assets/TextureCache.h"
#include "assets/TexturePrefetch.h"
#include "core/JobSystem.h"
#include "support/TestData.h"

namespace zv::test {
namespace {

using Bytes = std::vector<unsigned char>;

std::filesystem::path models() { return zv::test::testDataDir() / "models" / "glTF2"; }

// Waits for the worker to drain; a generous bound keeps a broken worker from hanging the run.
bool drained() {
    // Each of the 30000 polls sleeps at least 1 ms, so a busy worker has 30 seconds or more to
    // finish before the answer is false. The count is read before the first sleep, so an idle
    // worker costs no wait.
    for (int i = 0; i < 30000; ++i) {
        if (prefetchPendingCount() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class Prefetch : public ::testing::Test {
protected:
    void SetUp() override {
        // The pipeline settings and the memory cache belong to the process, not to the fixture. A
        // job left by an earlier test must end before they are replaced, or it could add its
        // texture to this test's cache.
        ASSERT_TRUE(drained());
        configureForTest(dir.path() / ".cache" / "textures", &jobs);
    }
    void TearDown() override {
        // The pipeline holds a plain pointer to the jobs member, which is destroyed after
        // TearDown. Waiting first, then configuring without a job system, keeps the worker from
        // using it after that.
        EXPECT_TRUE(drained());
        configureForTest({});
    }
    std::filesystem::path copyAs(const std::filesystem::path& from, const std::string& name) {
        const std::filesystem::path to = dir.path() / name;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    ScratchDir dir;
    JobSystem jobs{3};
};

TEST_F(Prefetch, ExtensionDecidesWhetherAModelIsQueued) {
    ZV_NEED_TESTDATA();
    const std::filesystem::path glb = models() / "BoxTextured-glTF-Binary" / "BoxTextured.glb";
    // The three copies hold the same valid model, so only the name can keep them out. For
    // std::filesystem a name such as ".glb" is all stem and has no extension.
    for (const char* name : {"Boite.fbx", ".glb", "boite"}) {
        prefetchModelFile(copyAs(glb, name));
        EXPECT_EQ(prefetchPendingCount(), 0) << name;
    }
    // Catches a job that was queued after all but ended before its pending count was read: it
    // would have left an entry.
    EXPECT_EQ(textureMemoryCacheSize(), 0u);

    // The same bytes under an upper-case extension are accepted, so the extension is compared
    // without regard to case.
    prefetchModelFile(copyAs(glb, "Boite.GLB"));
    ASSERT_TRUE(drained());
    EXPECT_EQ(textureMemoryCacheSize(), 1u);  // the logo, from its buffer view
}

TEST_F(Prefetch, PendingCountCoversTheRunningJob) {
    EXPECT_EQ(prefetchPendingCount(), 0);
    // The picture is large so that its job is still at work when the count is read just after
    // queuing. The count must stay at 1 even if the worker has already taken the job off its
    // queue.
    const std::filesystem::path file = dir.path() / "grand.png";
    writeBytes(file, pngOf(patternImage(1024, 1024)));
    prefetchTextureFile(file, true);
    EXPECT_EQ(prefetchPendingCount(), 1);
    ASSERT_TRUE(drained());
    EXPECT_EQ(prefetchPendingCount(), 0);
    EXPECT_EQ(textureMemoryCacheSize(), 1u);
}

TEST_F(Prefetch, ModelImagesAreWarmedFromWhereverTheyLie) {
    ZV_NEED_TESTDATA();
    struct Case {
        std::filesystem::path model;
        size_t warmed;
    };
    const Case cases[] = {
        {models() / "BoxTextured-glTF" / "BoxTextured.gltf", 1},           // file beside the model
        {models() / "BoxTextured-glTF-Binary" / "BoxTextured.glb", 1},     // buffer view
        {models() / "BoxTextured-glTF-Embedded" / "BoxTextured.gltf", 0},  // data URI: not prepared ahead
        {models() / "MissingBin" / "BoxTextured.gltf", 0},                 // does not load
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.string());
        // Without this, the entry of one model would be counted again for the next. The worker is
        // idle here, so nothing is added between the clearing and the request.
        clearTextureMemoryCache();
        prefetchModelFile(c.model);
        ASSERT_TRUE(drained());
        EXPECT_EQ(textureMemoryCacheSize(), c.warmed);
    }
}

TEST_F(Prefetch, SharedImageIsWarmedOnceWithItsFirstColourSpace) {
    // The base colour is also the normal map; the file sits in a sub-folder under a name with a space.
    const Bytes png = pngOf(patternImage(32, 32));
    // The URI in the JSON writes the space as %20, so the file is found only if the loader decodes
    // it.
    writeBytes(dir.path() / "tex" / "ma texture.png", png);
    const std::string json = R"({"asset":{"version":"2.0"},
        "images":[{"uri":"tex/ma%20texture.png"}],
        "textures":[{"source":0}],
        "materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}},"normalTexture":{"index":0}}]})";
    ASSERT_TRUE(writeTextFile(dir.path() / "modele.gltf", json));
    prefetchModelFile(dir.path() / "modele.gltf");
    ASSERT_TRUE(drained());
    EXPECT_EQ(textureMemoryCacheSize(), 1u);
    // The colour space is part of the content key, so the same PNG bytes have two possible keys.
    // The material names the image first as base colour, hence the sRGB key is present and the
    // linear one is not.
    EXPECT_FALSE(takePreparedTexture(textureContentKey(png.data(), png.size(), false)));
    const std::shared_ptr<PreparedTexture> t = takePreparedTexture(textureContentKey(png.data(), png.size(), true));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->format, rhi::Format::BC1Srgb);
}

TEST_F(Prefetch, WarmedFileIsTakenWithoutPreparingAgain) {
    const std::filesystem::path file = dir.path() / "couleur.png";
    const Bytes png = pngOf(patternImage(128, 64, 40));
    writeBytes(file, png);
    // The counters run for the whole process, so the test compares differences between snapshots,
    // not totals.
    const TextureCacheStats before = textureCacheStats();
    prefetchTextureFile(file, true);
    prefetchTextureFile(file, true);  // finds the first one's entry
    // A file that does not exist must neither block the queue nor leave an entry: three requests
    // end as one compression and one cached texture.
    prefetchTextureFile(dir.path() / "absente.png", true);
    ASSERT_TRUE(drained());
    const TextureCacheStats warmed = textureCacheStats();
    EXPECT_EQ(warmed.compressed - before.compressed, 1u);
    EXPECT_EQ(textureMemoryCacheSize(), 1u);

    // Preparing the same bytes by hand takes the warmed entry out of the memory cache: one more
    // memory hit, no new compression, and a cache size back at 0.
    const std::optional<PreparedTexture> t = prepareTexture(png.data(), png.size(), true);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->format, rhi::Format::BC3Srgb);
    const TextureCacheStats after = textureCacheStats();
    EXPECT_EQ(after.memoryHits - warmed.memoryHits, 1u);
    EXPECT_EQ(after.compressed, warmed.compressed);
    EXPECT_EQ(textureMemoryCacheSize(), 0u);
}

}  // namespace
}  // namespace zv::test

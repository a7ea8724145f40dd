// Preparing encoded bytes through the memory cache, the disk cache and
// decoding, as a second run of the same content sees it.

#include <gtest/gtest.h>

#include <set>

#include "TextureTestSupport.h"
#include "assets/TextureCache.h"
#include "core/JobSystem.h"
#include "support/TestData.h"

namespace zv::test {
namespace {

using Bytes = std::vector<unsigned char>;
using rhi::Format;

// Runs prepareTexture with a private disk cache and a job system, and offers helpers to count
// cache files and compare statistics.
class Pipeline : public ::testing::Test {
protected:
    void SetUp() override { configureForTest(cacheDir(), &jobs); }
    // The settings hold a pointer to jobs, a member destroyed after TearDown. Resetting them here
    // keeps that pointer from outliving the object.
    void TearDown() override { configureForTest({}); }
    std::filesystem::path cacheDir() const { return dir.path() / ".cache" / "textures"; }
    size_t cacheFiles() const {
        size_t n = 0;
        std::error_code ec;
        // The error_code form yields an empty range when the folder does not exist yet, so the
        // count is 0 instead of an exception.
        for (const auto& e : std::filesystem::directory_iterator(cacheDir(), ec)) n += e.is_regular_file();
        return n;
    }
    // Counters keep growing across tests, so checks use differences. Unsigned subtraction stays
    // right even over a wrap: from 0xFFFFFFFF to 2 gives 3.
    static uint32_t delta(uint32_t after, uint32_t before) { return after - before; }

    ScratchDir dir;
    JobSystem jobs{3};
};

// Directory order is unspecified, so the list is gathered once and both passes of the test walk
// the same vector.
std::vector<std::filesystem::path> modelTextures() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path root = zv::test::testDataDir() / "models";
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".png" || ext == ".jpg") files.push_back(e.path());
    }
    return files;
}

TEST_F(Pipeline, SecondRunReadsModelTexturesFromDisk) {
    ZV_NEED_TESTDATA();
    const std::vector<std::filesystem::path> files = modelTextures();
    ASSERT_GE(files.size(), 8u);
    std::vector<PreparedTexture> first;
    std::set<uint64_t> contents;
    const TextureCacheStats start = textureCacheStats();
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const Bytes bytes = readFileBytes(file).value();
        // Uses the same colour flag as the prepareTexture call below, so the set holds one key per
        // distinct content.
        contents.insert(textureContentKey(bytes.data(), bytes.size(), true));
        std::optional<PreparedTexture> t = prepareTexture(bytes.data(), bytes.size(), true);
        ASSERT_TRUE(t);
        const Image image = decodeImage(bytes.data(), int32_t(bytes.size())).value();
        // A side under 16 pixels rules out block compression. Such a texture has one level here,
        // with no full chain built on the CPU.
        const bool small = image.width < 16 || image.height < 16;
        EXPECT_EQ(t->format, small ? Format::RGBA8Srgb : Format::BC1Srgb);
        EXPECT_EQ(t->mips, small ? 1u : fullMipCount(image.width, image.height));
        first.push_back(std::move(*t));
    }
    const TextureCacheStats cold = textureCacheStats();
    // Identical files (the same logo in two folders) share one entry: the copy is already a disk hit.
    ASSERT_LT(contents.size(), files.size());
    // These counts require every model texture to be at least 16 pixels on both sides, because
    // smaller ones are neither compressed nor stored. Adding a tiny image to the test data would
    // break them.
    EXPECT_EQ(delta(cold.compressed, start.compressed), contents.size());
    EXPECT_EQ(delta(cold.diskHits, start.diskHits), files.size() - contents.size());
    EXPECT_EQ(cacheFiles(), contents.size());

    for (size_t i = 0; i < files.size(); ++i) {
        const Bytes bytes = readFileBytes(files[i]).value();
        const std::optional<PreparedTexture> t = prepareTexture(bytes.data(), bytes.size(), true);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->format, first[i].format);
        EXPECT_EQ(t->data, first[i].data);
    }
    const TextureCacheStats warm = textureCacheStats();
    EXPECT_EQ(delta(warm.diskHits, cold.diskHits), files.size());
    // Preparing a texture does not fill the memory cache by itself, so the second pass is answered
    // from disk alone.
    EXPECT_EQ(delta(warm.memoryHits, cold.memoryHits), 0u);
    EXPECT_EQ(warm.compressed, cold.compressed);
}

TEST_F(Pipeline, DamagedCacheEntryFallsBackToDecodingAndIsRewritten) {
    const Bytes png = pngOf(patternImage(64, 64));
    const uint64_t key = textureContentKey(png.data(), png.size(), true);
    // This first call also writes the cache file that the next line reads and damages.
    const PreparedTexture reference = prepareTexture(png.data(), png.size(), true).value();
    Bytes damaged = readFileBytes(textureCachePath(key)).value();
    // The header survives but promises more payload than is left, so the entry counts as a miss.
    damaged.resize(damaged.size() / 2);
    writeBytes(textureCachePath(key), damaged);

    // Taken after the first preparation, so a difference of 1 counts just the second compression.
    const TextureCacheStats before = textureCacheStats();
    const std::optional<PreparedTexture> again = prepareTexture(png.data(), png.size(), true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data, reference.data);
    EXPECT_EQ(delta(textureCacheStats().compressed, before.compressed), 1u);
    // Reading the entry directly proves that the damaged file was replaced, not merely bypassed.
    EXPECT_TRUE(readTextureCache(key));
}

// The same encoded bytes give a compressed colour texture and an uncompressed linear one,
// depending on the flag.
TEST_F(Pipeline, ColourAndLinearAreTwoTextures) {
    const Bytes png = pngOf(patternImage(32, 32));
    const std::optional<PreparedTexture> colour = prepareTexture(png.data(), png.size(), true);
    const std::optional<PreparedTexture> linear = prepareTexture(png.data(), png.size(), false);
    ASSERT_TRUE(colour && linear);
    EXPECT_EQ(colour->format, Format::BC1Srgb);
    EXPECT_EQ(linear->format, Format::RGBA8);
    EXPECT_TRUE(linear->gpuMips);
    EXPECT_EQ(cacheFiles(), 1u);  // uncompressed results never reach the disk

    // One short side is enough to prevent compression: 8 is under 16 although the height is 64.
    const Bytes small = pngOf(patternImage(8, 64));
    EXPECT_EQ(prepareTexture(small.data(), small.size(), true)->format, Format::RGBA8Srgb);
    EXPECT_EQ(cacheFiles(), 1u);
}

TEST_F(Pipeline, WarmedTextureIsTakenOnceFromMemory) {
    const Bytes png = pngOf(patternImage(64, 64, 30));
    // Warming prepares the texture and parks it in memory. It also stores the compressed result on
    // disk, which the later disk hit depends on.
    warmPreparedTexture(png, true);
    EXPECT_EQ(textureMemoryCacheSize(), 1u);
    // Taken after warming, so the compression done there is not counted against the request.
    const TextureCacheStats before = textureCacheStats();
    const std::optional<PreparedTexture> t = prepareTexture(png.data(), png.size(), true);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->format, Format::BC3Srgb);
    const TextureCacheStats after = textureCacheStats();
    EXPECT_EQ(delta(after.memoryHits, before.memoryHits), 1u);
    EXPECT_EQ(after.compressed, before.compressed);
    // The hit removed the entry: a warmed texture is handed over, not kept for a second caller.
    EXPECT_EQ(textureMemoryCacheSize(), 0u);

    // Taken once: the next request goes to the disk cache.
    ASSERT_TRUE(prepareTexture(png.data(), png.size(), true));
    EXPECT_EQ(delta(textureCacheStats().diskHits, after.diskHits), 1u);

    warmPreparedTexture(png, false);
    // Warming the same content again finds its key taken and leaves one entry. The linear flag
    // gives it a different key from the colour texture above.
    warmPreparedTexture(png, false);
    EXPECT_EQ(textureMemoryCacheSize(), 1u);
    clearTextureMemoryCache();
    EXPECT_EQ(textureMemoryCacheSize(), 0u);
}

TEST_F(Pipeline, BytesThatAreNotAnImageGiveNothing) {
    const Bytes png = pngOf(patternImage(32, 32));
    const std::vector<Bytes> cases = {
        Bytes(png.begin(), png.begin() + long(png.size() / 3)),
        Bytes{},
        Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
    };
    const TextureCacheStats before = textureCacheStats();
    for (const Bytes& bytes : cases) {
        EXPECT_FALSE(prepareTexture(bytes.data(), bytes.size(), true));
        // A failed warm-up must leave no entry behind, or a later request would find a texture
        // that was never decoded.
        warmPreparedTexture(bytes, true);
    }
    EXPECT_EQ(textureMemoryCacheSize(), 0u);
    const TextureCacheStats after = textureCacheStats();
    // Adds both counters, so a texture finished along either path would show up.
    EXPECT_EQ(after.compressed + after.uncompressed, before.compressed + before.uncompressed);
    EXPECT_EQ(cacheFiles(), 0u);
}

TEST_F(Pipeline, CompressionSwitchChangesEveryKey) {
    const Bytes png = pngOf(patternImage(32, 32));
    // Leaves a compressed file on disk, which the second request must not pick up.
    ASSERT_EQ(prepareTexture(png.data(), png.size(), true)->format, Format::BC1Srgb);
    // Keeps the same cache folder and turns compression off, so the key is the one thing that
    // separates the two requests.
    configureForTest(cacheDir(), &jobs, false);
    const TextureCacheStats before = textureCacheStats();
    EXPECT_EQ(prepareTexture(png.data(), png.size(), true)->format, Format::RGBA8Srgb);
    // Had the key stayed the same, the stored BC1 file would have been returned and counted as a
    // disk hit.
    EXPECT_EQ(textureCacheStats().diskHits, before.diskHits);
}

}  // namespace
}  // namespace zv::test

// Prepared textures reach the headless device with the description their
// data implies, under the validation layer.

#include <gtest/gtest.h>

#include "TextureTestSupport.h"
#include "rhi/vulkan/Device.h"

namespace zv::test {
namespace {

using Bytes = std::vector<unsigned char>;
using rhi::Format;

TEST(TextureUpload, CreatesTexturesFromFilesAndMemory) {
    logPath();
    ScratchDir dir;
    configureForTest(dir.path() / "cache");
    rhi::DeviceDesc desc;
    desc.validation = true;
    desc.width = 32;
    desc.height = 32;
    std::unique_ptr<rhi::Device> device = rhi::Device::create(desc);
    // The formats expected below depend on this, so the test stops here on a device without block
    // compression.
    ASSERT_TRUE(device->supportsBlockCompression());
    const LogCapture capture;

    const std::filesystem::path file = dir.path() / "couleur.png";
    writeBytes(file, pngOf(patternImage(64, 40, 100)));
    const rhi::TextureHandle colour = createTextureFromFile(*device, file, true, "couleur");
    ASSERT_TRUE(colour);
    EXPECT_EQ(device->textureDesc(colour).format, Format::BC3Srgb);
    // A larger side of 64 gives the levels 64, 32, 16, 8, 4, 2 and 1. Alpha 100 is what selects
    // BC3.
    EXPECT_EQ(device->textureDesc(colour).mips, 7u);
    EXPECT_GE(device->bindlessIndex(colour), 0);
    // Again: now from the disk cache.
    const TextureCacheStats before = textureCacheStats();
    ASSERT_TRUE(createTextureFromFile(*device, file, true, "couleur"));
    // The hit shows that the first call stored its result in the cache folder, and that the second
    // one read it there instead of compressing again.
    EXPECT_EQ(textureCacheStats().diskHits - before.diskHits, 1u);

    const Bytes png = pngOf(patternImage(64, 40));
    const rhi::TextureHandle linear = createTextureFromMemory(*device, png.data(), png.size(), false, "normale");
    ASSERT_TRUE(linear);
    EXPECT_EQ(device->textureDesc(linear).format, Format::RGBA8);
    EXPECT_EQ(device->textureDesc(linear).mips, 7u);  // built by the device

    // Taken before two failing calls, one on a file that does not exist and one on bytes that are
    // no image. Neither may count as a texture prepared or read back, so the sum of the counters
    // has to stay the same.
    const TextureCacheStats unchanged = textureCacheStats();
    EXPECT_FALSE(createTextureFromFile(*device, dir.path() / "absente.png", true, "absente"));
    const Bytes text = {'t', 'e', 'x', 't', 'e'};
    EXPECT_FALSE(createTextureFromMemory(*device, text.data(), text.size(), true, "texte"));
    const TextureCacheStats after = textureCacheStats();
    EXPECT_EQ(after.compressed + after.uncompressed + after.diskHits,
              unchanged.compressed + unchanged.uncompressed + unchanged.diskHits);

    // Wider than any device takes: refused with a warning instead of a failed device call.
    const Bytes wide = pngOf(patternImage(kMaxTextureDimension + 1, 1));
    EXPECT_FALSE(createTextureFromMemory(*device, wide.data(), wide.size(), false, "large"));
    EXPECT_TRUE(capture.contains("Texture inutilisable : « large »"));

    // The device may still be working on the uploads, and a Vulkan object must not be destroyed
    // while the GPU uses it.
    device->waitIdle();
    device->destroy(colour);
    device->destroy(linear);
    // Read before the reset, because the count lives in the device. The log check after the reset
    // also covers errors reported while the device is torn down.
    EXPECT_EQ(device->validationErrorCount(), 0u);
    device.reset();
    EXPECT_FALSE(capture.contains("ERREUR"));
}

}  // namespace
}  // namespace zv::test

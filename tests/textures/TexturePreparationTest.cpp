// Formats, mip chains, block contents and statistics of prepared textures.

#include <gtest/gtest.h>

#include <cmath>

#include "TextureTestSupport.h"
#include "core/JobSystem.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv::test {
namespace {

using rhi::Format;

class Preparation : public ::testing::Test {
protected:
    // Settings outlive a test, so each one starts again with compression on and no job system,
    // whatever the test before it had chosen.
    void SetUp() override { configureForTest({}); }
};

// When gpuMips is set, the prepared data is the source image alone, with mips at 1. Otherwise the
// data holds the whole chain of block-compressed levels.
struct ShapeCase {
    uint32_t width, height;
    bool srgb;
    unsigned char alpha;
    Format format;
    uint32_t mips;
    bool gpuMips;
};

TEST_F(Preparation, FormatsAndMipCounts) {
    // The rows sit on both sides of each limit. Alpha 250 still counts as opaque and 249 does not;
    // a side of 16 is compressed and a side of 15 is not, in width or in height; linear images
    // stay RGBA8 at any size listed. A full chain halves the larger side down to 1, rounding down:
    // 30, 15, 7, 3, 1 makes 5 levels, and 1024 makes 11.
    const ShapeCase cases[] = {
        {16, 16, true, 255, Format::BC1Srgb, 5, false},    {16, 16, true, 250, Format::BC1Srgb, 5, false},
        {16, 16, true, 249, Format::BC3Srgb, 5, false},    {1024, 256, true, 255, Format::BC1Srgb, 11, false},
        {30, 30, true, 0, Format::BC3Srgb, 5, false},      {15, 1024, true, 255, Format::RGBA8Srgb, 1, true},
        {1024, 15, true, 255, Format::RGBA8Srgb, 1, true}, {1024, 1024, false, 255, Format::RGBA8, 1, true},
        {64, 64, false, 0, Format::RGBA8, 1, true},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " srgb " << c.srgb << " alpha " << int(c.alpha));
        const Image image = patternImage(c.width, c.height, c.alpha);
        const PreparedTexture t = buildPreparedTexture(image, c.srgb);
        EXPECT_EQ(t.format, c.format);
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.height, c.height);
        EXPECT_EQ(t.mips, c.mips);
        EXPECT_EQ(t.gpuMips, c.gpuMips);
        // Uncompressed data must equal the source byte for byte. For compressed data only the size
        // is checked here; the contents are decoded in another test.
        if (c.gpuMips) EXPECT_EQ(t.data, image.pixels);
        else EXPECT_EQ(t.data.size(), preparedDataSize(t.format, t.width, t.height, t.mips).value());
    }
}

TEST_F(Preparation, SixteenSquareOpaqueIsBc1Of184Bytes) {
    const PreparedTexture t = buildPreparedTexture(patternImage(16, 16), true);
    EXPECT_EQ(t.format, Format::BC1Srgb);
    EXPECT_EQ(t.mips, 5u);
    // The levels measure 16, 8, 4, 2 and 1 texels a side. The last two are smaller than a block,
    // yet each takes a whole one.
    EXPECT_EQ(t.data.size(), 184u);  // 16 + 4 + 1 + 1 + 1 blocks of 8 bytes
}

TEST_F(Preparation, OneNonOpaquePixelMakesBc3) {
    Image image = patternImage(32, 32, 255);
    // Byte (5 * 32 + 7) * 4 + 3 = 671 is the alpha of column 7, row 5. One inner pixel is enough
    // to change the format, so a check of the corners or of the average would not pass.
    image.pixels[(5 * 32 + 7) * 4 + 3] = 249;
    EXPECT_EQ(buildPreparedTexture(image, true).format, Format::BC3Srgb);
    image.pixels[(5 * 32 + 7) * 4 + 3] = 250;
    EXPECT_EQ(buildPreparedTexture(image, true).format, Format::BC1Srgb);
}

TEST_F(Preparation, CompressionOffKeepsEverythingRgba8) {
    configureForTest({}, nullptr, false);
    EXPECT_EQ(buildPreparedTexture(patternImage(256, 256), true).format, Format::RGBA8Srgb);
    EXPECT_EQ(buildPreparedTexture(patternImage(256, 256, 10), true).format, Format::RGBA8Srgb);
    EXPECT_EQ(buildPreparedTexture(patternImage(256, 256), false).format, Format::RGBA8);
}

TEST_F(Preparation, CompressedLevelsDecodeCloseToTheirSource) {
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "BC3" : "BC1");
        const Image image = patternImage(64, 48, alpha ? 120 : 255);
        const PreparedTexture t = buildPreparedTexture(image, true);
        ASSERT_EQ(t.format, alpha ? Format::BC3Srgb : Format::BC1Srgb);
        // Level 0 comes first in the data, so the decoder can start at its beginning and ignore
        // the smaller levels.
        const Image decoded = decodeBlockLevel(t.data.data(), 64, 48, alpha);
        // Smooth gradients survive block compression within a few steps of 8 bits.
        EXPECT_LE(maxChannelError(decoded, image), 24);
        if (alpha) {
            // A flat alpha must come back exactly, unlike the colours: BC3 stores its alpha end
            // points in full 8 bits, whereas colour end points are reduced to 5 or 6 bits.
            for (size_t i = 3; i < decoded.pixels.size(); i += 4) ASSERT_EQ(decoded.pixels[i], 120);
        }
    }
}

TEST_F(Preparation, EdgeBlocksRepeatTheLastColumnAndRow) {
    // 30 x 30 compresses exactly like the same picture padded to 32 x 32 by replication.
    const Image image = patternImage(30, 30);
    Image padded;
    padded.width = padded.height = 32;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // Columns and rows 30 and 31 read column and row 29, which builds the padded picture
            // without using the code under test.
            const unsigned char* p = &image.pixels[(size_t(std::min(y, 29u)) * 30 + std::min(x, 29u)) * 4];
            padded.pixels.insert(padded.pixels.end(), p, p + 4);
        }
    // Both sizes need 8 x 8 blocks of 8 bytes, because (30 + 3) / 4 is also 8. The two results can
    // therefore be compared whole.
    std::vector<unsigned char> a(8 * 8 * 8), b(8 * 8 * 8);
    compressLevel(image.pixels, 30, 30, false, a.data());
    compressLevel(padded.pixels, 32, 32, false, b.data());
    EXPECT_EQ(a, b);

    // The 1 x 1 last level of a 1024 x 256 chain is its single pixel sixteen times.
    const PreparedTexture t = buildPreparedTexture(patternImage(1024, 256), true);
    ASSERT_EQ(t.mips, 11u);
    // The chain is stored from the largest level to the smallest, so the last 8 bytes are the
    // single BC1 block of the 1 x 1 level.
    const auto texels = decodeColorBlock(t.data.data() + t.data.size() - 8);
    for (const Rgba& c : texels) {
        EXPECT_EQ(c.r, texels[0].r);
        EXPECT_EQ(c.g, texels[0].g);
        EXPECT_EQ(c.b, texels[0].b);
    }
}

TEST_F(Preparation, DownsampleAveragesColourInLinearLight) {
    // Two black and two white pixels average to 0.5 in linear light, which is 188 in sRGB;
    // averaging the stored bytes would give 128. Alpha is averaged as stored: 510 / 4 = 127.5,
    // rounded to 128. Colour is not weighted by alpha, since the transparent white pixel counts as
    // much as the opaque one.
    const std::vector<unsigned char> src = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 0};
    EXPECT_EQ(downsampleSrgb(src, 2, 2, 1, 1), (std::vector<unsigned char>{188, 188, 188, 128}));
    // An odd edge repeats its last column.
    const std::vector<unsigned char> row = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const std::vector<unsigned char> down = downsampleSrgb(row, 3, 1, 2, 1);
    // The second output pixel covers source columns 2 and 3. Column 3 does not exist and is read
    // as column 2, so the pixel is the third source pixel unchanged: red 90, alpha 120.
    EXPECT_EQ(down[7], 120);
    EXPECT_EQ(down[4], 90);
}

// The filter written out plainly, one pow per channel.
std::vector<unsigned char> referenceDownsample(const Image& src, unsigned w, unsigned h) {
    // The sRGB transfer curve: a straight line near black, a power curve above it. Its inverse is
    // applied once the four linear values have been averaged.
    auto toLinear = [](unsigned char v) {
        const float x = float(v) / 255.0f;
        return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
    };
    std::vector<unsigned char> out;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            // Each output pixel averages a 2 x 2 square, clamped to the last column and row. With
            // an odd size rounded down the clamp is not reached: 129 rows become 64, row 63 reads
            // rows 126 and 127, and row 128 is not used.
            const unsigned xs[2] = {std::min(2 * x, src.width - 1), std::min(2 * x + 1, src.width - 1)};
            const unsigned ys[2] = {std::min(2 * y, src.height - 1), std::min(2 * y + 1, src.height - 1)};
            for (int c = 0; c < 4; ++c) {
                float sum = 0;
                for (unsigned yy : ys)
                    for (unsigned xx : xs) {
                        const unsigned char v = src.pixels[(size_t(yy) * src.width + xx) * 4 + size_t(c)];
                        sum += c == 3 ? float(v) : toLinear(v);
                    }
                if (c == 3) {
                    // Adding 0.5 before the cast rounds to the nearest value, since the cast alone
                    // cuts the fraction off. Alpha skips the transfer curve in both directions.
                    out.push_back(static_cast<unsigned char>(sum * 0.25f + 0.5f));
                } else {
                    const float l = std::clamp(sum * 0.25f, 0.0f, 1.0f);
                    const float e = l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
                    out.push_back(static_cast<unsigned char>(e * 255.0f + 0.5f));
                }
            }
        }
    return out;
}

TEST_F(Preparation, DownsampleMatchesTheFilterExactly) {
    Image noise = patternImage(255, 129, 255, 7);
    uint32_t state = 12345;
    for (auto& byte : noise.pixels) {
        // The pattern only supplies the size, as each byte is overwritten. The generator starts
        // from a fixed state, so a failure can be repeated. The top 8 bits are used because the
        // low bits of such a generator repeat after a short period.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    EXPECT_EQ(downsampleSrgb(noise.pixels, 255, 129, 127, 64), referenceDownsample(noise, 127, 64));
    // Every grey level survives a flat 2 x 2 average unchanged.
    for (int v = 0; v < 256; ++v) {
        const unsigned char b = static_cast<unsigned char>(v);
        // Four equal pixels go to linear light and back, so an error in either table or in the
        // rounding would move at least one of the 256 levels.
        const std::vector<unsigned char> flat = {b, b, b, 255, b, b, b, 255, b, b, b, 255, b, b, b, 255};
        ASSERT_EQ(downsampleSrgb(flat, 2, 2, 1, 1)[0], b) << v;
    }
}

TEST_F(Preparation, JobSystemGivesTheSameResultAsOneThread) {
    const Image image = patternImage(256, 200, 100);
    // 256 x 200 pixels make 64 x 50 blocks, each of 16 bytes because alpha is kept.
    std::vector<unsigned char> serial(64 * 50 * 16), parallel(serial.size());
    // This first pass runs with no job system, as SetUp left it, and is the reference for the
    // threaded one.
    compressLevel(image.pixels, 256, 200, true, serial.data());
    JobSystem jobs(4);
    configureForTest({}, &jobs);
    compressLevel(image.pixels, 256, 200, true, parallel.data());
    EXPECT_EQ(serial, parallel);
    const Image big = patternImage(600, 400, 77);
    const std::vector<unsigned char> down = downsampleSrgb(big.pixels, 600, 400, 300, 200);
    // Goes back to one thread for the comparison. It also makes the pipeline forget the pointer to
    // the local job system before that object is destroyed at the end of the test.
    configureForTest({});
    EXPECT_EQ(down, downsampleSrgb(big.pixels, 600, 400, 300, 200));
    configureForTest({});
}

TEST_F(Preparation, StatisticsCountEveryTextureAndBytesSaved) {
    const TextureCacheStats before = textureCacheStats();
    const PreparedTexture big = buildPreparedTexture(patternImage(1024, 1024), true);
    // Neither of these two is compressed: the first is too small, the second is linear. They raise
    // the other counter by 2.
    buildPreparedTexture(patternImage(8, 8), true);
    buildPreparedTexture(patternImage(64, 64), false);
    const TextureCacheStats after = textureCacheStats();
    EXPECT_EQ(after.compressed - before.compressed, 1u);
    EXPECT_EQ(after.uncompressed - before.uncompressed, 2u);
    uint64_t total = 0;
    for (uint32_t i = 0; i < 11; ++i) total += rhi::imageLevelSize(Format::BC1Srgb, 1024 >> i, 1024 >> i);
    EXPECT_EQ(big.data.size(), total);
    // The RGBA8 size is estimated as 4 bytes a texel times 4/3 for the mip chain, with the
    // division last: 16777216 / 3 = 5592405. The BC1 chain takes 699064 bytes, which leaves
    // 4893341 saved, compared to the byte.
    EXPECT_EQ(after.bytesSaved - before.bytesSaved, uint64_t(1024) * 1024 * 16 / 3 - total);

    TextureCacheStats shown;
    shown.compressed = 3;
    shown.diskHits = 4;
    shown.memoryHits = 2;
    // About 5.57 MiB, shown as 6, so the figure is rounded and not cut. The second row adds disk
    // and memory hits: 4 + 2 = 6.
    shown.bytesSaved = 5 * 1048576 + 600000;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Textures compressées", "3"}, {"Relues du cache", "6"}, {"Mémoire économisée", "6 Mo"}};
    EXPECT_EQ(describeTextureCacheStats(shown), rows);
}

}  // namespace
}  // namespace zv::test

/*
 * Test pictures are computed, encoded as PNG and written to a folder of the running test, then go
 * through the texture pipeline; its compressed blocks are decoded back to RGBA and compared with
 * the source channel by channel. The pipeline settings are shared by the whole process, so a test
 * sets them through configureForTest before it prepares a texture. The job system given there is
 * kept as a plain pointer. A test that passes one must configure again without it, or shut the
 * pipeline down, before that object is destroyed.
 */
#pragma once
// Shared by the texture tests: a scratch folder per test, a log capture,
// generated images, and a small BC1/BC3 decoder to look inside blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/Image.h"
#include "assets/TexturePipeline.h"
#include "core/Files.h"
#include "core/Log.h"
#include "support/LogCapture.h"

namespace zv::test {


// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
public:
    // The folder name joins the process id with the suite and test names, so tests run in parallel
    // processes do not share a folder. Two objects in one test would get the same path, and the
    // second would empty the folder of the first.
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("zv_tex_") + std::to_string(::getpid()) + "_" +
                           (info ? std::string(info->test_suite_name()) + "_" + info->name() : "x");
        // Names of parameterised tests contain slashes, which would otherwise turn one folder into
        // several nested ones.
        for (char& c : name)
            if (c == '/') c = '_';
        m_path = std::filesystem::temp_directory_path() / name;
        // Process ids are reused, so a run that was killed may have left a folder of the same name
        // behind.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() {
        // The overload with an error code does not throw when removal fails. An exception leaving
        // a destructor would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A colourful, deterministic picture; `alpha` sets every pixel's alpha.
inline Image patternImage(uint32_t width, uint32_t height, unsigned char alpha = 255, uint32_t seed = 1) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height * 4);
    // Unsigned arithmetic wraps around, so the same seed gives the same picture on every machine.
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            unsigned char* p = &image.pixels[(size_t(y) * width + x) * 4];
            // Red runs from 0 to 255 across the width, green likewise down the height: with 16
            // columns, column 7 gives 7 * 255 / 15 = 119. The lower bound of 1 avoids a division
            // by zero for an image one pixel wide or high.
            p[0] = static_cast<unsigned char>((x * 255) / std::max(1u, width - 1));
            p[1] = static_cast<unsigned char>((y * 255) / std::max(1u, height - 1));
            // Only blue depends on the seed, through an offset of 31 per step and a noise of 0 to
            // 15. Pictures of one size and different seeds thus differ in content.
            p[2] = static_cast<unsigned char>(((x ^ y) * 7 + (noise >> 28) + seed * 31) & 0xFF);
            p[3] = alpha;
        }
    }
    return image;
}

inline std::vector<unsigned char> pngOf(const Image& image) {
    return encodePng(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), image.pixels.data());
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    // A fatal GoogleTest assertion only returns from the function it stands in, which must be
    // void. After a failed write the calling test is marked failed but goes on.
    ASSERT_TRUE(writeFileBytes(path, bytes.data(), bytes.size()));
}

struct Rgba {
    int r, g, b, a;
};

// The 16 texels of an 8-byte BC1 colour block, row by row (opaque 4-colour mode).
inline std::array<Rgba, 16> decodeColorBlock(const unsigned char* block) {
    auto expand = [](uint16_t c) {
        const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        // The top bits are repeated at the bottom to widen 5 or 6 bits to 8, so that both ends of
        // the range are reached: 31 becomes 248 + 7 = 255, where a plain shift would stop at 248.
        return Rgba{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
    };
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    const Rgba e0 = expand(c0), e1 = expand(c1);
    std::array<Rgba, 4> palette{e0, e1,
                                Rgba{(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3, 255},
                                Rgba{(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3, 255}};
    if (c0 <= c1) palette[2] = Rgba{(e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2, 255};
    const uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    std::array<Rgba, 16> texels{};
    // Texel i uses bits 2i and 2i + 1, lowest first. Texel 5, in column 1 of row 1, is read from
    // bits 10 and 11.
    for (int i = 0; i < 16; ++i) texels[size_t(i)] = palette[(bits >> (2 * i)) & 3];
    return texels;
}

// The 16 alpha values of an 8-byte BC3 alpha block.
inline std::array<int, 16> decodeAlphaBlock(const unsigned char* block) {
    const int a0 = block[0], a1 = block[1];
    std::array<int, 8> palette{a0, a1};
    if (a0 > a1) {
        // A first end point larger than the second gives six steps between them: with 70 and 0 the
        // first step is 6 * 70 / 7 = 60. In the other order there are four steps, and the last two
        // entries are a plain 0 and 255.
        for (int i = 1; i < 7; ++i) palette[size_t(i + 1)] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i) palette[size_t(i + 1)] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // The 16 indices of 3 bits fill 48 bits and some cross a byte boundary, so the six bytes are
    // first joined, lowest first, into one 64-bit number.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    std::array<int, 16> values{};
    for (int i = 0; i < 16; ++i) values[size_t(i)] = palette[(bits >> (3 * i)) & 7];
    return values;
}

// Decodes level 0 of a BC1 (alpha false) or BC3 (alpha true) level into RGBA.
inline Image decodeBlockLevel(const unsigned char* data, uint32_t width, uint32_t height, bool alpha) {
    Image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height * 4);
    // Rounded up, because a partly covered block is stored whole: a width of 30 takes 8 blocks,
    // which span 32 columns.
    const uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const size_t blockBytes = alpha ? 16 : 8;
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            const unsigned char* block = data + (size_t(by) * blocksX + bx) * blockBytes;
            // A 16-byte BC3 block starts with its 8 alpha bytes and the colour part follows; a BC1
            // block is the colour part alone.
            const auto colors = decodeColorBlock(alpha ? block + 8 : block);
            std::array<int, 16> alphas{};
            alphas.fill(255);
            if (alpha) alphas = decodeAlphaBlock(block);
            for (uint32_t j = 0; j < 4; ++j) {
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t x = bx * 4 + k, y = by * 4 + j;
                    // Skips the padding texels of blocks that reach past the right or bottom edge,
                    // which have no place in the output.
                    if (x >= width || y >= height) continue;
                    unsigned char* p = &out.pixels[(size_t(y) * width + x) * 4];
                    const Rgba& c = colors[j * 4 + k];
                    p[0] = static_cast<unsigned char>(c.r);
                    p[1] = static_cast<unsigned char>(c.g);
                    p[2] = static_cast<unsigned char>(c.b);
                    p[3] = static_cast<unsigned char>(alphas[j * 4 + k]);
                }
            }
        }
    }
    return out;
}

// Largest per-channel difference between two images of the same size.
inline int maxChannelError(const Image& a, const Image& b) {
    int worst = 0;
    // Stops at the shorter image and does not report a difference in size, so a test that cares
    // must check the sizes itself.
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

// Settings for one test: compression on, the given cache folder, the given job system.
inline void configureForTest(const std::filesystem::path& cacheDir, JobSystem* jobs = nullptr, bool compress = true) {
    TexturePipelineConfig config;
    config.compress = compress;
    config.cacheDir = cacheDir;
    config.jobs = jobs;
    configureTexturePipeline(config);
    // Entries prepared for an earlier test would otherwise be found in memory and change the hit
    // counts of this one.
    clearTextureMemoryCache();
}

}  // namespace zv::test

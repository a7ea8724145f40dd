/*
 * Turns a decoded RGBA image into data ready for upload: either its pixels unchanged, with mips
 * left to the GPU, or a full BC1 or BC3 mip chain. buildPreparedTexture picks the route, then
 * alternates compressLevel and downsampleSrgb from one level to the next, averaging colours in
 * linear light through tables built at program start. Both steps may spread their rows over the
 * job system held in settings, and wait for it before returning. settings is read without a lock,
 * so it has to be in place before preparation begins; the shared stats are updated under
 * texturePipelineMutex().
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <stb_dxt.h>

#include "assets/TextureInternal.h"
#include "assets/TexturePipeline.h"
#include "core/JobSystem.h"
#include "core/Log.h"

namespace zv {
namespace {

TexturePipelineConfig settings;
TextureCacheStats stats;

const std::array<float, 256> srgbToLinear = [] {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) / 255.0f;
        table[size_t(i)] = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
    }
    return table;
}();

// The reference conversion, used only to build the thresholds. Adding 0.5 before truncation rounds
// to nearest: linear 0.5 gives about 187.5, hence byte 188.
unsigned char linearToSrgbExact(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    const float s = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return static_cast<unsigned char>(s * 255.0f + 0.5f);
}

// thresholds[k]: the smallest linear value whose sRGB byte is at least k. The
// conversion is monotonic, so a search over 255 floats gives exactly the
// formula's byte without a pow per channel, which would dominate mip building.
const std::array<float, 256> srgbThresholds = [] {
    std::array<float, 256> t{};
    uint32_t one;
    const float oneF = 1.0f;
    std::memcpy(&one, &oneF, 4);
    // t[0] stays 0. The search always has an answer, because hi starts at the bits of 1.0, whose
    // byte is 255.
    for (int k = 1; k < 256; ++k) {
        uint32_t lo = 0, hi = one;  // bit patterns of non-negative floats order like the floats
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            float c;
            std::memcpy(&c, &mid, 4);
            if (linearToSrgbExact(c) >= k) hi = mid;
            else lo = mid + 1;
        }
        std::memcpy(&t[size_t(k)], &lo, 4);
    }
    return t;
}();

// Where a search over the thresholds starts: the byte at the bottom of each of
// 8192 equal steps of linear light. A step spans less than one byte, so at
// most one threshold lies inside it and the search is a single comparison.
constexpr int kSrgbSteps = 8192;
// Has to stay below srgbThresholds, since tables in one file are initialised in the order they are
// defined. upper_bound counts the thresholds at or below c, and that count is the byte. The extra
// last entry serves c = 1.0, which lands on index 8192 and gives 255.
const std::array<unsigned char, kSrgbSteps + 1> srgbStepStart = [] {
    std::array<unsigned char, kSrgbSteps + 1> start{};
    for (int i = 0; i <= kSrgbSteps; ++i) {
        const float c = static_cast<float>(i) / static_cast<float>(kSrgbSteps);
        start[size_t(i)] = static_cast<unsigned char>(
            std::upper_bound(srgbThresholds.begin() + 1, srgbThresholds.end(), c) - (srgbThresholds.begin() + 1));
    }
    return start;
}();

// The clamp keeps the table index within 0 to 8192. Truncation picks the step at or below c, so
// the starting byte can be too low but not too high, and the loop only has to climb. The test
// against 255 stops it reading past the last threshold.
unsigned char linearToSrgbByte(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    unsigned value = srgbStepStart[size_t(c * static_cast<float>(kSrgbSteps))];
    while (value < 255 && srgbThresholds[value + 1] <= c) ++value;
    return static_cast<unsigned char>(value);
}

// The short side of an oblong image reaches 1 first and stays there: 256 x 64 at level 7 is 2 x 1.
uint32_t levelExtent(uint32_t size, uint32_t level) { return std::max(1u, size >> level); }

}  // namespace

namespace detail {

std::mutex& texturePipelineMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out the live counters without locking: the caller holds texturePipelineMutex() for as long
// as it uses the reference.
TextureCacheStats& textureStatsLocked() { return stats; }

// Replaces the job system alone and keeps the other settings. With null, the row work runs on the
// calling thread.
void setTexturePipelineJobs(JobSystem* jobs) { settings.jobs = jobs; }

}  // namespace detail

void configureTexturePipeline(const TexturePipelineConfig& config) { settings = config; }

const TexturePipelineConfig& texturePipelineConfig() { return settings; }

// Returns a copy made under the lock, so the counters belong to one moment.
TextureCacheStats textureCacheStats() {
    std::lock_guard lock(detail::texturePipelineMutex());
    return stats;
}

// Works on a snapshot, so it needs no lock. The hits are widened before the sum, and the saving is
// shown in units of 1048576 bytes: 3145728 reads "3 Mo".
std::vector<std::pair<std::string, std::string>> describeTextureCacheStats(const TextureCacheStats& s) {
    return {{"Textures compressées", fmt::format("{}", s.compressed)},
            {"Relues du cache", fmt::format("{}", uint64_t(s.diskHits) + s.memoryHits)},
            {"Mémoire économisée", fmt::format("{:.0f} Mo", static_cast<double>(s.bytesSaved) / 1048576.0)}};
}

// Halves the larger side, rounding down, until it reaches 1: 300, 150, 75, 37, 18, 9, 4, 2, 1
// makes 9 levels.
uint32_t fullMipCount(uint32_t width, uint32_t height) {
    uint32_t count = 1;
    for (uint32_t m = std::max(width, height); m > 1; m /= 2) ++count;
    return count;
}

// Gives no value for a zero or oversized side, a mip count outside 1 to the full chain, or an
// uncompressed format without a pixel size. The bounds are tested before the loop, which keeps the
// level shifts small.
std::optional<uint64_t> preparedDataSize(rhi::Format format, uint32_t width, uint32_t height, uint32_t mips) {
    if (width == 0 || height == 0 || width > kMaxTextureDimension || height > kMaxTextureDimension) return {};
    if (mips == 0 || mips > fullMipCount(width, height)) return {};
    if (!rhi::isBlockCompressed(format) && rhi::formatBytesPerPixel(format) == 0) return {};
    uint64_t total = 0;
    for (uint32_t i = 0; i < mips; ++i)
        total += rhi::imageLevelSize(format, levelExtent(width, i), levelExtent(height, i));
    return total;
}

// Writes blocksX * blocksY blocks to out, which must have room for them: 18 x 18 pixels make 5 x 5
// blocks, so 200 bytes without alpha and 400 with it.
void compressLevel(const std::vector<unsigned char>& rgba, unsigned width, unsigned height, bool alpha,
                   unsigned char* out) {
    const unsigned blocksX = (width + 3) / 4;
    const unsigned blocksY = (height + 3) / 4;
    const size_t blockBytes = alpha ? 16 : 8;
    const unsigned char* src = rgba.data();
    // Each block has its own place in out, worked out from its coordinates, so ranges of rows can
    // run on several threads without sharing anything they write.
    auto rows = [=](unsigned first, unsigned last) {
        unsigned char block[64];
        for (unsigned by = first; by < last; ++by) {
            for (unsigned bx = 0; bx < blocksX; ++bx) {
                // Edge blocks repeat the last column and row.
                for (unsigned j = 0; j < 4; ++j) {
                    const size_t row = std::min(height - 1, 4 * by + j);
                    for (unsigned k = 0; k < 4; ++k) {
                        const size_t column = std::min(width - 1, 4 * bx + k);
                        std::memcpy(block + (j * 4 + k) * 4, src + (row * width + column) * 4, 4);
                    }
                }
                stb_compress_dxt_block(out + (size_t(by) * blocksX + bx) * blockBytes, block, alpha ? 1 : 0,
                                       STB_DXT_HIGHQUAL);
            }
        }
    };
    JobSystem* jobs = settings.jobs;
    // Small levels are cheaper inline than as jobs.
    if (jobs && blocksY >= 16) {
        // The rows point into the caller's buffers, so the wait must end before this returns.
        JobCounter counter;
        jobs->parallelFor(counter, blocksY, 8, rows);
        jobs->wait(counter);
    } else {
        rows(0, blocksY);
    }
}

// Averages 2 x 2 source pixels in linear light, so that mips keep their brightness: two black and
// two white pixels average to 0.5, stored as 188 rather than 128.
std::vector<unsigned char> downsampleSrgb(const std::vector<unsigned char>& src, unsigned srcWidth,
                                          unsigned srcHeight, unsigned width, unsigned height) {
    std::vector<unsigned char> out(size_t(width) * height * 4);
    const unsigned char* in = src.data();
    unsigned char* dst = out.data();
    auto rows = [=](unsigned first, unsigned last) {
        for (unsigned y = first; y < last; ++y) {
            // When a side is already 1 the second sample falls back on the first, which then
            // counts twice.
            const size_t y0 = std::min(2 * y, srcHeight - 1), y1 = std::min(2 * y + 1, srcHeight - 1);
            for (unsigned x = 0; x < width; ++x) {
                const size_t x0 = std::min(2 * x, srcWidth - 1), x1 = std::min(2 * x + 1, srcWidth - 1);
                const unsigned char* p[4] = {in + (y0 * srcWidth + x0) * 4, in + (y0 * srcWidth + x1) * 4,
                                             in + (y1 * srcWidth + x0) * 4, in + (y1 * srcWidth + x1) * 4};
                unsigned char* o = dst + (size_t(y) * width + x) * 4;
                for (int c = 0; c < 3; ++c) {
                    const float sum = srgbToLinear[p[0][c]] + srgbToLinear[p[1][c]] + srgbToLinear[p[2][c]] +
                                      srgbToLinear[p[3][c]];
                    o[c] = linearToSrgbByte(sum * 0.25f);
                }
                // Alpha is coverage, not light: averaged as stored.
                const float alphaSum = static_cast<float>(p[0][3] + p[1][3] + p[2][3] + p[3][3]);
                o[3] = static_cast<unsigned char>(alphaSum * 0.25f + 0.5f);
            }
        }
    };
    // Each output pixel depends only on the source, so rows split freely.
    JobSystem* jobs = settings.jobs;
    if (jobs && height >= 128) {
        JobCounter counter;
        jobs->parallelFor(counter, height, 32, rows);
        jobs->wait(counter);
    } else {
        rows(0, height);
    }
    return out;
}

// Expects tightly packed pixels of four bytes. An image that is not sRGB, or has a side under 16,
// stays uncompressed.
PreparedTexture buildPreparedTexture(const Image& image, bool srgb) {
    PreparedTexture result;
    const uint32_t W = image.width, H = image.height;
    result.width = W;
    result.height = H;
    ENGINE_CHECK(image.pixels.size() == size_t(W) * H * 4);

    if (!settings.compress || !srgb || W < 16 || H < 16) {
        result.format = srgb ? rhi::Format::RGBA8Srgb : rhi::Format::RGBA8;
        result.gpuMips = true;
        result.data = image.pixels;
        std::lock_guard lock(detail::texturePipelineMutex());
        stats.uncompressed += 1;
        return result;
    }

    bool alpha = false;
    // Looks at alpha bytes only. Values from 250 to 255 count as opaque, and a single pixel at 249
    // is enough to choose the format with alpha, which takes twice the space.
    for (size_t i = 3; i < image.pixels.size(); i += 4) {
        if (image.pixels[i] < 250) {
            alpha = true;
            break;
        }
    }
    result.format = alpha ? rhi::Format::BC3Srgb : rhi::Format::BC1Srgb;
    result.mips = fullMipCount(W, H);
    uint64_t total = 0;
    // Must add up the same sizes as the loop below writes. Halving step by step and shifting by
    // the level give equal extents, so the last offset ends at total.
    for (uint32_t i = 0; i < result.mips; ++i)
        total += rhi::imageLevelSize(result.format, levelExtent(W, i), levelExtent(H, i));
    result.data.resize(total);

    // Each level is filtered from the previous one, never from level 0.
    std::vector<unsigned char> level;
    const std::vector<unsigned char>* current = &image.pixels;
    uint32_t w = W, h = H;
    size_t offset = 0;
    for (uint32_t i = 0; i < result.mips; ++i) {
        compressLevel(*current, w, h, alpha, result.data.data() + offset);
        offset += rhi::imageLevelSize(result.format, w, h);
        if (i + 1 == result.mips) break;
        const uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        // current may point at level itself: the new pixels are built in a separate vector and
        // replace level only once the call has returned.
        level = downsampleSrgb(*current, w, h, nw, nh);
        current = &level;
        w = nw;
        h = nh;
    }

    // Four bytes per pixel, times 4/3 for the mips. A 1024 x 1024 image would take 5592405 bytes
    // against 699064 in BC1, so 4893341 count as saved. The test below keeps the unsigned
    // difference from wrapping.
    const uint64_t rgbaWithMips = uint64_t(W) * H * 16 / 3;
    std::lock_guard lock(detail::texturePipelineMutex());
    stats.compressed += 1;
    if (rgbaWithMips > total) stats.bytesSaved += rgbaWithMips - total;
    return result;
}

}  // namespace zv

#pragma once
// Texture preparation shared by every texture of the engine: decoded images
// become the exact bytes the device uploads (block-compressed sRGB colour
// with a CPU mip chain, or RGBA8 with a GPU-built chain), with a disk cache
// of compressed results and an in-memory hand-over point for textures that
// the prefetch thread prepared ahead of use.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/Image.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv {

class JobSystem;
namespace rhi {
class Device;
}

// Largest texture width or height (the 2D image limit of the devices we run on).
inline constexpr uint32_t kMaxTextureDimension = 16384;

struct TexturePipelineConfig {
    bool compress = true;            // block-compress sRGB colour textures
    std::filesystem::path cacheDir;  // where ".zvtex" files live; empty: no disk cache
    JobSystem* jobs = nullptr;       // compresses block rows in parallel; null: calling thread only
};

struct TextureCacheStats {
    uint32_t compressed = 0;    // textures block-compressed here
    uint32_t diskHits = 0;      // textures read back from ".zvtex" files
    uint32_t memoryHits = 0;    // textures taken from the in-memory cache
    uint32_t uncompressed = 0;  // textures left as RGBA8
    uint64_t bytesSaved = 0;    // estimated RGBA8-with-mips size minus compressed size
};

// A texture ready for upload. `data` holds the levels back to back, level 0
// first, each exactly rhi::imageLevelSize bytes of its size.
struct PreparedTexture {
    rhi::Format format = rhi::Format::RGBA8;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mips = 1;     // levels stored in data
    bool gpuMips = false;  // true: data is level 0 only and the device builds the chain
    std::vector<unsigned char> data;
};

// Copies the settings; called once at start-up before any texture is made.
void configureTexturePipeline(const TexturePipelineConfig& config);
const TexturePipelineConfig& texturePipelineConfig();
TextureCacheStats textureCacheStats();
// The statistics as the statistics window shows them: (label, value) rows,
// "Textures compressées", "Relues du cache" (disk and memory) and "Mémoire économisée".
std::vector<std::pair<std::string, std::string>> describeTextureCacheStats(const TextureCacheStats& stats);

// Levels of a full chain down to 1 x 1 for a width x height level 0.
uint32_t fullMipCount(uint32_t width, uint32_t height);
// Bytes that `mips` levels of the given format and size take, or nothing
// when the texture is not one the device could create from that data.
std::optional<uint64_t> preparedDataSize(rhi::Format format, uint32_t width, uint32_t height, uint32_t mips);

// sRGB colour of at least 16 x 16 (with compression on) becomes BC1, or BC3
// when any alpha is below 250, with its whole mip chain; everything else
// stays RGBA8 and the device builds the chain.
PreparedTexture buildPreparedTexture(const Image& image, bool srgb);
// Block-compresses one RGBA8 level (rows packed) into `out`: BC3 with alpha, else BC1.
void compressLevel(const std::vector<unsigned char>& rgba, unsigned width, unsigned height, bool alpha,
                   unsigned char* out);
// The next mip level: a 2 x 2 box filter, colour averaged in linear light.
std::vector<unsigned char> downsampleSrgb(const std::vector<unsigned char>& src, unsigned srcWidth,
                                          unsigned srcHeight, unsigned width, unsigned height);

// Textures from encoded image bytes; the null handle when the file cannot be
// read or the bytes are not an image.
rhi::TextureHandle createTextureFromFile(rhi::Device& device, const std::filesystem::path& file, bool srgb,
                                         const std::string& name);
rhi::TextureHandle createTextureFromMemory(rhi::Device& device, const unsigned char* data, size_t size, bool srgb,
                                           const std::string& name);
rhi::TextureHandle createTextureFromPrepared(rhi::Device& device, const PreparedTexture& texture,
                                             const std::string& name);
rhi::TextureDesc preparedTextureDesc(const PreparedTexture& texture, const std::string& name);

// The memory cache first, then the disk cache, then decoding.
std::optional<PreparedTexture> prepareTexture(const unsigned char* data, size_t size, bool srgb);
// The disk cache, else decoding and preparing (compressed results are stored on disk).
std::shared_ptr<PreparedTexture> loadOrPrepareTexture(uint64_t key, const unsigned char* data, size_t size,
                                                      bool srgb);
// Removes and returns the memory cache's entry for the key, or null.
std::shared_ptr<PreparedTexture> takePreparedTexture(uint64_t key);
// Prepares the bytes into the memory cache unless their key is already there.
void warmPreparedTexture(std::vector<unsigned char> bytes, bool srgb);
// Drops every prepared texture nobody took.
void clearTextureMemoryCache();
size_t textureMemoryCacheSize();

// Stops the prefetch thread (queued work is dropped), forgets the job system
// and empties the memory cache. After it no preload runs in this process.
void shutdownTexturePipeline();

}  // namespace zv

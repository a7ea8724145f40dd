/*
 * Turns encoded image bytes into device textures, going through an in-memory map and the disk
 * cache before decoding. createTextureFromFile feeds createTextureFromMemory, which gets a
 * prepared texture from prepareTexture and uploads it with createTextureFromPrepared.
 * warmPreparedTexture fills the map ahead of use through the same loadOrPrepareTexture, so both
 * routes prepare a texture alike. The map and the statistics share one mutex, which is released
 * during the slow work.
 */
#include "assets/TexturePipeline.h"

#include <limits>
#include <unordered_map>

#include "assets/TextureCache.h"
#include "assets/TextureInternal.h"
#include "core/Files.h"
#include "core/Log.h"
#include "rhi/vulkan/Device.h"

namespace zv {
namespace {

// Hand-over point from the prefetch thread: entries leave when taken.
std::unordered_map<uint64_t, std::shared_ptr<PreparedTexture>>& memoryCache() {
    // Hold texturePipelineMutex for as long as the returned reference is in use.
    static std::unordered_map<uint64_t, std::shared_ptr<PreparedTexture>> cache;
    return cache;
}

}  // namespace

// Call it without holding texturePipelineMutex: a disk hit locks it here, and a std::mutex cannot
// be locked twice by one thread. The key must come from these same bytes and srgb, since the
// result is stored under it.
std::shared_ptr<PreparedTexture> loadOrPrepareTexture(uint64_t key, const unsigned char* data, size_t size,
                                                      bool srgb) {
    if (std::optional<PreparedTexture> cached = readTextureCache(key)) {
        {
            std::lock_guard lock(detail::texturePipelineMutex());
            detail::textureStatsLocked().diskHits += 1;
        }
        return std::make_shared<PreparedTexture>(std::move(*cached));
    }
    // The decoder takes a 32-bit signed size, which the cast below would otherwise distort.
    if (size > size_t(std::numeric_limits<int32_t>::max())) return nullptr;
    std::optional<Image> image = decodeImage(data, static_cast<int32_t>(size));
    if (!image) return nullptr;
    auto texture = std::make_shared<PreparedTexture>(buildPreparedTexture(*image, srgb));
    // Frees the decoded pixels before the file is written, which lowers peak memory.
    image.reset();
    // Uncompressed results are not stored, so those images are decoded again in each run.
    if (rhi::isBlockCompressed(texture->format)) writeTextureCache(key, *texture);
    return texture;
}

// An entry can be taken once; a second request for the key returns null and goes on to the disk
// cache or the decoder.
std::shared_ptr<PreparedTexture> takePreparedTexture(uint64_t key) {
    std::lock_guard lock(detail::texturePipelineMutex());
    auto& cache = memoryCache();
    const auto it = cache.find(key);
    if (it == cache.end()) return nullptr;
    // Moved out first, because erase destroys the entry.
    std::shared_ptr<PreparedTexture> texture = std::move(it->second);
    cache.erase(it);
    detail::textureStatsLocked().memoryHits += 1;
    return texture;
}

std::optional<PreparedTexture> prepareTexture(const unsigned char* data, size_t size, bool srgb) {
    const uint64_t key = textureContentKey(data, size, srgb);
    std::shared_ptr<PreparedTexture> texture = takePreparedTexture(key);
    // Does not wait for a prefetch of the same image still in progress. Both then do the work, and
    // the prefetched copy stays in the map until it is taken or cleared.
    if (!texture) texture = loadOrPrepareTexture(key, data, size, srgb);
    if (!texture) return std::nullopt;
    // Nobody else holds it any more: its pixels move, they are not copied.
    return std::move(*texture);
}

void warmPreparedTexture(std::vector<unsigned char> bytes, bool srgb) {
    const uint64_t key = textureContentKey(bytes.data(), bytes.size(), srgb);
    {
        // The lock covers only the lookup, so that preparing does not block other threads.
        std::lock_guard lock(detail::texturePipelineMutex());
        if (memoryCache().count(key)) return;
    }
    std::shared_ptr<PreparedTexture> texture = loadOrPrepareTexture(key, bytes.data(), bytes.size(), srgb);
    if (!texture) return;
    std::lock_guard lock(detail::texturePipelineMutex());
    // Another thread may have added the key since the lookup; its entry is replaced by one
    // prepared from the same key.
    memoryCache()[key] = std::move(texture);
}

void clearTextureMemoryCache() {
    std::unordered_map<uint64_t, std::shared_ptr<PreparedTexture>> dropped;
    {
        std::lock_guard lock(detail::texturePipelineMutex());
        // Exchanges the two maps without touching their entries, so the lock is held only briefly.
        dropped.swap(memoryCache());
    }
    // The pixels are freed outside the lock.
}

// The prefetch worker also calls this to have the map constructed before itself, and so destroyed
// after it; keep the access to memoryCache here.
size_t textureMemoryCacheSize() {
    std::lock_guard lock(detail::texturePipelineMutex());
    return memoryCache().size();
}

rhi::TextureDesc preparedTextureDesc(const PreparedTexture& texture, const std::string& name) {
    rhi::TextureDesc desc;
    desc.width = texture.width;
    desc.height = texture.height;
    desc.layers = 1;
    // With gpuMips the data holds level 0 only, and 0 leaves the chain to the device.
    desc.mips = texture.gpuMips ? 0 : texture.mips;
    desc.samples = 1;
    desc.format = texture.format;
    desc.kind = rhi::TextureKind::Tex2D;
    desc.usage = rhi::TextureUsage::Sampled;
    desc.name = name;
    return desc;
}

rhi::TextureHandle createTextureFromPrepared(rhi::Device& device, const PreparedTexture& texture,
                                             const std::string& name) {
    // The upload reads exactly the levels the description names; an image the
    // device cannot hold (a side above its limit) is refused here, not by a fatal device error.
    const std::optional<uint64_t> expected =
        preparedDataSize(texture.format, texture.width, texture.height, texture.gpuMips ? 1 : texture.mips);
    // A size that differs either way is refused; with too few bytes the upload would read past the
    // end of data. An RGBA8 texture of 256 x 256 with gpuMips must have 262144 bytes.
    if (!expected || *expected != texture.data.size()) {
        log(LogLevel::Warn, "Texture inutilisable : « {} » ({}x{})", name, texture.width, texture.height);
        return {};
    }
    return device.createTexture(preparedTextureDesc(texture, name), texture.data.data());
}

rhi::TextureHandle createTextureFromMemory(rhi::Device& device, const unsigned char* data, size_t size, bool srgb,
                                           const std::string& name) {
    std::optional<PreparedTexture> texture = prepareTexture(data, size, srgb);
    if (!texture) return {};
    return createTextureFromPrepared(device, *texture, name);
}

rhi::TextureHandle createTextureFromFile(rhi::Device& device, const std::filesystem::path& file, bool srgb,
                                         const std::string& name) {
    // The whole file is read even for a cached texture, because the key comes from its contents.
    // Copies of an image under different names therefore share one cache entry.
    const std::optional<std::vector<uint8_t>> bytes = readFileBytes(file);
    if (!bytes) return {};
    return createTextureFromMemory(device, bytes->data(), bytes->size(), srgb, name);
}

}  // namespace zv

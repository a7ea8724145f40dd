/*
 * Hands out bindless slots and works out device scores, image sizes, swapchain settings and the
 * validity of a pipeline cache file. Only the slot allocator keeps state between calls, and it
 * takes no lock; the other functions depend on their arguments alone. The cache functions form a
 * pair: wrapping puts a prefix before the driver's data, and checking reads that prefix back at
 * the same offsets, so a change to one layout must be made in both.
 */
#include "rhi/vulkan/DeviceDetail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Log.h"

namespace zv::rhi::detail {

// Takes freed slots before untouched ones; m_next only grows and marks the first index never
// handed out. After 0, 1 and 2 are given and 1 is released, the next call returns 1 and the one
// after it 3. An index must be released once per allocation, or two owners would receive it.
uint32_t BindlessAllocator::allocate() {
    if (!m_freed.empty()) {
        const uint32_t index = m_freed.back();
        m_freed.pop_back();
        return index;
    }
    ENGINE_CHECK(m_next < m_capacity);
    return m_next++;
}

std::optional<uint32_t> BindlessAllocator::tryAllocate() {
    // The exact opposite of what allocate() needs, so the check in there cannot fail on this path.
    if (m_freed.empty() && m_next >= m_capacity) return std::nullopt;
    return allocate();
}

// The returned strings are literals, so callers may keep the pointer and must not free it.
const char* resultName(int32_t result) {
    switch (result) {
        case 0: return "VK_SUCCESS";
        case 1: return "VK_NOT_READY";
        case 2: return "VK_TIMEOUT";
        case 3: return "VK_EVENT_SET";
        case 4: return "VK_EVENT_RESET";
        case 5: return "VK_INCOMPLETE";
        case -1: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case -2: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case -3: return "VK_ERROR_INITIALIZATION_FAILED";
        case -4: return "VK_ERROR_DEVICE_LOST";
        case -5: return "VK_ERROR_MEMORY_MAP_FAILED";
        case -6: return "VK_ERROR_LAYER_NOT_PRESENT";
        case -7: return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case -8: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case -9: return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case -10: return "VK_ERROR_TOO_MANY_OBJECTS";
        case -11: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
        case -12: return "VK_ERROR_FRAGMENTED_POOL";
        case -13: return "VK_ERROR_UNKNOWN";
        case -1000069000: return "VK_ERROR_OUT_OF_POOL_MEMORY";
        case -1000072003: return "VK_ERROR_INVALID_EXTERNAL_HANDLE";
        case -1000161000: return "VK_ERROR_FRAGMENTATION";
        case -1000257000: return "VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS";
        case 1000297000: return "VK_PIPELINE_COMPILE_REQUIRED";
        case -1000000000: return "VK_ERROR_SURFACE_LOST_KHR";
        case -1000000001: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
        case 1000001003: return "VK_SUBOPTIMAL_KHR";
        case -1000001004: return "VK_ERROR_OUT_OF_DATE_KHR";
        case -1000003001: return "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR";
        case -1000011001: return "VK_ERROR_VALIDATION_FAILED_EXT";
        case -1000012000: return "VK_ERROR_INVALID_SHADER_NV";
        case -1000023000: return "VK_ERROR_IMAGE_USAGE_NOT_SUPPORTED_KHR";
        case -1000023001: return "VK_ERROR_VIDEO_PICTURE_LAYOUT_NOT_SUPPORTED_KHR";
        case -1000023002: return "VK_ERROR_VIDEO_PROFILE_OPERATION_NOT_SUPPORTED_KHR";
        case -1000023003: return "VK_ERROR_VIDEO_PROFILE_FORMAT_NOT_SUPPORTED_KHR";
        case -1000023004: return "VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR";
        case -1000023005: return "VK_ERROR_VIDEO_STD_VERSION_NOT_SUPPORTED_KHR";
        case -1000158000: return "VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT";
        case -1000174001: return "VK_ERROR_NOT_PERMITTED_KHR";
        case -1000255000: return "VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT";
        case 1000268000: return "VK_THREAD_IDLE_KHR";
        case 1000268001: return "VK_THREAD_DONE_KHR";
        case 1000268002: return "VK_OPERATION_DEFERRED_KHR";
        case 1000268003: return "VK_OPERATION_NOT_DEFERRED_KHR";
        case -1000338000: return "VK_ERROR_COMPRESSION_EXHAUSTED_EXT";
        default: return "VkResult inconnu";
    }
}

int32_t scoreDevice(uint32_t deviceType, uint32_t timestampValidBits) {
    int32_t score = 100;
    if (deviceType == kDeviceTypeDiscrete) score = 1000;
    else if (deviceType == kDeviceTypeCpu) score = 10;
    // The timestamp point only breaks ties within a device type: a software device with timestamps
    // scores 11, still below the 100 of one without them.
    return score + (timestampValidBits != 0 ? 1 : 0);
}

Extent fitOffscreenExtent(uint32_t width, uint32_t height, uint32_t maxSide, uint64_t memory, uint64_t allocation,
                          uint32_t bytesPerPixel, uint32_t largestBytesPerPixel) {
    // std::clamp needs its lower bound to be no greater than the upper one, which a maxSide of 0
    // would break.
    maxSide = std::max(maxSide, 1u);
    Extent e{std::clamp(width, 1u, maxSide), std::clamp(height, 1u, maxSide)};
    // With both bounds left out this stays at its maximum, and the clamped size is returned as it
    // is.
    uint64_t pixels = UINT64_MAX;
    if (bytesPerPixel != 0) pixels = std::min(pixels, memory / bytesPerPixel);
    if (largestBytesPerPixel != 0) pixels = std::min(pixels, allocation / largestBytesPerPixel);
    // A budget smaller than one pixel still gives a 1 × 1 image, never an empty one.
    pixels = std::max<uint64_t>(pixels, 1);
    if (uint64_t(e.width) * e.height <= pixels) return e;
    // The square root spreads the cut in area over both sides: 4000 × 2000 with room for 2,000,000
    // pixels gives a scale of 0.5, hence 2000 × 1000.
    const double scale = std::sqrt(double(pixels) / (double(e.width) * double(e.height)));
    // Lifting a side back to 1 can exceed the budget: 100 × 1 with room for 25 pixels becomes 50 ×
    // 1, which the loop below trims to 25 × 1.
    Extent fit{std::max(1u, uint32_t(double(e.width) * scale)), std::max(1u, uint32_t(double(e.height) * scale))};
    // Rounding may leave a pixel row too many: take from the longer side.
    while (uint64_t(fit.width) * fit.height > pixels && (fit.width > 1 || fit.height > 1))
        (fit.width >= fit.height ? fit.width : fit.height) -= 1;
    return fit;
}

uint64_t targetMemoryShare(uint64_t freeMemory, bool softwareDevice) { return freeMemory / (softwareDevice ? 8 : 2); }

uint32_t swapchainImageCount(uint32_t minImageCount, uint32_t maxImageCount) {
    // A minimum of 2 gives 3 images and a minimum of 3 gives 4; the surface's maximum is applied
    // last, so 2 with a maximum of 2 stays at 2.
    uint32_t count = std::max(minImageCount + 1, 3u);
    if (maxImageCount != 0) count = std::min(count, maxImageCount);
    return count;
}

uint32_t choosePresentMode(bool vsync, const std::vector<uint32_t>& offered) {
    // Vulkan requires every presentable surface to offer FIFO, so it is returned here and as the
    // last resort without searching the list.
    if (vsync) return kPresentFifo;
    const auto has = [&](uint32_t m) { return std::find(offered.begin(), offered.end(), m) != offered.end(); };
    if (has(kPresentMailbox)) return kPresentMailbox;
    if (has(kPresentImmediate)) return kPresentImmediate;
    return kPresentFifo;
}

const char* presentModeName(uint32_t mode) {
    if (mode == kPresentFifo) return "synchro verticale";
    if (mode == kPresentMailbox) return "mailbox";
    // Any value other than the two above ends here, not just the immediate mode.
    return "immédiat";
}

namespace {

constexpr uint8_t kCacheMagic[4] = {'Z', 'V', 'P', 'C'};

uint64_t fnv1a(const uint8_t* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

// Assembled byte by byte, lowest first, so neither alignment nor the host's byte order matters: 01
// 02 00 00 reads as 513.
uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

PipelineCacheCheck checkPipelineCacheFile(const std::vector<uint8_t>& file, uint32_t vendorId, uint32_t deviceId,
                                          const uint8_t (&cacheUuid)[16]) {
    // The driver's header: length, version (1), vendor, device, cache UUID.
    constexpr size_t kDriverHeader = 32;
    // Must come first: the reads at fixed offsets below rely on these 48 bytes being there.
    if (file.size() < kPipelineCachePrefix + kDriverHeader) return PipelineCacheCheck::Damaged;
    if (std::memcmp(file.data(), kCacheMagic, 4) != 0) return PipelineCacheCheck::Damaged;
    const uint8_t* payload = file.data() + kPipelineCachePrefix;
    const size_t size = file.size() - kPipelineCachePrefix;
    // Equality rejects a file cut short as well as one with bytes added at its end.
    if (readU32(file.data() + 4) != size) return PipelineCacheCheck::Damaged;
    uint64_t hash = 0;
    for (int i = 0; i < 8; ++i) hash |= uint64_t(file[8 + size_t(i)]) << (8 * i);
    if (hash != fnv1a(payload, size)) return PipelineCacheCheck::Damaged;
    if (readU32(payload) < kDriverHeader || readU32(payload) > size || readU32(payload + 4) != 1)
        return PipelineCacheCheck::Damaged;
    // Compared only once the payload is known to be intact, so OtherDevice means a sound file made
    // for different hardware or another driver cache UUID, not corruption.
    if (readU32(payload + 8) != vendorId || readU32(payload + 12) != deviceId ||
        std::memcmp(payload + 16, cacheUuid, 16) != 0)
        return PipelineCacheCheck::OtherDevice;
    return PipelineCacheCheck::Valid;
}

std::vector<uint8_t> wrapPipelineCacheData(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(kCacheMagic, kCacheMagic + 4);
    out.reserve(kPipelineCachePrefix + size);
    // Field order fixes the offsets the check reads: size at 4, hash at 8, driver data at 16.
    putU32(out, uint32_t(size));
    const uint64_t hash = fnv1a(data, size);
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(hash >> (8 * i)));
    out.insert(out.end(), data, data + size);
    return out;
}

}  // namespace zv::rhi::detail

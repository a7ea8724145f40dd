#pragma once
// Pieces of the device's decisions that need no device: index tables, the
// GPU score, the swapchain's image count and present mode, result names.
// Plain integers stand for the Vulkan enumerations so tests need no driver.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zv::rhi::detail {

// Slots of one bindless table; returned indices are reused last in, first out.
class BindlessAllocator {
public:
    explicit BindlessAllocator(uint32_t capacity) : m_capacity(capacity) {}
    // A full table is a broken invariant.
    uint32_t allocate();
    // Nothing when the table is full.
    std::optional<uint32_t> tryAllocate();
    void release(uint32_t index) { m_freed.push_back(index); }
    uint32_t capacity() const { return m_capacity; }
    uint32_t freeCount() const { return m_capacity - m_next + static_cast<uint32_t>(m_freed.size()); }

private:
    uint32_t m_capacity;
    uint32_t m_next = 0;
    std::vector<uint32_t> m_freed;
};

// Name of a VkResult as the standard spells it, "VkResult inconnu" otherwise.
const char* resultName(int32_t result);

// VkPhysicalDeviceType values.
constexpr uint32_t kDeviceTypeDiscrete = 2;
constexpr uint32_t kDeviceTypeCpu = 4;
// Discrete 1000, software 10, others 100; +1 with timestamps. A software
// device only wins when nothing else qualifies.
int32_t scoreDevice(uint32_t deviceType, uint32_t timestampValidBits);

// minImageCount + 1, at least 3, at most maxImageCount when that is non-zero.
uint32_t swapchainImageCount(uint32_t minImageCount, uint32_t maxImageCount);

// The off-screen back buffer's size: each side brought into 1..maxSide, then,
// keeping that aspect ratio, the largest size at which the targets sized like
// it take at most `memory` bytes together and `allocation` bytes each
// (bytes per pixel of all of them and of the largest; 0 leaves that bound out).
struct Extent {
    uint32_t width = 0;
    uint32_t height = 0;
};
Extent fitOffscreenExtent(uint32_t width, uint32_t height, uint32_t maxSide, uint64_t memory, uint64_t allocation,
                          uint32_t bytesPerPixel, uint32_t largestBytesPerPixel);

// Of a device's memory, what its targets sized like the back buffer may take:
// half of what its heap has free, an eighth on a software device, whose
// memory is the whole system's.
uint64_t targetMemoryShare(uint64_t freeMemory, bool softwareDevice);

// VkPresentModeKHR values.
constexpr uint32_t kPresentImmediate = 0;
constexpr uint32_t kPresentMailbox = 1;
constexpr uint32_t kPresentFifo = 2;
uint32_t choosePresentMode(bool vsync, const std::vector<uint32_t>& offered);
// "synchro verticale", "mailbox" or "immédiat".
const char* presentModeName(uint32_t mode);

// A pipeline cache file: a 16-byte prefix (magic "ZVPC", payload size, FNV-1a
// hash of the payload) and the driver's data, whose own header names the
// device it was made on.
enum class PipelineCacheCheck { Valid, Damaged, OtherDevice };
PipelineCacheCheck checkPipelineCacheFile(const std::vector<uint8_t>& file, uint32_t vendorId, uint32_t deviceId,
                                          const uint8_t (&cacheUuid)[16]);
std::vector<uint8_t> wrapPipelineCacheData(const uint8_t* data, size_t size);
// The driver's data inside a file that checkPipelineCacheFile accepted.
constexpr size_t kPipelineCachePrefix = 16;

}  // namespace zv::rhi::detail

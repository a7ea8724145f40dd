// Creation-time uploads through the staging ring: pieces are copied into a
// persistently mapped ring, their GPU copies recorded into batches, and each
// batch submitted without waiting. The CPU waits only for ring space, so it
// stages the next upload while the GPU (a CPU thread of its own on a software
// driver) makes the previous copies.

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rhi/vulkan/VulkanInternal.h"

namespace zv::rhi {

void streamCopy(void* target, const void* source, size_t size) {
#if defined(__SSE2__)
    // Below this the bytes may as well stay cached. The C library's own copy
    // streams only from a threshold taken from the cache size it detects,
    // which a virtual machine can report as hundreds of MiB.
    constexpr size_t kStreamFrom = 256u << 10;
    if (size >= kStreamFrom) {
        auto* to = static_cast<uint8_t*>(target);
        const auto* from = static_cast<const uint8_t*>(source);
        // Whole cache lines of the target only: a partial line would be read first.
        const size_t head = (64 - (reinterpret_cast<uintptr_t>(to) & 63)) & 63;
        std::memcpy(to, from, head);
        to += head;
        from += head;
        size -= head;
        const size_t body = size & ~size_t(63);
        for (size_t i = 0; i < body; i += 64) {
            // A source larger than the caches streams in from memory ahead of its use.
            _mm_prefetch(reinterpret_cast<const char*>(from + i + 512), _MM_HINT_T0);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32));
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 48), e);
        }
        // The streamed bytes are visible before whatever tells the GPU about them.
        _mm_sfence();
        std::memcpy(to + body, from + body, size - body);
        return;
    }
#endif
    std::memcpy(target, source, size);
}

void Device::Impl::createUploadContext() {
    auto pi = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pi.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pi.queueFamilyIndex = queueFamily;
    ZV_VK_CHECK(vkCreateCommandPool(device, &pi, nullptr, &uploadPool));
}

static_assert(Device::Impl::kUploadPieceSize <= Device::Impl::kUploadRingSize / 2,
              "a piece moved past the ring's end must fit before the oldest bytes still in use");

void Device::Impl::waitOldestUpload() {
    ENGINE_CHECK(uploadInFlight > 0);
    UploadBatch& b = uploadBatches[uploadOldest];
    ZV_VK_CHECK(vkWaitForFences(device, 1, &b.fence, VK_TRUE, UINT64_MAX));
    ZV_VK_CHECK(vkResetFences(device, 1, &b.fence));
    uploadTail = b.end;
    uploadOldest = (uploadOldest + 1) % kUploadBatchCount;
    --uploadInFlight;
}

void Device::Impl::drainUploads() {
    flushUploads();
    while (uploadInFlight > 0) waitOldestUpload();
}

VkCommandBuffer Device::Impl::stageUpload(const void* data, uint64_t size, VkBuffer& ringBuffer,
                                          uint64_t& ringOffset) {
    ENGINE_CHECK(size > 0 && size <= kUploadPieceSize);
    // A ring made small after the start-up grows when a piece needs more.
    if (uploadRing && size > uploadRingSize / 2) {
        drainUploads();
        destroyUploadRing();
    }
    if (!uploadRing) {
        if (stagingReleased)
            uploadRingSize = std::clamp(std::bit_ceil(2 * size), kSmallUploadRingSize, kUploadRingSize);
        auto bi = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        bi.size = uploadRingSize;
        bi.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VmaAllocationCreateInfo ai{};
        ai.usage = VMA_MEMORY_USAGE_AUTO;
        // Its own memory: handed back, the driver can give it to what comes next.
        ai.flags = VMA_ALLOCATION_CREATE_HOST_ACCESS_SEQUENTIAL_WRITE_BIT | VMA_ALLOCATION_CREATE_MAPPED_BIT |
                   VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT;
        ai.requiredFlags = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        VmaAllocationInfo info{};
        ZV_VK_CHECK(vmaCreateBuffer(vma, &bi, &ai, &uploadRing, &uploadRingAlloc, &info));
        uploadRingData = static_cast<uint8_t*>(info.pMappedData);
        setObjectName(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(uploadRing), "staging ring");
        // The batches outlive a released ring.
        for (UploadBatch& b : uploadBatches) {
            if (b.fence) continue;
            auto ci = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
            ci.commandPool = uploadPool;
            ci.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            ci.commandBufferCount = 1;
            ZV_VK_CHECK(vkAllocateCommandBuffers(device, &ci, &b.cmd));
            auto fi = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
            ZV_VK_CHECK(vkCreateFence(device, &fi, nullptr, &b.fence));
        }
    }
    // Offsets stay aligned for any texel block and copy granularity; a piece
    // never wraps around the ring's end.
    constexpr uint64_t kAlign = 256;
    uint64_t start = (uploadHead + kAlign - 1) & ~(kAlign - 1);
    if (start / uploadRingSize != (start + size - 1) / uploadRingSize)
        start = (start / uploadRingSize + 1) * uploadRingSize;
    while (start + size > uploadTail + uploadRingSize) {
        // The batch being recorded holds the rest of the ring: it goes first.
        if (uploadInFlight == 0) flushUploads();
        waitOldestUpload();
    }
    if (!uploadRecording) {
        if (uploadInFlight == kUploadBatchCount) waitOldestUpload();
        const UploadBatch& b = recordingUpload();
        ZV_VK_CHECK(vkResetCommandBuffer(b.cmd, 0));
        auto bi = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        ZV_VK_CHECK(vkBeginCommandBuffer(b.cmd, &bi));
        uploadRecording = true;
        uploadBatchBytes = 0;
    }
    ringOffset = start % uploadRingSize;
    uploadLastFrame = frameNumber;
    streamCopy(uploadRingData + ringOffset, data, size);
    uploadHead = start + size;
    uploadBatchBytes += size;
    ringBuffer = uploadRing;
    return recordingUpload().cmd;
}

void Device::Impl::uploadToBuffer(VkBuffer target, uint64_t offset, const void* data, uint64_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint64_t done = 0; done < size;) {
        const uint64_t n = std::min(size - done, kUploadPieceSize);
        VkBuffer ring = VK_NULL_HANDLE;
        uint64_t ringOffset = 0;
        VkCommandBuffer cmd = stageUpload(bytes + done, n, ring, ringOffset);
        const VkBufferCopy region{ringOffset, offset + done, n};
        vkCmdCopyBuffer(cmd, ring, target, 1, &region);
        done += n;
        if (done < size) submitUploadsIfFull();
    }
}

void Device::Impl::submitUploadsIfFull() {
    if (uploadRecording && uploadBatchBytes >= kUploadSubmitBytes) flushUploads();
}

void Device::Impl::flushUploads() {
    if (!uploadRecording) return;
    UploadBatch& b = recordingUpload();
    // Later submissions on this queue see the copies' writes.
    memoryBarrier(b.cmd, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
    ZV_VK_CHECK(vkEndCommandBuffer(b.cmd));
    auto ci = vkStruct<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
    ci.commandBuffer = b.cmd;
    auto si = vkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    si.commandBufferInfoCount = 1;
    si.pCommandBufferInfos = &ci;
    ZV_VK_CHECK(vkQueueSubmit2(queue, 1, &si, b.fence));
    b.end = uploadHead;
    uploadRecording = false;
    ++uploadInFlight;
}

void Device::Impl::releaseIdleUploadRing() {
    if (!uploadRing || uploadRecording || frameNumber < uploadLastFrame + kUploadRingIdleFrames) return;
    while (uploadInFlight > 0 && vkGetFenceStatus(device, uploadBatches[uploadOldest].fence) == VK_SUCCESS)
        waitOldestUpload();
    if (uploadInFlight == 0) freeRingBuffer();
}

// Once no batch reads it; the batches stay for the next ring.
void Device::Impl::freeRingBuffer() {
    if (uploadRing) vmaDestroyBuffer(vma, uploadRing, uploadRingAlloc);
    uploadRing = VK_NULL_HANDLE;
    uploadRingAlloc = VK_NULL_HANDLE;
    uploadRingData = nullptr;
    // Positions count from the ring's making.
    uploadHead = uploadTail = uploadBatchBytes = 0;
}

uint64_t Device::stagingBytes() const { return m_impl->uploadRing ? m_impl->uploadRingSize : 0; }

// After the device is idle.
void Device::Impl::destroyUploadRing() {
    for (UploadBatch& b : uploadBatches) {
        if (b.fence) vkDestroyFence(device, b.fence, nullptr);
        if (b.cmd) vkFreeCommandBuffers(device, uploadPool, 1, &b.cmd);
        b = {};
    }
    freeRingBuffer();
    uploadInFlight = 0;
    uploadOldest = 0;
    uploadRecording = false;
}

void Device::releaseStagingMemory() {
    Impl& d = *m_impl;
    d.stagingReleased = true;
    if (!d.uploadRing) return;
    d.drainUploads();
    d.destroyUploadRing();
}

}  // namespace zv::rhi

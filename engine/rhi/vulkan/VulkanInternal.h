#pragma once
// The device's implementation record, shared by the device's source files
// only. Nothing outside engine/rhi/vulkan includes this header.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define VMA_STATIC_VULKAN_FUNCTIONS 0
#define VMA_DYNAMIC_VULKAN_FUNCTIONS 1
#include <volk.h>
#include <vk_mem_alloc.h>

#include "core/Handle.h"
#include "core/JobSystem.h"
#include "core/Log.h"
#include "rhi/vulkan/CommandList.h"
#include "rhi/vulkan/Device.h"
#include "rhi/vulkan/DeviceDetail.h"
#include "rhi/vulkan/MemoryWarmer.h"

namespace zv::rhi {

namespace detail {
[[noreturn]] void vulkanFailure(const char* callText, VkResult result, const char* file, int line);
}

// Every Vulkan or allocator call that can fail; the text of the call is the message.
#define ZV_VK_CHECK(call)                                                                            \
    do {                                                                                             \
        const VkResult zvVkResult_ = (call);                                                         \
        if (zvVkResult_ != VK_SUCCESS) [[unlikely]]                                                  \
            ::zv::rhi::detail::vulkanFailure(#call, zvVkResult_, __FILE__, __LINE__);                \
    } while (0)

// A Vulkan structure with its type set and every other member zeroed.
template <typename T>
T vkStruct(VkStructureType type, void* next = nullptr) {
    T value{};
    value.sType = type;
    value.pNext = next;
    return value;
}

struct BufferRecord {
    VkBuffer buffer = VK_NULL_HANDLE;
    VmaAllocation alloc = VK_NULL_HANDLE;
    void* mapped = nullptr;
    BufferDesc desc;
    int32_t bindlessIndex = -1;
};

// A batch of staged copies: one command buffer, submitted at once; the ring
// bytes it read are free again once its fence has signalled.
struct UploadBatch {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    uint64_t end = 0;  // ring position past its last byte
};

struct TextureRecord {
    VkImage image = VK_NULL_HANDLE;
    VmaAllocation alloc = VK_NULL_HANDLE;  // null for images the record does not own
    VkImageView view = VK_NULL_HANDLE;     // all mips and layers, for sampling
    VkImageView storageView = VK_NULL_HANDLE;
    std::vector<VkImageView> targetViews;  // layers x mips, created on first use
    TextureDesc desc;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    TextureState state = TextureState::Undefined;
    int32_t sampledIndex = -1;
    int32_t storageIndex = -1;
    bool ownsImage = true;
    void* warmMapped = nullptr;  // mapped for the target warmer until destroyed
};

struct PipelineRecord {
    VkPipeline pipeline = VK_NULL_HANDLE;
    PipelineDesc desc;
    // Its first use could not make it: not tried again before a shader reload.
    bool failed = false;
    // Counted once among the pipelines that could not be made.
    bool counted = false;
};

struct TimerScope {
    std::string name;
    uint32_t beginQuery = 0;
    uint32_t endQuery = 0;
};

struct FrameContext {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkSemaphore acquired = VK_NULL_HANDLE;
    VkQueryPool queries = VK_NULL_HANDLE;
    uint32_t queryCount = 0;
    std::vector<TimerScope> scopes;
};

struct DeferredDestruction {
    uint64_t frame = 0;
    std::function<void()> action;
};

constexpr uint32_t kTimestampQueries = 128;
constexpr uint32_t kPushConstantBytes = 128;

struct Device::Impl {
    DeviceDesc desc;
    Window* window = nullptr;
    bool headless = true;
    bool debugUtils = false;
    bool portability = false;
    bool validationLayer = false;
    bool blockCompression = false;
    bool samplerAnisotropy = false;
    // A software driver's targets live in the process's memory: their pages
    // are faulted in ahead of the rasteriser.
    bool warmTargets = false;
    MemoryWarmer targetWarmer;
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    bool memoryBudget = false;     // VK_EXT_memory_budget: the heaps' free memory can be asked
    uint64_t targetMemory = 0;     // what the back buffer's targets may take (headless)
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VmaAllocator vma = VK_NULL_HANDLE;
    bool timestamps = false;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkSampler samplers[4] = {};
    VkSampler shadowSampler = VK_NULL_HANDLE;
    detail::BindlessAllocator textureIndices{4096};
    detail::BindlessAllocator arrayIndices{4096};
    detail::BindlessAllocator cubeIndices{4096};
    detail::BindlessAllocator bufferIndices{8192};
    detail::BindlessAllocator storageImageIndices{512};
    HandlePool<TextureRecord, TextureTag> textures;
    HandlePool<BufferRecord, BufferTag> buffers;
    HandlePool<PipelineRecord, PipelineTag> pipelines;
    // Pipelines compiling on workers since createPipelines returned: built
    // into records of their own (the pool may grow meanwhile), handed to the
    // pool's records by finishPipelineBuilds.
    struct PipelineBuilds {
        JobSystem* jobs = nullptr;
        JobCounter counter;
        std::vector<PipelineHandle> handles;
        std::vector<PipelineRecord> records;
        std::vector<uint8_t> built;
    };
    std::unique_ptr<PipelineBuilds> pipelineBuilds;
    void finishPipelineBuilds();
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat swapchainFormat = VK_FORMAT_B8G8R8A8_SRGB;
    uint32_t swapchainWidth = 0;
    uint32_t swapchainHeight = 0;
    std::vector<TextureHandle> swapchainImages;
    std::vector<VkSemaphore> renderFinished;
    uint32_t imageIndex = 0;
    bool swapchainDirty = false;
    // The window's size when it was last looked at: a change is a resize event.
    uint32_t windowWidthSeen = 0;
    uint32_t windowHeightSeen = 0;
    TextureHandle headlessTarget;
    FrameContext frames[2];
    uint32_t frameIndex = 0;
    uint64_t frameNumber = 0;
    bool inFrame = false;
    CommandList commandList;
    std::vector<GpuTiming> gpuTimings;
    std::vector<DeferredDestruction> deferred;
    std::vector<std::pair<uint32_t, std::function<void(TextureHandle)>>> textureDestroyListeners;
    uint32_t nextListenerId = 1;
    VkCommandPool uploadPool = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    std::vector<uint8_t> pipelineCacheRead;  // the accepted file as read: an unchanged cache is not rewritten
    // Persistently mapped staging ring for creation-time uploads, made at the
    // first upload. Positions count bytes since then: `uploadHead` is where the
    // next piece goes, everything before `uploadTail` has been copied out.
    static constexpr uint64_t kUploadRingSize = 32u << 20;
    // Larger uploads are staged piece by piece, each submitted once staged, so
    // the GPU copies one piece while the CPU writes the next.
    static constexpr uint64_t kUploadPieceSize = 16u << 20;
    static constexpr uint64_t kUploadSubmitBytes = 1u << 20;  // a batch this full goes to the GPU at once
    static constexpr uint32_t kUploadBatchCount = 16;
    // Once the start-up's loads have been staged (releaseStagingMemory), a
    // ring is made as small as its first piece allows, from this size on.
    static constexpr uint64_t kSmallUploadRingSize = 1u << 20;
    uint64_t uploadRingSize = kUploadRingSize;
    bool stagingReleased = false;
    VkBuffer uploadRing = VK_NULL_HANDLE;
    VmaAllocation uploadRingAlloc = VK_NULL_HANDLE;
    uint8_t* uploadRingData = nullptr;
    UploadBatch uploadBatches[kUploadBatchCount];
    uint32_t uploadOldest = 0;    // the oldest batch submitted and not yet waited for
    uint32_t uploadInFlight = 0;  // batches submitted and not yet waited for
    bool uploadRecording = false;  // the batch after the ones in flight records
    UploadBatch& recordingUpload() { return uploadBatches[(uploadOldest + uploadInFlight) % kUploadBatchCount]; }
    uint64_t uploadHead = 0;
    uint64_t uploadTail = 0;
    uint64_t uploadBatchBytes = 0;
    // Frames staging nothing after which the ring's memory goes back to the
    // driver: on a software device it is resident process memory.
    static constexpr uint64_t kUploadRingIdleFrames = 60;
    uint64_t uploadLastFrame = 0;  // the frame of the last staged piece
    std::string gpuName;
    // Written by the debug messenger, which may run on a driver thread.
    std::atomic<uint32_t> validationErrors{0};

    // Device creation steps, in order (VulkanDevice.cpp, VulkanBindless.cpp, VulkanFrames.cpp).
    void createInstance();
    void chooseGpu();
    void createLogicalDevice();
    void createBindless();
    void createFrameResources();
    void createUploadContext();
    // From DeviceDesc::pipelineCacheFile when it is whole and made on this device.
    void createPipelineCache();
    void savePipelineCache();
    void createSwapchain();
    bool surfaceExtentChanged();
    void createHeadlessTarget();
    // The largest free memory of a device-local heap: what the budget leaves
    // when the driver reports one, else the heap's size.
    uint64_t freeDeviceMemory() const;
    // A target that found no memory ends the run with a French line, without
    // the abort of a broken invariant: the size came from the user.
    [[noreturn]] void targetMemoryExhausted(const TextureDesc& target, VkResult result) const;
    void shutdown();

    void setObjectName(VkObjectType type, uint64_t object, const std::string& name) const;
    void writeBufferDescriptor(const BufferRecord& b) const;
    void writeTextureDescriptors(const TextureRecord& t) const;
    VkImageView createView(const TextureRecord& t, VkImageViewType type, uint32_t baseMip, uint32_t mipCount,
                           uint32_t baseLayer, uint32_t layerCount) const;
    VkImageView targetView(TextureRecord& t, uint32_t layer, uint32_t mip);
    void destroyTextureObjects(TextureRecord& t);
    void warmTarget(TextureRecord& t);
    void releaseSwapchainImages();
    // Stages `size` bytes at `offset` of `target`, in pieces of at most kUploadPieceSize.
    void uploadToBuffer(VkBuffer target, uint64_t offset, const void* data, uint64_t size);
    // Stages a texture's initial data and leaves it in the shader-read state.
    void uploadToTexture(TextureRecord& t, const uint8_t* data);
    // Copies at most kUploadPieceSize bytes into the ring and returns the command
    // buffer to record their copy into, with the bytes' offset in `ringBuffer`.
    // Waits only when the ring is full of copies the GPU has not made yet.
    VkCommandBuffer stageUpload(const void* data, uint64_t size, VkBuffer& ringBuffer, uint64_t& ringOffset);
    // Submits the recorded copies without waiting: called before any other submission.
    void flushUploads();
    // Submits them once the batch is worth it, so the GPU copies while the CPU
    // stages the next upload: called when a creation has recorded everything.
    void submitUploadsIfFull();
    void waitOldestUpload();
    // Submits what is recorded and waits until the GPU has made every staged copy.
    void drainUploads();
    void destroyUploadRing();
    // At a frame's start: the ring goes once idle and copied out, never waiting.
    void releaseIdleUploadRing();
    void freeRingBuffer();
    VkShaderModule loadShader(const std::string& name, const char* stage) const;
    bool buildPipeline(PipelineRecord& record);
    // A deferred record's first use: compiled now; null when it cannot be
    // (logged once, its draws are dropped).
    VkPipeline compiledPipeline(PipelineRecord& record);
    // After a deferred build that failed: logged and counted once, not retried until a reload.
    void lazyBuildFailed(PipelineRecord& record);
    uint32_t shaderReloads = 0;
    uint32_t lazyFailures = 0;  // distinct pipelines whose first use could not make them
    void readGpuTimings(FrameContext& f);
    void runDeferred(bool all);
    void deferDestroy(std::function<void()> action);
};

VkFormat toVkFormat(Format format);
Format fromVkFormat(VkFormat format);

// Layout, stages and accesses that describe a texture state.
struct StateInfo {
    VkImageLayout layout;
    VkPipelineStageFlags2 stages;
    VkAccessFlags2 access;
};
StateInfo stateInfo(TextureState state);
// memcpy for bytes the CPU will not read again (staged or first contents of
// device memory): large copies use stores that bypass the caches, so no target
// line is fetched before it is overwritten and the caches keep the CPU's work.
void streamCopy(void* target, const void* source, size_t size);
// A global memory dependency: earlier accesses in srcStages before later ones in dstStages.
void memoryBarrier(VkCommandBuffer cmd, VkPipelineStageFlags2 srcStages, VkAccessFlags2 srcAccess,
                   VkPipelineStageFlags2 dstStages, VkAccessFlags2 dstAccess);
// Whole-image transition of a texture record, skipped when the state matches (except Storage).
void transitionTexture(VkCommandBuffer cmd, TextureRecord& t, TextureState state);
// Levels 1.. of a texture in the copy-destination layout, then all levels to shader read.
void recordMipChain(VkCommandBuffer cmd, TextureRecord& t);

}  // namespace zv::rhi

#pragma once
// The engine's only door to Vulkan: device bring-up, the back buffer, two
// frames in flight, bindless resources, pipelines and deferred destruction.
// Callers see typed handles and the layer's own enums; native handles are
// opaque pointers for the few clients (the GUI back end) that need them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "rhi/vulkan/CommandList.h"
#include "rhi/vulkan/RhiTypes.h"

struct VkInstance_T;
struct VkPhysicalDevice_T;
struct VkDevice_T;
struct VkQueue_T;
struct VkSampler_T;
struct VkImage_T;
struct VkImageView_T;

namespace zv {
class JobSystem;
class Window;
}

namespace zv::rhi {

struct DeviceDesc {
    Window* window = nullptr;  // null or window-less: headless
    bool validation = false;   // Khronos validation layer, when installed
    bool vsync = true;
    uint32_t width = 1920;  // off-screen back buffer size when headless
    uint32_t height = 1080;
    // Where pipelines compiled by the driver are kept between runs; empty: nowhere.
    std::filesystem::path pipelineCacheFile;
    // Initial data always goes through the staging ring, even into memory the
    // CPU could write in place: the path of a GPU with memory of its own, kept
    // reachable on a unified-memory device for tests and benchmarks.
    bool stageUploads = false;
    // Bytes that one pixel of the off-screen back buffer costs in every
    // target sized like it (itself included), and in the largest one alone:
    // the size is brought down, keeping its aspect ratio, until they fit in
    // the device's memory. 0: only the largest image side bounds it.
    uint32_t targetBytesPerPixel = 0;
    uint32_t largestTargetBytesPerPixel = 0;
};

struct NativeHandles {
    VkInstance_T* instance = nullptr;
    VkPhysicalDevice_T* physicalDevice = nullptr;
    VkDevice_T* device = nullptr;
    VkQueue_T* queue = nullptr;
    uint32_t queueFamily = 0;
    uint32_t imageCount = 0;  // 2 when headless
    uint32_t format = 0;      // VkFormat of the back buffer
};

class Device {
public:
    struct Impl;

    // Never returns on failure: every creation failure is fatal.
    static std::unique_ptr<Device> create(const DeviceDesc& desc);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const char* gpuName() const;
    bool isHeadless() const;
    NativeHandles nativeHandles() const;
    void waitIdle();
    // Once the start-up's loads are created: waits for their staged copies
    // and hands the staging ring's memory back before the first frame's
    // targets ask for theirs. A later upload makes a ring as small as it
    // allows, grown when a larger one comes.
    void releaseStagingMemory();
    // Whether BC1/BC3/BC5 textures may be created; when false, texture
    // compression must stay off.
    bool supportsBlockCompression() const;
    // The largest side of a 2D image the GPU can create; the back buffer never exceeds it.
    uint32_t maxImageSide() const;
    // Bytes the targets sized like the off-screen back buffer may take
    // together (see DeviceDesc::targetBytesPerPixel); 0 with a window.
    uint64_t targetMemory() const;
    // Entries of the storage-buffer table still free (each storage buffer takes one).
    uint32_t freeBufferSlots() const;

    // Frames. Null from beginFrame: the frame is skipped, no endFrame.
    CommandList* beginFrame();
    void endFrame();
    TextureHandle backbuffer() const;
    Format backbufferFormat() const;
    uint32_t width() const;
    uint32_t height() const;
    void setVsync(bool on);
    bool vsync() const;
    uint32_t frameIndex() const;
    uint64_t frameNumber() const;
    const std::vector<GpuTiming>& gpuTimings() const;

    // Resources. Creation with data blocks until the copy has finished.
    // A sampled texture that finds its bindless table full is not created:
    // the result is a null handle (logged), and the caller falls back.
    BufferHandle createBuffer(const BufferDesc& desc, const void* initialData = nullptr);
    TextureHandle createTexture(const TextureDesc& desc, const void* initialData = nullptr);
    PipelineHandle createPipeline(const PipelineDesc& desc);
    // Several at once; the handles come in the order of `descs`, as one
    // createPipeline call after another. With `jobs` they compile there in
    // parallel after this returns, and the first bind or query of any
    // pipeline waits for them. `deferred[i]` set: that handle is
    // valid at once, but its pipeline is compiled only when first needed
    // (preparePipelines or its first bind), so a feature never used costs
    // neither compile time nor driver memory.
    std::vector<PipelineHandle> createPipelines(const std::vector<PipelineDesc>& descs, JobSystem* jobs,
                                                const std::vector<bool>& deferred = {});
    // Compiles, in parallel on `jobs` when given, those not compiled yet;
    // null and stale handles are skipped.
    // A deferred pipeline that cannot be made there (or at its first bind) is
    // logged at error level and not tried again before reloadShaders; its
    // draws are dropped. Those made at creation stop the program instead.
    void preparePipelines(const std::vector<PipelineHandle>& pipelines, JobSystem* jobs);
    bool pipelineCompiled(PipelineHandle pipeline) const;
    // How many distinct deferred pipelines could not be made at their first use.
    uint32_t pipelineFailures() const;
    // False for a null handle and for one that destroy() made stale.
    bool isLive(TextureHandle texture) const;
    const TextureDesc& textureDesc(TextureHandle texture) const;
    void* mappedData(BufferHandle buffer) const;
    int32_t bindlessIndex(BufferHandle buffer) const;
    int32_t bindlessIndex(TextureHandle texture) const;
    VkImageView_T* nativeImageView(TextureHandle texture) const;
    // The image itself, for a view of a layout the device does not make (null for a null handle).
    VkImage_T* nativeImage(TextureHandle texture) const;
    VkSampler_T* nativeSampler() const;
    // Rebuilds every live pipeline from the shader files; a failed one keeps
    // its previous version. Not between beginFrame and endFrame. Returns the
    // number of pipelines that failed, so a caller can tell a reload that
    // kept old versions from one that took.
    uint32_t reloadShaders();
    // How many reloads have run: what a pipeline drew before one may differ after it.
    uint32_t shaderReloads() const;

    // The handle is stale at once; the objects go two frames later.
    void destroy(BufferHandle buffer);
    void destroy(TextureHandle texture);
    void destroy(PipelineHandle pipeline);

    // Told at once of every texture destroy() makes stale, so that what a
    // client keeps per texture goes with it. The id removes the listener.
    uint32_t addTextureDestroyListener(std::function<void(TextureHandle)> listener);
    void removeTextureDestroyListener(uint32_t id);
    // Runs `release` when the objects destroyed now go: once no frame in
    // flight can use what it frees.
    void releaseLater(std::function<void()> release);

    // Destructions queued and not yet run.
    uint32_t pendingDestructionCount() const;
    // Error messages of the validation layer so far.
    uint32_t validationErrorCount() const;
    // Memory the staging ring holds: none before the first upload, nor once
    // uploads have been idle for a while (the ring comes back with the next).
    uint64_t stagingBytes() const;

    Impl& impl() { return *m_impl; }

private:
    Device();
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zv::rhi

// Deferred destruction (objects go two frames after their handle does) and
// the device's teardown order.

#include <memory>

#include "rhi/vulkan/VulkanInternal.h"

namespace zv::rhi {

// Queues GPU object destruction behind a frame stamp and, at the end, takes the whole device
// apart. Each destroy overload drops the handle from its pool at once and queues a closure that
// frees the Vulkan objects; runDeferred later runs the closures that are old enough. The closures
// hold a reference to the Impl, so shutdown runs all that remain while the allocator, device and
// index tables still exist.
void Device::Impl::deferDestroy(std::function<void()> action) {
    deferred.push_back({frameNumber, std::move(action)});
}

void Device::Impl::runDeferred(bool all) {
    size_t kept = 0;
    for (size_t i = 0; i < deferred.size(); ++i) {
        // An entry queued in frame 10 first qualifies when frameNumber is 12; all skips the age
        // test.
        if (all || frameNumber >= deferred[i].frame + 2) {
            deferred[i].action();
        } else {
            // Survivors slide down in order. At frame 12, entries from frames 10, 11 and 12 leave
            // the last two in slots 0 and 1, and kept is 2. The test avoids moving an entry onto
            // itself.
            if (kept != i) deferred[kept] = std::move(deferred[i]);
            ++kept;
        }
    }
    deferred.resize(kept);
}

void Device::destroy(BufferHandle buffer) {
    Impl& d = *m_impl;
    if (!d.buffers.contains(buffer)) return;
    // Copied before the release, because the closure needs the record after the pool has dropped
    // it.
    const BufferRecord b = d.buffers.get(buffer);
    d.buffers.release(buffer);
    d.deferDestroy([&d, b] {
        // The bindless slot is given back only now, so no new buffer can take it during the wait;
        // -1 means none was assigned.
        if (b.bindlessIndex != -1) d.bufferIndices.release(static_cast<uint32_t>(b.bindlessIndex));
        vmaDestroyBuffer(d.vma, b.buffer, b.alloc);
    });
}

void Device::destroy(TextureHandle texture) {
    Impl& d = *m_impl;
    if (!d.textures.contains(texture)) return;
    // std::function needs a copyable callable, so the moved record sits behind a shared pointer
    // and copies of the closure share it.
    auto t = std::make_shared<TextureRecord>(std::move(d.textures.get(texture)));
    d.textures.release(texture);
    // A listener may destroy or release more: it runs on a copy of the list.
    const auto listeners = d.textureDestroyListeners;
    for (const auto& [id, listener] : listeners) listener(texture);
    d.deferDestroy([&d, t] {
        if (t->sampledIndex != -1) {
            // The index must return to the table for its kind: a cube's to cubeIndices, an array's
            // to arrayIndices, any other to textureIndices.
            detail::BindlessAllocator& table = t->desc.kind == TextureKind::Cube         ? d.cubeIndices
                                               : t->desc.kind == TextureKind::Tex2DArray ? d.arrayIndices
                                                                                         : d.textureIndices;
            table.release(static_cast<uint32_t>(t->sampledIndex));
        }
        if (t->storageIndex != -1) d.storageImageIndices.release(static_cast<uint32_t>(t->storageIndex));
        d.destroyTextureObjects(*t);
    });
}

void Device::destroy(PipelineHandle pipeline) {
    Impl& d = *m_impl;
    if (!d.pipelines.contains(pipeline)) return;
    d.finishPipelineBuilds();
    const VkPipeline p = d.pipelines.get(pipeline).pipeline;
    d.pipelines.release(pipeline);
    d.deferDestroy([&d, p] { vkDestroyPipeline(d.device, p, nullptr); });
}

uint32_t Device::addTextureDestroyListener(std::function<void(TextureHandle)> listener) {
    const uint32_t id = m_impl->nextListenerId++;
    m_impl->textureDestroyListeners.emplace_back(id, std::move(listener));
    return id;
}

void Device::removeTextureDestroyListener(uint32_t id) {
    // An unknown id removes nothing.
    std::erase_if(m_impl->textureDestroyListeners, [id](const auto& entry) { return entry.first == id; });
}

void Device::releaseLater(std::function<void()> release) { m_impl->deferDestroy(std::move(release)); }

uint32_t Device::pendingDestructionCount() const { return static_cast<uint32_t>(m_impl->deferred.size()); }

void Device::Impl::shutdown() {
    if (!device) return;
    targetWarmer.stop();
    finishPipelineBuilds();
    // Submits a batch still being recorded, so the idle wait below covers it too.
    flushUploads();
    vkDeviceWaitIdle(device);
    runDeferred(true);
    // Needs uploadPool alive, since it frees the batches' command buffers from it.
    destroyUploadRing();
    savePipelineCache();
    vkDestroyPipelineCache(device, pipelineCache, nullptr);

    pipelines.forEachAlive([&](PipelineHandle, PipelineRecord& p) { vkDestroyPipeline(device, p.pipeline, nullptr); });
    releaseSwapchainImages();
    // Visits only live handles; textures already destroyed were freed by their closures above.
    textures.forEachAlive([&](TextureHandle, TextureRecord& t) { destroyTextureObjects(t); });
    buffers.forEachAlive([&](BufferHandle, BufferRecord& b) { vmaDestroyBuffer(vma, b.buffer, b.alloc); });
    for (FrameContext& f : frames) {
        vkDestroyCommandPool(device, f.pool, nullptr);
        vkDestroyFence(device, f.fence, nullptr);
        vkDestroySemaphore(device, f.acquired, nullptr);
        if (f.queries) vkDestroyQueryPool(device, f.queries, nullptr);
    }
    for (VkSemaphore s : renderFinished) vkDestroySemaphore(device, s, nullptr);
    vkDestroyCommandPool(device, uploadPool, nullptr);
    for (VkSampler s : samplers) vkDestroySampler(device, s, nullptr);
    vkDestroySampler(device, shadowSampler, nullptr);
    vkDestroyDescriptorPool(device, descriptorPool, nullptr);
    vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
    vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    if (swapchain) vkDestroySwapchainKHR(device, swapchain, nullptr);

    // Everything the layer allocated has been released by now; anything left is a leak.
    VmaTotalStatistics stats{};
    vmaCalculateStatistics(vma, &stats);
    if (stats.total.statistics.allocationCount != 0)
        log(LogLevel::Error, "VMA : {} allocation(s) non libérée(s) à l'arrêt", stats.total.statistics.allocationCount);
    // The allocator frees its memory through the device, so it goes first.
    vmaDestroyAllocator(vma);
    vkDestroyDevice(device, nullptr);
    // The surface outlives its swapchain but must go before the instance.
    if (surface) vkDestroySurfaceKHR(instance, surface, nullptr);
    if (messenger) vkDestroyDebugUtilsMessengerEXT(instance, messenger, nullptr);
    vkDestroyInstance(instance, nullptr);
}

}  // namespace zv::rhi

// Frames in flight, the swapchain and its recreation, the off-screen back
// buffer, and the GPU timing read-back.

#include <algorithm>

#include "platform/Window.h"
#include "rhi/vulkan/VulkanInternal.h"

namespace zv::rhi {

// Fills both FrameContext slots. Each gets its own pool, command buffer, fence and acquire
// semaphore, so the CPU can record into one slot while the GPU still runs the other.
void Device::Impl::createFrameResources() {
    for (FrameContext& f : frames) {
        auto pi = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        // Without the per-buffer reset flag, a command buffer here is reset only through its whole
        // pool, which is what beginFrame does.
        pi.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pi.queueFamilyIndex = queueFamily;
        ZV_VK_CHECK(vkCreateCommandPool(device, &pi, nullptr, &f.pool));
        auto ai = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        ai.commandPool = f.pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        ZV_VK_CHECK(vkAllocateCommandBuffers(device, &ai, &f.cmd));
        // Signalled, so the first wait of each frame passes at once.
        auto fi = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        ZV_VK_CHECK(vkCreateFence(device, &fi, nullptr, &f.fence));
        auto si = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        ZV_VK_CHECK(vkCreateSemaphore(device, &si, nullptr, &f.acquired));
        // The pool stays null on a device without timestamps, so every use of it must test the
        // same flag first.
        if (timestamps) {
            auto qi = vkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
            qi.queryType = VK_QUERY_TYPE_TIMESTAMP;
            qi.queryCount = kTimestampQueries;
            ZV_VK_CHECK(vkCreateQueryPool(device, &qi, nullptr, &f.queries));
        }
    }
}

// Reads the size from swapchainWidth and swapchainHeight, which must be set beforehand even though
// no swapchain exists here.
void Device::Impl::createHeadlessTarget() {
    TextureDesc td;
    td.width = swapchainWidth;
    td.height = swapchainHeight;
    td.format = Format::BGRA8Srgb;
    td.usage = TextureUsage::ColorTarget | TextureUsage::CopySrc | TextureUsage::CopyDst;
    td.name = "HeadlessBackbuffer";
    // Goes through the public Device, so commandList.device must already point at it. The null
    // data leaves the first contents undefined.
    headlessTarget = commandList.device->createTexture(td, nullptr);
}

// Handles given out by backbuffer() go stale here, so callers must ask for the back buffer again
// each frame rather than keep it.
void Device::Impl::releaseSwapchainImages() {
    for (TextureHandle h : swapchainImages) {
        destroyTextureObjects(textures.get(h));
        textures.release(h);
    }
    swapchainImages.clear();
}

// Serves both the first creation and each rebuild. On a rebuild the device must be idle, because
// the old images' views and the semaphores are destroyed at once instead of being deferred.
void Device::Impl::createSwapchain() {
    VkSurfaceCapabilitiesKHR caps{};
    ZV_VK_CHECK(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps));
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, formats.data());
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, modes.data());
    ENGINE_CHECK(!formats.empty());

    // The surface's first format is the fallback; the loop replaces it with the first 8-bit sRGB
    // format offered in the sRGB colour space.
    VkSurfaceFormatKHR chosen = formats[0];
    for (const VkSurfaceFormatKHR& f : formats) {
        if ((f.format == VK_FORMAT_B8G8R8A8_SRGB || f.format == VK_FORMAT_R8G8B8A8_SRGB) &&
            f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            chosen = f;
            break;
        }
    }
    swapchainFormat = chosen.format;

    std::vector<uint32_t> offered(modes.begin(), modes.end());
    const uint32_t mode = detail::choosePresentMode(desc.vsync, offered);

    VkExtent2D extent = caps.currentExtent;
    // This special width means the surface has no size of its own and takes the swapchain's.
    // Negative window sizes become 0 before the cast, since -1 would turn into 4294967295 and
    // clamp to the maximum; with a minimum of 1, a width of 0 gives 1.
    if (extent.width == 0xFFFFFFFFu) {
        extent.width = std::clamp(static_cast<uint32_t>(std::max(window->width(), 0)), caps.minImageExtent.width,
                                  caps.maxImageExtent.width);
        extent.height = std::clamp(static_cast<uint32_t>(std::max(window->height(), 0)),
                                   caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    swapchainWidth = extent.width;
    swapchainHeight = extent.height;

    auto ci = vkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    ci.surface = surface;
    ci.minImageCount = detail::swapchainImageCount(caps.minImageCount, caps.maxImageCount);
    ci.imageFormat = chosen.format;
    ci.imageColorSpace = chosen.colorSpace;
    ci.imageExtent = extent;
    ci.imageArrayLayers = 1;
    // Rendering to the images is always supported, copying is not: the mask requests only the
    // transfer usages this surface reports, as an unsupported one would make the creation invalid.
    ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                    (caps.supportedUsageFlags & (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT));
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    ci.presentMode = static_cast<VkPresentModeKHR>(mode);
    ci.clipped = VK_TRUE;
    // Kept aside because the creation call overwrites `swapchain`. It is null the first time, and
    // otherwise lets the driver reuse resources before it is destroyed.
    const VkSwapchainKHR previous = swapchain;
    ci.oldSwapchain = previous;
    ZV_VK_CHECK(vkCreateSwapchainKHR(device, &ci, nullptr, &swapchain));
    if (previous) vkDestroySwapchainKHR(device, previous, nullptr);

    releaseSwapchainImages();
    // The driver may create more images than minImageCount asked for, so the real count is queried
    // and sizes everything below.
    vkGetSwapchainImagesKHR(device, swapchain, &count, nullptr);
    std::vector<VkImage> images(count);
    vkGetSwapchainImagesKHR(device, swapchain, &count, images.data());
    for (uint32_t i = 0; i < count; ++i) {
        const TextureHandle h = textures.allocate();
        TextureRecord& t = textures.get(h);
        t.image = images[i];
        // The images belong to the swapchain and go with it; the record must not free them.
        t.ownsImage = false;
        t.desc.width = extent.width;
        t.desc.height = extent.height;
        t.desc.format = fromVkFormat(swapchainFormat);
        t.desc.usage = TextureUsage::ColorTarget | TextureUsage::CopySrc | TextureUsage::CopyDst;
        t.desc.name = fmt::format("Swapchain[{}]", i);
        // One layer times one mip gives a single slot, left null until the view is first needed.
        t.targetViews.assign(1, VK_NULL_HANDLE);
        setObjectName(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<uint64_t>(t.image), t.desc.name);
        swapchainImages.push_back(h);
    }

    // One semaphore per image, not per frame slot: a frame's fence does not tell when presentation
    // has finished waiting on its semaphore, but acquiring the same image again does.
    for (VkSemaphore s : renderFinished) vkDestroySemaphore(device, s, nullptr);
    renderFinished.assign(count, VK_NULL_HANDLE);
    for (VkSemaphore& slot : renderFinished) {
        auto si = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        VkSemaphore s = VK_NULL_HANDLE;
        ZV_VK_CHECK(vkCreateSemaphore(device, &si, nullptr, &s));
        slot = s;
    }
    swapchainDirty = false;
    // Remembering the size used here keeps beginFrame from treating the same resize as a new one.
    windowWidthSeen = static_cast<uint32_t>(std::max(window->width(), 0));
    windowHeightSeen = static_cast<uint32_t>(std::max(window->height(), 0));
    log(LogLevel::Info, "Swapchain {}x{}, {} images, {}", swapchainWidth, swapchainHeight, count,
        detail::presentModeName(mode));
}

// The window's size and the surface's extent need not agree (a full-screen
// request that no window manager carried out): the surface has the last word.
bool Device::Impl::surfaceExtentChanged() {
    VkSurfaceCapabilitiesKHR caps{};
    // A failed query counts as a change. The rebuild then repeats the query under ZV_VK_CHECK,
    // which reports the error if it persists.
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps) != VK_SUCCESS) return true;
    if (caps.currentExtent.width == 0xFFFFFFFFu)  // the swapchain decides: follow the window
        return windowWidthSeen != swapchainWidth || windowHeightSeen != swapchainHeight;
    // If the window grows from 1280x720 to 1920x1080 but the surface stays at 1280x720, this is
    // false and the swapchain is kept.
    return caps.currentExtent.width != swapchainWidth || caps.currentExtent.height != swapchainHeight;
}

// Must run after the slot's fence wait and before beginFrame clears its queries and scopes. The
// results therefore describe the last frame recorded in this slot, not the newest one submitted.
void Device::Impl::readGpuTimings(FrameContext& f) {
    if (!timestamps || f.queryCount == 0) return;
    uint64_t results[kTimestampQueries];
    const VkResult r = vkGetQueryPoolResults(device, f.queries, 0, f.queryCount, sizeof results, results,
                                             sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
    // Without a complete set of results, the previous timings stay published.
    if (r != VK_SUCCESS) return;
    gpuTimings.clear();
    for (const TimerScope& s : f.scopes) {
        // timestampPeriod is in nanoseconds per tick and 1e-6 turns nanoseconds into milliseconds:
        // 250000 ticks at a period of 10 give 2.5 ms.
        const double ticks = static_cast<double>(results[s.endQuery] - results[s.beginQuery]);
        gpuTimings.push_back({s.name, static_cast<float>(ticks * double(properties.limits.timestampPeriod) * 1e-6)});
    }
}

// Returns null when there is nothing to draw to (window minimised, swapchain out of date). The
// caller must then skip endFrame, which checks inFrame; the slot is unchanged and the next call
// tries it again.
CommandList* Device::beginFrame() {
    Impl& d = *m_impl;
    ENGINE_CHECK(!d.inFrame);
    FrameContext& f = d.frames[d.frameIndex];
    // Until this passes, the GPU may still use the slot's command buffer and queries, so
    // everything that reads or resets them comes after it.
    ZV_VK_CHECK(vkWaitForFences(d.device, 1, &f.fence, VK_TRUE, UINT64_MAX));
    d.readGpuTimings(f);
    d.runDeferred(false);
    d.releaseIdleUploadRing();

    if (!d.headless) {
        // Tested before the acquire, so no image is taken that would never be presented.
        if (d.window->isMinimized()) return nullptr;
        const auto windowWidth = static_cast<uint32_t>(d.window->width());
        const auto windowHeight = static_cast<uint32_t>(d.window->height());
        // The surface is queried only when the window's size has changed, not on every frame. The
        // new size is stored first because surfaceExtentChanged may compare against it.
        if (windowWidth != d.windowWidthSeen || windowHeight != d.windowHeightSeen) {
            d.windowWidthSeen = windowWidth;
            d.windowHeightSeen = windowHeight;
            if (d.surfaceExtentChanged()) d.swapchainDirty = true;
        }
        if (d.swapchainDirty) {
            ZV_VK_CHECK(vkDeviceWaitIdle(d.device));
            d.createSwapchain();
        }
        const VkResult r =
            vkAcquireNextImageKHR(d.device, d.swapchain, UINT64_MAX, f.acquired, VK_NULL_HANDLE, &d.imageIndex);
        if (r == VK_ERROR_OUT_OF_DATE_KHR) {
            d.swapchainDirty = true;
            return nullptr;
        }
        // A suboptimal image has still been acquired and its semaphore will signal, so this frame
        // goes on and the rebuild waits for the next beginFrame.
        if (r == VK_SUBOPTIMAL_KHR) d.swapchainDirty = true;
        else if (r != VK_SUCCESS)
            fatalError(fmt::format("vkAcquireNextImageKHR : {}", detail::resultName(r)), __FILE__, __LINE__);
        // Undefined lets the first transition discard the old pixels, so a frame must not count on
        // what the image held before.
        d.textures.get(d.swapchainImages[d.imageIndex]).state = TextureState::Undefined;
    }

    // Reset only after the last early return. Done sooner, a skipped frame would leave the fence
    // unsignalled with no submission to signal it, and the next wait would never end.
    ZV_VK_CHECK(vkResetFences(d.device, 1, &f.fence));
    ZV_VK_CHECK(vkResetCommandPool(d.device, f.pool, 0));
    auto bi = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ZV_VK_CHECK(vkBeginCommandBuffer(f.cmd, &bi));
    // A newly begun command buffer has no bindings. The shared set is bound once for each bind
    // point and serves every pipeline with a compatible layout.
    vkCmdBindDescriptorSets(f.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d.pipelineLayout, 0, 1, &d.set, 0, nullptr);
    vkCmdBindDescriptorSets(f.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, d.pipelineLayout, 0, 1, &d.set, 0, nullptr);
    // Timestamp queries must be reset before they are written again, so the whole pool is,
    // whatever number the last frame used.
    if (d.timestamps) vkCmdResetQueryPool(f.cmd, f.queries, 0, kTimestampQueries);
    f.queryCount = 0;
    f.scopes.clear();

    // One CommandList serves both slots and is pointed at the current buffer here, so the returned
    // pointer is meant for use only until endFrame.
    d.commandList.cmd = f.cmd;
    d.commandList.m_timerStack.clear();
    d.commandList.m_pipelineMissing = false;
    d.inFrame = true;
    return &d.commandList;
}

void Device::endFrame() {
    Impl& d = *m_impl;
    ENGINE_CHECK(d.inFrame);
    FrameContext& f = d.frames[d.frameIndex];
    // The transition is part of the frame's own commands, so it has to be recorded before the
    // command buffer ends.
    if (!d.headless) transitionTexture(f.cmd, d.textures.get(d.swapchainImages[d.imageIndex]), TextureState::Present);
    ZV_VK_CHECK(vkEndCommandBuffer(f.cmd));
    // The frame's commands read what was uploaded before them.
    d.flushUploads();

    auto cbi = vkStruct<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
    cbi.commandBuffer = f.cmd;
    auto wait = vkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    wait.semaphore = f.acquired;
    // Holds back all of the frame's work, including the image's first layout transition, until the
    // acquired image is ready.
    wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    auto signal = vkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    auto si = vkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    si.commandBufferInfoCount = 1;
    si.pCommandBufferInfos = &cbi;
    // A headless frame has no image to wait for or present; its fence alone tracks completion.
    if (!d.headless) {
        signal.semaphore = d.renderFinished[d.imageIndex];
        si.waitSemaphoreInfoCount = 1;
        si.pWaitSemaphoreInfos = &wait;
        si.signalSemaphoreInfoCount = 1;
        si.pSignalSemaphoreInfos = &signal;
    }
    // Signals the fence that beginFrame waits on when this slot comes round again, which limits
    // the CPU to two frames in flight.
    ZV_VK_CHECK(vkQueueSubmit2(d.queue, 1, &si, f.fence));

    if (!d.headless) {
        auto pi = vkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
        pi.waitSemaphoreCount = 1;
        pi.pWaitSemaphores = &d.renderFinished[d.imageIndex];
        pi.swapchainCount = 1;
        pi.pSwapchains = &d.swapchain;
        pi.pImageIndices = &d.imageIndex;
        const VkResult r = vkQueuePresentKHR(d.queue, &pi);
        // The frame was submitted either way, so the counters below still advance and only the
        // swapchain is marked for rebuilding.
        if (r == VK_SUBOPTIMAL_KHR || r == VK_ERROR_OUT_OF_DATE_KHR) d.swapchainDirty = true;
        else if (r != VK_SUCCESS)
            fatalError(fmt::format("vkQueuePresentKHR : {}", detail::resultName(r)), __FILE__, __LINE__);
    }
    d.inFrame = false;
    // Alternates between the two slots: 0, 1, 0, 1.
    d.frameIndex = 1 - d.frameIndex;
    d.frameNumber += 1;
}

// Gives an empty handle while no swapchain images exist; otherwise the image of the latest
// acquire.
TextureHandle Device::backbuffer() const {
    const Impl& d = *m_impl;
    if (d.headless) return d.headlessTarget;
    return d.swapchainImages.empty() ? TextureHandle{} : d.swapchainImages[d.imageIndex];
}

// Without a swapchain the field keeps its default, B8G8R8A8_SRGB, which matches the format of the
// headless target.
Format Device::backbufferFormat() const { return fromVkFormat(m_impl->swapchainFormat); }
uint32_t Device::width() const { return m_impl->swapchainWidth; }
uint32_t Device::height() const { return m_impl->swapchainHeight; }
// The setting as requested; the present mode really in use depends on what the surface offers.
bool Device::vsync() const { return m_impl->desc.vsync; }
uint32_t Device::frameIndex() const { return m_impl->frameIndex; }
uint64_t Device::frameNumber() const { return m_impl->frameNumber; }
const std::vector<GpuTiming>& Device::gpuTimings() const { return m_impl->gpuTimings; }

// Takes effect at the next beginFrame that reaches the rebuild, since the present mode is fixed
// when a swapchain is created. Headless devices only store the setting.
void Device::setVsync(bool on) {
    if (on == m_impl->desc.vsync) return;
    m_impl->desc.vsync = on;
    m_impl->swapchainDirty = true;
}

}  // namespace zv::rhi

// Recording: dynamic-rendering passes, tracked layout transitions, draws,
// mip generation, read-back copies and timed debug scopes.

#include <algorithm>

#include "rhi/vulkan/VulkanInternal.h"

namespace zv::rhi {

namespace {

// Records GPU commands into a command buffer and keeps each texture's layout in step with its use.
// Passes, copies and mip generation call transitionTexture, which reads the state kept in the
// texture's record, looks up layouts, stages and accesses with stateInfo, emits a barrier and
// stores the new state. Because that state follows recording order, command buffers have to reach
// the queue in the order they were recorded. Buffers have no tracked state, so copyBuffer brackets
// itself with global barriers. A failed bindPipeline makes the following draws do nothing, and
// scopes must be closed in the reverse order of their opening.
constexpr VkPipelineStageFlags2 kShaderStages = VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT |
                                                VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT |
                                                VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
// Both test stages, since depth may be loaded and tested in the early one and written or stored in
// the late one; naming just one would leave part of the access unordered.
constexpr VkPipelineStageFlags2 kFragmentTests =
    VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;

// Whatever is neither Load nor Clear becomes DONT_CARE, which leaves the old contents undefined.
VkAttachmentLoadOp loadOp(LoadOp op) {
    if (op == LoadOp::Load) return VK_ATTACHMENT_LOAD_OP_LOAD;
    if (op == LoadOp::Clear) return VK_ATTACHMENT_LOAD_OP_CLEAR;
    return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
}

}  // namespace

// A global barrier: it orders memory accesses of every resource but changes no image layout, so
// images go through transitionTexture instead.
void memoryBarrier(VkCommandBuffer cmd, VkPipelineStageFlags2 srcStages, VkAccessFlags2 srcAccess,
                   VkPipelineStageFlags2 dstStages, VkAccessFlags2 dstAccess) {
    auto mb = vkStruct<VkMemoryBarrier2>(VK_STRUCTURE_TYPE_MEMORY_BARRIER_2);
    mb.srcStageMask = srcStages;
    mb.srcAccessMask = srcAccess;
    mb.dstStageMask = dstStages;
    mb.dstAccessMask = dstAccess;
    auto dep = vkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &mb;
    vkCmdPipelineBarrier2(cmd, &dep);
}

// One table serves both sides of a barrier: for the state being left it says what to wait for, for
// the state being entered what has to wait. A new TextureState needs a case here.
StateInfo stateInfo(TextureState state) {
    switch (state) {
        case TextureState::Undefined:
            // Usable only as the state being left: Vulkan does not allow a transition to the
            // undefined layout. Leaving it may discard the contents, so there are no writes to
            // make visible, yet earlier commands are still waited for.
            return {VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_NONE};
        case TextureState::ShaderRead:
            return {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kShaderStages, VK_ACCESS_2_SHADER_READ_BIT};
        case TextureState::ColorTarget:
            return {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                    VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT};
        case TextureState::DepthTarget:
            return {VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, kFragmentTests,
                    VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT};
        case TextureState::DepthRead:
            // Allows sampling and read-only depth testing at the same time, hence both stage sets
            // and both read accesses.
            return {VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, kShaderStages | kFragmentTests,
                    VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT};
        case TextureState::Storage:
            return {VK_IMAGE_LAYOUT_GENERAL, kShaderStages,
                    VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT};
        case TextureState::CopySrc:
            return {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                    VK_ACCESS_2_TRANSFER_READ_BIT};
        case TextureState::CopyDst:
            return {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                    VK_ACCESS_2_TRANSFER_WRITE_BIT};
        case TextureState::Present:
            // No access mask, as the presentation engine is synchronised by semaphores rather than
            // by barriers.
            return {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_NONE};
    }
    // Reached only by a value outside the enum.
    return {VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE};
}

// Moves the whole texture, all mips and layers, to the state, and records it in t. The record must
// match the image's true layout, because the barrier takes its old layout from there.
void transitionTexture(VkCommandBuffer cmd, TextureRecord& t, TextureState state) {
    // A texture already in the state needs no barrier, except in Storage: one shader's writes must
    // become visible to the next shader that uses the image, even though the layout stays the
    // same.
    if (t.state == state && state != TextureState::Storage) return;
    const StateInfo from = stateInfo(t.state);
    const StateInfo to = stateInfo(state);
    auto b = vkStruct<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
    b.srcStageMask = from.stages;
    b.srcAccessMask = from.access;
    // Nothing later on this queue has to wait for a presented image, so the destination is the end
    // of the pipe and not stateInfo's ALL_COMMANDS.
    b.dstStageMask = state == TextureState::Present ? VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT : to.stages;
    b.dstAccessMask = to.access;
    if (state == TextureState::ColorTarget || state == TextureState::DepthTarget) {
        // The texture stays in the bindless table while it is a target, and
        // the pass's shaders may index any entry: order their reads after the
        // layout change too.
        b.dstStageMask |= kShaderStages;
        b.dstAccessMask |= VK_ACCESS_2_SHADER_READ_BIT;
    }
    b.oldLayout = from.layout;
    b.newLayout = to.layout;
    // There is a single queue, so ownership is never passed between families.
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t.image;
    // The record holds one state per texture, so the barrier must cover every level and layer;
    // moving just some of them would make that state untrue for the rest.
    b.subresourceRange = {t.aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    auto dep = vkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dep.imageMemoryBarrierCount = 1;
    dep.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cmd, &dep);
    t.state = state;
}

// Call it between passes: layout changes are not allowed between beginRendering and endRendering.
void CommandList::transition(TextureHandle texture, TextureState state) {
    transitionTexture(cmd, device->impl().textures.get(texture), state);
}

// Transitions every attachment and resolve target first, since barriers cannot be recorded once
// the pass has begun. Contents survive only with LoadOp::Load, and are kept afterwards only
// without discard.
void CommandList::beginRendering(const RenderingDesc& desc) {
    Device::Impl& d = device->impl();
    // Left unset beyond colorCount; each used entry is assigned whole in the loop before its
    // fields are filled.
    VkRenderingAttachmentInfo colors[4];
    VkExtent2D size{1, 1};
    // Counts above the four array slots are cut down, so extra attachments are ignored.
    const uint32_t colorCount = std::min(desc.colorCount, 4u);
    for (uint32_t i = 0; i < colorCount; ++i) {
        const ColorAttachment& c = desc.colors[i];
        TextureRecord& t = d.textures.get(c.texture);
        transitionTexture(cmd, t, TextureState::ColorTarget);
        VkRenderingAttachmentInfo& a = colors[i];
        a = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        a.imageView = d.targetView(t, c.layer, c.mip);
        a.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.loadOp = loadOp(c.load);
        a.storeOp = c.discard ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
        std::copy(c.clearColor.begin(), c.clearColor.end(), a.clearValue.color.float32);
        // Size of the chosen mip: 1280x720 at mip 3 gives 160x90, and a side of 4 at mip 3 shifts
        // to 0 and is raised to 1. Each attachment overwrites the last one's size, so all of them
        // should be equally large.
        size = {std::max(1u, t.desc.width >> c.mip), std::max(1u, t.desc.height >> c.mip)};
        if (c.resolve) {
            TextureRecord& r = d.textures.get(c.resolve);
            transitionTexture(cmd, r, TextureState::ColorTarget);
            // Averages the samples into layer 0, mip 0 of the resolve texture when the pass ends.
            a.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
            a.resolveImageView = d.targetView(r, 0, 0);
            a.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        }
    }
    auto depth = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    const bool hasDepth = desc.depth.texture.isValid();
    if (hasDepth) {
        TextureRecord& t = d.textures.get(desc.depth.texture);
        transitionTexture(cmd, t, TextureState::DepthTarget);
        depth.imageView = d.targetView(t, desc.depth.layer, 0);
        depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depth.loadOp = loadOp(desc.depth.load);
        depth.storeOp = desc.depth.discard ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
        depth.clearValue.depthStencil = {desc.depth.clearDepth, 0};
        if (desc.depth.resolve) {
            TextureRecord& r = d.textures.get(desc.depth.resolve);
            transitionTexture(cmd, r, TextureState::DepthTarget);
            // Takes the first sample instead of an average: averaging depths across an edge would
            // give a depth where no surface lies.
            depth.resolveMode = VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
            depth.resolveImageView = d.targetView(r, 0, 0);
            depth.resolveImageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        }
        // Colour attachments decide the render area; the depth texture does so only in a
        // depth-only pass.
        if (colorCount == 0) size = {t.desc.width, t.desc.height};
    }

    auto ri = vkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    ri.renderArea = {{0, 0}, size};
    ri.layerCount = 1;
    ri.colorAttachmentCount = colorCount;
    ri.pColorAttachments = colors;
    ri.pDepthAttachment = hasDepth ? &depth : nullptr;
    vkCmdBeginRendering(cmd, &ri);

    // Every pass starts with viewport and scissor over the full render area, so neither carries
    // over from the pass before.
    const VkViewport viewport{0.0f, 0.0f, float(size.width), float(size.height), 0.0f, 1.0f};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &ri.renderArea);
}

void CommandList::endRendering() { vkCmdEndRendering(cmd); }

// Returns false when the pipeline has no compiled object. The flag then turns draw and drawIndexed
// into no-ops until a later bind succeeds, so callers may ignore the result without drawing
// through the previously bound pipeline.
bool CommandList::bindPipeline(PipelineHandle pipeline) {
    Device::Impl& d = device->impl();
    const VkPipeline compiled = d.compiledPipeline(d.pipelines.get(pipeline));
    m_pipelineMissing = compiled == VK_NULL_HANDLE;
    if (m_pipelineMissing) return false;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, compiled);
    return true;
}

// The offset is in bytes and must be a multiple of the index size, 2 or 4.
void CommandList::bindIndexBuffer(BufferHandle buffer, uint64_t offset, bool uint16) {
    vkCmdBindIndexBuffer(cmd, device->impl().buffers.get(buffer).buffer, offset,
                         uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
}

// Always writes from offset 0. Size must be a multiple of 4 and at most kPushConstantBytes, the
// range declared in createBindless.
void CommandList::pushConstants(const void* data, uint32_t size) {
    vkCmdPushConstants(cmd, device->impl().pipelineLayout, VK_SHADER_STAGE_ALL, 0, size, data);
}

void CommandList::draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance) {
    if (m_pipelineMissing) return;
    vkCmdDraw(cmd, vertexCount, instanceCount, firstVertex, firstInstance);
}

// Here vertexOffset is added to each index read: index 3 with an offset of 100 fetches vertex 103.
void CommandList::drawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                              uint32_t firstInstance) {
    if (m_pipelineMissing) return;
    vkCmdDrawIndexed(cmd, indexCount, instanceCount, firstIndex, vertexOffset, firstInstance);
}

// Expects level 0 to be filled already. A texture with one level has nothing to generate and just
// becomes readable by shaders; otherwise all levels are put in CopyDst before recordMipChain runs.
void CommandList::generateMips(TextureHandle texture) {
    TextureRecord& t = device->impl().textures.get(texture);
    if (t.desc.mips <= 1) {
        transitionTexture(cmd, t, TextureState::ShaderRead);
        return;
    }
    transitionTexture(cmd, t, TextureState::CopyDst);
    recordMipChain(cmd, t);
}

// Copies level 0 of layer 0 and leaves the texture in CopySrc, so it needs a transition before its
// next use in a shader. The buffer must be large enough for that level.
void CommandList::copyTextureToBuffer(TextureHandle texture, BufferHandle buffer) {
    Device::Impl& d = device->impl();
    TextureRecord& t = d.textures.get(texture);
    const VkBuffer target = d.buffers.get(buffer).buffer;
    transitionTexture(cmd, t, TextureState::CopySrc);
    // The zeros for row length and image height mean tightly packed rows: 1920x1080 in a 4-byte
    // format fills 8294400 bytes.
    VkBufferImageCopy region{0, 0, 0, {t.aspect, 0, 0, 1}, {0, 0, 0}, {t.desc.width, t.desc.height, 1}};
    vkCmdCopyImageToBuffer(cmd, t.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target, 1, &region);
}

// Copies the top mip of one layer and leaves the two textures in CopySrc and CopyDst. They must be
// different textures, since a texture has one state for all its layers and cannot be in both.
void CommandList::copyTextureLayer(TextureHandle source, uint32_t sourceLayer, TextureHandle target,
                                   uint32_t targetLayer) {
    Device::Impl& d = device->impl();
    TextureRecord& from = d.textures.get(source);
    TextureRecord& to = d.textures.get(target);
    // A raw copy neither scales nor converts, so sizes and formats have to be equal. Layer numbers
    // are the caller's to keep in range.
    ENGINE_CHECK(from.desc.width == to.desc.width && from.desc.height == to.desc.height &&
                 from.desc.format == to.desc.format);
    transitionTexture(cmd, from, TextureState::CopySrc);
    transitionTexture(cmd, to, TextureState::CopyDst);
    VkImageCopy region{};
    region.srcSubresource = {from.aspect, 0, sourceLayer, 1};
    region.dstSubresource = {to.aspect, 0, targetLayer, 1};
    region.extent = {from.desc.width, from.desc.height, 1};
    vkCmdCopyImage(cmd, from.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                   1, &region);
}

// Must be called outside a pass, like every copy here. The barriers on both sides let callers
// chain copies and shader work without synchronising the buffers themselves.
void CommandList::copyBuffer(BufferHandle source, uint64_t sourceOffset, BufferHandle target,
                             uint64_t targetOffset, uint64_t size) {
    Device::Impl& d = device->impl();
    const BufferRecord& from = d.buffers.get(source);
    const BufferRecord& to = d.buffers.get(target);
    // Offsets and size are in bytes: for a 256-byte buffer, offset 192 with size 64 passes and
    // size 65 does not.
    ENGINE_CHECK(sourceOffset + size <= from.desc.size && targetOffset + size <= to.desc.size);
    // Any earlier write to either buffer, whatever stage made it, finishes before the copy reads
    // or overwrites it.
    memoryBarrier(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_WRITE_BIT,
                  VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT);
    const VkBufferCopy region{sourceOffset, targetOffset, size};
    vkCmdCopyBuffer(cmd, from.buffer, to.buffer, 1, &region);
    // Makes the result visible to every later GPU read, and to the CPU for mapped buffers; the CPU
    // still has to wait until the work has completed.
    memoryBarrier(cmd, VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_2_HOST_BIT,
                  VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_HOST_READ_BIT);
}

// Opens a debug label and, if possible, a timed region. Scopes nest; each call pushes exactly one
// entry on m_timerStack, and endScope pops it.
void CommandList::beginScope(const char* name) {
    Device::Impl& d = device->impl();
    // The function pointer is tested too, as it is null when the extension's entry point was not
    // loaded.
    if (d.debugUtils && vkCmdBeginDebugUtilsLabelEXT) {
        auto label = vkStruct<VkDebugUtilsLabelEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT);
        label.pLabelName = name;
        vkCmdBeginDebugUtilsLabelEXT(cmd, &label);
    }
    FrameContext& f = d.frames[d.frameIndex];
    // Reserves the begin and end query together, so a scope that could start its timer can also
    // stop it. With queryCount at 6 the scope takes queries 6 and 7, and the next starts at 8.
    // Once the pool is full, scopes go untimed.
    if (d.timestamps && f.queryCount + 2 <= kTimestampQueries) {
        const uint32_t q = f.queryCount;
        f.queryCount += 2;
        // ALL_COMMANDS writes the time after all earlier work has finished, so the interval covers
        // the scope's work rather than its recording.
        vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, f.queries, q);
        f.scopes.push_back({name, q, q + 1});
        // An index rather than a pointer, because nested scopes add entries to f.scopes and could
        // move its storage.
        m_timerStack.push_back(static_cast<int32_t>(f.scopes.size() - 1));
    } else {
        // Marks an untimed scope; pushing it keeps the stack paired with the begin and end calls.
        m_timerStack.push_back(-1);
    }
}

// Closes the innermost open scope; a call without a matching beginScope fails the check.
void CommandList::endScope() {
    ENGINE_CHECK(!m_timerStack.empty());
    Device::Impl& d = device->impl();
    const int32_t top = m_timerStack.back();
    m_timerStack.pop_back();
    if (top != -1) {
        // The frame is looked up again through frameIndex, so a scope has to end in the frame it
        // began in; otherwise the stored index would point into another frame's scopes.
        FrameContext& f = d.frames[d.frameIndex];
        vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, f.queries, f.scopes[size_t(top)].endQuery);
    }
    if (d.debugUtils && vkCmdEndDebugUtilsLabelEXT) vkCmdEndDebugUtilsLabelEXT(cmd);
}

}  // namespace zv::rhi

#pragma once
// The frame's recorder, handed out by Device::beginFrame. Texture layouts are
// tracked per texture; the operations that need a layout emit the barrier.

#include <cstdint>
#include <vector>

#include "rhi/vulkan/RhiTypes.h"

struct VkCommandBuffer_T;

namespace zv::rhi {

class Device;

class CommandList {
public:
    CommandList() = default;
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;

    void beginRendering(const RenderingDesc& desc);
    void endRendering();
    void transition(TextureHandle texture, TextureState state);
    // False when the pipeline could not be made: the draws that follow, up to
    // the next bind that succeeds, are dropped.
    bool bindPipeline(PipelineHandle pipeline);
    void bindIndexBuffer(BufferHandle buffer, uint64_t offset, bool uint16);
    // At most 128 bytes at offset 0 of the push-constant block, all stages.
    void pushConstants(const void* data, uint32_t size);
    void draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance);
    void drawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                     uint32_t firstInstance);
    // Builds mips 1.. from mip 0 by linear blits; ends in ShaderRead.
    void generateMips(TextureHandle texture);
    // Mip 0, layer 0 into offset 0 of the buffer, rows tightly packed.
    void copyTextureToBuffer(TextureHandle texture, BufferHandle buffer);
    // Mip 0 of one layer into one layer of a texture of the same size and
    // format (both made with their copy usage); the target's layer is replaced.
    void copyTextureLayer(TextureHandle source, uint32_t sourceLayer, TextureHandle target, uint32_t targetLayer);
    // Bytes between buffers, after every earlier write to them; a read-back
    // target can be read by the CPU once the frame has completed.
    void copyBuffer(BufferHandle source, uint64_t sourceOffset, BufferHandle target, uint64_t targetOffset,
                    uint64_t size);
    // Debug label and, while the frame has queries left, a GPU timing. Scopes nest.
    void beginScope(const char* name);
    void endScope();

    // The native command buffer, for the GUI back end.
    VkCommandBuffer_T* nativeCommandBuffer() const { return cmd; }

private:
    friend class Device;
    Device* device = nullptr;
    VkCommandBuffer_T* cmd = nullptr;
    std::vector<int32_t> m_timerStack;
    bool m_pipelineMissing = false;
};

}  // namespace zv::rhi

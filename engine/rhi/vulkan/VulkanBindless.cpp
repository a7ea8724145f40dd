// The one bindless descriptor set, the shared samplers and the pipeline layout.

#include <algorithm>

#include "rhi/vulkan/VulkanInternal.h"

namespace zv::rhi {

namespace {

// Builds the single descriptor set that shaders index into, plus the pipeline layout around it,
// and fills its slots. createBindless runs once during Device::create, after the logical device
// exists, and writes the samplers for good. The two write functions then put a buffer or texture
// into the array element its record names, and bindlessIndex hands that same number out for use in
// shaders. The binding numbers and array sizes form a contract between this code and the shaders,
// so both sides have to change together.
constexpr uint32_t kBindingTextures = 0;
constexpr uint32_t kBindingArrays = 1;
constexpr uint32_t kBindingCubes = 2;
constexpr uint32_t kBindingSamplers = 3;
constexpr uint32_t kBindingBuffers = 4;
constexpr uint32_t kBindingStorageImages = 5;
constexpr uint32_t kBindingShadowSampler = 6;

// The parts in which the five samplers differ; createBindless fills in the rest identically for
// each.
struct SamplerSpec {
    VkFilter filter;
    VkSamplerAddressMode address;
    bool anisotropy;
    bool compare;
};

}  // namespace

// Needs device, properties and samplerAnisotropy, which createLogicalDevice and chooseGpu set.
// Inside, the order is fixed too: the pipeline layout and the set are made from setLayout, the set
// comes from the pool, and the samplers must exist before they are written.
void Device::Impl::createBindless() {
    // Lets array elements be written after the set was bound and while frames are in flight, as
    // long as no pending work uses that element, and lets elements that no shader reads stay
    // empty. Without these flags each new texture or buffer would have to wait for the GPU.
    const VkDescriptorBindingFlags A = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT |
                                       VK_DESCRIPTOR_BINDING_UPDATE_UNUSED_WHILE_PENDING_BIT |
                                       VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
    const VkDescriptorSetLayoutBinding bindings[] = {
        {kBindingTextures, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4096, VK_SHADER_STAGE_ALL, nullptr},
        {kBindingArrays, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4096, VK_SHADER_STAGE_ALL, nullptr},
        {kBindingCubes, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4096, VK_SHADER_STAGE_ALL, nullptr},
        {kBindingSamplers, VK_DESCRIPTOR_TYPE_SAMPLER, 4, VK_SHADER_STAGE_ALL, nullptr},
        {kBindingBuffers, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8192, VK_SHADER_STAGE_ALL, nullptr},
        {kBindingStorageImages, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 512, VK_SHADER_STAGE_ALL, nullptr},
        {kBindingShadowSampler, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_ALL, nullptr},
    };
    // Matched to bindings by position, not by number. The two sampler bindings get 0 because they
    // are written once, before the set is ever bound.
    const VkDescriptorBindingFlags flags[] = {A, A, A, 0, A, A, 0};

    auto fi = vkStruct<VkDescriptorSetLayoutBindingFlagsCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO);
    fi.bindingCount = 7;
    fi.pBindingFlags = flags;
    auto li = vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, &fi);
    // Required as soon as one binding carries the update-after-bind flag; the pool below must
    // carry its own matching flag or the allocation is invalid.
    li.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    li.bindingCount = 7;
    li.pBindings = bindings;
    ZV_VK_CHECK(vkCreateDescriptorSetLayout(device, &li, nullptr, &setLayout));

    // One range from offset 0, visible to all stages. CommandList::pushConstants has to name the
    // same stage mask, and cannot push beyond kPushConstantBytes.
    VkPushConstantRange range{VK_SHADER_STAGE_ALL, 0, kPushConstantBytes};
    auto pli = vkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &setLayout;
    pli.pushConstantRangeCount = 1;
    pli.pPushConstantRanges = &range;
    ZV_VK_CHECK(vkCreatePipelineLayout(device, &pli, nullptr, &pipelineLayout));

    // Totals over the bindings above: three sampled-image arrays of 4096 make 12288, and 4
    // ordinary samplers plus 1 shadow sampler make 5. Raising a binding's count without raising
    // its total here can make the set's allocation fail.
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 3 * 4096},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 5},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8192},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 512},
    };
    auto pi = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    pi.flags = VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
    // The whole device shares one set, so the pool is sized for exactly that.
    pi.maxSets = 1;
    pi.poolSizeCount = 4;
    pi.pPoolSizes = sizes;
    ZV_VK_CHECK(vkCreateDescriptorPool(device, &pi, nullptr, &descriptorPool));

    auto ai = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    ai.descriptorPool = descriptorPool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &setLayout;
    ZV_VK_CHECK(vkAllocateDescriptorSets(device, &ai, &set));

    // The device's limit, capped at 16: a limit of 8 gives 8, one of 64 gives 16.
    const float maxAnisotropy = std::min(properties.limits.maxSamplerAnisotropy, 16.0f);
    // The first four keep this order in the samplers array and thus in the shader's binding, so
    // reordering them changes what shaders sample with. The fifth is the comparison sampler, which
    // has its own binding.
    const SamplerSpec specs[5] = {
        {VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, true, false},
        {VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, false, false},
        {VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, false, false},
        {VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, false, false},
        {VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, false, true},
    };
    VkSampler* targets[5] = {&samplers[0], &samplers[1], &samplers[2], &samplers[3], &shadowSampler};
    for (int i = 0; i < 5; ++i) {
        const SamplerSpec& spec = specs[i];
        auto si = vkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        si.magFilter = spec.filter;
        si.minFilter = spec.filter;
        si.mipmapMode =
            spec.filter == VK_FILTER_LINEAR ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
        si.addressModeU = si.addressModeV = si.addressModeW = spec.address;
        si.mipLodBias = 0.0f;
        // Anisotropy only where the device offers it (the feature is optional).
        si.anisotropyEnable = spec.anisotropy && samplerAnisotropy ? VK_TRUE : VK_FALSE;
        // Stays at 1 when anisotropy is off, whatever the device's limit says.
        si.maxAnisotropy = si.anisotropyEnable ? maxAnisotropy : 1.0f;
        si.compareEnable = spec.compare ? VK_TRUE : VK_FALSE;
        // Read only by the sampler with compareEnable. Depth is reversed (0 is far), so a point
        // passes when it is at least as near as the stored depth: reference 0.4 against stored 0.3
        // gives 1, against stored 0.6 gives 0.
        si.compareOp = VK_COMPARE_OP_GREATER_OR_EQUAL;
        si.minLod = 0.0f;
        // Far above any real mip count, so the chain is limited by the image view alone.
        si.maxLod = 1000.0f;
        // Only the clamp-to-border sampler reads it. Its 0 is the far depth in reversed depth, so
        // a lookup outside the map passes the comparison and counts as unoccluded.
        si.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        VkSampler s = VK_NULL_HANDLE;
        ZV_VK_CHECK(vkCreateSampler(device, &si, nullptr, &s));
        *targets[i] = s;
    }

    // These bindings lack the update-after-bind flag, so they have to be written here, before any
    // command buffer binds the set.
    VkDescriptorImageInfo samplerInfos[4] = {};
    for (int i = 0; i < 4; ++i) samplerInfos[i].sampler = samplers[i];
    VkDescriptorImageInfo shadowInfo{};
    shadowInfo.sampler = shadowSampler;
    VkWriteDescriptorSet writes[2] = {vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET),
                                      vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET)};
    writes[0].dstSet = set;
    writes[0].dstBinding = kBindingSamplers;
    writes[0].descriptorCount = 4;
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    writes[0].pImageInfo = samplerInfos;
    writes[1].dstSet = set;
    writes[1].dstBinding = kBindingShadowSampler;
    writes[1].descriptorCount = 1;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    writes[1].pImageInfo = &shadowInfo;
    vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);
}

// Expects a buffer whose bindlessIndex is 0 or more, since the index is cast to unsigned as it
// stands. The slot must not be in use by pending GPU work when it is rewritten.
void Device::Impl::writeBufferDescriptor(const BufferRecord& b) const {
    // Covers the buffer from its start to its end, so shaders address it from byte 0.
    VkDescriptorBufferInfo info{b.buffer, 0, VK_WHOLE_SIZE};
    auto w = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    w.dstSet = set;
    w.dstBinding = kBindingBuffers;
    w.dstArrayElement = static_cast<uint32_t>(b.bindlessIndex);
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    w.pBufferInfo = &info;
    vkUpdateDescriptorSets(device, 1, &w, 0, nullptr);
}

// A texture can hold a sampled slot, a storage slot, both or neither; a negative index means it
// has none of that sort, and that write is skipped.
void Device::Impl::writeTextureDescriptors(const TextureRecord& t) const {
    if (t.sampledIndex >= 0) {
        // The layout promised here must be the real one when a shader reads the texture, which is
        // what a transition to TextureState::ShaderRead provides.
        VkDescriptorImageInfo info{VK_NULL_HANDLE, t.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        auto w = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        w.dstSet = set;
        // The kind picks the array, so an index only means something together with it: element 5
        // of the cube array and element 5 of the 2D array are different descriptors.
        w.dstBinding = t.desc.kind == TextureKind::Cube         ? kBindingCubes
                       : t.desc.kind == TextureKind::Tex2DArray ? kBindingArrays
                                                                : kBindingTextures;
        w.dstArrayElement = static_cast<uint32_t>(t.sampledIndex);
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        w.pImageInfo = &info;
        vkUpdateDescriptorSets(device, 1, &w, 0, nullptr);
    }
    if (t.storageIndex >= 0) {
        // Storage access goes through its own view, and GENERAL is the layout that
        // TextureState::Storage moves the image to.
        VkDescriptorImageInfo info{VK_NULL_HANDLE, t.storageView, VK_IMAGE_LAYOUT_GENERAL};
        auto w = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        w.dstSet = set;
        w.dstBinding = kBindingStorageImages;
        w.dstArrayElement = static_cast<uint32_t>(t.storageIndex);
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        w.pImageInfo = &info;
        vkUpdateDescriptorSets(device, 1, &w, 0, nullptr);
    }
}

int32_t Device::bindlessIndex(BufferHandle buffer) const { return m_impl->buffers.get(buffer).bindlessIndex; }
// Gives the sampled slot only, negative if the texture has none; the storage slot is a separate
// number.
int32_t Device::bindlessIndex(TextureHandle texture) const { return m_impl->textures.get(texture).sampledIndex; }
// The linear, clamp-to-edge sampler from the specs in createBindless; reordering them changes what
// callers get.
VkSampler_T* Device::nativeSampler() const { return m_impl->samplers[1]; }

}  // namespace zv::rhi

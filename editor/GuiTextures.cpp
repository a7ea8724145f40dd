/*
 * Gives the GUI one Vulkan descriptor set per texture it draws, allocated at the first request and
 * reused afterwards. A lookup goes by handle first, then takes a set from the first pool with
 * room, adding a pool when none can supply one. The device's destroy listener leads to drop, which
 * forgets the entry at once but frees the set through the device's deferred release. The pools sit
 * behind a shared pointer so that such a late free can tell whether the cache still exists.
 */
#include "editor/GuiTextures.h"

#include <volk.h>

#include "core/Log.h"
#include "rhi/vulkan/Device.h"

namespace zv {

// pools and used run in parallel, indexed by Entry::pool. No pool is removed before the cache
// dies, so an index held by a deferred free stays valid.
struct GuiTextureCache::Pools {
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    std::vector<VkDescriptorPool> pools;
    std::vector<uint32_t> used;  // sets allocated from each pool
};

GuiTextureCache::GuiTextureCache(rhi::Device& device) : m_device(device), m_pools(std::make_shared<Pools>()) {
    Pools& p = *m_pools;
    p.device = device.nativeHandles().device;
    // Identically defined to the back end's own layout, so its pipeline
    // layout takes these sets.
    VkDescriptorSetLayoutBinding binding{};
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo li{};
    li.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    li.bindingCount = 1;
    li.pBindings = &binding;
    // A null layout marks the failure: get tests it and returns null before allocating anything.
    if (vkCreateDescriptorSetLayout(p.device, &li, nullptr, &p.layout) != VK_SUCCESS) p.layout = VK_NULL_HANDLE;
    m_listener = device.addTextureDestroyListener([this](rhi::TextureHandle texture) { drop(texture); });
}

GuiTextureCache::~GuiTextureCache() {
    // Comes first because the listener captures this. The sets need no freeing of their own:
    // destroying a pool frees them.
    m_device.removeTextureDestroyListener(m_listener);
    Pools& p = *m_pools;
    for (VkDescriptorPool pool : p.pools) vkDestroyDescriptorPool(p.device, pool, nullptr);
    if (p.layout) vkDestroyDescriptorSetLayout(p.device, p.layout, nullptr);
}

size_t GuiTextureCache::poolCount() const { return m_pools->pools.size(); }

VkDescriptorSet GuiTextureCache::get(rhi::TextureHandle texture) {
    if (!m_device.isLive(texture)) return VK_NULL_HANDLE;
    if (auto it = m_entries.find(texture.value()); it != m_entries.end()) return it->second.set;
    VkImageView view = m_device.nativeImageView(texture);
    Pools& p = *m_pools;
    if (!view || !p.layout) return VK_NULL_HANDLE;
    // The counts include sets still waiting for their deferred free. With 256 counted in pool 0,
    // the next new texture goes to pool 1.
    uint32_t pool = 0;
    while (pool < p.pools.size() && p.used[pool] >= kSetsPerPool) ++pool;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &p.layout;
    if (pool < p.pools.size()) {
        ai.descriptorPool = p.pools[pool];
        if (vkAllocateDescriptorSets(p.device, &ai, &set) != VK_SUCCESS) set = VK_NULL_HANDLE;
    }
    // Reached when no pool has room, or when the chosen one refused despite its count; a new pool
    // answers both.
    if (!set) {
        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kSetsPerPool};
        VkDescriptorPoolCreateInfo pi{};
        pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        pi.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
        pi.maxSets = kSetsPerPool;
        pi.poolSizeCount = 1;
        pi.pPoolSizes = &size;
        VkDescriptorPool added = VK_NULL_HANDLE;
        if (vkCreateDescriptorPool(p.device, &pi, nullptr, &added) != VK_SUCCESS) {
            log(LogLevel::Error, "Interface graphique : pool de descripteurs impossible");
            return VK_NULL_HANDLE;
        }
        p.pools.push_back(added);
        p.used.push_back(0);
        pool = static_cast<uint32_t>(p.pools.size() - 1);
        ai.descriptorPool = added;
        // On failure the new pool stays listed with a count of 0, so a later request can try it.
        if (vkAllocateDescriptorSets(p.device, &ai, &set) != VK_SUCCESS) return VK_NULL_HANDLE;
    }
    ++p.used[pool];
    VkDescriptorImageInfo image{};
    image.sampler = static_cast<VkSampler>(m_device.nativeSampler());
    image.imageView = view;
    // The texture must be in this layout when the GUI samples it; nothing here transitions it.
    image.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    vkUpdateDescriptorSets(p.device, 1, &write, 0, nullptr);
    m_entries.emplace(texture.value(), Entry{set, pool});
    return set;
}

void GuiTextureCache::drop(rhi::TextureHandle texture) {
    const auto it = m_entries.find(texture.value());
    if (it == m_entries.end()) return;
    const Entry entry = it->second;
    m_entries.erase(it);
    // Frames in flight may still draw it; a cache gone by then took its pools along.
    m_device.releaseLater([weak = std::weak_ptr<Pools>(m_pools), entry] {
        const std::shared_ptr<Pools> p = weak.lock();
        if (!p) return;
        VkDescriptorSet set = entry.set;
        vkFreeDescriptorSets(p->device, p->pools[entry.pool], 1, &set);
        // Lowered only after the set is back in its pool, so get does not count on room that
        // Vulkan still holds.
        --p->used[entry.pool];
    });
}

}  // namespace zv

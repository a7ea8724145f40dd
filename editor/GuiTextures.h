#pragma once
// The GUI's texture descriptors, one per live texture: an entry goes when its
// texture is destroyed (its descriptor once no frame in flight can draw it),
// and a full descriptor pool is followed by another.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "rhi/vulkan/RhiTypes.h"

struct VkDescriptorSet_T;
struct VkDescriptorPool_T;
struct VkDescriptorSetLayout_T;

namespace zv {

namespace rhi {
class Device;
}

class GuiTextureCache {
public:
    // Descriptors of the GUI back end's layout: one combined image sampler
    // read by the fragment stage.
    explicit GuiTextureCache(rhi::Device& device);
    // The device must be idle.
    ~GuiTextureCache();
    GuiTextureCache(const GuiTextureCache&) = delete;
    GuiTextureCache& operator=(const GuiTextureCache&) = delete;

    static constexpr uint32_t kSetsPerPool = 256;

    // The descriptor of a live texture, made at its first request; null for a
    // null or stale handle.
    VkDescriptorSet_T* get(rhi::TextureHandle texture);
    size_t size() const { return m_entries.size(); }
    size_t poolCount() const;

private:
    struct Pools;
    struct Entry {
        VkDescriptorSet_T* set = nullptr;
        uint32_t pool = 0;
    };
    void drop(rhi::TextureHandle texture);

    rhi::Device& m_device;
    uint32_t m_listener = 0;
    std::shared_ptr<Pools> m_pools;  // deferred frees hold it weakly
    std::unordered_map<uint64_t, Entry> m_entries;  // by the whole handle: a reused slot is another texture
};

}  // namespace zv

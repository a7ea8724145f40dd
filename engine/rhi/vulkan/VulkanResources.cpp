// Buffers, textures, their views, the format table and creation-time uploads.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rhi/vulkan/VulkanInternal.h"

namespace zv::rhi {

namespace {

struct FormatInfo {
    VkFormat vk;
    uint32_t bytes;  // per pixel, or per 4x4 block for compressed formats
};

constexpr FormatInfo kFormats[] = {
    {VK_FORMAT_UNDEFINED, 0},
    {VK_FORMAT_R8_UNORM, 1},
    {VK_FORMAT_R8G8_UNORM, 2},
    {VK_FORMAT_R8G8B8A8_UNORM, 4},
    {VK_FORMAT_R8G8B8A8_SRGB, 4},
    {VK_FORMAT_B8G8R8A8_UNORM, 4},
    {VK_FORMAT_B8G8R8A8_SRGB, 4},
    {VK_FORMAT_R16_SFLOAT, 2},
    {VK_FORMAT_R16G16_SFLOAT, 4},
    {VK_FORMAT_R16G16B16A16_SFLOAT, 8},
    {VK_FORMAT_R32_SFLOAT, 4},
    {VK_FORMAT_R32G32_SFLOAT, 8},
    {VK_FORMAT_R32G32B32A32_SFLOAT, 16},
    {VK_FORMAT_B10G11R11_UFLOAT_PACK32, 4},
    {VK_FORMAT_A2B10G10R10_UNORM_PACK32, 4},
    {VK_FORMAT_D32_SFLOAT, 4},
    {VK_FORMAT_D24_UNORM_S8_UINT, 4},
    {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8},
    {VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 8},
    {VK_FORMAT_BC3_UNORM_BLOCK, 16},
    {VK_FORMAT_BC3_SRGB_BLOCK, 16},
    {VK_FORMAT_BC5_UNORM_BLOCK, 16},
};
constexpr uint32_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

const FormatInfo& info(Format format) {
    const auto i = static_cast<uint32_t>(format);
    return kFormats[i < kFormatCount ? i : 0];
}

uint32_t mipSize(uint32_t size, uint32_t level) { return std::max(1u, size >> level); }

}  // namespace

VkFormat toVkFormat(Format format) { return info(format).vk; }

Format fromVkFormat(VkFormat format) {
    switch (format) {
        case VK_FORMAT_R8G8B8A8_UNORM: return Format::RGBA8;
        case VK_FORMAT_R8G8B8A8_SRGB: return Format::RGBA8Srgb;
        case VK_FORMAT_B8G8R8A8_UNORM: return Format::BGRA8;
        case VK_FORMAT_B8G8R8A8_SRGB: return Format::BGRA8Srgb;
        default: return Format::Undefined;
    }
}

bool isDepthFormat(Format format) { return format == Format::D32F || format == Format::D24S8; }

bool isBlockCompressed(Format format) {
    const auto v = static_cast<uint32_t>(format);
    return v >= 17 && v <= 21;
}

uint32_t formatBytesPerPixel(Format format) { return isBlockCompressed(format) ? 0 : info(format).bytes; }

uint64_t imageLevelSize(Format format, uint32_t width, uint32_t height) {
    if (isBlockCompressed(format)) return uint64_t((width + 3) / 4) * ((height + 3) / 4) * info(format).bytes;
    return uint64_t(width) * height * info(format).bytes;
}

bool convertToRgba8(Format format, const void* pixels, uint64_t pixelCount, uint8_t* rgbaOut) {
    const bool bgra = format == Format::BGRA8 || format == Format::BGRA8Srgb;
    if (!bgra && format != Format::RGBA8 && format != Format::RGBA8Srgb) return false;
    const auto* src = static_cast<const uint8_t*>(pixels);
    for (uint64_t i = 0; i < pixelCount; ++i) {
        const uint8_t* p = src + i * 4;
        uint8_t* q = rgbaOut + i * 4;
        q[0] = bgra ? p[2] : p[0];
        q[1] = p[1];
        q[2] = bgra ? p[0] : p[2];
        q[3] = 255;
    }
    return true;
}

BufferHandle Device::createBuffer(const BufferDesc& desc, const void* initialData) {
    Impl& d = *m_impl;
    ENGINE_CHECK(desc.size > 0);

    auto bi = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = desc.size;
    bi.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (desc.usage & BufferUsage::Index) bi.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (desc.usage & BufferUsage::Storage) bi.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (desc.usage & BufferUsage::Indirect) bi.usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;

    VmaAllocationCreateInfo ai{};
    ai.usage = VMA_MEMORY_USAGE_AUTO;
    if (desc.memory == MemoryUsage::Upload) {
        ai.flags = VMA_ALLOCATION_CREATE_HOST_ACCESS_SEQUENTIAL_WRITE_BIT | VMA_ALLOCATION_CREATE_MAPPED_BIT;
        ai.requiredFlags = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    } else if (desc.memory == MemoryUsage::Readback) {
        ai.flags = VMA_ALLOCATION_CREATE_HOST_ACCESS_RANDOM_BIT | VMA_ALLOCATION_CREATE_MAPPED_BIT;
        ai.requiredFlags = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    } else if (initialData && !d.desc.stageUploads) {
        // Where device-local memory is also host-visible (integrated GPUs, a
        // software device), the first contents are written in place.
        ai.flags = VMA_ALLOCATION_CREATE_HOST_ACCESS_SEQUENTIAL_WRITE_BIT |
                   VMA_ALLOCATION_CREATE_HOST_ACCESS_ALLOW_TRANSFER_INSTEAD_BIT;
    }

    // A full buffer table comes from content (too many meshes in a scene):
    // that one buffer fails, as a texture does when its table is full.
    int32_t bindlessIndex = -1;
    if (desc.usage & BufferUsage::Storage) {
        const std::optional<uint32_t> index = d.bufferIndices.tryAllocate();
        if (!index) {
            log(LogLevel::Error, "Table des tampons pleine ({} emplacements) : tampon « {} » non créé",
                d.bufferIndices.capacity(), desc.name);
            return {};
        }
        bindlessIndex = static_cast<int32_t>(*index);
    }

    const BufferHandle h = d.buffers.allocate();
    BufferRecord& b = d.buffers.get(h);
    b.desc = desc;
    VmaAllocationInfo info{};
    ZV_VK_CHECK(vmaCreateBuffer(d.vma, &bi, &ai, &b.buffer, &b.alloc, &info));
    b.mapped = desc.memory == MemoryUsage::GpuOnly ? nullptr : info.pMappedData;
    d.setObjectName(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(b.buffer), desc.name);

    if (bindlessIndex != -1) {
        b.bindlessIndex = bindlessIndex;
        d.writeBufferDescriptor(b);
    }
    if (initialData) {
        VkMemoryPropertyFlags memory = 0;
        vmaGetAllocationMemoryProperties(d.vma, b.alloc, &memory);
        if (b.mapped) {
            streamCopy(b.mapped, initialData, desc.size);
        } else if ((memory & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) && !d.desc.stageUploads) {
            void* target = nullptr;
            ZV_VK_CHECK(vmaMapMemory(d.vma, b.alloc, &target));
            streamCopy(target, initialData, desc.size);
            vmaUnmapMemory(d.vma, b.alloc);
            ZV_VK_CHECK(vmaFlushAllocation(d.vma, b.alloc, 0, desc.size));
        } else {
            d.uploadToBuffer(b.buffer, 0, initialData, desc.size);
        }
        d.submitUploadsIfFull();
    }
    return h;
}

void Device::Impl::targetMemoryExhausted(const TextureDesc& target, VkResult result) const {
    log(LogLevel::Error, "Mémoire graphique insuffisante pour la cible « {} » ({}x{}, {}) : arrêt du programme",
        target.name, target.width, target.height, detail::resultName(result));
    closeLog();
    // Nothing can be unwound from inside a frame; the driver's memory goes with the process.
    std::_Exit(EXIT_FAILURE);
}

VkImageView Device::Impl::createView(const TextureRecord& t, VkImageViewType type, uint32_t baseMip,
                                     uint32_t mipCount, uint32_t baseLayer, uint32_t layerCount) const {
    auto vi = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    vi.image = t.image;
    vi.viewType = type;
    vi.format = toVkFormat(t.desc.format);
    vi.subresourceRange = {t.aspect, baseMip, mipCount, baseLayer, layerCount};
    VkImageView v = VK_NULL_HANDLE;
    ZV_VK_CHECK(vkCreateImageView(device, &vi, nullptr, &v));
    return v;
}

TextureHandle Device::createTexture(const TextureDesc& desc, const void* initialData) {
    Impl& d = *m_impl;
    TextureDesc rd = desc;
    if (rd.mips == 0) rd.mips = static_cast<uint32_t>(std::floor(std::log2(std::max(rd.width, rd.height)))) + 1;
    if (rd.kind == TextureKind::Cube) rd.layers = 6;
    const bool compressed = isBlockCompressed(rd.format);
    // Without textureCompressionBC the texture pipeline keeps compression off.
    ENGINE_CHECK(!compressed || d.blockCompression);

    // A full sampled table comes from content (too many textures in a
    // scene): that one texture fails, the caller shows its default instead.
    int32_t sampledIndex = -1;
    detail::BindlessAllocator& table = rd.kind == TextureKind::Cube         ? d.cubeIndices
                                       : rd.kind == TextureKind::Tex2DArray ? d.arrayIndices
                                                                            : d.textureIndices;
    if (rd.usage & TextureUsage::Sampled) {
        const std::optional<uint32_t> index = table.tryAllocate();
        if (!index) {
            log(LogLevel::Error,
                "Table des textures pleine ({} emplacements) : texture « {} » non créée, texture par défaut utilisée",
                table.capacity(), rd.name);
            return {};
        }
        sampledIndex = static_cast<int32_t>(*index);
    }

    auto ii = vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    ii.flags = rd.kind == TextureKind::Cube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
    ii.imageType = VK_IMAGE_TYPE_2D;
    ii.format = toVkFormat(rd.format);
    ii.extent = {rd.width, rd.height, 1};
    ii.mipLevels = rd.mips;
    ii.arrayLayers = rd.layers;
    ii.samples = static_cast<VkSampleCountFlagBits>(rd.samples);
    ii.tiling = VK_IMAGE_TILING_OPTIMAL;
    ii.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (rd.usage & TextureUsage::Sampled) ii.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (rd.usage & TextureUsage::Storage) ii.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (rd.usage & TextureUsage::ColorTarget) ii.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (rd.usage & TextureUsage::DepthTarget) ii.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if ((rd.usage & TextureUsage::CopySrc) || (rd.mips > 1 && !compressed)) ii.usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if ((rd.usage & TextureUsage::CopyDst) || initialData) ii.usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;

    VmaAllocationCreateInfo ai{};
    ai.usage = VMA_MEMORY_USAGE_AUTO;
    const bool target = rd.usage & (TextureUsage::Storage | TextureUsage::ColorTarget | TextureUsage::DepthTarget);
    // On a software driver every memory type is the CPU's: asking for one it
    // may map costs nothing and lets the warmer reach the pages.
    if (target) ai.flags = VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT;
    if (target && d.warmTargets) ai.flags |= VMA_ALLOCATION_CREATE_HOST_ACCESS_RANDOM_BIT;

    const TextureHandle h = d.textures.allocate();
    TextureRecord& t = d.textures.get(h);
    t.desc = rd;
    t.aspect = isDepthFormat(rd.format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    const VkResult created = vmaCreateImage(d.vma, &ii, &ai, &t.image, &t.alloc, nullptr);
    if (target && (created == VK_ERROR_OUT_OF_DEVICE_MEMORY || created == VK_ERROR_OUT_OF_HOST_MEMORY))
        d.targetMemoryExhausted(rd, created);
    if (created != VK_SUCCESS) [[unlikely]]
        detail::vulkanFailure("vmaCreateImage(d.vma, &ii, &ai, &t.image, &t.alloc, nullptr)", created, __FILE__,
                              __LINE__);
    if (target && d.warmTargets) d.warmTarget(t);
    d.setObjectName(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<uint64_t>(t.image), rd.name);
    t.targetViews.assign(size_t(rd.layers) * rd.mips, VK_NULL_HANDLE);

    // The views are made before this upload's batch is submitted: a software
    // driver makes them under the lock its queue holds while it copies, so
    // they would wait for the copies just handed to it.
    if (initialData) d.uploadToTexture(t, static_cast<const uint8_t*>(initialData));
    if (rd.usage & TextureUsage::Sampled) {
        const VkImageViewType type = rd.kind == TextureKind::Cube         ? VK_IMAGE_VIEW_TYPE_CUBE
                                     : rd.kind == TextureKind::Tex2DArray ? VK_IMAGE_VIEW_TYPE_2D_ARRAY
                                                                          : VK_IMAGE_VIEW_TYPE_2D;
        t.view = d.createView(t, type, 0, rd.mips, 0, rd.layers);
        t.sampledIndex = sampledIndex;
    }
    if (rd.usage & TextureUsage::Storage) {
        t.storageView = d.createView(t, VK_IMAGE_VIEW_TYPE_2D, 0, 1, 0, 1);
        t.storageIndex = static_cast<int32_t>(d.storageImageIndices.allocate());
    }
    d.writeTextureDescriptors(t);

    if (initialData) d.submitUploadsIfFull();
    return h;
}

// The data holds mip 0 of every layer for uncompressed formats (the other
// levels are generated), every level for block-compressed ones, level after
// level and layer after layer. Each level goes in one piece when it fits,
// else layer by layer in runs of whole block rows.
void Device::Impl::uploadToTexture(TextureRecord& t, const uint8_t* data) {
    const TextureDesc& td = t.desc;
    const bool compressed = isBlockCompressed(td.format);
    const uint32_t block = compressed ? 4 : 1;
    const uint32_t levels = compressed ? td.mips : 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    const auto stage = [&](const uint8_t* bytes, uint64_t size, const VkBufferImageCopy& where) {
        if (cmd) submitUploadsIfFull();
        VkBuffer ring = VK_NULL_HANDLE;
        uint64_t ringOffset = 0;
        VkCommandBuffer rec = stageUpload(bytes, size, ring, ringOffset);
        if (!cmd) transitionTexture(rec, t, TextureState::CopyDst);
        cmd = rec;
        VkBufferImageCopy region = where;
        region.bufferOffset = ringOffset;
        vkCmdCopyBufferToImage(cmd, ring, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    };
    uint64_t offset = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = mipSize(td.width, level), h = mipSize(td.height, level);
        const uint64_t layerBytes = imageLevelSize(td.format, w, h);
        VkBufferImageCopy region{0, 0, 0, {t.aspect, level, 0, td.layers}, {0, 0, 0}, {w, h, 1}};
        if (layerBytes * td.layers <= kUploadPieceSize) {
            stage(data + offset, layerBytes * td.layers, region);
            offset += layerBytes * td.layers;
            continue;
        }
        const uint32_t blockRows = (h + block - 1) / block;
        const uint64_t rowBytes = layerBytes / blockRows;
        const uint32_t runRows = static_cast<uint32_t>(std::max<uint64_t>(1, kUploadPieceSize / rowBytes));
        region.imageSubresource.layerCount = 1;
        for (uint32_t layer = 0; layer < td.layers; ++layer) {
            region.imageSubresource.baseArrayLayer = layer;
            for (uint32_t row = 0; row < blockRows; row += runRows) {
                const uint32_t rows = std::min(runRows, blockRows - row);
                region.imageOffset.y = static_cast<int32_t>(row * block);
                region.imageExtent.height = std::min(rows * block, h - row * block);
                stage(data + offset + row * rowBytes, rows * rowBytes, region);
            }
            offset += layerBytes;
        }
    }
    if (!compressed) {
        recordMipChain(cmd, t);
        return;
    }
    const StateInfo read = stateInfo(TextureState::ShaderRead);
    auto b = vkStruct<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
    b.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    b.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    b.dstStageMask = read.stages;
    b.dstAccessMask = read.access;
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t.image;
    b.subresourceRange = {t.aspect, 0, td.mips, 0, td.layers};
    auto dep = vkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dep.imageMemoryBarrierCount = 1;
    dep.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cmd, &dep);
    t.state = TextureState::ShaderRead;
}

// Levels 1.. from level 0 by linear blits, then everything to shader read.
// Expects the whole image in the copy-destination layout.
void recordMipChain(VkCommandBuffer cmd, TextureRecord& t) {
    const TextureDesc& td = t.desc;
    const auto barrier = [&](uint32_t baseMip, uint32_t count, VkImageLayout from, VkImageLayout to,
                             VkPipelineStageFlags2 srcStage, VkAccessFlags2 srcAccess, VkPipelineStageFlags2 dstStage,
                             VkAccessFlags2 dstAccess) {
        auto b = vkStruct<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
        b.srcStageMask = srcStage;
        b.srcAccessMask = srcAccess;
        b.dstStageMask = dstStage;
        b.dstAccessMask = dstAccess;
        b.oldLayout = from;
        b.newLayout = to;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = t.image;
        b.subresourceRange = {t.aspect, baseMip, count, 0, td.layers};
        return b;
    };
    int32_t w = static_cast<int32_t>(td.width), h = static_cast<int32_t>(td.height);
    for (uint32_t i = 1; i < td.mips; ++i) {
        VkImageMemoryBarrier2 b = barrier(i - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                                          VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                                          VK_ACCESS_2_TRANSFER_READ_BIT);
        auto dep = vkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
        dep.imageMemoryBarrierCount = 1;
        dep.pImageMemoryBarriers = &b;
        vkCmdPipelineBarrier2(cmd, &dep);
        const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        VkImageBlit blit{};
        blit.srcSubresource = {t.aspect, i - 1, 0, td.layers};
        blit.srcOffsets[1] = {w, h, 1};
        blit.dstSubresource = {t.aspect, i, 0, td.layers};
        blit.dstOffsets[1] = {nw, nh, 1};
        vkCmdBlitImage(cmd, t.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t.image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        w = nw;
        h = nh;
    }
    const StateInfo read = stateInfo(TextureState::ShaderRead);
    const VkAccessFlags2 rw = VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT;
    VkImageMemoryBarrier2 finals[2];
    uint32_t count = 0;
    if (td.mips > 1)
        finals[count++] = barrier(0, td.mips - 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_TRANSFER_BIT, rw,
                                  read.stages, read.access);
    finals[count++] = barrier(td.mips - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_TRANSFER_BIT, rw,
                              read.stages, read.access);
    auto dep = vkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dep.imageMemoryBarrierCount = count;
    dep.pImageMemoryBarriers = finals;
    vkCmdPipelineBarrier2(cmd, &dep);
    t.state = TextureState::ShaderRead;
}

VkImageView Device::Impl::targetView(TextureRecord& t, uint32_t layer, uint32_t mip) {
    const size_t i = size_t(mip) + size_t(layer) * t.desc.mips;
    ENGINE_CHECK(i < t.targetViews.size());
    if (!t.targetViews[i]) t.targetViews[i] = createView(t, VK_IMAGE_VIEW_TYPE_2D, mip, 1, layer, 1);
    return t.targetViews[i];
}

// The target's memory was asked for mappable (createTexture).
void Device::Impl::warmTarget(TextureRecord& t) {
    void* mapped = nullptr;
    if (vmaMapMemory(vma, t.alloc, &mapped) != VK_SUCCESS) return;
    VmaAllocationInfo info{};
    vmaGetAllocationInfo(vma, t.alloc, &info);
    t.warmMapped = mapped;
    targetWarmer.warm(t.alloc, mapped, size_t(info.size));
}

void Device::Impl::destroyTextureObjects(TextureRecord& t) {
    if (t.warmMapped) {
        targetWarmer.forget(t.alloc);
        vmaUnmapMemory(vma, t.alloc);
    }
    for (VkImageView v : t.targetViews)
        if (v) vkDestroyImageView(device, v, nullptr);
    if (t.view) vkDestroyImageView(device, t.view, nullptr);
    if (t.storageView) vkDestroyImageView(device, t.storageView, nullptr);
    if (t.ownsImage && t.image) vmaDestroyImage(vma, t.image, t.alloc);
    t = TextureRecord{};
}

bool Device::isLive(TextureHandle texture) const { return m_impl->textures.contains(texture); }
const TextureDesc& Device::textureDesc(TextureHandle texture) const { return m_impl->textures.get(texture).desc; }
void* Device::mappedData(BufferHandle buffer) const { return m_impl->buffers.get(buffer).mapped; }

VkImageView_T* Device::nativeImageView(TextureHandle texture) const {
    if (!texture) return nullptr;
    return m_impl->textures.get(texture).view;
}

}  // namespace zv::rhi

#pragma once
// A render material as the renderer's material pool holds it; copied by
// value, a copy shares nothing with its source.

#include <array>
#include <string>

#include "core/Math.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv {

struct Material {
    std::string name = "Matériau";
    Vec4 baseColor{1, 1, 1, 1};
    float metallic = 0;
    float roughness = 0.5f;
    Vec3 emissive{0, 0, 0};
    float emissiveIntensity = 1;
    float normalScale = 1;
    float alphaCutoff = 0;
    bool transparent = false;
    rhi::TextureHandle baseColorTexture;
    rhi::TextureHandle normalTexture;
    rhi::TextureHandle metallicRoughnessTexture;
    rhi::TextureHandle emissiveTexture;
    rhi::TextureHandle occlusionTexture;
    // Filled by the terrain for its own material; scene files never hold them.
    bool terrain = false;
    rhi::TextureHandle splatTexture;
    std::array<rhi::TextureHandle, 4> layerTextures{};
    std::array<Vec3, 4> layerColors{};
    std::array<float, 4> layerTiling{0.25f, 0.25f, 0.25f, 0.25f};
    bool water = false;
    float waveHeight = 0.12f;
    float waveScale = 0.35f;
    float waveSpeed = 0.6f;
    float absorption = 0.35f;
    Vec3 deepColor{0.02f, 0.09f, 0.12f};
    Vec3 shallowColor{0.75f, 0.95f, 0.92f};
    float foam = 0.6f;
    float refraction = 0.5f;
    bool wind = false;  // "Agitée par le vent": the top sways, the base stays
    float windSway = 0.3f;
};

// The 128-byte record the shaders read per material slot.
struct GpuMaterial {
    float baseColor[4];
    float emissive[3];
    float emissiveIntensity;
    float metallic;
    float roughness;
    float normalScale;
    float alphaCutoff;
    int32_t textures[4];  // base colour, normal, metallic-roughness, emissive
    int32_t occlusionTexture;
    uint32_t flags;  // bit 0 blended, 1 terrain, 2 water, 3 wind
    int32_t splatTexture;
    int32_t reserved;
    int32_t layerTextures[4];
    uint32_t packedColors[4];
    uint32_t parameters[4];  // f32 bits or zero, by material kind
};
static_assert(sizeof(GpuMaterial) == 128, "GpuMaterial layout is shared with the shaders");

namespace MaterialFlags {
enum : uint32_t { Blended = 1u << 0, Terrain = 1u << 1, Water = 1u << 2, Wind = 1u << 3 };
}

// RGBA8, red in the low byte, alpha 255; each channel clamped to [0, 1].
uint32_t packColor(Vec3 color);

}  // namespace zv

#pragma once
// A render material as the renderer's material pool holds it; copied by
// value, a copy shares nothing with its source.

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
    float normalStrength = 1;
    float alphaCutoff = 0;
    bool transparent = false;
    rhi::TextureHandle baseColorTexture;
    rhi::TextureHandle normalTexture;
    rhi::TextureHandle metallicRoughnessTexture;
    rhi::TextureHandle emissiveTexture;
    rhi::TextureHandle occlusionTexture;
    // Four further values that scene files do not hold.
    float reserved[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    bool water = false;
    float waveHeight = 0.12f;
    float waveSize = 0.35f;
    float waveSpeed = 0.6f;
    float absorption = 0.35f;
    Vec3 deepColor{0.02f, 0.09f, 0.12f};
    Vec3 shallowColor{0.75f, 0.95f, 0.92f};
    float foam = 0.6f;
    float refraction = 0.5f;
    bool wind = false;             // "Agitée par le vent": the top sways, the base stays
    float windFlexibility = 0.3f;
};

}  // namespace zv

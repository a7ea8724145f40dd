#pragma once
// Decals: materials projected into the unit box of an entity's world matrix,
// aged and faded while the game plays, packed into the frame's records.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace zv {

class Renderer;
class World;
struct DecalComponent;
struct Material;
namespace rhi {
class Device;
}

inline constexpr size_t kMaxDecals = 128;

// One decal as the scene shaders read it from the frame's "Decals" buffer;
// -1 in roughness, metallic or a texture index keeps the surface's own value.
struct GpuDecal {
    float worldToDecal[16];  // inverse world matrix, column-major
    float color[3];          // material base colour
    float opacity;
    float roughness;
    float normalScale;
    float angleFade;
    float metallic;
    int32_t textures[3];  // base colour, normal, emissive (bindless)
    uint32_t reserved;
};
static_assert(sizeof(GpuDecal) == 112, "GpuDecal layout is shared with the shaders");

// The decal's opacity this frame: its own times the material's alpha, faded
// over the last 30 % of its lifetime (at most its last second).
float decalOpacity(const DecalComponent& decal, const Material& material);
// Appends the decal unless the list is full, its box is outside the frustum
// or it has faded out; textures are the bindless indices of the material's
// base colour, normal and emissive textures. True when appended.
bool packDecal(std::vector<GpuDecal>& decals, const Frustum& frustum, const Aabb& unitBox, const DecalComponent& decal,
               const Mat4& world, const Material& material, const std::array<int32_t, 3>& textures);
// Clears the list and packs every decal of the world whose material is live.
void packWorldDecals(World& world, const Frustum& frustum, Renderer& renderer, rhi::Device& device,
                     std::vector<GpuDecal>& decals);
// Ages decals and destroys those whose lifetime ran out (only while playing).
void updateDecals(World& world, float dt);

}  // namespace zv

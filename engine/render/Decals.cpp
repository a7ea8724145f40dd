/*
 * Ages decals, destroys the expired ones and packs the visible ones into GPU records.
 * packWorldDecals rebuilds the list from the world, with packDecal filtering each candidate and
 * decalOpacity giving its fade from the age that updateDecals advances.
 */
#include "render/Decals.h"

#include <algorithm>
#include <cstring>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"

namespace zv {

float decalOpacity(const DecalComponent& d, const Material& m) {
    float opacity = d.opacity * m.baseColor.w;
    // A lifetime of 10 fades over min(3, 1) = 1 second, so age 9.5 gives half opacity; a lifetime
    // of 2 fades over 0.6. Zero or less never fades.
    if (d.lifetime > 0.0f)
        opacity *= std::clamp((d.lifetime - d.age) / std::min(0.3f * d.lifetime, 1.0f), 0.0f, 1.0f);
    return opacity;
}

bool packDecal(std::vector<GpuDecal>& decals, const Frustum& frustum, const Aabb& unitBox, const DecalComponent& d,
               const Mat4& world, const Material& m, const std::array<int32_t, 3>& textures) {
    if (decals.size() >= kMaxDecals) return false;
    if (!frustum.intersectsAabb(transformAabb(unitBox, world))) return false;
    const float opacity = decalOpacity(d, m);
    // Written as a negation so that a NaN opacity is rejected too.
    if (!(opacity > 0.001f)) return false;
    GpuDecal g;
    const Mat4 inv = inverse(world);
    std::memcpy(g.worldToDecal, inv.m, sizeof(g.worldToDecal));
    g.color[0] = m.baseColor.x;
    g.color[1] = m.baseColor.y;
    g.color[2] = m.baseColor.z;
    g.opacity = opacity;
    // The record has no slot for a metallic-roughness texture, so a material with one leaves the
    // surface's roughness alone.
    g.roughness = m.metallicRoughnessTexture ? -1.0f : m.roughness;
    g.normalScale = m.normalScale;
    g.angleFade = std::clamp(d.angleFade, -1.0f, 0.99f);
    // Metallic 0 also becomes -1: a non-metal decal keeps the metalness of what it covers.
    g.metallic = m.metallic > 0.0f ? m.metallic : -1.0f;
    for (size_t k = 0; k < 3; ++k) g.textures[k] = textures[k];
    g.reserved = 0;
    decals.push_back(g);
    return true;
}

void packWorldDecals(World& world, const Frustum& frustum, Renderer& renderer, rhi::Device& device,
                     std::vector<GpuDecal>& decals) {
    decals.clear();
    const Aabb unitBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    const auto index = [&](rhi::TextureHandle t) { return t ? device.bindlessIndex(t) : -1; };
    world.each<DecalComponent, WorldTransformComponent>([&](Entity, DecalComponent& d, WorldTransformComponent& wt) {
        // Once the list is full this only skips the material lookup; the walk itself goes on, and
        // decals visited later are dropped.
        if (decals.size() >= kMaxDecals) return;
        const Material* m = renderer.getMaterial(d.material);
        if (!m) return;
        packDecal(decals, frustum, unitBox, d, wt.world, *m,
                  {index(m->baseColorTexture), index(m->normalTexture), index(m->emissiveTexture)});
    });
}

void updateDecals(World& world, float dt) {
    // Destruction waits until the walk is over, so entities are not removed from the storage being
    // iterated.
    std::vector<Entity> expired;
    world.each<DecalComponent>([&](Entity e, DecalComponent& d) {
        if (d.lifetime <= 0) return;
        d.age += dt;
        if (d.age >= d.lifetime) expired.push_back(e);
    });
    // A decal parented to another expiring decal already went with its parent.
    for (Entity e : expired)
        if (world.alive(e)) world.destroy(e);
}

}  // namespace zv

// World to DrawItems (meshes, skinned meshes, terrain chunks, reflection
// probes) and DrawItems to instance records and instanced batches.

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "ecs/AnimationComponents.h"
#include "ecs/CoreComponents.h"
#include "ecs/RenderComponents.h"
#include "ecs/TerrainComponent.h"
#include "ecs/World.h"
#include "render/FrameJobs.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainSystem.h"
#include "rhi/vulkan/Device.h"

namespace zv {

namespace {

constexpr Aabb kEmptyBox{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};

// transpose(inverse(m)); affine matrices (the usual case) take the cheap path.
Mat4 normalMatrix(const Mat4& m) {
    if (m.at(3, 0) != 0 || m.at(3, 1) != 0 || m.at(3, 2) != 0 || m.at(3, 3) != 1) {
        const Mat4 inv = inverse(m);
        Mat4 t;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) t.at(r, c) = inv.at(c, r);
        return t;
    }
    const float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
    const float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
    const float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
    const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const float det = a * c00 + b * c01 + c * c02;
    if (det == 0.0f) return Mat4::zero();
    const float s = 1.0f / det;
    // Inverse-transpose of the 3 × 3 is its cofactor matrix over the determinant.
    Mat4 n;
    n.at(0, 0) = c00 * s;
    n.at(0, 1) = c01 * s;
    n.at(0, 2) = c02 * s;
    n.at(1, 0) = (c * h - b * i) * s;
    n.at(1, 1) = (a * i - c * g) * s;
    n.at(1, 2) = (b * g - a * h) * s;
    n.at(2, 0) = (b * f - c * e) * s;
    n.at(2, 1) = (c * d - a * f) * s;
    n.at(2, 2) = (a * e - b * d) * s;
    // The inverse's translation -(A^-1 t) becomes the bottom row.
    const Vec3 t = m.translation();
    for (int k = 0; k < 3; ++k) n.at(3, k) = -(n.at(0, k) * t.x + n.at(1, k) * t.y + n.at(2, k) * t.z);
    n.at(0, 3) = n.at(1, 3) = n.at(2, 3) = 0;
    n.at(3, 3) = 1;
    return n;
}

int bitsFor(uint32_t maxValue) {
    int bits = 0;
    while (bits < 32 && (maxValue >> bits) != 0) ++bits;
    return bits;
}

// LSD radix sort on a packed key; stable, so equal keys keep the walk order.
void radixSort(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch, int keyBits) {
    scratch.resize(keys.size());
    for (int shift = 0; shift < keyBits; shift += 8) {
        uint32_t counts[257] = {};
        for (uint64_t k : keys) ++counts[((k >> (shift + 32)) & 0xFF) + 1];
        for (int i = 0; i < 256; ++i) counts[i + 1] += counts[i];
        for (uint64_t k : keys) scratch[counts[(k >> (shift + 32)) & 0xFF]++] = k;
        keys.swap(scratch);
    }
}

}  // namespace

void Renderer::extractMeshInstance(World& world, Vec3 cameraPosition, Entity entity, const MeshRendererComponent& mr,
                                   const Mat4& worldMatrix) {
    if (!mr.visible || !mr.mesh || !mr.material) return;
    const GpuMesh* mesh = meshes.find(mr.mesh);
    const Material* material = materials.find(mr.material);
    if (!mesh || !material) {
        // Handles come from files and scripts: one line per entity, then silence.
        if (staleWarned.insert(entity.id).second)
            log(LogLevel::Warn, "Rendu : entité {} ignorée, {} périmé", entity.id,
                mesh ? "matériau" : "maillage");
        return;
    }
    // Filled in place: items are large and a frame makes many.
    DrawItem& item = drawItems.emplace_back();
    item.sortKey = uint64_t(mr.mesh.index) << 32 | mr.material.index;
    item.world = worldMatrix;
    item.mesh = mr.mesh;
    item.material = mr.material;
    item.entity = entity;
    item.castsShadow = mr.castShadows && !material->transparent;
    item.transparent = material->transparent;
    item.bounds = transformAabb(mesh->bounds, worldMatrix);

    if (mesh->skinBuffer) {
        const SkinnedMeshComponent* skin = world.tryGet<SkinnedMeshComponent>(entity);
        if (skin && !skin->joints.empty()) {
            item.skinBufferIndex = device->bindlessIndex(mesh->skinBuffer);
            item.firstJoint = uint32_t(jointMatrices.size());
            item.jointCount = uint32_t(skin->joints.size());
            item.world = Mat4();
            if (mesh->jointLimit > item.jointCount && staleWarned.insert(entity.id).second)
                log(LogLevel::Warn, "Rendu : le maillage « {} » de l'entité {} désigne {} articulations, le squelette "
                    "en a {} ; les autres ne pèsent rien", mesh->name, entity.id, mesh->jointLimit, item.jointCount);
            Aabb box = kEmptyBox;
            for (size_t i = 0; i < skin->joints.size(); ++i) {
                const WorldTransformComponent* jt = world.tryGet<WorldTransformComponent>(skin->joints[i]);
                const Mat4 j = jt ? jt->world : Mat4();
                const Mat4 b = i < skin->inverseBind.size() ? skin->inverseBind[i] : Mat4();
                jointMatrices.push_back(j * b);
                expand(box, j.translation());
            }
            const Vec3 h = transformAabb(mesh->bounds, jointMatrices[item.firstJoint]).halfExtents();
            item.bounds = {box.min - h, box.max + h};
            ++skinnedInstanceCount;
        }
    }
    item.distance = length(item.bounds.center() - cameraPosition);
}

void Renderer::extractTerrainChunks(Vec3 cameraPosition, Entity entity, MaterialHandle material,
                                    const MeshHandle* chunks, size_t chunkCount, const Mat4& worldMatrix) {
    if (!materials.contains(material)) return;
    // Terrains are placed by position only.
    const Mat4 placed = Mat4::fromTranslation(worldMatrix.translation());
    for (size_t i = 0; i < chunkCount; ++i) {
        const GpuMesh* mesh = meshes.find(chunks[i]);
        if (!mesh) continue;
        DrawItem item;
        item.sortKey = uint64_t(chunks[i].index) << 32 | material.index;
        item.world = placed;
        item.mesh = chunks[i];
        item.material = material;
        item.entity = entity;
        item.castsShadow = true;
        item.bounds = transformAabb(mesh->bounds, placed);
        item.distance = length(item.bounds.center() - cameraPosition);
        drawItems.push_back(item);
    }
}

void Renderer::extractTerrain(Vec3 cameraPosition, Entity entity, const TerrainComponent& terrain,
                              const Mat4& worldMatrix) {
    const TerrainGpu* gpu = terrain.gpu.get();
    if (!gpu || gpu->renderer != this) return;
    extractTerrainChunks(cameraPosition, entity, gpu->material, gpu->chunks.data(), gpu->chunks.size(), worldMatrix);
}

void Renderer::extractReflectionProbe(std::vector<RealtimeProbe>& realtime, Entity entity,
                                      ReflectionProbeComponent& probe, const Mat4& worldMatrix) {
    const int32_t id = int32_t(entity.id);
    if (probe.slot < 0 || size_t(probe.slot) >= probeSlots.size() || probeSlots[size_t(probe.slot)].entity != id) {
        probe.slot = -1;
        size_t free = probeSlots.size();
        for (size_t i = 0; i < probeSlots.size(); ++i)
            if (probeSlots[i].entity < 0) {
                free = i;
                break;
            }
        if (free == probeSlots.size()) {
            if (probeSlots.size() >= 16) return;
            probeSlots.emplace_back();
        }
        ProbeSlot& slot = probeSlots[free];
        slot.entity = id;
        slot.captured = false;
        if (!slot.cubeTexture) {
            rhi::TextureDesc d;
            d.width = d.height = 128;
            d.kind = rhi::TextureKind::Cube;
            d.mips = 0;
            d.format = rhi::Format::RGBA16F;
            d.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::ColorTarget | rhi::TextureUsage::CopyDst;
            d.name = "ReflectionProbe";
            slot.cubeTexture = device->createTexture(d);
        }
        probe.slot = int32_t(free);
        probe.needsCapture = true;
    }
    ProbeSlot& slot = probeSlots[size_t(probe.slot)];
    const Vec3 position = worldMatrix.translation();
    if (captureSlot < 0 && probe.needsCapture) {
        captureSlot = probe.slot;
        capturePosition = position;
        probe.needsCapture = false;
    }
    if (probe.realtime) realtime.push_back({entity, &probe});
    if (!slot.captured || gpuProbes.size() >= 16 || !slot.cubeTexture) return;
    GpuProbe g{};
    g.position = position;
    g.intensity = probe.intensity;
    g.extents = {std::max(probe.extents.x, 0.1f), std::max(probe.extents.y, 0.1f), std::max(probe.extents.z, 0.1f)};
    g.blend = std::max(probe.blend, 0.01f);
    g.cubeIndex = device->bindlessIndex(slot.cubeTexture);
    g.mipCount = device->textureDesc(slot.cubeTexture).mips;
    gpuProbes.push_back(g);
}

void Renderer::collectDrawItems(World& world, Vec3 cameraPosition) {
    drawItems.clear();
    jointMatrices.clear();
    skinnedInstanceCount = 0;
    // Static instances take their place in view order here and are filled
    // in parallel below; skinned and broken ones are handled on the spot.
    pendingItems.clear();
    world.view<MeshRendererComponent, WorldTransformComponent>().each(
        [&](Entity e, MeshRendererComponent& mr, WorldTransformComponent& wt) {
            if (!mr.visible || !mr.mesh || !mr.material) return;
            const GpuMesh* mesh = meshes.find(mr.mesh);
            const Material* material = materials.find(mr.material);
            if (!mesh || !material || mesh->skinBuffer) {
                extractMeshInstance(world, cameraPosition, e, mr, wt.world);
                return;
            }
            pendingItems.push_back({uint32_t(drawItems.size()), e, &mr, &wt.world, mesh, material});
            drawItems.emplace_back();
        });
    forEachRange(jobs, pendingItems.size(), 2048, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const PendingDrawItem& p = pendingItems[i];
            DrawItem& item = drawItems[p.index];
            item.sortKey = uint64_t(p.renderer->mesh.index) << 32 | p.renderer->material.index;
            item.world = *p.world;
            item.mesh = p.renderer->mesh;
            item.material = p.renderer->material;
            item.entity = p.entity;
            item.castsShadow = p.renderer->castShadows && !p.material->transparent;
            item.transparent = p.material->transparent;
            item.bounds = transformAabb(p.mesh->bounds, *p.world);
            item.distance = length(item.bounds.center() - cameraPosition);
        }
    });
    world.view<TerrainComponent, WorldTransformComponent>().each(
        [&](Entity e, TerrainComponent& t, WorldTransformComponent& wt) { extractTerrain(cameraPosition, e, t, wt.world); });
}

void Renderer::chooseLevelsOfDetail(const CameraView& camera, const RenderSettings& settings) {
    if (!settings.lodEnabled) return;
    const float h = float(targetHeight);
    const float p = camera.orthographic ? h / std::max(camera.orthoSize, 0.001f) : camera.projection.at(1, 1) * 0.5f * h;
    forEachRange(jobs, drawItems.size(), 2048, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            DrawItem& item = drawItems[i];
            const GpuMesh& mesh = meshes.get(item.mesh);
            if (mesh.lodCount <= 1 || item.skinBufferIndex != -1) continue;
            const Material* material = materials.find(item.material);
            if (material && material->water) continue;
            float s = 0;
            for (int c = 0; c < 3; ++c) s = std::max(s, length(item.world.column(c).xyz()));
            const float r = length(item.bounds.max - item.bounds.min) * 0.5f;
            const float f = camera.orthographic ? p : p / std::max(camera.nearPlane, item.distance - r);
            for (uint32_t k = mesh.lodCount - 1; k >= 1; --k)
                if (settings.lodBias >= s * mesh.lods[k].error * f) {
                    item.lod = uint8_t(k);
                    break;
                }
        }
    });
}

namespace {

// Instance record of one item at its sorted place.
void writeInstance(GpuInstance& g, const DrawItem& item, bool depthOnly, int32_t vertexBuffer, int32_t jointBuffer) {
    g.model = item.world;
    g.normalMatrix = depthOnly ? item.world : normalMatrix(item.world);
    g.materialIndex = item.material.index;
    g.vertexBuffer = vertexBuffer;
    g.reserved0 = 0;
    g.entity = item.entity.id;
    const bool skinned = item.skinBufferIndex != -1;
    g.skinBuffer = item.skinBufferIndex;
    g.jointBuffer = skinned ? jointBuffer : -1;
    g.firstJoint = item.firstJoint;
    g.jointCount = skinned ? item.jointCount : 0;
}

struct BatchCursor {
    std::vector<DrawBatch>& batches;
    bool previousSkinned = true;

    void add(MeshHandle mesh, MaterialHandle material, const GpuMesh& m, uint8_t lod, bool skinned, bool batching,
             bool depthOnly, uint32_t record) {
        lod = uint8_t(std::min<uint32_t>(lod, m.lodCount - 1));
        if (batching && !batches.empty()) {
            DrawBatch& last = batches.back();
            if (last.mesh == mesh && last.lod == lod && !skinned && !previousSkinned &&
                (depthOnly || last.material == material)) {
                ++last.instanceCount;
                previousSkinned = skinned;
                return;
            }
        }
        DrawBatch b;
        b.mesh = mesh;
        b.material = material;
        b.firstInstance = record;
        b.instanceCount = 1;
        b.firstIndex = m.lods[lod].firstIndex;
        b.indexCount = m.lods[lod].indexCount;
        b.lod = lod;
        batches.push_back(b);
        previousSkinned = skinned;
    }
};

}  // namespace

uint32_t buildDrawList(Renderer& renderer, std::vector<DrawItem*>& items, DrawListKind kind, GpuInstance* instances,
                       uint32_t firstInstance, std::vector<DrawBatch>& batches) {
    batches.clear();
    const size_t count = items.size();
    if (count == 0) return 0;
    rhi::Device& device = *renderer.device;
    const FrameResources& frame = renderer.frames[device.frameIndex()];
    const int32_t jointBuffer =
        renderer.jointMatrices.empty() || !frame.joints ? -1 : device.bindlessIndex(frame.joints);
    const bool depthOnly = kind == DrawListKind::DepthOnly;
    BatchCursor cursor{batches};

    if (kind != DrawListKind::Transparent) {
        uint32_t maxMesh = 0, maxMaterial = 0;
        for (const DrawItem* it : items) {
            maxMesh = std::max(maxMesh, it->mesh.index);
            maxMaterial = std::max(maxMaterial, it->material.index);
        }
        const int lodBits = 2;
        const int materialBits = kind == DrawListKind::Opaque ? bitsFor(maxMaterial) : 0;
        const int meshBits = bitsFor(maxMesh);
        if (meshBits + materialBits + lodBits <= 32) {
            // Pack (mesh slot, [material slot,] lod) into the high half and the
            // item's place in the list into the low half, and radix-sort the
            // bits in use.
            static thread_local std::vector<uint64_t> keys, scratch;
            static thread_local std::vector<DrawItem*> sorted;
            keys.resize(count);
            for (size_t i = 0; i < count; ++i) {
                const DrawItem* it = items[i];
                uint64_t k = it->mesh.index;
                if (materialBits) k = k << materialBits | it->material.index;
                k = k << lodBits | (it->lod & 3u);
                keys[i] = k << 32 | i;
            }
            radixSort(keys, scratch, meshBits + materialBits + lodBits);
            sorted.resize(count);
            for (size_t j = 0; j < count; ++j) sorted[j] = items[uint32_t(keys[j])];
            items.swap(sorted);
        } else if (kind == DrawListKind::Opaque) {
            std::sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) {
                return a->sortKey != b->sortKey ? a->sortKey < b->sortKey : a->lod < b->lod;
            });
        } else {
            std::sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) {
                return a->mesh.index != b->mesh.index ? a->mesh.index < b->mesh.index : a->lod < b->lod;
            });
        }
    }

    // Instance records are independent: written in parallel ranges; the
    // batches follow the sorted order on this thread.
    forEachRange(renderer.jobs, count, 4096, [&](size_t begin, size_t end) {
        MeshHandle lastMesh;
        int32_t lastVertexBuffer = -1;
        for (size_t i = begin; i < end; ++i) {
            // Sorted items are scattered in memory: fetch a few ahead.
            if (i + 8 < end) {
                __builtin_prefetch(items[i + 8]);
                __builtin_prefetch(reinterpret_cast<const char*>(items[i + 8]) + 64);
                __builtin_prefetch(reinterpret_cast<const char*>(items[i + 8]) + 128);
            }
            const DrawItem& item = *items[i];
            if (lastVertexBuffer < 0 || item.mesh != lastMesh) {
                lastMesh = item.mesh;
                lastVertexBuffer = device.bindlessIndex(renderer.meshes.get(item.mesh).vertexBuffer);
            }
            writeInstance(instances[firstInstance + uint32_t(i)], item, depthOnly, lastVertexBuffer, jointBuffer);
        }
    });
    MeshHandle lastMesh;
    const GpuMesh* mesh = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const DrawItem& item = *items[i];
        if (!mesh || item.mesh != lastMesh) {
            mesh = &renderer.meshes.get(item.mesh);
            lastMesh = item.mesh;
        }
        cursor.add(item.mesh, item.material, *mesh, item.lod, item.skinBufferIndex != -1,
                   kind != DrawListKind::Transparent, depthOnly, uint32_t(firstInstance + i));
    }
    return uint32_t(count);
}

}  // namespace zv

// World to DrawItems (meshes, skinned meshes, terrain chunks, reflection
// probes) and DrawItems to instance records and instanced batches.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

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
// Digits of up to 12 bits keep the counters in the first-level cache and the
// usual keys (mesh and material slots, lod) to one or two passes; every
// pass's counts come from a single read of the keys.
void radixSort(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch, int keyBits) {
    if (keyBits <= 0 || keys.size() < 2) return;
    constexpr int kMaxDigit = 12;
    const int passes = (keyBits + kMaxDigit - 1) / kMaxDigit;
    const int digit = (keyBits + passes - 1) / passes;
    const uint64_t mask = (uint64_t(1) << digit) - 1;
    const size_t buckets = size_t(1) << digit;
    static thread_local std::vector<uint32_t> counts;
    counts.assign(buckets * size_t(passes), 0);
    for (uint64_t k : keys)
        for (int p = 0; p < passes; ++p) ++counts[size_t(p) * buckets + ((k >> (32 + p * digit)) & mask)];
    scratch.resize(keys.size());
    for (int p = 0; p < passes; ++p) {
        uint32_t* c = &counts[size_t(p) * buckets];
        // A digit all keys share leaves the order as it is.
        const uint64_t first = (keys[0] >> (32 + p * digit)) & mask;
        if (c[first] == keys.size()) continue;
        uint32_t sum = 0;
        for (size_t i = 0; i < buckets; ++i) {
            const uint32_t n = c[i];
            c[i] = sum;
            sum += n;
        }
        const int shift = 32 + p * digit;
        for (uint64_t k : keys) scratch[c[(k >> shift) & mask]++] = k;
        keys.swap(scratch);
    }
}

}  // namespace

namespace {

// A placement that mirrors (negative determinant) turns counter-clockwise
// triangles clockwise on screen.
bool isMirrored(const Mat4& m) {
    const Vec3 x = m.column(0).xyz(), y = m.column(1).xyz(), z = m.column(2).xyz();
    return dot(cross(x, y), z) < 0.0f;
}

}  // namespace

void Renderer::extractMeshInstance(World& world, Vec3 cameraPosition, Entity entity, const MeshRendererComponent& mr,
                                   const Mat4& worldMatrix) {
    if (!mr.visible || !mr.mesh || !mr.material) return;
    const GpuMesh* mesh = meshes.find(mr.mesh);
    const Material* material = materials.find(mr.material);
    if (!mesh || !material) {
        warnStaleHandles(entity, mesh != nullptr);
        return;
    }
    // Filled in place: items are large and a frame makes many.
    fillMeshItem(drawItems.emplace_back(), world, cameraPosition, entity, mr, worldMatrix, *mesh, *material);
}

void Renderer::warnStaleHandles(Entity entity, bool meshFound) {
    // Handles come from files and scripts: one line per entity, then silence.
    if (staleWarned.insert(entity.id).second)
        log(LogLevel::Warn, "Rendu : entité {} ignorée, {} périmé", entity.id, meshFound ? "matériau" : "maillage");
}

void Renderer::fillMeshItem(DrawItem& item, World& world, Vec3 cameraPosition, Entity entity,
                            const MeshRendererComponent& mr, const Mat4& worldMatrix, const GpuMesh& meshRecord,
                            const Material& material) {
    const GpuMesh* mesh = &meshRecord;
    item.sortKey = uint64_t(mr.mesh.index) << 32 | mr.material.index;
    item.world = worldMatrix;
    item.mesh = mr.mesh;
    item.material = mr.material;
    item.entity = entity;
    item.castsShadow = mr.castShadows && !material.transparent;
    item.transparent = material.transparent;
    item.mirrored = isMirrored(worldMatrix);
    item.bounds = transformAabb(mesh->bounds, worldMatrix);
    item.skinBufferIndex = -1;
    item.firstJoint = 0;
    item.jointCount = 0;
    item.lod = 0;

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
            // Posed by its joints: mirrored when its skeleton is.
            item.mirrored = isMirrored(jointMatrices[item.firstJoint]);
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
    jointMatrices.clear();
    skinnedInstanceCount = 0;
    auto& rendererPool = world.pool<MeshRendererComponent>();
    auto& transformPool = world.pool<WorldTransformComponent>();
    // The world view's order: the smaller pool drives, the renderers on a tie.
    const bool byRenderer = rendererPool.dense.size() <= transformPool.dense.size();
    const size_t walk = byRenderer ? rendererPool.dense.size() : transformPool.dense.size();
    const auto at = [&](size_t k, Entity& e, const MeshRendererComponent*& mr, const WorldTransformComponent*& wt) {
        if (byRenderer) {
            e = rendererPool.dense[k];
            mr = &rendererPool.components[k];
            wt = transformPool.tryGet(e);
        } else {
            e = transformPool.dense[k];
            wt = &transformPool.components[k];
            mr = rendererPool.tryGet(e);
        }
    };
    enum : uint8_t { kSkip = 0, kStatic = 1, kStale = 2, kSkinned = 3 };
    // Every field written: the slot may hold last frame's item.
    const auto fillStatic = [cameraPosition](DrawItem& item, Entity e, const MeshRendererComponent& mr,
                                             const Mat4& worldMatrix, const GpuMesh& mesh, const Material& material) {
        item.sortKey = uint64_t(mr.mesh.index) << 32 | mr.material.index;
        item.world = worldMatrix;
        item.mesh = mr.mesh;
        item.material = mr.material;
        item.bounds = transformAabb(mesh.bounds, worldMatrix);
        item.entity = e;
        item.castsShadow = mr.castShadows && !material.transparent;
        item.transparent = material.transparent;
        item.mirrored = isMirrored(worldMatrix);
        item.skinBufferIndex = -1;
        item.firstJoint = 0;
        item.jointCount = 0;
        item.distance = length(item.bounds.center() - cameraPosition);
        item.lod = 0;
    };

    if (!jobs || jobs->workerCount() == 0) {
        // One thread: a single walk, every item written once in its place.
        drawItems.resize(walk);
        size_t index = 0;
        for (size_t k = 0; k < walk; ++k) {
            Entity e;
            const MeshRendererComponent* mr;
            const WorldTransformComponent* wt;
            at(k, e, mr, wt);
            if (!mr || !wt || !mr->visible || !mr->mesh || !mr->material) continue;
            const GpuMesh* mesh = meshes.find(mr->mesh);
            const Material* material = materials.find(mr->material);
            if (!mesh || !material) {
                warnStaleHandles(e, mesh != nullptr);
            } else if (mesh->skinBuffer) {
                DrawItem& item = drawItems[index++];
                item = DrawItem{};
                fillMeshItem(item, world, cameraPosition, e, *mr, wt->world, *mesh, *material);
            } else {
                fillStatic(drawItems[index++], e, *mr, wt->world, *mesh, *material);
            }
        }
        drawItems.resize(index);
        world.view<TerrainComponent, WorldTransformComponent>().each(
            [&](Entity e, TerrainComponent& t, WorldTransformComponent& wt) {
                extractTerrain(cameraPosition, e, t, wt.world);
            });
        return;
    }

    // Three walks over fixed chunks of the pool: sort every entity into its
    // case and count each chunk's items (parallel); give each chunk its first
    // item and handle stale and skinned entities in pool order, as they log
    // and append joints (serial); fill the static items in place (parallel).
    // Items keep their places from frame to frame, so nothing is built twice.
    constexpr size_t kChunk = 2048;
    const size_t chunks = (walk + kChunk - 1) / kChunk;
    collectKinds.resize(walk);
    collectChunkFirst.resize(chunks + 1);
    collectChunkSpecial.resize(chunks);
    forEachRange(jobs, chunks, 1, [&](size_t cb, size_t ce) {
        for (size_t c = cb; c < ce; ++c) {
            uint32_t items = 0;
            bool special = false;
            for (size_t k = c * kChunk, end = std::min(walk, (c + 1) * kChunk); k < end; ++k) {
                Entity e;
                const MeshRendererComponent* mr;
                const WorldTransformComponent* wt;
                at(k, e, mr, wt);
                uint8_t kind = kSkip;
                if (mr && wt && mr->visible && mr->mesh && mr->material) {
                    const GpuMesh* mesh = meshes.find(mr->mesh);
                    const Material* material = materials.find(mr->material);
                    kind = !mesh || !material ? kStale : mesh->skinBuffer ? kSkinned : kStatic;
                }
                collectKinds[k] = kind;
                items += kind == kStatic || kind == kSkinned ? 1u : 0u;
                special |= kind == kStale || kind == kSkinned;
            }
            collectChunkFirst[c + 1] = items;
            collectChunkSpecial[c] = special;
        }
    });
    collectChunkFirst[0] = 0;
    for (size_t c = 0; c < chunks; ++c) collectChunkFirst[c + 1] += collectChunkFirst[c];
    drawItems.resize(collectChunkFirst[chunks]);
    for (size_t c = 0; c < chunks; ++c) {
        if (!collectChunkSpecial[c]) continue;
        uint32_t index = collectChunkFirst[c];
        for (size_t k = c * kChunk, end = std::min(walk, (c + 1) * kChunk); k < end; ++k) {
            const uint8_t kind = collectKinds[k];
            if (kind == kSkip) continue;
            if (kind == kStatic) {
                ++index;
                continue;
            }
            Entity e;
            const MeshRendererComponent* mr;
            const WorldTransformComponent* wt;
            at(k, e, mr, wt);
            const GpuMesh* mesh = meshes.find(mr->mesh);
            if (kind == kStale) {
                warnStaleHandles(e, mesh != nullptr);
                continue;
            }
            DrawItem& item = drawItems[index++];
            item = DrawItem{};
            fillMeshItem(item, world, cameraPosition, e, *mr, wt->world, *mesh, *materials.find(mr->material));
        }
    }
    forEachRange(jobs, chunks, 1, [&](size_t cb, size_t ce) {
        for (size_t c = cb; c < ce; ++c) {
            uint32_t index = collectChunkFirst[c];
            for (size_t k = c * kChunk, end = std::min(walk, (c + 1) * kChunk); k < end; ++k) {
                const uint8_t kind = collectKinds[k];
                if (kind != kStatic) {
                    index += kind == kSkinned ? 1u : 0u;
                    continue;
                }
                Entity e;
                const MeshRendererComponent* mr;
                const WorldTransformComponent* wt;
                at(k, e, mr, wt);
                fillStatic(drawItems[index++], e, *mr, wt->world, *meshes.find(mr->mesh),
                           *materials.find(mr->material));
            }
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
    g.flags = item.mirrored ? kInstanceMirrored : 0u;
    g.entity = item.entity.id;
    const bool skinned = item.skinBufferIndex != -1;
    g.skinBuffer = item.skinBufferIndex;
    g.jointBuffer = skinned ? jointBuffer : -1;
    g.firstJoint = item.firstJoint;
    g.jointCount = skinned ? item.jointCount : 0;
}

// What the batching reads of an item, in sorted order.
struct BatchRef {
    MeshHandle mesh;
    MaterialHandle material;
    uint8_t lod;
    bool skinned;
    bool mirrored;
};

struct DrawListScratch {
    std::vector<uint64_t> keys, swapKeys;
    std::vector<DrawItem*> sorted;
    std::vector<uint32_t> rangeMax;
    std::vector<BatchRef> refs;
};

// The calling thread's scratch set for one nesting level of buildDrawList.
class DrawListScratchLease {
public:
    DrawListScratchLease() : scratch(acquire()) {}
    ~DrawListScratchLease() { --depth(); }
    DrawListScratchLease(const DrawListScratchLease&) = delete;
    DrawListScratchLease& operator=(const DrawListScratchLease&) = delete;
    DrawListScratch& scratch;

private:
    static size_t& depth() {
        static thread_local size_t level = 0;
        return level;
    }
    static DrawListScratch& acquire() {
        static thread_local std::vector<std::unique_ptr<DrawListScratch>> sets;
        size_t& level = depth();
        if (level == sets.size()) sets.push_back(std::make_unique<DrawListScratch>());
        return *sets[level++];
    }
};

struct BatchCursor {
    std::vector<DrawBatch>& batches;
    bool previousSkinned = true;

    void add(MeshHandle mesh, MaterialHandle material, const GpuMesh& m, uint8_t lod, bool skinned, bool mirrored,
             bool batching, bool depthOnly, uint32_t record) {
        lod = uint8_t(std::min<uint32_t>(lod, m.lodCount - 1));
        if (batching && !batches.empty()) {
            DrawBatch& last = batches.back();
            if (last.mesh == mesh && last.lod == lod && !skinned && !previousSkinned && last.mirrored == mirrored &&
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
        b.mirrored = mirrored;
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

    // Per-thread scratch, kept across frames. A thread waiting on its
    // ranges may run another list's build meanwhile: each nesting level has
    // its own set. Inside the ranges it is reached through pointers only, as
    // a worker naming it would get its own.
    DrawListScratchLease lease;
    std::vector<uint64_t>& keys = lease.scratch.keys;
    std::vector<uint64_t>& scratch = lease.scratch.swapKeys;
    std::vector<DrawItem*>& sorted = lease.scratch.sorted;
    std::vector<uint32_t>& rangeMax = lease.scratch.rangeMax;
    const uint64_t* order = nullptr;  // sorted keys, the item's list place low, when radix-sorted
    DrawItem** const source = items.data();
    if (kind != DrawListKind::Transparent) {
        // One read of every item: its (mesh, material, lod) parked in keys,
        // the largest slots of each range kept for the packing below.
        constexpr size_t kRange = 4096;
        keys.resize(count);
        rangeMax.assign(((count + kRange - 1) / kRange) * 2, 0);
        uint64_t* const parkedKeys = keys.data();
        uint32_t* const maxima = rangeMax.data();
        forEachRange(renderer.jobs, count, kRange, [&](size_t begin, size_t end) {
            uint32_t maxMesh = 0, maxMaterial = 0;
            for (size_t i = begin; i < end; ++i) {
                if (i + 16 < end) __builtin_prefetch(source[i + 16]);
                const DrawItem* it = source[i];
                const uint32_t mesh = it->mesh.index, material = it->material.index;
                maxMesh = std::max(maxMesh, mesh);
                maxMaterial = std::max(maxMaterial, material);
                // Mirrored items after the others of their level: they draw with other culling.
                parkedKeys[i] = uint64_t(mesh) << 32 | uint64_t(material & 0x1FFFFFFFu) << 3 | (it->lod & 3u) << 1 |
                                (it->mirrored ? 1u : 0u);
            }
            // Ranges from forEachRange may span several of ours: fold into the first.
            uint32_t* m = &maxima[begin / kRange * 2];
            m[0] = std::max(m[0], maxMesh);
            m[1] = std::max(m[1], maxMaterial);
        });
        uint32_t maxMesh = 0, maxMaterial = 0;
        for (size_t r = 0; r < rangeMax.size(); r += 2) {
            maxMesh = std::max(maxMesh, rangeMax[r]);
            maxMaterial = std::max(maxMaterial, rangeMax[r + 1]);
        }
        const int lodBits = 3;  // level and mirror bit
        const int materialBits = kind == DrawListKind::Opaque ? bitsFor(maxMaterial) : 0;
        const int meshBits = bitsFor(maxMesh);
        if (meshBits + materialBits + lodBits <= 32) {
            // Pack (mesh slot, [material slot,] lod) into the high half and the
            // item's place in the list into the low half, and radix-sort the
            // bits in use.
            for (size_t i = 0; i < count; ++i) {
                const uint64_t parked = keys[i];
                uint64_t k = parked >> 32;
                if (materialBits) k = k << materialBits | ((parked >> 3) & 0x1FFFFFFFu);
                k = k << lodBits | (parked & 7u);
                keys[i] = k << 32 | i;
            }
            radixSort(keys, scratch, meshBits + materialBits + lodBits);
            order = keys.data();
            sorted.resize(count);
        } else if (kind == DrawListKind::Opaque) {
            std::sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) {
                if (a->sortKey != b->sortKey) return a->sortKey < b->sortKey;
                return a->lod != b->lod ? a->lod < b->lod : a->mirrored < b->mirrored;
            });
        } else {
            std::sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) {
                if (a->mesh.index != b->mesh.index) return a->mesh.index < b->mesh.index;
                return a->lod != b->lod ? a->lod < b->lod : a->mirrored < b->mirrored;
            });
        }
    }

    // Instance records are independent: written in parallel ranges, each
    // also placing its items in sorted order (radix path) and leaving the few
    // fields the batching needs in a packed array, so that the batching pass
    // below walks it in order instead of chasing the scattered items again.
    std::vector<BatchRef>& refs = lease.scratch.refs;
    refs.resize(count);
    BatchRef* const out = refs.data();
    DrawItem** const placed = order ? sorted.data() : nullptr;
    forEachRange(renderer.jobs, count, 2048, [&](size_t begin, size_t end) {
        MeshHandle lastMesh;
        int32_t lastVertexBuffer = -1;
        for (size_t i = begin; i < end; ++i) {
            // Sorted items are scattered in memory: fetch a few ahead.
            if (i + 8 < end) {
                const DrawItem* ahead = order ? source[uint32_t(order[i + 8])] : source[i + 8];
                __builtin_prefetch(ahead);
                __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
                __builtin_prefetch(reinterpret_cast<const char*>(ahead) + offsetof(DrawItem, distance));
            }
            DrawItem* const at = order ? source[uint32_t(order[i])] : source[i];
            if (placed) placed[i] = at;
            const DrawItem& item = *at;
            if (lastVertexBuffer < 0 || item.mesh != lastMesh) {
                lastMesh = item.mesh;
                lastVertexBuffer = device.bindlessIndex(renderer.meshes.get(item.mesh).vertexBuffer);
            }
            writeInstance(instances[firstInstance + uint32_t(i)], item, depthOnly, lastVertexBuffer, jointBuffer);
            out[i] = {item.mesh, item.material, item.lod, item.skinBufferIndex != -1, item.mirrored};
        }
    });
    if (placed) items.swap(sorted);
    MeshHandle lastMesh;
    const GpuMesh* mesh = nullptr;
    const bool batching = kind != DrawListKind::Transparent;
    for (size_t i = 0; i < count; ++i) {
        const BatchRef& ref = out[i];
        if (!mesh || ref.mesh != lastMesh) {
            mesh = &renderer.meshes.get(ref.mesh);
            lastMesh = ref.mesh;
        }
        cursor.add(ref.mesh, ref.material, *mesh, ref.lod, ref.skinned, ref.mirrored, batching, depthOnly,
                   uint32_t(firstInstance + i));
    }
    return uint32_t(count);
}

}  // namespace zv

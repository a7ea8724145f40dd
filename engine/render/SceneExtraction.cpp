// World to DrawItems (meshes, skinned meshes, terrain chunks, reflection
// probes) and DrawItems to instance records and instanced batches.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    uint32_t* const table = counts.data();
    if (passes == 2) {
        // The usual case, without the inner loop: both digits of a key at once.
        uint32_t* const high = table + buckets;
        for (uint64_t k : keys) {
            ++table[(k >> 32) & mask];
            ++high[(k >> (32 + digit)) & mask];
        }
    } else {
        for (uint64_t k : keys)
            for (int p = 0; p < passes; ++p) ++table[size_t(p) * buckets + ((k >> (32 + p * digit)) & mask)];
    }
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

// The same sort split over the job system: per pass, each fixed chunk counts
// its digits, the chunks' offsets follow digit by digit and chunk by chunk,
// and each chunk moves its keys; the result is the serial one. counts is the
// caller's: the waiting thread may run another list's sort meanwhile.
void radixSort(JobSystem& jobs, std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch,
               std::vector<uint32_t>& counts, int keyBits) {
    if (keyBits <= 0 || keys.size() < 2) return;
    constexpr int kMaxDigit = 12;
    constexpr size_t kChunk = 16384;
    const int passes = (keyBits + kMaxDigit - 1) / kMaxDigit;
    const int digit = (keyBits + passes - 1) / passes;
    const uint64_t mask = (uint64_t(1) << digit) - 1;
    const size_t buckets = size_t(1) << digit;
    const size_t n = keys.size();
    const size_t chunks = (n + kChunk - 1) / kChunk;
    counts.resize(buckets * chunks);
    scratch.resize(n);
    uint32_t* const table = counts.data();
    for (int p = 0; p < passes; ++p) {
        const int shift = 32 + p * digit;
        const uint64_t* const from = keys.data();
        uint64_t* const to = scratch.data();
        forEachRange(&jobs, chunks, 1, [&](size_t cb, size_t ce) {
            for (size_t c = cb; c < ce; ++c) {
                uint32_t* t = table + c * buckets;
                std::fill(t, t + buckets, 0u);
                for (size_t i = c * kChunk, end = std::min(n, (c + 1) * kChunk); i < end; ++i)
                    ++t[(from[i] >> shift) & mask];
            }
        });
        // A digit all keys share leaves the order as it is.
        const size_t first = size_t((from[0] >> shift) & mask);
        uint32_t shared = 0;
        for (size_t c = 0; c < chunks; ++c) shared += table[c * buckets + first];
        if (shared == n) continue;
        uint32_t sum = 0;
        for (size_t d = 0; d < buckets; ++d)
            for (size_t c = 0; c < chunks; ++c) {
                uint32_t& t = table[c * buckets + d];
                const uint32_t here = t;
                t = sum;
                sum += here;
            }
        forEachRange(&jobs, chunks, 1, [&](size_t cb, size_t ce) {
            for (size_t c = cb; c < ce; ++c) {
                uint32_t* t = table + c * buckets;
                for (size_t i = c * kChunk, end = std::min(n, (c + 1) * kChunk); i < end; ++i)
                    to[t[(from[i] >> shift) & mask]++] = from[i];
            }
        });
        keys.swap(scratch);
    }
}

}  // namespace

namespace {

// A placement that mirrors (negative determinant) turns counter-clockwise
// triangles clockwise on screen.
inline bool isMirrored(const Mat4& m) {
    const Vec3 x = m.column(0).xyz(), y = m.column(1).xyz(), z = m.column(2).xyz();
    return dot(cross(x, y), z) < 0.0f;
}

// transformAabb, inlined for the per-instance walk: the same sums in the
// same order, so the same boxes to the bit.
inline Aabb placedBounds(const Aabb& box, const Mat4& m) {
    const Vec3 c = box.center(), h = box.halfExtents();
    const float* a = m.m;
    const Vec3 p{a[0] * c.x + a[4] * c.y + a[8] * c.z + a[12] * 1.0f,
                 a[1] * c.x + a[5] * c.y + a[9] * c.z + a[13] * 1.0f,
                 a[2] * c.x + a[6] * c.y + a[10] * c.z + a[14] * 1.0f};
    const Vec3 e{std::fabs(a[0]) * h.x + std::fabs(a[4]) * h.y + std::fabs(a[8]) * h.z,
                 std::fabs(a[1]) * h.x + std::fabs(a[5]) * h.y + std::fabs(a[9]) * h.z,
                 std::fabs(a[2]) * h.x + std::fabs(a[6]) * h.y + std::fabs(a[10]) * h.z};
    return {p - e, p + e};
}

// A mesh's bounds as placeItem reads them (with SSE2, the centre's and the
// half extents' components each across the four lanes), and the eye.
struct PlacedBox {
#if defined(__SSE2__)
    __m128 cx, cy, cz, hx, hy, hz;
#else
    Aabb box;
#endif
};
struct PlacedEye {
#if defined(__SSE2__)
    __m128 lanes;
#else
    Vec3 position;
#endif
};

inline PlacedBox placedBox(const Aabb& box) {
#if defined(__SSE2__)
    const Vec3 c = box.center(), h = box.halfExtents();
    return {_mm_set1_ps(c.x), _mm_set1_ps(c.y), _mm_set1_ps(c.z), _mm_set1_ps(h.x), _mm_set1_ps(h.y), _mm_set1_ps(h.z)};
#else
    return {box};
#endif
}

inline PlacedEye placedEye(Vec3 eye) {
#if defined(__SSE2__)
    return {_mm_setr_ps(eye.x, eye.y, eye.z, 0)};
#else
    return {eye};
#endif
}

// An unskinned item's bounds and distance, four lanes at a time with the
// sums of placedBounds and of length() in their order: the same values.
// Returns isMirrored of the matrix, from the columns already loaded.
inline bool placeItem(DrawItem& item, const PlacedBox& box, const Mat4& m, const PlacedEye& eye) {
#if defined(__SSE2__)
    const __m128 c0 = _mm_loadu_ps(m.m), c1 = _mm_loadu_ps(m.m + 4), c2 = _mm_loadu_ps(m.m + 8);
    const __m128 c3 = _mm_loadu_ps(m.m + 12);
    const __m128 p = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, box.cx), _mm_mul_ps(c1, box.cy)), _mm_mul_ps(c2, box.cz)),
        _mm_mul_ps(c3, _mm_set1_ps(1.0f)));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 e = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(c0, magnitude), box.hx),
                                           _mm_mul_ps(_mm_and_ps(c1, magnitude), box.hy)),
                                _mm_mul_ps(_mm_and_ps(c2, magnitude), box.hz));
    const __m128 lo = _mm_sub_ps(p, e), hi = _mm_add_ps(p, e);
    const __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(lo, hi), _mm_set1_ps(0.5f)), eye.lanes);
    // Straight into the box's six floats: min, then max over min's spare lane.
    static_assert(sizeof(Aabb) == 6 * sizeof(float));
    float* const bounds = reinterpret_cast<float*>(&item.bounds);
    _mm_storeu_ps(bounds, lo);
    _mm_storel_pi(reinterpret_cast<__m64*>(bounds + 3), hi);
    _mm_store_ss(bounds + 5, _mm_movehl_ps(hi, hi));
    const __m128 q = _mm_mul_ps(d, d);
    const __m128 sum = _mm_add_ss(_mm_add_ss(q, _mm_shuffle_ps(q, q, 1)), _mm_movehl_ps(q, q));
    // SQRTSS rounds as std::sqrt does, without its check of the argument for errno.
    item.distance = _mm_cvtss_f32(_mm_sqrt_ss(sum));
    // isMirrored's products and sums: cross(x, y) lane by lane, then its dot with z.
    const __m128 yzx0 = _mm_shuffle_ps(c0, c0, _MM_SHUFFLE(3, 0, 2, 1)), zxy0 = _mm_shuffle_ps(c0, c0, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 yzx1 = _mm_shuffle_ps(c1, c1, _MM_SHUFFLE(3, 0, 2, 1)), zxy1 = _mm_shuffle_ps(c1, c1, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 t = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(yzx0, zxy1), _mm_mul_ps(zxy0, yzx1)), c2);
    const __m128 det = _mm_add_ss(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)), _mm_movehl_ps(t, t));
    return _mm_comilt_ss(det, _mm_setzero_ps()) != 0;
#else
    item.bounds = placedBounds(box.box, m);
    item.distance = length(item.bounds.center() - eye.position);
    return isMirrored(m);
#endif
}

// Every field of an unskinned mesh item: the slot may hold last frame's item.
inline void fillPlacedItem(DrawItem& item, Entity e, const MeshRendererComponent& mr, const Mat4& worldMatrix,
                           const PlacedBox& box, const Material& material, const PlacedEye& eye) {
    item.sortKey = uint64_t(mr.mesh.index) << 32 | mr.material.index;
    item.world = &worldMatrix;
    item.mesh = mr.mesh;
    item.material = mr.material;
    item.mirrored = placeItem(item, box, worldMatrix, eye);
    item.entity = e;
    item.castsShadow = mr.castShadows && !material.transparent;
    item.transparent = material.transparent;
    item.skinBufferIndex = -1;
    item.firstJoint = 0;
    item.jointCount = 0;
    item.lod = 0;
}

inline void fillPlacedItem(DrawItem& item, Entity e, const MeshRendererComponent& mr, const Mat4& worldMatrix,
                           const GpuMesh& mesh, const Material& material, Vec3 eye) {
    fillPlacedItem(item, e, mr, worldMatrix, placedBox(mesh.bounds), material, placedEye(eye));
}

// Every live mesh slot's box, when the walk is long enough to meet most
// meshes more than once; null otherwise. The caller's thread keeps it.
const PlacedBox* placedMeshBoxes(HandlePool<GpuMesh, MeshTag>& meshes, size_t walk) {
    static thread_local std::vector<PlacedBox> boxes;
    const uint32_t slots = meshes.slotCount();
    if (walk < slots) return nullptr;
    boxes.resize(slots);
    for (uint32_t i = 0; i < slots; ++i)
        if (meshes.aliveAt(i)) boxes[i] = placedBox(meshes.valueAt(i).bounds);
    return boxes.data();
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
    fillPlacedItem(item, entity, mr, worldMatrix, meshRecord, material, cameraPosition);
    if (!meshRecord.skinBuffer) return;
    const SkinnedMeshComponent* skin = world.tryGet<SkinnedMeshComponent>(entity);
    if (!skin || skin->joints.empty()) return;
    item.skinBufferIndex = device->bindlessIndex(meshRecord.skinBuffer);
    item.firstJoint = uint32_t(jointMatrices.size());
    item.jointCount = uint32_t(skin->joints.size());
    item.world = &kIdentityWorld;
    if (meshRecord.jointLimit > item.jointCount && staleWarned.insert(entity.id).second)
        log(LogLevel::Warn, "Rendu : le maillage « {} » de l'entité {} désigne {} articulations, le squelette "
            "en a {} ; les autres ne pèsent rien", meshRecord.name, entity.id, meshRecord.jointLimit, item.jointCount);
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
    const Vec3 h = transformAabb(meshRecord.bounds, jointMatrices[item.firstJoint]).halfExtents();
    item.bounds = {box.min - h, box.max + h};
    item.distance = length(item.bounds.center() - cameraPosition);
    ++skinnedInstanceCount;
}

void Renderer::extractTerrainChunks(Vec3 cameraPosition, Entity entity, MaterialHandle material,
                                    const MeshHandle* chunks, size_t chunkCount, const Mat4& worldMatrix) {
    if (!materials.contains(material)) return;
    // Terrains are placed by position only.
    const Mat4& placed = placedMatrices.emplace_back(Mat4::fromTranslation(worldMatrix.translation()));
    for (size_t i = 0; i < chunkCount; ++i) {
        const GpuMesh* mesh = meshes.find(chunks[i]);
        if (!mesh) continue;
        DrawItem item;
        item.sortKey = uint64_t(chunks[i].index) << 32 | material.index;
        item.world = &placed;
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
    placedMatrices.clear();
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
    const PlacedBox* const boxes = placedMeshBoxes(meshes, walk);
    const PlacedEye eye = placedEye(cameraPosition);
    const auto fillStatic = [boxes, &eye](DrawItem& item, Entity e, const MeshRendererComponent& mr, const Mat4& placement,
                                          const GpuMesh& mesh, const Material& material) {
        if (boxes)
            fillPlacedItem(item, e, mr, placement, boxes[mr.mesh.index], material, eye);
        else
            fillPlacedItem(item, e, mr, placement, placedBox(mesh.bounds), material, eye);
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
                fillMeshItem(drawItems[index++], world, cameraPosition, e, *mr, wt->world, *mesh, *material);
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
            fillMeshItem(drawItems[index++], world, cameraPosition, e, *mr, wt->world, *mesh,
                         *materials.find(mr->material));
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
                fillStatic(drawItems[index++], e, *mr, wt->world, *meshes.find(mr->mesh), *materials.find(mr->material));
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
            for (int c = 0; c < 3; ++c) s = std::max(s, length(item.world->column(c).xyz()));
            const float r = length(item.bounds.max - item.bounds.min) * 0.5f;
            const float f = camera.orthographic ? p : p / std::max(camera.nearPlane, item.distance - r);
            const bool tiny = 2 * r * f <= kClusteredLevelPixels;
            for (uint32_t k = mesh.lodCount - 1; k >= 1; --k)
                if ((tiny || !mesh.lods[k].clustered) && settings.lodBias >= s * mesh.lods[k].error * f) {
                    item.lod = uint8_t(k);
                    break;
                }
        }
    });
}

namespace {

#if defined(__SSE2__)
// One instance record, written straight from registers: a record built in
// memory and read back wide stalls on every field. c0..c3 are the world
// matrix's columns; projective, when set, is the matrix whose last row is
// not (0, 0, 0, 1).
template <bool stream, typename Fields>
inline void storeColumns(GpuInstance* dst, __m128 c0, __m128 c1, __m128 c2, __m128 c3, const Mat4* projective,
                         bool depthOnly, const Fields& item, int32_t vertexBuffer, int32_t jointBuffer) {
    __m128 n0, n1, n2, n3;
    if (depthOnly) {
        n0 = c0, n1 = c1, n2 = c2, n3 = c3;
    } else if (projective) {
        const Mat4 n = normalMatrix(*projective);
        n0 = _mm_loadu_ps(n.m), n1 = _mm_loadu_ps(n.m + 4), n2 = _mm_loadu_ps(n.m + 8), n3 = _mm_loadu_ps(n.m + 12);
    } else {
        // normalMatrix's affine path, the same products and sums in the same
        // order, four lanes at a time: the columns of the cofactor matrix are
        // the cross products of the matrix's columns.
        const auto yzx = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); };
        const auto zxy = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); };
        const auto cross = [&](__m128 u, __m128 v) {
            return _mm_sub_ps(_mm_mul_ps(yzx(u), zxy(v)), _mm_mul_ps(zxy(u), yzx(v)));
        };
        const __m128 k0 = cross(c1, c2), k1 = cross(c2, c0), k2 = cross(c0, c1);
        const float det = _mm_cvtss_f32(c0) * _mm_cvtss_f32(k0) + _mm_cvtss_f32(c1) * _mm_cvtss_f32(k1) +
                          _mm_cvtss_f32(c2) * _mm_cvtss_f32(k2);
        if (det == 0.0f) {
            n0 = n1 = n2 = n3 = _mm_setzero_ps();
        } else {
            const __m128 sc = _mm_set1_ps(1.0f / det);
            n0 = _mm_mul_ps(k0, sc);
            n1 = _mm_mul_ps(k1, sc);
            n2 = _mm_mul_ps(k2, sc);
            n3 = _mm_setzero_ps();
            // Bottom row -(A^-1 t), one lane per column, then back to columns.
            _MM_TRANSPOSE4_PS(n0, n1, n2, n3);
            n3 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n0, _mm_shuffle_ps(c3, c3, 0x00)),
                                       _mm_mul_ps(n1, _mm_shuffle_ps(c3, c3, 0x55))),
                            _mm_mul_ps(n2, _mm_shuffle_ps(c3, c3, 0xAA)));
            n3 = _mm_xor_ps(n3, _mm_set1_ps(-0.0f));
            _MM_TRANSPOSE4_PS(n0, n1, n2, n3);
            n3 = _mm_setr_ps(0, 0, 0, 1);
        }
    }
    const bool skinned = item.skinBufferIndex != -1;
    const __m128i t0 = _mm_setr_epi32(int32_t(item.material.index), vertexBuffer,
                                      int32_t(item.mirrored ? kInstanceMirrored : 0u), int32_t(item.entity.id));
    const __m128i t1 = _mm_setr_epi32(item.skinBufferIndex, skinned ? jointBuffer : -1, int32_t(item.firstJoint),
                                      int32_t(skinned ? item.jointCount : 0u));
    float* out = reinterpret_cast<float*>(dst);
    // Streamed around the caches when aligned: the records are not read back
    // on this side, and lines written whole need no read of their old contents.
    const auto put = [](float* p, __m128 v) {
        if constexpr (stream)
            _mm_stream_ps(p, v);
        else
            _mm_storeu_ps(p, v);
    };
    put(out, c0);
    put(out + 4, c1);
    put(out + 8, c2);
    put(out + 12, c3);
    put(out + 16, n0);
    put(out + 20, n1);
    put(out + 24, n2);
    put(out + 28, n3);
    put(out + 32, _mm_castsi128_ps(t0));
    put(out + 36, _mm_castsi128_ps(t1));
}

template <bool stream, typename Fields>
inline void storeRecord(GpuInstance* dst, const Mat4& world, bool depthOnly, const Fields& item,
                        int32_t vertexBuffer, int32_t jointBuffer) {
    const float* m = world.m;
    const bool affine = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
    storeColumns<stream>(dst, _mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12),
                         affine ? nullptr : &world, depthOnly, item, vertexBuffer, jointBuffer);
}
#else
template <bool stream, typename Fields>
inline void storeRecord(GpuInstance* dst, const Mat4& world, bool depthOnly, const Fields& item,
                        int32_t vertexBuffer, int32_t jointBuffer) {
    GpuInstance& g = *dst;
    g.model = world;
    g.normalMatrix = depthOnly ? world : normalMatrix(world);
    const bool skinned = item.skinBufferIndex != -1;
    g.materialIndex = item.material.index;
    g.vertexBuffer = vertexBuffer;
    g.flags = item.mirrored ? kInstanceMirrored : 0u;
    g.entity = item.entity.id;
    g.skinBuffer = item.skinBufferIndex;
    g.jointBuffer = skinned ? jointBuffer : -1;
    g.firstJoint = item.firstJoint;
    g.jointCount = skinned ? item.jointCount : 0u;
}
#endif

// What a record and its batch read of an unskinned, affinely placed item,
// in sorted lists: one whole line, fetched by address straight from the
// sorted key, which holds the mesh slot and the list place besides. Other
// items are marked and read from the item itself.
struct alignas(64) StagedItem {
    float affine[12];  // the world matrix's columns without their last row (0, 0, 0, 1)
    Entity entity;
    MaterialHandle material;
    uint8_t lod;
    bool mirrored;
    bool special;
};
static_assert(sizeof(StagedItem) == 64, "one cache line");

// The last row is (0, 0, 0, 1) to the bit (a -0 is kept by the item's own matrix).
inline bool affineBits(const float* m) {
    uint32_t r[4];
    std::memcpy(&r[0], m + 3, 4);
    std::memcpy(&r[1], m + 7, 4);
    std::memcpy(&r[2], m + 11, 4);
    std::memcpy(&r[3], m + 15, 4);
    return (r[0] | r[1] | r[2]) == 0 && r[3] == 0x3F800000u;
}

// The record fields of a staged item.
struct StagedFields {
    MaterialHandle material;
    Entity entity;
    int32_t skinBufferIndex;
    uint32_t firstJoint;
    uint32_t jointCount;
    uint8_t lod;
    bool mirrored;
};

struct DrawListScratch {
    std::vector<uint64_t> keys, swapKeys;
    std::vector<uint32_t> sortCounts;
    std::vector<std::vector<DrawBatch>> rangeBatches;  // per range of a split list
    std::vector<uint8_t> rangeEnds;                    // per range: first item skinned (bit 0), last (bit 1)
    std::vector<DrawItem*> sorted;
    std::vector<uint8_t> rangeFlags;
    std::vector<StagedItem> staged;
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
        // Filled in place: a batch built aside and copied in stalls on the
        // read-back of its fresh fields.
        DrawBatch& b = batches.emplace_back();
        b.mesh = mesh;
        b.material = material;
        b.firstInstance = record;
        b.instanceCount = 1;
        b.firstIndex = m.lods[lod].firstIndex;
        b.indexCount = m.lods[lod].indexCount;
        b.lod = lod;
        b.mirrored = mirrored;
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
    GpuInstance* const records = instances + firstInstance;

    // Per-thread scratch, kept across frames. A thread waiting on its
    // ranges may run another list's build meanwhile: each nesting level has
    // its own set. Inside the ranges it is reached through pointers only, as
    // a worker naming it would get its own.
    DrawListScratchLease lease;
    DrawListScratch& scratch = lease.scratch;
    DrawItem** const source = items.data();

    // Sorted lists whose slots fit one 32-bit key: (mesh slot, [material
    // slot,] level, mirror bit) high and the item's list place low, read
    // from every item once, front to back, then radix-sorted. The bit widths
    // come from the pools; an index past them (a stale handle) takes the
    // comparison sort.
    const uint32_t meshSlots = std::max<uint32_t>(renderer.meshes.slotCount(), 1);
    const uint32_t materialSlots = std::max<uint32_t>(renderer.materials.slotCount(), 1);
    const int lodBits = 3;  // level and mirror bit
    const int materialBits = kind == DrawListKind::Opaque ? bitsFor(materialSlots - 1) : 0;
    const int meshBits = bitsFor(meshSlots - 1);
    bool radix = kind != DrawListKind::Transparent && meshBits + materialBits + lodBits <= 32;
    if (radix) {
        // The same walk copies what the record and the batch read into one
        // aligned entry per item, matrix included: the sorted walk then
        // fetches two lines per item at addresses known from the keys alone,
        // instead of the item and then, once it has arrived, its matrix.
        constexpr size_t kRange = 4096;
        std::vector<uint64_t>& keys = scratch.keys;
        keys.resize(count);
        scratch.staged.resize(count);
        scratch.rangeFlags.assign((count + kRange - 1) / kRange, 0);
        uint64_t* const packed = keys.data();
        StagedItem* const staged = scratch.staged.data();
        uint8_t* const flags = scratch.rangeFlags.data();
        const bool byMaterial = kind == DrawListKind::Opaque;
        forEachRange(renderer.jobs, count, kRange, [&](size_t begin, size_t end) {
            bool outside = false;
            for (size_t i = begin; i < end; ++i) {
                if (i + 16 < end) __builtin_prefetch(source[i + 16]);
                if (i + 8 < end) {
                    const char* w = reinterpret_cast<const char*>(source[i + 8]->world);
                    __builtin_prefetch(w);
                    __builtin_prefetch(w + sizeof(Mat4) - 1);
                }
                DrawItem* const it = source[i];
                const uint32_t mesh = it->mesh.index, material = it->material.index;
                outside |= mesh >= meshSlots || (byMaterial && material >= materialSlots);
                uint64_t k = mesh;
                if (byMaterial) k = k << materialBits | material;
                // Mirrored items after the others of their level: they draw with other culling.
                k = k << lodBits | (it->lod & 3u) << 1 | (it->mirrored ? 1u : 0u);
                packed[i] = k << 32 | uint32_t(i);
                StagedItem& e = staged[i];
                const float* w = it->world->m;
                e.special = it->skinBufferIndex != -1 || !affineBits(w);
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 3; ++r) e.affine[c * 3 + r] = w[c * 4 + r];
                e.entity = it->entity;
                e.material = it->material;
                e.lod = it->lod;
                e.mirrored = it->mirrored;
            }
            // Ranges from forEachRange may span several of ours: fold into the first.
            flags[begin / kRange] |= uint8_t(outside ? 1u : 0u);
        });
        for (uint8_t f : scratch.rangeFlags) radix = radix && f == 0;
    }
    if (radix) {
        std::vector<uint64_t>& keys = scratch.keys;
        if (renderer.jobs && renderer.jobs->workerCount() > 0 && count > 2 * 16384)
            radixSort(*renderer.jobs, keys, scratch.swapKeys, scratch.sortCounts, meshBits + materialBits + lodBits);
        else
            radixSort(keys, scratch.swapKeys, meshBits + materialBits + lodBits);
    } else if (kind == DrawListKind::Opaque) {
        std::sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) {
            if (a->sortKey != b->sortKey) return a->sortKey < b->sortKey;
            return a->lod != b->lod ? a->lod < b->lod : a->mirrored < b->mirrored;
        });
    } else if (kind == DrawListKind::DepthOnly) {
        std::sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) {
            if (a->mesh.index != b->mesh.index) return a->mesh.index < b->mesh.index;
            return a->lod != b->lod ? a->lod < b->lod : a->mirrored < b->mirrored;
        });
    }

    // Records and batches in sorted order, range by range. Each range
    // batches its own items; neighbouring ranges' batches join where the
    // rule lets the first item of one follow the last of the other.
    constexpr size_t kGrain = 2048;
    const bool split = renderer.jobs && renderer.jobs->workerCount() > 0 && count > kGrain;
    const size_t ranges = split ? (count + kGrain - 1) / kGrain : 1;
    if (scratch.rangeBatches.size() < ranges) scratch.rangeBatches.resize(ranges);
    scratch.rangeEnds.resize(ranges);
    std::vector<DrawBatch>* const rangeBatches = scratch.rangeBatches.data();
    uint8_t* const ends = scratch.rangeEnds.data();
    std::vector<DrawBatch>* const direct = &batches;
    const uint64_t* const order = radix ? scratch.keys.data() : nullptr;
    const StagedItem* const stagedItems = radix ? scratch.staged.data() : nullptr;
    if (radix) scratch.sorted.resize(count);
    DrawItem** const placed = radix ? scratch.sorted.data() : nullptr;
    const bool batching = kind != DrawListKind::Transparent;
#if defined(__SSE2__)
    const bool stream = reinterpret_cast<uintptr_t>(records) % 16 == 0;
#else
    const bool stream = false;
#endif
    forEachRange(renderer.jobs, count, kGrain, [&](size_t begin, size_t end) {
        std::vector<DrawBatch>& local = split ? rangeBatches[begin / kGrain] : *direct;
        local.clear();
        BatchCursor cursor{local};
        MeshHandle lastMesh;
        const GpuMesh* mesh = nullptr;
        int32_t vertexBuffer = -1;
        // The item's batch, and the vertex buffer its record names.
        const auto batch = [&](size_t s, const auto& item, MeshHandle itemMesh) {
            if (!mesh || itemMesh != lastMesh) {
                lastMesh = itemMesh;
                mesh = &renderer.meshes.get(itemMesh);
                vertexBuffer = device.bindlessIndex(mesh->vertexBuffer);
            }
            cursor.add(itemMesh, item.material, *mesh, item.lod, item.skinBufferIndex != -1, item.mirrored, batching,
                       depthOnly, uint32_t(firstInstance + s));
        };
        const auto emit = [&](size_t s, const Mat4& world, const auto& item, MeshHandle itemMesh) {
            batch(s, item, itemMesh);
            if (stream)
                storeRecord<true>(records + s, world, depthOnly, item, vertexBuffer, jointBuffer);
            else
                storeRecord<false>(records + s, world, depthOnly, item, vertexBuffer, jointBuffer);
        };
        bool firstSkinned, lastSkinned;
        if (order) {
            constexpr size_t kAhead = 16;
            const auto prefetch = [order, stagedItems, source](size_t s) {
                const uint32_t place = uint32_t(order[s]);
                __builtin_prefetch(stagedItems + place);
                __builtin_prefetch(source + place);
            };
            // Valid handles only reach a list (the mesh lookup checks them):
            // the slot's generation is the item's.
            const int meshShift = 32 + lodBits + materialBits;
            for (size_t s = begin; s < std::min(end, begin + kAhead); ++s) prefetch(s);
            for (size_t s = begin; s < end; ++s) {
                if (s + kAhead < end) prefetch(s + kAhead);
                const uint32_t place = uint32_t(order[s]);
                const StagedItem& e = stagedItems[place];
                DrawItem* const at = source[place];
                if (e.special) {
                    emit(s, *at->world, *at, at->mesh);
                } else {
                    const float* a = e.affine;
                    const StagedFields fields{e.material, e.entity, -1, 0, 0, e.lod, e.mirrored};
                    const MeshHandle itemMesh = renderer.meshes.handleAt(uint32_t(order[s] >> meshShift));
#if defined(__SSE2__)
                    // Columns straight from the entry: a matrix assembled in memory would be read back.
                    batch(s, fields, itemMesh);
                    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
                    const __m128 c0 = _mm_and_ps(_mm_loadu_ps(a), xyz), c1 = _mm_and_ps(_mm_loadu_ps(a + 3), xyz);
                    const __m128 c2 = _mm_and_ps(_mm_loadu_ps(a + 6), xyz);
                    const __m128 c3 = _mm_or_ps(_mm_and_ps(_mm_loadu_ps(a + 9), xyz), _mm_setr_ps(0, 0, 0, 1));
                    if (stream)
                        storeColumns<true>(records + s, c0, c1, c2, c3, nullptr, depthOnly, fields, vertexBuffer,
                                           jointBuffer);
                    else
                        storeColumns<false>(records + s, c0, c1, c2, c3, nullptr, depthOnly, fields, vertexBuffer,
                                            jointBuffer);
#else
                    const Mat4 world{{a[0], a[1], a[2], 0, a[3], a[4], a[5], 0, a[6], a[7], a[8], 0, a[9], a[10], a[11], 1}};
                    emit(s, world, fields, itemMesh);
#endif
                }
                placed[s] = at;
            }
            firstSkinned = placed[begin]->skinBufferIndex != -1;
            lastSkinned = placed[end - 1]->skinBufferIndex != -1;
        } else {
            for (size_t s = begin; s < end; ++s) emit(s, *source[s]->world, *source[s], source[s]->mesh);
            firstSkinned = source[begin]->skinBufferIndex != -1;
            lastSkinned = source[end - 1]->skinBufferIndex != -1;
        }
#if defined(__SSE2__)
        if (stream) _mm_sfence();  // the streamed records are seen before the list is reported built
#endif
        if (split) ends[begin / kGrain] = uint8_t((firstSkinned ? 1u : 0u) | (lastSkinned ? 2u : 0u));
    });
    if (placed) items.swap(scratch.sorted);
    if (split) {
        for (size_t r = 0; r < ranges; ++r) {
            const std::vector<DrawBatch>& local = rangeBatches[r];
            size_t from = 0;
            if (r > 0 && batching && !local.empty() && !batches.empty() && !(ends[r] & 1u) && !(ends[r - 1] & 2u)) {
                DrawBatch& last = batches.back();
                const DrawBatch& next = local[0];
                if (last.mesh == next.mesh && last.lod == next.lod && last.mirrored == next.mirrored &&
                    (depthOnly || last.material == next.material)) {
                    last.instanceCount += next.instanceCount;
                    from = 1;
                }
            }
            batches.insert(batches.end(), local.begin() + ptrdiff_t(from), local.end());
        }
    }
    return uint32_t(count);
}

}  // namespace zv

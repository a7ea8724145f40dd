// One frame: collection, visibility, instance and material records, frame
// constants, then the GPU passes into the back buffer.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Profiler.h"
#include "ecs/World.h"
#include "ecs/RenderComponents.h"
#include "render/FrameJobs.h"
#include "render/Renderer.h"
#include "render/SunTransmittance.h"
#include "rhi/vulkan/CommandList.h"
#include "rhi/vulkan/Device.h"

namespace zv {

namespace {

// Capacity counts elements, not bytes. The new size is the largest of the need, the minimum and
// twice the old capacity: a first request for 300 joints with a minimum of 256 gives 300, and a
// later one for 301 gives 600. Nothing is copied over from the old buffer, so callers fill the
// whole range after this returns and must fetch the mapped pointer and the bindless index again.
void growUploadBuffer(rhi::Device& device, rhi::BufferHandle& buffer, uint32_t& capacity, size_t needed,
                      uint32_t minimum, uint64_t elementBytes, const char* name) {
    if (needed <= capacity) return;
    device.destroy(buffer);
    capacity = std::max(uint32_t(needed), std::max(minimum, 2 * capacity));
    buffer = device.createBuffer(
        {uint64_t(capacity) * elementBytes, rhi::BufferUsage::Storage, rhi::MemoryUsage::Upload, name});
}

// The frusta's box tests, four planes at a time: the camera's six planes and
// the first five of each cascade (the sixth passes everything), every plane
// with the same sums and comparison as Frustum::intersectsAabb, so the same
// answers. Bit p of the result is set when plane p rejects the box.
struct PlaneSet {
    // Six camera planes plus five for each of four cascades make 26, rounded up to seven groups of
    // four, or 28 slots. The result therefore fits in 32 bits: bits 0 to 5 belong to the camera
    // and bits 6 + 5k to 10 + 5k to cascade k.
    static constexpr int kPlanes = 6 + 4 * 5;
    static constexpr int kGroups = (kPlanes + 3) / 4;
    // One array per component, so that four neighbouring planes load in one instruction. The
    // aligned loads in rejected() need both the 16-byte alignment and offsets that are multiples
    // of four.
    alignas(16) float x[kGroups * 4], y[kGroups * 4], z[kGroups * 4], w[kGroups * 4];
    // Absolute values of the normals, worked out once per frame because each box test needs them
    // to find how far the box reaches along a normal.
    alignas(16) float ax[kGroups * 4], ay[kGroups * 4], az[kGroups * 4];

    PlaneSet(const Frustum& camera, const std::array<Frustum, 4>& cascades) {
        int at = 0;
        const auto put = [&](const Vec4& p) {
            x[at] = p.x, y[at] = p.y, z[at] = p.z, w[at] = p.w;
            ax[at] = std::fabs(p.x), ay[at] = std::fabs(p.y), az[at] = std::fabs(p.z);
            ++at;
        };
        // The order of these calls fixes the bit layout that cullDrawItems decodes with its shifts
        // and masks; changing one means changing the other.
        for (const Vec4& p : camera.planes) put(p);
        for (const Frustum& f : cascades)
            for (int i = 0; i < 5; ++i) put(f.planes[i]);
        while (at < kGroups * 4) put({0, 0, 0, 1});  // rejects nothing
    }

    // A box lies wholly outside a plane when its centre is further behind it than the box reaches
    // along the normal. With normal (1,0,0), w = 2, centre x = -3 and half extent 0.5, the
    // distance is -1 and the reach 0.5; -1 < -0.5, so the bit is set. A NaN makes the comparison
    // false, and the box is kept.
    uint32_t rejected(Vec3 c, Vec3 h) const {
#if defined(__SSE2__)
        const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z);
        const __m128 hx = _mm_set1_ps(h.x), hy = _mm_set1_ps(h.y), hz = _mm_set1_ps(h.z);
        // Negative zero has just the sign bit set, so the xor below negates the extents without an
        // extra subtraction.
        const __m128 sign = _mm_set1_ps(-0.0f);
        uint32_t bits = 0;
        for (int g = 0; g < kGroups; ++g) {
            const int o = g * 4;
            const __m128 extent = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(ax + o), hx),
                                                        _mm_mul_ps(_mm_load_ps(ay + o), hy)),
                                             _mm_mul_ps(_mm_load_ps(az + o), hz));
            const __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(x + o), cx),
                                                              _mm_mul_ps(_mm_load_ps(y + o), cy)),
                                                   _mm_mul_ps(_mm_load_ps(z + o), cz)),
                                        _mm_load_ps(w + o));
            // The comparison yields one bit per lane, lane 0 lowest, and shifting by the group's
            // offset puts each at its plane number, matching the scalar path.
            bits |= uint32_t(_mm_movemask_ps(_mm_cmplt_ps(d, _mm_xor_ps(extent, sign)))) << o;
        }
        return bits;
#else
        uint32_t bits = 0;
        for (int p = 0; p < kPlanes; ++p) {
            const float extent = ax[p] * h.x + ay[p] * h.y + az[p] * h.z;
            if (x[p] * c.x + y[p] * c.y + z[p] * c.z + w[p] < -extent) bits |= 1u << p;
        }
        return bits;
#endif
    }
};

}  // namespace

// Sorts the frame's items into the camera's opaque and transparent lists and the four cascades'
// caster lists. cascadeMatrices must already hold this frame's values, since the cascade frusta
// are taken from them. The lists store pointers into drawItems, so that vector must not reallocate
// while they are in use.
void Renderer::cullDrawItems(const Frustum& frustum, const RenderSettings& settings) {
    opaqueVisible.clear();
    transparentVisible.clear();
    for (auto& casters : cascadeCasters) casters.clear();
    std::array<Frustum, 4> cascadeFrusta;
    for (int k = 0; k < 4; ++k) {
        cascadeFrusta[size_t(k)] = Frustum::fromMatrix(cascadeMatrices[size_t(k)]);
        // The light-side end passes everything: casters between the sun and
        // the cascade still throw their shadow into it.
        cascadeFrusta[size_t(k)].planes[5] = {0, 0, 0, 1};
    }
    const bool shadows = settings.shadows;
    // Fixed chunks so that each writes its own part of every list: masks and
    // per-chunk counts first, then the pointers at their prefix-summed places,
    // which keeps the lists in item order whatever the thread count.
    constexpr size_t kChunk = 2048;
    // The item's list travels in the mask: the second walk reads no item.
    constexpr uint8_t kTransparentBit = 0x40;
    const size_t n = drawItems.size();
    // Rounded up so the last chunk may be short: 5000 items give 3 chunks, the third covering
    // items 4096 to 4999. With no items there are no chunks, and the lists end up empty.
    const size_t chunks = (n + kChunk - 1) / kChunk;
    cullMasks.resize(n);
    cullCounts.assign(chunks * 6, 0);  // opaque, transparent, four cascades
    const PlaneSet planes(frustum, cascadeFrusta);
    forEachRange(jobs, chunks, 1, [&](size_t cb, size_t ce) {
        for (size_t c = cb; c < ce; ++c) {
            // Counted in registers: neighbouring chunks' counters share cache lines.
            uint32_t counts[6] = {};
            for (size_t i = c * kChunk, end = std::min(n, (c + 1) * kChunk); i < end; ++i) {
                const DrawItem& item = drawItems[i];
                const uint32_t rejected = planes.rejected(item.bounds.center(), item.bounds.halfExtents());
                uint8_t mask = 0;
                // The low six bits are the camera's planes. An item is visible when none of them
                // rejects it; mask bit 0 records that, and bits 1 to 4 are left for the cascades.
                if ((rejected & 0x3Fu) == 0) {
                    mask = item.transparent ? uint8_t(1u | kTransparentBit) : uint8_t(1u);
                    ++counts[item.transparent ? 1 : 0];
                }
                // Casters are tested whether or not the camera sees them, because an object off
                // screen can still throw a shadow into view. An item may thus land in several
                // cascade lists as well as a camera list.
                if (shadows && item.castsShadow)
                    for (int k = 0; k < 4; ++k)
                        if (((rejected >> (6 + 5 * k)) & 0x1Fu) == 0) {
                            mask |= uint8_t(2u << k);
                            ++counts[2 + k];
                        }
                cullMasks[i] = mask;
            }
            std::copy(std::begin(counts), std::end(counts), &cullCounts[c * 6]);
        }
    });
    std::array<uint32_t, 6> totals{};
    for (size_t c = 0; c < chunks; ++c)
        for (size_t l = 0; l < 6; ++l) {
            // Turns each chunk's count into its starting place in the list. Opaque counts of 3, 5
            // and 2 become starts 0, 3 and 8, with a total of 10, so the chunks' ranges neither
            // overlap nor leave gaps.
            const uint32_t count = cullCounts[c * 6 + l];
            cullCounts[c * 6 + l] = totals[l];
            totals[l] += count;
        }
    std::array<std::vector<DrawItem*>*, 6> lists = {&opaqueVisible,     &transparentVisible, &cascadeCasters[0],
                                                    &cascadeCasters[1], &cascadeCasters[2],  &cascadeCasters[3]};
    // Sizes are fixed before the second walk, which writes by index from several jobs at once;
    // growing a vector there would move it under the other writers.
    for (size_t l = 0; l < 6; ++l) lists[l]->resize(totals[l]);
    // Counts what the camera does not see, including items that still went into a cascade's list.
    stats.culled = uint32_t(n - totals[0] - totals[1]);
    forEachRange(jobs, chunks, 1, [&](size_t cb, size_t ce) {
        for (size_t c = cb; c < ce; ++c) {
            // Local write cursors, one per list, starting at this chunk's places. The second walk
            // must use the same chunk bounds as the first, or the cursors would run into a
            // neighbour's range.
            std::array<uint32_t, 6> at;
            for (size_t l = 0; l < 6; ++l) at[l] = cullCounts[c * 6 + l];
            for (size_t i = c * kChunk, end = std::min(n, (c + 1) * kChunk); i < end; ++i) {
                const uint8_t mask = cullMasks[i];
                if (mask == 0) continue;
                DrawItem* item = &drawItems[i];
                if (mask & 1) {
                    const size_t l = (mask & kTransparentBit) ? 1 : 0;
                    (*lists[l])[at[l]++] = item;
                }
                for (size_t k = 0; k < 4; ++k)
                    if (mask & (2u << k)) (*lists[2 + k])[at[2 + k]++] = item;
            }
        }
    });
}

// The order matters: prepareFrame fills the buffers, the batches and basePush that recordPasses
// draws from. The history is updated last, because both steps still need the previous frame's
// matrix or its validity flag.
void Renderer::render(rhi::CommandList& commands, World& world, const CameraView& camera,
                      const RenderSettings& settings) {
    prepareFrame(world, camera, settings);
    preparePipelines(camera, settings);
    ProfileScope stage("Rendu : commandes GPU");
    recordPasses(commands, camera, settings, basePush, frameConstants);
    previousViewProjection = frameConstants.viewProjection;
    historyValid = true;
}

// Does the CPU side of the frame. Collection comes before culling, culling before the instance
// records, and the constants go last because they gather counts and bindless indices from the
// earlier steps.
void Renderer::prepareFrame(World& world, const CameraView& camera, const RenderSettings& settings) {
    rhi::Device& d = *device;
    const RenderExtent extent = renderExtent(d.width(), d.height(), settings.renderScale);
    ensureTargets(extent.width, extent.height);
    ensureOptionalTargets(camera, settings);
    // Two colour targets take turns: the one drawn last frame becomes previousColor and can be
    // read while the other is written. Flipping the index with xor gives 0, 1, 0, 1.
    sceneColorIndex ^= 1u;
    currentSceneColor = sceneColor[sceneColorIndex];
    const rhi::TextureHandle previousColor = sceneColor[sceneColorIndex ^ 1u];
    stats = {};
    // Upload buffers are kept per frame index, so writing this frame's data leaves alone those
    // belonging to the other indices.
    FrameResources& frame = frames[d.frameIndex()];
    const Mat4 viewProjection = camera.projection * camera.view;

    // Each emplace destroys the scope held before it and then opens the next, so the profiler
    // stages follow one another without nested blocks; the last one closes when the function
    // returns.
    std::optional<ProfileScope> stage;
    stage.emplace("Rendu : collecte");
    collectDrawItems(world, camera.position);
    chooseLevelsOfDetail(camera, settings);
    stats.skinnedInstances = skinnedInstanceCount;
    if (!jointMatrices.empty()) {
        growUploadBuffer(d, frame.joints, frame.jointCapacity, jointMatrices.size(), 256, sizeof(Mat4), "Bones");
        std::memcpy(d.mappedData(frame.joints), jointMatrices.data(), jointMatrices.size() * sizeof(Mat4));
    }
    FrameConstants fc{};  // matrices identity, everything else zero
    fc.view = camera.view;
    fc.projection = camera.projection;
    fc.viewProjection = viewProjection;
    fc.inverseViewProjection = inverse(viewProjection);
    // Reset first, so that a matrix which computeShadowCascades leaves unwritten is the identity
    // and not last frame's.
    for (Mat4& m : cascadeMatrices) m = Mat4();
    computeShadowCascades(*this, camera, settings, fc, cascadeMatrices.data());

    stage.emplace("Rendu : visibilité");
    const Frustum frustum = Frustum::fromMatrix(viewProjection);
    cullDrawItems(frustum, settings);
    preparePointShadows(world, camera, frustum);
    prepareProbeCapture(world);
    // Farthest first, since blended surfaces have to be laid over what lies behind them. Items at
    // equal distance come out in no fixed order, as std::sort is not stable.
    std::sort(transparentVisible.begin(), transparentVisible.end(),
              [](const DrawItem* a, const DrawItem* b) { return a->distance > b->distance; });
    stats.transparents = uint32_t(transparentVisible.size());

    stage.emplace("Rendu : instances");
    const size_t keptShadowLights = pointShadowCandidates.size();
    // This sum must cover the same lists that addList places below. A list placed but not counted
    // here would be written past the end of the instance buffer.
    size_t instanceCount = opaqueVisible.size() + transparentVisible.size();
    for (const auto& casters : cascadeCasters) instanceCount += casters.size();
    for (size_t i = 0; i < keptShadowLights; ++i) instanceCount += pointShadowItems[i].size();
    if (captureSlot >= 0) instanceCount += probeItems.size();
    // Materials are addressed by slot number, so the buffer has to reach the highest live slot,
    // holes included: live slots 0 and 3 out of 8 need 4 records. One record is the least asked
    // for, even without materials.
    uint32_t materialSlots = 1;
    for (uint32_t i = 0; i < materials.slotCount(); ++i)
        if (materials.aliveAt(i)) materialSlots = i + 1;
    ensureInstanceCapacity(frame, uint32_t(std::max<size_t>(instanceCount, 1)), materialSlots);
    // Mapped after ensureInstanceCapacity, which may have replaced the buffer; a pointer taken
    // earlier could refer to the old one.
    auto* instances = static_cast<GpuInstance*>(d.mappedData(frame.instances));
    // Every list's place in the shared instance buffer is known from the list
    // sizes, so the lists are sorted and written side by side.
    struct ListJob {
        std::vector<DrawItem*>* items;
        DrawListKind kind;
        std::vector<DrawBatch>* batches;
        uint32_t first;
    };
    // Room for the most lists a frame can have: opaque, transparent, four cascades, one per
    // shadowed point light, and the probe's.
    std::array<ListJob, 6 + kMaxPointShadows + 1> listJobs;
    size_t listCount = 0;
    uint32_t next = 0;
    // Hands the list the next free range of the instance buffer. With 100 opaque and 20
    // transparent items, the first cascade starts at 120. The vector is held by pointer and its
    // size is already counted, so it must not change length before the jobs run.
    const auto addList = [&](std::vector<DrawItem*>& items, DrawListKind kind, std::vector<DrawBatch>& batches) {
        listJobs[listCount++] = {&items, kind, &batches, next};
        next += uint32_t(items.size());
    };
    addList(opaqueVisible, DrawListKind::Opaque, opaqueBatches);
    addList(transparentVisible, DrawListKind::Transparent, transparentBatches);
    for (size_t k = 0; k < 4; ++k) addList(cascadeCasters[k], DrawListKind::DepthOnly, cascadeBatches[k]);
    for (size_t i = 0; i < kMaxPointShadows; ++i) {
        if (i < keptShadowLights)
            addList(pointShadowItems[i], DrawListKind::DepthOnly, pointShadowBatches[i]);
        else
            pointShadowBatches[i].clear();
    }
    probeBatches.clear();
    if (captureSlot >= 0) addList(probeItems, DrawListKind::Opaque, probeBatches);
    // The jobs can run in parallel because each has its own item vector, its own batch vector and
    // a separate range of instances.
    forEachRange(jobs, listCount, 1, [&](size_t begin, size_t end) {
        for (size_t j = begin; j < end; ++j) {
            const ListJob& job = listJobs[j];
            buildDrawList(*this, *job.items, job.kind, instances, job.first, *job.batches);
        }
    });
    stats.instances = uint32_t(opaqueVisible.size());
    // Shadow maps whose view and casters are those of their last drawing keep
    // what they hold: a still scene draws its shadows once.
    for (size_t k = 0; k < 4; ++k) {
        if (settings.shadows)
            signShadowMap(cascadeCaches[k], cascadeMatrices[k].m, 16, shadowCascades, shadowPipeline,
                          cascadeCasters[k]);
        // A copy costs a layer's memory: worth it only when the still
        // casters would take long to draw again.
        const bool wantsCopy =
            settings.shadows && cascadeCaches[k].moving && cascadeCasters[k].size() >= kStillCopyCasters;
        // One of the two counters is reset each frame while the other grows: idle counts frames in
        // a row without need of a copy, wanted counts frames in a row with it. The thresholds
        // below thus react to steady states, not to a single frame.
        cascadeStillIdle[k] = wantsCopy ? 0 : cascadeStillIdle[k] + 1;
        cascadeStillWanted[k] = wantsCopy ? cascadeStillWanted[k] + 1 : 0;
        // A copy no frame has used for a while goes back: a passing crowd
        // of casters leaves no layer held for good.
        if (cascadeStillCopies[k] && cascadeStillIdle[k] > kStillCopyIdleFrames) {
            d.destroy(cascadeStillCopies[k]);
            cascadeStillCopies[k] = {};
            // What was kept described the contents of the destroyed texture, so it has to go with
            // it; a copy made later starts empty.
            cascadeCaches[k].kept.clear();
        }
        // Nor is it made for a crowd that passes in a few frames.
        if (cascadeStillWanted[k] > kStillCopyAfterFrames && !cascadeStillCopies[k]) {
            // Starts from the cascade array's own description so that format and size agree for
            // the copies between them, then narrows it to one layer used for nothing but copying.
            rhi::TextureDesc copy = d.textureDesc(shadowCascades);
            copy.layers = 1;
            copy.kind = rhi::TextureKind::Tex2D;
            copy.usage = rhi::TextureUsage::CopySrc | rhi::TextureUsage::CopyDst;
            // The string lives until after createTexture, so the name stays valid there even if
            // the description holds no more than a view of it.
            const std::string name = "ShadowCascadeStill[" + std::to_string(k) + "]";
            copy.name = name;
            cascadeStillCopies[k] = d.createTexture(copy);
        }
    }
    for (size_t i = 0; i < keptShadowLights; ++i) {
        const PointShadowCandidate& c = pointShadowCandidates[i];
        // Position and radius stand in for the light's view, as the matrix does for a cascade:
        // moving or resizing the light changes the signature and leads to a redraw.
        const float place[4] = {c.position.x, c.position.y, c.position.z, c.radius};
        signShadowMap(pointShadowCaches[i], place, 4, pointShadowMaps[i], pointShadowPipeline, pointShadowItems[i]);
    }

    stage.emplace("Rendu : matériaux");
    auto* gpuMaterials = static_cast<GpuMaterial*>(d.mappedData(frame.materials));
    for (uint32_t i = 0; i < materials.slotCount(); ++i)
        if (materials.aliveAt(i)) writeGpuMaterial(d, gpuMaterials, i, materials.valueAt(i));
    packWorldParticles(world, camera.position, particleLists);
    // The two counts are also the split of the upload buffer. recordPasses draws additive
    // particles from 0 and sorted ones from additiveParticleCount, so orderParticles has to place
    // the additive group first.
    additiveParticleCount = uint32_t(particleLists.additive.size());
    sortedParticleCount = uint32_t(particleLists.sorted.size());
    orderParticles(particleLists, particleUpload);
    stats.particles = uint32_t(particleUpload.size());
    if (!particleUpload.empty()) {
        growUploadBuffer(d, frame.particles, frame.particleCapacity, particleUpload.size(), 1024, sizeof(GpuParticle),
                         "Particles");
        std::memcpy(d.mappedData(frame.particles), particleUpload.data(), particleUpload.size() * sizeof(GpuParticle));
    }

    stage.emplace("Rendu : lumières et constantes");
    const Vec3 sun = settings.sunDirection();
    fc.cameraPosition = camera.position;
    fc.time = time;
    fc.sunDirection = sun;
    fc.skyIntensity = settings.skyIntensity;
    fc.sunColor = sunTransmittance(sun) * settings.sunIlluminance;
    fc.sunAngularSize = settings.sunAngularSize;
    fc.ambient = settings.ambient;
    fc.exposure = settings.exposure;
    fc.fogDensity = settings.fogDensity;
    fc.fogHeightFalloff = settings.fogHeightFalloff;
    fc.renderWidth = float(targetWidth);
    fc.renderHeight = float(targetHeight);
    fc.invWidth = 1.0f / float(targetWidth);
    fc.invHeight = 1.0f / float(targetHeight);
    fc.shadowTexelSize = 1.0f / 2048.0f;
    fc.shadowBias = settings.shadowBias;
    fc.shadowSoftness = settings.shadowSoftness;
    fc.shadowDistance = settings.shadowDistance;
    // Must stay the same condition as the one guarding the SSAO passes in recordPasses. Otherwise
    // the constants would name a texture that was not drawn this frame, or hide one that was.
    const bool ssaoOn = settings.ssao && !camera.orthographic;
    fc.shadowCascadesIndex = settings.shadows ? d.bindlessIndex(shadowCascades) : -1;
    fc.skyLutIndex = d.bindlessIndex(skyLut);
    fc.skyIrradianceIndex = d.bindlessIndex(skyIrradiance);
    fc.ssaoIndex = ssaoOn ? d.bindlessIndex(ssao) : -1;
    buildLightClusters(*this, world, frustum, camera, frame, fc);
    fc.specularF0 = 0.04f;
    packWorldDecals(world, frustum, *this, d, gpuDecals);
    // The decal buffer is not grown here, so the list is cut to kMaxDecals before the copy; the
    // entries at the end are the ones dropped.
    if (gpuDecals.size() > kMaxDecals) gpuDecals.resize(kMaxDecals);
    if (!gpuDecals.empty())
        std::memcpy(d.mappedData(frame.decals), gpuDecals.data(), gpuDecals.size() * sizeof(GpuDecal));
    stats.decals = uint32_t(gpuDecals.size());
    // Without a valid previous frame, the previous matrix equals the current one, so reprojection
    // finds no camera movement, and the index of -1 marks that there is no earlier image to read.
    fc.previousViewProjection = historyValid ? previousViewProjection : viewProjection;
    fc.previousColorIndex = historyValid ? d.bindlessIndex(previousColor) : -1;
    fc.sceneDepthIndex = d.bindlessIndex(sceneDepth);
    fc.decalsIndex = d.bindlessIndex(frame.decals);
    fc.decalCount = stats.decals;
    const bool ssrOn = settings.ssr && !camera.orthographic;
    fc.ssrIntensity = ssrOn ? settings.ssrIntensity : 0.0f;
    fc.ssrDistance = settings.ssrDistance;
    fc.ssrThickness = settings.ssrThickness;
    fc.ssrMaxRoughness = settings.ssrMaxRoughness;
    const Vec3 wd = settings.windDirection;
    // A direction shorter than about 0.0001 cannot be normalized without dividing by almost zero,
    // so it falls back to the X axis. The packed vector holds direction times strength in xyz and
    // frequency in w.
    const Vec3 windDir = dot(wd, wd) > 1e-8f ? normalize(wd) : Vec3{1, 0, 0};
    fc.wind = makeVec4(windDir * settings.windStrength, settings.windFrequency);
    fc.sceneOpaqueIndex = -1;
    refraction = false;
    // One visible water surface is enough to need a copy of the opaque scene, hence the early
    // exit. The refraction flag set here makes recordPasses split the scene pass in two.
    for (const DrawItem* item : transparentVisible) {
        const Material* m = materials.find(item->material);
        if (m && m->water) {
            refraction = true;
            fc.sceneOpaqueIndex = d.bindlessIndex(ensureSceneOpaque());
            break;
        }
    }
    stats.width = targetWidth;
    stats.height = targetHeight;
    fc.probesIndex = d.bindlessIndex(frame.probes);
    fc.probeCount = uint32_t(gpuProbes.size());
    if (!gpuProbes.empty())
        std::memcpy(d.mappedData(frame.probes), gpuProbes.data(), gpuProbes.size() * sizeof(GpuProbe));
    // Light i owns matrices 6i to 6i + 5; recordPointShadows pushes the same numbers to pick a
    // face.
    auto* faceMatrices = static_cast<Mat4*>(d.mappedData(frame.pointShadowMatrices));
    for (size_t i = 0; i < keptShadowLights; ++i) cubeFaceMatrices(pointShadowCandidates[i].position, faceMatrices + i * 6);
    fc.visibleLights = stats.visibleLights;
    fc.cascadeCount = 4;
    fc.frameNumber = uint32_t(d.frameNumber());
    // Negative values become 0 before the cast, which would otherwise turn -1 into 4294967295.
    fc.debugView = uint32_t(std::max(settings.debugView, 0));
    std::memcpy(d.mappedData(frame.frameConstants), &fc, sizeof(fc));

    // The indices are read after the buffers have reached their final size, since growing one
    // replaces its handle.
    basePush = {};
    basePush.frameConstants = d.bindlessIndex(frame.frameConstants);
    basePush.instances = d.bindlessIndex(frame.instances);
    basePush.materials = d.bindlessIndex(frame.materials);
    frameConstants = fc;
}

// Draws the batches in order and switches pipeline when a batch needs another one. With a fallback
// given, the caller must have bound it already, because it is taken as current; without one,
// whatever the caller bound is used throughout. The push constants come by value, so the caller's
// copy keeps its own firstInstance.
void Renderer::drawBatches(rhi::CommandList& commands, const std::vector<DrawBatch>& batches, MeshPushConstants push,
                           bool depthOnly, rhi::PipelineHandle masked, rhi::PipelineHandle fallback) {
    rhi::PipelineHandle current = fallback;
    // A pipeline that could not be made draws nothing, and nothing is counted for it.
    bool usable = !fallback || device->pipelineCompiled(fallback);
    for (const DrawBatch& b : batches) {
        if (fallback) {
            // Chosen in two steps: alpha-tested materials take the masked pipeline if there is
            // one, then mirrored batches take the twin of whichever was chosen. A masked and
            // mirrored batch therefore gets the masked pipeline's twin.
            rhi::PipelineHandle wanted = fallback;
            if (masked) {
                const Material* m = materials.find(b.material);
                if (m && m->alphaCutoff > 0) wanted = masked;
            }
            if (b.mirrored) wanted = mirroredTwin(wanted);
            if (wanted != current) {
                // usable changes on a switch and holds for the following batches with the same
                // pipeline, so a run of batches whose pipeline failed is skipped until another one
                // binds.
                usable = commands.bindPipeline(wanted);
                current = wanted;
            }
        }
        if (!usable) continue;
        const GpuMesh& mesh = meshes.get(b.mesh);
        // The batch's place in the shared instance buffer travels in the push constants; the draw
        // call's own last two offsets stay 0.
        push.firstInstance = b.firstInstance;
        commands.pushConstants(&push, sizeof(push));
        commands.bindIndexBuffer(mesh.indexBuffer, 0, false);
        commands.drawIndexed(b.indexCount, b.instanceCount, b.firstIndex, 0, 0);
        if (depthOnly) {
            ++stats.depthDraws;
        } else {
            ++stats.drawCalls;
            // 300 indices drawn for 4 instances count as 400 triangles, summed in 64 bits because
            // the product can outgrow 32.
            stats.triangles += uint64_t(b.indexCount / 3) * b.instanceCount;
            if (b.lod != 0) stats.simplifiedInstances += b.instanceCount;
        }
    }
}

void Renderer::recordPointShadows(rhi::CommandList& commands, const MeshPushConstants& base) {
    rhi::Device& d = *device;
    MeshPushConstants push = base;
    push.pass[1] = uint32_t(d.bindlessIndex(frames[d.frameIndex()].pointShadowMatrices));
    for (size_t i = 0; i < pointShadowCandidates.size(); ++i) {
        ShadowMapCache& cache = pointShadowCaches[i];
        // A map is redrawn when it has moving casters or when its signature differs from that of
        // its last drawing; otherwise the six faces are skipped and the texture keeps its
        // contents.
        const bool redraw = cache.moving || cache.drawn != cache.pending;
        for (uint32_t f = 0; f < 6 && redraw; ++f) {
            rhi::RenderingDesc pass;
            pass.depth.texture = pointShadowMaps[i];
            pass.depth.layer = f;
            pass.depth.load = rhi::LoadOp::Clear;
            // Depth clears to 0 and not 1, so nearer surfaces must carry the larger depth; the
            // other depth passes here follow the same convention.
            pass.depth.clearDepth = 0.0f;
            commands.beginRendering(pass);
            commands.bindPipeline(pointShadowPipeline);
            // Index of the face's matrix in the buffer filled by prepareFrame: light 2, face 3
            // reads matrix 15.
            push.pass[0] = uint32_t(i * 6 + f);
            drawBatches(commands, pointShadowBatches[i], push, true, {}, pointShadowPipeline);
            commands.endRendering();
        }
        if (redraw) keepShadowMap(cache, pointShadowPipeline);
        // Cleared after keepShadowMap, so the empty record is what the next frame compares. That
        // forces one more drawing once the casters stop, replacing their last moving pose.
        if (cache.moving) cache.drawn.clear();  // its skinned casters move on
        commands.transition(pointShadowMaps[i], rhi::TextureState::ShaderRead);
    }
}

// Renders the scene into the six faces of the chosen probe's cube, then builds its mips.
// captureSlot must not be negative, as it indexes probeSlots directly; recordPasses checks this
// before calling.
void Renderer::recordProbeCapture(rhi::CommandList& commands, const MeshPushConstants& base,
                                  const FrameConstants& constants) {
    rhi::Device& d = *device;
    FrameResources& frame = frames[d.frameIndex()];
    const rhi::TextureHandle cube = probeSlots[size_t(captureSlot)].cubeTexture;
    const Mat4 projection = cubeFaceProjection();
    bool usable = true;
    for (uint32_t f = 0; f < 6; ++f) {
        // The face sees the frame's sun, sky, fog and cascades, but none of
        // the screen-space inputs of the main view.
        FrameConstants fc = constants;
        fc.view = cubeFaceView(capturePosition, int(f));
        fc.projection = projection;
        fc.viewProjection = projection * fc.view;
        fc.inverseViewProjection = inverse(fc.viewProjection);
        fc.cameraPosition = capturePosition;
        fc.renderWidth = fc.renderHeight = 128.0f;
        fc.invWidth = fc.invHeight = 1.0f / 128.0f;
        fc.ssaoIndex = -1;
        fc.visibleLights = 0;
        fc.debugView = 0;
        // The main view's light clusters are laid out for its own frustum, so a cube face must not
        // look lights up in them. The probe count is zeroed below too, which keeps the capture
        // from depending on other probes or on the cube being written.
        fc.clusterData[0] = fc.clusterData[1] = fc.clusterData[2] = uint32_t(-1);
        fc.clusterData[3] = 1;
        fc.probeCount = 0;
        // These inputs belong to the main camera's screen, and this frame's scene depth and opaque
        // copy have not been drawn yet when the capture is recorded.
        fc.previousColorIndex = -1;
        fc.sceneDepthIndex = -1;
        fc.decalsIndex = -1;
        fc.decalCount = 0;
        fc.ssrIntensity = 0;
        fc.sceneOpaqueIndex = -1;
        // Each face has its own constants buffer. The GPU reads them after recording is over, so a
        // single buffer overwritten six times would give every face the last view.
        std::memcpy(d.mappedData(frame.probeFrames[f]), &fc, sizeof(fc));
        MeshPushConstants push = base;
        push.frameConstants = d.bindlessIndex(frame.probeFrames[f]);

        rhi::RenderingDesc pass;
        pass.colorCount = 1;
        pass.colors[0].texture = cube;
        pass.colors[0].layer = f;
        pass.colors[0].load = rhi::LoadOp::Clear;
        pass.colors[0].clearColor = {0, 0, 0, 1};
        pass.depth.texture = probeDepth;
        pass.depth.load = rhi::LoadOp::Clear;
        pass.depth.clearDepth = 0.0f;
        pass.depth.discard = true;
        commands.beginRendering(pass);
        // The bind stands on the left of the && so that it still runs after an earlier failure;
        // the other way round, short-circuiting would skip it.
        usable = commands.bindPipeline(probePbrPipeline) && usable;
        for (const DrawBatch& b : probeBatches) {
            const GpuMesh& mesh = meshes.get(b.mesh);
            push.firstInstance = b.firstInstance;
            commands.pushConstants(&push, sizeof(push));
            commands.bindIndexBuffer(mesh.indexBuffer, 0, false);
            commands.drawIndexed(b.indexCount, b.instanceCount, b.firstIndex, 0, 0);
            ++stats.depthDraws;
        }
        usable = commands.bindPipeline(probeSkyPipeline) && usable;
        commands.pushConstants(&push, sizeof(push));
        commands.draw(3, 1, 0, 0);
        commands.endRendering();
    }
    // Mips are built after the loop, when the six faces have their base level.
    commands.generateMips(cube);
    // Without its pipelines the faces stay cleared: captured again once they can be made.
    probeSlots[size_t(captureSlot)].captured = usable;
}

void Renderer::recordPasses(rhi::CommandList& commands, const CameraView& camera, const RenderSettings& settings,
                            const MeshPushConstants& base, const FrameConstants& constants) {
    rhi::Device& d = *device;
    const int32_t fcIndex = base.frameConstants;
    const uint32_t frameNumber = uint32_t(d.frameNumber());
    const float W = float(targetWidth), H = float(targetHeight);
    // Runs one fullscreen pass and leaves its target readable, so the next pass can sample it
    // without a transition of its own. The default load leaves the old contents undefined, which
    // suits passes that write every pixel; a pass that builds on what is there must ask for Load.
    const auto screenPass = [&](rhi::PipelineHandle pipeline, rhi::TextureHandle target, int32_t in0, int32_t in1,
                                uint32_t mode, std::initializer_list<float> params,
                                rhi::LoadOp load = rhi::LoadOp::DontCare) {
        FullscreenPushConstants p;
        p.inputs[0] = in0;
        p.inputs[1] = in1;
        p.mode = mode;
        p.frameNumber = frameNumber;
        std::copy(params.begin(), params.end(), p.params);
        fullscreenPass(commands, pipeline, target, load, p);
        commands.transition(target, rhi::TextureState::ShaderRead);
    };

    commands.beginScope("Ciel");
    {
        // The eight inputs on which the sky tables are held to depend. They are compared bit by
        // bit with those of the last drawing, so a still sun costs nothing, and a NaN with
        // unchanged bits does not cause a redraw each frame.
        const std::array<float, 8> sky = {constants.sunDirection.x, constants.sunDirection.y,
                                          constants.sunDirection.z, constants.sunColor.x,
                                          constants.sunColor.y,     constants.sunColor.z,
                                          constants.skyIntensity,   constants.sunAngularSize};
        const bool same = skyTablesValid && skyTablesReloads == d.shaderReloads() &&
                          std::memcmp(sky.data(), skyTablesFrom.data(), sizeof(sky)) == 0;
        if (!same) {
            screenPass(skyLutPipeline, skyLut, fcIndex, 0, 0, {});
            // Second, because it samples the sky table that the pass above has just drawn and made
            // readable.
            screenPass(skyIrradiancePipeline, skyIrradiance, fcIndex, d.bindlessIndex(skyLut), 0, {});
            ++skyTableDraws;
            skyTablesFrom = sky;
            skyTablesReloads = d.shaderReloads();
            // If either pipeline is not compiled, the tables stay marked invalid and are tried
            // again next frame, even with the same sun.
            skyTablesValid = d.pipelineCompiled(skyLutPipeline) && d.pipelineCompiled(skyIrradiancePipeline);
        }
    }
    commands.endScope();

    if (settings.shadows) {
        commands.beginScope("Ombres");
        for (uint32_t k = 0; k < 4; ++k) recordCascade(commands, base, k);
        commands.transition(shadowCascades, rhi::TextureState::ShaderRead);
        commands.endScope();
    }

    if (!pointShadowCandidates.empty()) {
        commands.beginScope("Ombres des lampes");
        recordPointShadows(commands, base);
        commands.endScope();
    }

    if (captureSlot >= 0) {
        commands.beginScope("Sonde de reflets");
        recordProbeCapture(commands, base, constants);
        commands.endScope();
    }

    commands.beginScope("Pré-passe");
    {
        rhi::RenderingDesc pass;
        pass.depth.texture = sceneDepthMsaa;
        pass.depth.load = rhi::LoadOp::Clear;
        pass.depth.clearDepth = 0.0f;
        // The multisampled depth is kept for the scene pass, while this resolved copy is the one
        // later passes sample: SSAO, particles and the camera effects.
        pass.depth.resolve = sceneDepth;
        commands.beginRendering(pass);
        commands.bindPipeline(depthPrepassPipeline);
        drawBatches(commands, opaqueBatches, base, true, depthPrepassMaskedPipeline, depthPrepassPipeline);
        commands.endRendering();
        commands.transition(sceneDepth, rhi::TextureState::ShaderRead);
    }
    commands.endScope();

    if (settings.ssao && !camera.orthographic) {
        commands.beginScope("SSAO");
        screenPass(ssaoPipeline, ssaoRaw, d.bindlessIndex(sceneDepth), 0, 0,
                   {camera.projection.at(0, 0), camera.projection.at(1, 1), camera.nearPlane, settings.ssaoRadius,
                    1.0f / W, 1.0f / H, settings.ssaoIntensity, 0.002f});
        // The blur steps by texels of the occlusion texture, so its size is read from the
        // description and not from the render size W and H.
        const rhi::TextureDesc& half = d.textureDesc(ssao);
        screenPass(ssaoBlurPipeline, ssao, d.bindlessIndex(ssaoRaw), 0, 0,
                   {1.0f / float(half.width), 1.0f / float(half.height)});
        commands.endScope();
    }

    commands.beginScope("Scène");
    {
        // The frame constants name this image as the previous colour when the history is valid, so
        // it has to be readable before the scene pass starts.
        if (historyValid) commands.transition(sceneColor[sceneColorIndex ^ 1u], rhi::TextureState::ShaderRead);
        rhi::RenderingDesc pass;
        pass.colorCount = 1;
        pass.colors[0].texture = sceneColorMsaa;
        pass.colors[0].load = rhi::LoadOp::Clear;
        // With refraction, the multisampled colour and depth must survive for the second pass, and
        // the first resolve goes to sceneOpaque. Without it, one pass does everything, resolves
        // straight to the final colour and can drop both.
        pass.colors[0].discard = !refraction;
        pass.colors[0].clearColor = {0, 0, 0, 1};
        pass.colors[0].resolve = refraction ? sceneOpaque : currentSceneColor;
        pass.depth.texture = sceneDepthMsaa;
        // Loads the depth laid down by the pre-pass; clearing it here would throw that work away.
        pass.depth.load = rhi::LoadOp::Load;
        pass.depth.discard = !refraction;
        commands.beginRendering(pass);
        const rhi::PipelineHandle scene = settings.wireframe ? pbrWireframePipeline : pbrPipeline;
        commands.bindPipeline(scene);
        drawBatches(commands, opaqueBatches, base, false, {}, scene);
        commands.bindPipeline(skyPipeline);
        commands.pushConstants(&base, sizeof(base));
        commands.draw(3, 1, 0, 0);
        // A target cannot be sampled while it is being rendered to, so the pass is closed and
        // sceneOpaque made readable before water is drawn. The second pass goes on from the same
        // multisampled images and resolves to the final colour.
        if (refraction) {
            commands.endRendering();
            commands.transition(sceneOpaque, rhi::TextureState::ShaderRead);
            rhi::RenderingDesc second;
            second.colorCount = 1;
            second.colors[0].texture = sceneColorMsaa;
            second.colors[0].load = rhi::LoadOp::Load;
            second.colors[0].discard = true;
            second.colors[0].resolve = currentSceneColor;
            second.depth.texture = sceneDepthMsaa;
            second.depth.load = rhi::LoadOp::Load;
            second.depth.discard = true;
            commands.beginRendering(second);
        }
        if (!transparentBatches.empty()) {
            // On a failed bind the count goes back to 0, so the statistics report no surfaces that
            // were not drawn. Particles below are treated the same way.
            if (commands.bindPipeline(pbrTransparentPipeline))
                drawBatches(commands, transparentBatches, base, false, {}, pbrTransparentPipeline);
            else
                stats.transparents = 0;
        }
        const bool particles = !particleUpload.empty() && commands.bindPipeline(particlesPipeline);
        if (!particles) stats.particles = 0;
        if (particles) {
            MeshPushConstants p{};
            p.frameConstants = fcIndex;
            // Particles reuse the mesh push constants with other meanings: instances carries the
            // particle buffer and materials the resolved depth. Reading that copy is allowed
            // during this pass because the attached depth is the multisampled one.
            p.instances = d.bindlessIndex(frames[d.frameIndex()].particles);
            p.materials = d.bindlessIndex(sceneDepth);
            p.firstInstance = 0;
            p.pass[1] = 1;
            if (additiveParticleCount > 0) {
                commands.pushConstants(&p, sizeof(p));
                // Six vertices per particle, two triangles without an index buffer: 100 particles
                // take 600 vertices.
                commands.draw(6 * additiveParticleCount, 1, 0, 0);
            }
            if (sortedParticleCount > 0) {
                // The sorted group begins where the additive one ends, and pass[1] tells the two
                // draws apart, 1 for additive and 0 for sorted.
                p.firstInstance = additiveParticleCount;
                p.pass[1] = 0;
                commands.pushConstants(&p, sizeof(p));
                commands.draw(6 * sortedParticleCount, 1, 0, 0);
            }
            ++stats.drawCalls;
        }
        if (settings.grid) {
            commands.bindPipeline(gridPipeline);
            commands.pushConstants(&base, sizeof(base));
            commands.draw(3, 1, 0, 0);
        }
        // Closes whichever pass is open, the first one or the second one started for refraction.
        commands.endRendering();
        commands.transition(currentSceneColor, rhi::TextureState::ShaderRead);
    }
    commands.endScope();

    rhi::TextureHandle color = currentSceneColor;
    const bool dof = settings.depthOfField && !camera.orthographic;
    // historyValid still describes the previous frame here, as render() sets it after recording;
    // the first frame therefore has no motion blur.
    const bool motion = settings.motionBlur > 0 && historyValid && !camera.orthographic;
    float shaftStrength = 0, shaftU = 0.5f, shaftV = 0.5f;
    if (settings.sunShafts > 0) {
        const Vec3 sun = constants.sunDirection;
        // The sun is only a direction, so a point 1000 units along it from the camera is projected
        // instead. A w of 0 or less puts it behind the view, and the strength stays 0.
        const Vec4 clip = constants.viewProjection * makeVec4(camera.position + sun * 1000.0f, 1.0f);
        if (clip.w > 0) {
            shaftU = clip.x / clip.w * 0.5f + 0.5f;
            // V is flipped because clip space points up while texture coordinates run down.
            shaftV = 0.5f - clip.y / clip.w * 0.5f;
            // Distance of the sun from the screen centre, where 0.5 is the edge. The strength is
            // full up to 0.5, half at 0.8 and gone at 1.1, so shafts fade out instead of vanishing
            // as the sun leaves the picture. It also fades with height, from full at sun.y of
            // about 0.117 to nothing at -0.05.
            const float e = std::max(std::abs(shaftU - 0.5f), std::abs(shaftV - 0.5f));
            shaftStrength = std::clamp((1.1f - e) / 0.6f, 0.0f, 1.0f) * std::clamp(sun.y * 6.0f + 0.3f, 0.0f, 1.0f);
        } else {
            shaftU = shaftV = 0.5f;
        }
    }
    if ((dof || motion || shaftStrength > 0) && device->pipelineCompiled(postFxPipeline)) {
        commands.beginScope("Effets de caméra");
        // The mode slot carries the frame constants' index here. The blur limit is given for a
        // height of 1080, so a setting of 8 becomes 16 at 2160, and an effect that is off passes 0
        // while another keeps the pass running.
        screenPass(postFxPipeline, postFx, d.bindlessIndex(currentSceneColor), d.bindlessIndex(sceneDepth),
                   uint32_t(fcIndex),
                   {settings.focusDistance, settings.focusRange, H * settings.dofMaxBlur / 1080.0f,
                    motion ? settings.motionBlur : 0.0f, settings.sunShafts, settings.sunShaftLength, shaftU, shaftV,
                    1.0f / W, 1.0f / H, shaftStrength, dof ? 1.0f : 0.0f});
        commands.endScope();
        // Set when the pass has been recorded; otherwise bloom and tonemapping go on reading the
        // scene colour.
        color = postFx;
    }

    commands.beginScope("Bloom");
    {
        rhi::TextureHandle source = color;
        for (uint32_t l = 0; l < kBloomLevels; ++l) {
            const rhi::TextureDesc& sd = d.textureDesc(source);
            // The first step reads the full image in mode 0, and the later ones read the level
            // before in mode 1. The texel size is that of the source, which changes at each step.
            screenPass(bloomDownPipeline, bloomChain[l], d.bindlessIndex(source), 0, l == 0 ? 0u : 1u,
                       {1.0f / float(sd.width), 1.0f / float(sd.height)});
            source = bloomChain[l];
        }
        // Walks back up from the smallest level: with five levels, 4 into 3, 3 into 2, 2 into 1, 1
        // into 0. Load keeps what the way down left in the target. Stopping at 1 keeps l - 1 from
        // wrapping below zero; the result ends in level 0, which the tonemap reads.
        for (uint32_t l = kBloomLevels - 1; l >= 1; --l) {
            const rhi::TextureDesc& ld = d.textureDesc(bloomChain[l]);
            screenPass(bloomUpPipeline, bloomChain[l - 1], d.bindlessIndex(bloomChain[l]), 0, 2,
                       {1.0f / float(ld.width), 1.0f / float(ld.height), settings.bloomRadius}, rhi::LoadOp::Load);
        }
    }
    commands.endScope();

    commands.beginScope("Tonemap");
    {
        FullscreenPushConstants p;
        p.inputs[0] = d.bindlessIndex(color);
        p.inputs[1] = d.bindlessIndex(bloomChain[0]);
        p.mode = uint32_t(std::clamp(settings.colorblindMode, 0, 3));
        p.frameNumber = frameNumber;
        // std::clamp would let a NaN through, since its comparisons are all false, so that case is
        // set to full scale first.
        const float scale = std::isnan(settings.renderScale) ? 1.0f : std::clamp(settings.renderScale, 0.25f, 1.0f);
        // An image rendered below full size gets at least 0.35 of sharpening to offset the
        // upscale: at scale 0.5, a setting of 0.2 becomes 0.35 while 0.6 stays 0.6.
        const float s0 = scale < 0.99f ? 0.35f : 0.0f;
        // The positions are the contract with the tonemap shader, so a new value cannot be slipped
        // in between without changing both sides.
        const float params[16] = {settings.exposure,
                                  settings.bloom,
                                  settings.vignette,
                                  std::clamp(std::max(s0, settings.sharpen), 0.0f, 1.0f),
                                  settings.contrast,
                                  settings.saturation,
                                  settings.temperature,
                                  settings.tint,
                                  settings.chromaticAberration,
                                  settings.grain,
                                  settings.brightness,
                                  settings.shadowsLift,
                                  settings.highlights,
                                  1.0f / W,
                                  1.0f / H,
                                  float(kBloomLevels)};
        std::copy(std::begin(params), std::end(params), p.params);
        // Goes to fullscreenPass directly because the target is the back buffer, which screenPass
        // would move to the shader-read state.
        fullscreenPass(commands, tonemapPipeline, d.backbuffer(), rhi::LoadOp::DontCare, p);
    }
    commands.endScope();
}

}  // namespace zv

// Sun shadow cascades, the frame's shadowed point lights and the choice of
// the reflection probe captured this frame.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "ecs/CoreComponents.h"
#include "ecs/RenderComponents.h"
#include "ecs/World.h"
#include "render/FrameJobs.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"

namespace zv {

namespace {

// Sets the world size of a texel in computeShadowCascades, so the grid snapping there lines up
// only if the cascade layers really have this many texels per side.
constexpr float kShadowMapSize = 2048.0f;
constexpr float kCasterReach = 150.0f;  // casters this far behind a slice (towards the sun) still count

}  // namespace

namespace {

// Face f of a cube map is layer f, in the order +X, -X, +Y, -Y, +Z, -Z that the graphics API
// fixes; both tables must keep that order.
const Vec3 kFaceDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// The two Y faces need a Z up vector, because an up vector parallel to the view direction gives
// lookAt no usable basis.
const Vec3 kFaceUps[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};

}  // namespace

// A square 90° view per face makes the six frusta meet edge to edge, with neither gap nor overlap.
Mat4 cubeFaceProjection() {
    // Cube faces are addressed with x mirrored relative to a camera image.
    Mat4 p = perspective(kPi * 0.5f, 1.0f, 0.05f);
    // The mirroring also reverses the winding of triangles on screen, which matters to any
    // pipeline that culls faces with this matrix.
    p.at(0, 0) = -p.at(0, 0);
    return p;
}

// face indexes the tables unchecked and must lie in 0 to 5.
Mat4 cubeFaceView(Vec3 eye, int face) { return lookAt(eye, eye + kFaceDirections[face], kFaceUps[face]); }

void cubeFaceMatrices(Vec3 eye, Mat4 out[6]) {
    const Mat4 p = cubeFaceProjection();
    for (int f = 0; f < 6; ++f) out[f] = p * cubeFaceView(eye, f);
}

// Cuts the camera's view up to the shadow distance into four slices and fits a sun-aligned box
// around the bounding sphere of each. A sphere keeps its size when the camera turns, so the texel
// size holds still too. The near plane must be positive, since the splits divide by it.
void computeShadowCascades(Renderer&, const CameraView& camera, const RenderSettings& settings, FrameConstants& fc,
                           Mat4 cascades[4]) {
    const float n = camera.nearPlane;
    // Keeps the far end beyond the near plane even for a zero or tiny shadow distance, so the
    // splits still increase.
    const float f = std::max(settings.shadowDistance, n + 0.01f);
    const float lambda = settings.cascadeSplitLambda;
    float splits[4];
    for (int i = 1; i <= 4; ++i) {
        const float s = float(i) / 4.0f;
        const float logarithmic = n * std::pow(f / n, s);
        const float linear = n + (f - n) * s;
        // Lambda 0 gives even slices, 1 logarithmic ones. With n = 0.1, f = 100 and lambda 0.5,
        // split 2 has a logarithmic part of 3.16 and a linear part of 50.05, and lands at about
        // 26.6.
        splits[i - 1] = linear + (logarithmic - linear) * lambda;
    }
    const Vec3 sun = settings.sunDirection();
    // Depends on the sun alone, not on the camera, so the texel grid used for snapping below stays
    // fixed in the world while the camera moves.
    const Mat4 light = lookAt(sun, {0, 0, 0}, {0, 1, 0});
    const Mat4 lightInverse = rigidInverse(light);
    for (int k = 0; k < 4; ++k) {
        const float d0 = k == 0 ? n : splits[k - 1];
        const float d1 = splits[k];
        Vec3 corners[8];
        int c = 0;
        for (float d : {d0, d1}) {
            const Vec3 centre = camera.position + camera.forward * d;
            // An orthographic slice has the same height at both ends; a perspective one widens
            // with distance.
            const float h = camera.orthographic ? camera.orthoSize * 0.5f : d * std::tan(camera.fov * 0.5f);
            const float w = h * camera.aspect;
            for (float sx : {-1.0f, 1.0f})
                for (float sy : {-1.0f, 1.0f}) corners[c++] = centre + camera.right * (w * sx) + camera.up * (h * sy);
        }
        Vec3 centroid{0, 0, 0};
        for (const Vec3& p : corners) centroid = centroid + p;
        centroid = centroid * (1.0f / 8.0f);
        float radius = 0;
        for (const Vec3& p : corners) radius = std::max(radius, length(p - centroid));
        // Rounded up to a sixteenth, so float noise in the corners does not change the texel size
        // from frame to frame: 10.03 becomes 10.0625. The lower bound keeps the box from
        // collapsing.
        const float r = std::max(std::ceil(radius * 16.0f) / 16.0f, 1.0f / 16.0f);
        const float t = 2.0f * r / kShadowMapSize;
        Vec3 p = transformPoint(light, centroid);
        // Moves the box in whole texels only. Without this, shadow edges would shimmer as the
        // camera glides. Depth needs no snapping, as it does not shift the sampling grid.
        p.x = std::floor(p.x / t) * t;
        p.y = std::floor(p.y / t) * t;
        const Vec3 centre = transformPoint(lightInverse, p);
        const Vec3 eye = centre + sun * (r + kCasterReach);
        const Mat4 view = lookAt(eye, centre, {0, 1, 0});
        // The eye stands r + kCasterReach before the centre, so this far plane ends exactly r
        // behind it, at the back of the sphere.
        const Mat4 projection = orthographic(-r, r, -r, r, 0.0f, 2.0f * r + kCasterReach);
        cascades[k] = projection * view;
        fc.cascadeViewProjection[k] = cascades[k];
        // The first four entries hold the split distances, the next four the world size of a texel
        // per cascade.
        fc.cascadeData[4 + k] = t;
    }
    for (int i = 0; i < 4; ++i) fc.cascadeData[i] = splits[i];
}

// Picks the nearest shadowed lights whose sphere touches the view and lists the casters each one
// reaches. A light's rank after sorting is its index into the maps, the item lists and the mask
// bits, so it can change from frame to frame.
void Renderer::preparePointShadows(World& world, const CameraView& camera, const Frustum& cameraFrustum) {
    pointShadowCandidates.clear();
    world.view<PointLightComponent, WorldTransformComponent>().each(
        [&](Entity e, PointLightComponent& light, WorldTransformComponent& wt) {
            // Written as negated comparisons so that a NaN intensity or radius is rejected as
            // well.
            if (!light.shadows || !(light.intensity > 0.0f) || !(light.radius > 0.0f)) return;
            const Vec3 position = wt.world.translation();
            // A NaN position would give NaN distances, which break the strict ordering std::sort
            // requires.
            if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return;
            if (cameraFrustum.intersectsSphere(position, light.radius))
                pointShadowCandidates.push_back({e, position, light.radius});
        });
    const Vec3 eye = camera.position;
    std::sort(pointShadowCandidates.begin(), pointShadowCandidates.end(),
              [eye](const PointShadowCandidate& a, const PointShadowCandidate& b) {
                  const Vec3 da = a.position - eye, db = b.position - eye;
                  return dot(da, da) < dot(db, db);
              });
    if (pointShadowCandidates.size() > kMaxPointShadows) pointShadowCandidates.resize(kMaxPointShadows);
    const size_t lights = pointShadowCandidates.size();
    for (size_t i = 0; i < lights; ++i) {
        // Made when a rank is first used, then kept for later frames.
        if (!pointShadowMaps[i]) {
            rhi::TextureDesc d;
            d.width = d.height = 512;
            d.kind = rhi::TextureKind::Cube;
            d.layers = 6;
            d.format = rhi::Format::D32F;
            d.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::DepthTarget;
            const std::string name = "PointShadow[" + std::to_string(i) + "]";
            d.name = name;
            pointShadowMaps[i] = device->createTexture(d);
        }
        // Lists at or past the current light count are left as they were, so readers must stop at
        // pointShadowCandidates.size().
        pointShadowItems[i].clear();
    }
    if (lights == 0) return;
    // One walk over the items for every light, in fixed chunks: a bit per
    // light and per-chunk counts, then each chunk writes its own part of
    // every list, so the lists keep item order whatever the thread count.
    constexpr size_t kChunk = 2048;
    const size_t n = drawItems.size();
    // Rounded up: 5000 items make 3 chunks, the last one with 904 items.
    const size_t chunks = (n + kChunk - 1) / kChunk;
    // Old values may remain after the resize, which is harmless because the first pass writes each
    // entry before the second reads it.
    pointShadowMasks.resize(n);
    pointShadowCounts.assign(chunks * kMaxPointShadows, 0);
    forEachRange(jobs, chunks, 1, [&](size_t cb, size_t ce) {
        for (size_t c = cb; c < ce; ++c) {
            // Counted on the stack and stored once per chunk, so threads do not fight over
            // neighbouring counters.
            uint32_t counts[kMaxPointShadows] = {};
            for (size_t k = c * kChunk, end = std::min(n, (c + 1) * kChunk); k < end; ++k) {
                const DrawItem& item = drawItems[k];
                // One bit per light in eight bits, so kMaxPointShadows cannot exceed 8 without a
                // wider type here and in pointShadowMasks.
                uint8_t mask = 0;
                if (item.castsShadow)
                    for (size_t i = 0; i < lights; ++i) {
                        const PointShadowCandidate& light = pointShadowCandidates[i];
                        const float r2 = light.radius * light.radius;
                        // The point of the box nearest to the light. For a light at x = 0 with
                        // radius 5 and a box from x = 3 to 8 around the same y and z, it is 3
                        // away, and 9 <= 25 makes it a caster. A light inside the box gives
                        // distance 0.
                        const Vec3 p{std::clamp(light.position.x, item.bounds.min.x, item.bounds.max.x),
                                     std::clamp(light.position.y, item.bounds.min.y, item.bounds.max.y),
                                     std::clamp(light.position.z, item.bounds.min.z, item.bounds.max.z)};
                        const Vec3 d = p - light.position;
                        if (dot(d, d) <= r2) {
                            mask |= uint8_t(1u << i);
                            ++counts[i];
                        }
                    }
                pointShadowMasks[k] = mask;
            }
            std::copy(std::begin(counts), std::end(counts), &pointShadowCounts[c * kMaxPointShadows]);
        }
    });
    std::array<uint32_t, kMaxPointShadows> totals{};
    // Turns counts into start offsets: chunk counts 5, 0, 7 become 0, 5, 5 with a total of 12. It
    // needs the first pass to be complete.
    for (size_t c = 0; c < chunks; ++c)
        for (size_t i = 0; i < lights; ++i) {
            uint32_t& count = pointShadowCounts[c * kMaxPointShadows + i];
            const uint32_t here = count;
            count = totals[i];
            totals[i] += here;
        }
    // Sized before the second pass, so the chunks write to separate elements and no list
    // reallocates under them.
    for (size_t i = 0; i < lights; ++i) pointShadowItems[i].resize(totals[i]);
    forEachRange(jobs, chunks, 1, [&](size_t cb, size_t ce) {
        for (size_t c = cb; c < ce; ++c) {
            uint32_t at[kMaxPointShadows];
            std::copy_n(&pointShadowCounts[c * kMaxPointShadows], kMaxPointShadows, at);
            for (size_t k = c * kChunk, end = std::min(n, (c + 1) * kChunk); k < end; ++k) {
                const uint8_t mask = pointShadowMasks[k];
                if (mask == 0) continue;
                // The stored pointers aim into drawItems and go stale once that vector is
                // reordered or reallocated.
                for (size_t i = 0; i < lights; ++i)
                    if (mask & (1u << i)) pointShadowItems[i][at[i]++] = &drawItems[k];
            }
        }
    });
}

// Records what the map now holds, so call it after the drawing commands. An empty signature means
// "draw again": it cannot equal one from signShadowMap, which writes at least five words.
void Renderer::keepShadowMap(ShadowMapCache& cache, rhi::PipelineHandle pipeline) {
    cache.drawn = cache.pending;
    // Drawn without its pipeline (not made yet, or broken), the map holds
    // nothing it should: drawn again next frame.
    if (!device->pipelineCompiled(pipeline)) cache.drawn.clear();
}

// Writes down the exact inputs of a map instead of a hash, so two different maps cannot collide.
// It must run before recordCascade compares pending with drawn.
void Renderer::signShadowMap(ShadowMapCache& cache, const float* view, size_t viewFloats, rhi::TextureHandle target,
                             rhi::PipelineHandle pipeline, const std::vector<DrawItem*>& casters) {
    std::vector<uint32_t>& words = cache.pending;
    words.clear();
    const auto put64 = [&words](uint64_t v) { words.insert(words.end(), {uint32_t(v), uint32_t(v >> 32)}); };
    const auto putFloats = [&words](const float* f, size_t n) {
        const size_t at = words.size();
        words.resize(at + n);
        // Copies the bits, so the comparison is exact and a NaN matches itself.
        std::memcpy(words.data() + at, f, n * sizeof(float));
    };
    putFloats(view, viewFloats);
    put64(target.value());
    put64(pipeline.value());
    // A pipeline remade from reloaded files may draw differently.
    words.push_back(device->shaderReloads());
    cache.moving = false;
    // Lists are in draw order (sorted), so equal inputs give equal words.
    for (const DrawItem* item : casters) {
        // Batches of skinned meshes are drawn every frame (splitMovingBatches).
        if (meshes.get(item->mesh).skinBuffer) {
            // Skinned casters stay out of the words; the signature thus describes the still
            // casters alone and can match while the others animate.
            cache.moving = true;
            continue;
        }
        put64(item->mesh.value());
        // The lod takes the low eight bits and mirroring the ninth, so lods must stay below 256 to
        // remain distinct.
        words.push_back(uint32_t(item->lod) | (item->mirrored ? 0x100u : 0u));
        putFloats(item->world->m, 16);
    }
}

// Must use the same skinBuffer test as signShadowMap, or a caster could be drawn as still without
// being signed. Each call overwrites both lists.
void Renderer::splitMovingBatches(const std::vector<DrawBatch>& batches) {
    stillBatches.clear();
    movingBatches.clear();
    for (const DrawBatch& b : batches) (meshes.get(b.mesh).skinBuffer ? movingBatches : stillBatches).push_back(b);
}

// Brings one cascade layer up to date by the cheapest route: nothing, a copy of the saved still
// casters with the skinned ones drawn on top, or a full redraw.
void Renderer::recordCascade(rhi::CommandList& commands, const MeshPushConstants& base, uint32_t k) {
    ShadowMapCache& cache = cascadeCaches[k];
    if (!cache.moving && cache.drawn == cache.pending) return;  // already what this frame would draw
    splitMovingBatches(cascadeBatches[k]);
    MeshPushConstants push = base;
    push.pass[0] = k;
    const rhi::TextureHandle still = cascadeStillCopies[k];
    const auto pass = [&](rhi::LoadOp load, const std::vector<DrawBatch>& batches) {
        rhi::RenderingDesc desc;
        desc.depth.texture = shadowCascades;
        desc.depth.layer = k;
        desc.depth.load = load;
        // Zero stands for "nothing here" only with reversed depth, where nearer surfaces have
        // greater values.
        desc.depth.clearDepth = 0.0f;
        commands.beginRendering(desc);
        commands.bindPipeline(shadowPipeline);
        drawBatches(commands, batches, push, true, {}, shadowPipeline);
        commands.endRendering();
    };
    // Depth keeps the nearest of all casters whatever their order, so the
    // skinned ones drawn over the still ones give the map drawn in one go.
    if (cache.drawn != cache.pending) {
        // The saved layer already holds exactly these still casters, so a copy replaces drawing
        // them.
        if (cache.moving && still && !cache.kept.empty() && cache.kept == cache.pending) {
            commands.copyTextureLayer(still, 0, shadowCascades, k);
            cache.drawn = cache.pending;
        } else {
            pass(rhi::LoadOp::Clear, stillBatches);
            keepShadowMap(cache, shadowPipeline);
            if (cache.moving && still) {
                // Has to come before the moving pass, or the saved layer would contain skinned
                // casters too. If the pipeline was not compiled, drawn is empty here, kept becomes
                // empty as well and the copy is not reused.
                commands.copyTextureLayer(shadowCascades, k, still, 0);
                cache.kept = cache.drawn;
            }
        }
    }
    if (cache.moving) {
        pass(rhi::LoadOp::Load, movingBatches);
        cache.drawn.clear();  // the map now holds moving casters too
    }
}

// Chooses at most one probe slot to capture this frame and lists the opaque items near it.
void Renderer::prepareProbeCapture(World& world) {
    for (ProbeSlot& slot : probeSlots) {
        // An entity of -1 marks a free slot; slots of dead entities or removed components are
        // released here before the probes are walked.
        if (slot.entity == -1) continue;
        const Entity e{uint32_t(slot.entity)};
        if (!world.alive(e) || !world.has<ReflectionProbeComponent>(e)) {
            slot.entity = -1;
            slot.captured = false;
        }
    }
    captureSlot = -1;
    gpuProbes.clear();
    realtimeProbes.clear();
    world.view<ReflectionProbeComponent, WorldTransformComponent>().each(
        [&](Entity e, ReflectionProbeComponent& probe, WorldTransformComponent& wt) {
            extractReflectionProbe(realtimeProbes, e, probe, wt.world);
        });
    // Reached with a slot already set, the choice stands; otherwise the realtime probes take
    // turns. With three of them, counts 0, 1, 2, 3 pick 0, 1, 2, 0.
    if (captureSlot < 0 && !realtimeProbes.empty()) {
        const size_t k = probeRoundRobin % realtimeProbes.size();
        ++probeRoundRobin;
        captureSlot = realtimeProbes[k].probe->slot;
        capturePosition = world.worldMatrix(realtimeProbes[k].entity).translation();
    }
    // Cleared before the early return, so a frame without a capture keeps no old item pointers.
    probeItems.clear();
    if (captureSlot < 0) return;
    if (!probeDepth) {
        rhi::TextureDesc d;
        d.width = d.height = 128;
        d.format = rhi::Format::D32F;
        d.usage = rhi::TextureUsage::DepthTarget;
        d.name = "ProbeDepth";
        probeDepth = device->createTexture(d);
    }
    for (DrawItem& item : drawItems) {
        if (item.transparent) continue;
        const Vec3 d = item.bounds.center() - capturePosition;
        // Squared distance, so the limit is 200 units, measured to the centre of the bounds and
        // not to their nearest side.
        if (dot(d, d) < 40000.0f) probeItems.push_back(&item);
    }
}

}  // namespace zv

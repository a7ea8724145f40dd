// Point and spot lights packed for the shaders and binned into a grid of
// screen tiles by logarithmic depth slices (clustered forward lighting).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "ecs/CoreComponents.h"
#include "ecs/RenderComponents.h"
#include "ecs/World.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"

namespace zv {

namespace {

// Maps [-1, 1] onto 0..65535; the added 0.5 turns the truncating cast into rounding to nearest, so
// 0 gives 32768, -1 gives 0 and 1 gives 65535. The clamp keeps a value slightly out of range from
// spilling into the neighbouring 16 bits once two results are packed together.
uint32_t quantise(float w) {
    const float q = std::clamp((w * 0.5f + 0.5f) * 65535.0f + 0.5f, 0.0f, 65535.0f);
    return uint32_t(q);
}

// Zero counts as positive. The fold in octahedralEncode relies on it: a true sign of 0 would send
// (0, 0, -1) to the same code as (0, 0, 1).
float signNotZero(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

constexpr float kSliceNear = 0.1f;
constexpr float kSliceFar = 4000.0f;

}  // namespace

// Divides d by |x| + |y| + |z|, which puts it on an octahedron, and keeps x and y as two 16-bit
// values, u in the low half and v in the high half. d need not be unit length.
uint32_t octahedralEncode(Vec3 d) {
    const float s = std::abs(d.x) + std::abs(d.y) + std::abs(d.z);
    // The negated test also catches NaN. Such a vector gets the code of +Z, where u and v are both
    // 0.
    if (!(s > 0.0f)) return quantise(0.0f) | quantise(0.0f) << 16;
    float u = d.x / s, v = d.y / s;
    // The lower half is folded outwards over the corners of the square. Both results read the old
    // u and v, hence the temporaries; (0, 0, -1) goes from (0, 0) to (1, 1).
    if (d.z < 0.0f) {
        const float fu = (1.0f - std::abs(v)) * signNotZero(u);
        const float fv = (1.0f - std::abs(u)) * signNotZero(v);
        u = fu;
        v = fv;
    }
    return quantise(u) | quantise(v) << 16;
}

// Copies count elements into a mapped buffer and returns its bindless index. The old contents are
// not carried over on growth, since the copy rewrites everything from the start. buffer and
// capacity belong to the caller and are updated together; capacity counts elements, not bytes.
int32_t uploadGrowingBuffer(rhi::Device& device, rhi::BufferHandle& buffer, uint32_t& capacity, uint32_t count,
                            uint32_t elementSize, const void* data, const char* name) {
    if (capacity < count || !buffer) {
        device.destroy(buffer);
        // Doubling keeps a slowly rising count from recreating the buffer each frame: a capacity
        // of 100 becomes 200 for 101 elements, but 500 for 500.
        capacity = std::max(count, 2 * capacity);
        buffer = device.createBuffer(
            {uint64_t(capacity) * elementSize, rhi::BufferUsage::Storage, rhi::MemoryUsage::Upload, name});
    }
    std::memcpy(device.mappedData(buffer), data, size_t(count) * elementSize);
    return device.bindlessIndex(buffer);
}

// Appends one light to gpuLights and its view-space sphere to lightSpheres, or neither when a test
// rejects it. The two lists must stay in step, because the clustering uses one index for both.
void packLight(Renderer& r, const Frustum& frustum, const CameraView& camera, Entity entity,
               const PointLightComponent& light, const Mat4& world) {
    if (r.gpuLights.size() >= kMaxPackedLights) return;
    // Written as negated comparisons so that a NaN intensity or radius is rejected too.
    if (!(light.intensity > 0.0f) || !(light.radius > 0.0f)) return;
    const Vec3 position = world.translation();
    // A broken transform (NaN, infinity) must not reach the clustering.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return;
    if (!frustum.intersectsSphere(position, light.radius)) return;

    GpuLight g{};
    g.position = position;
    g.radius = light.radius;
    g.color = light.color;
    g.intensity = light.intensity;
    g.shadowIndex = -1;
    // pointShadowMaps runs parallel to pointShadowCandidates. A light that is no candidate, or
    // whose map does not exist, keeps the -1.
    for (size_t i = 0; i < r.pointShadowCandidates.size(); ++i)
        if (r.pointShadowCandidates[i].entity == entity && r.pointShadowMaps[i])
            g.shadowIndex = r.device->bindlessIndex(r.pointShadowMaps[i]);
    if (light.spot) {
        // The light shines along the entity's local -Z; dividing by the length removes the scale
        // of the matrix.
        const Vec3 z = world.column(2).xyz();
        const float len = length(z);
        // A degenerate matrix (zero scale) has no axis: shine straight down
        // rather than write NaN into the light buffer.
        const Vec3 dir = len > 1e-20f ? z * (-1.0f / len) : Vec3{0, -1, 0};
        // Angles are in radians. NaN is replaced first because clamp would pass it through, and
        // 1.55 stays just under a quarter turn, so the outer cosine remains positive.
        const float outer = std::clamp(std::isnan(light.spotOuter) ? 0.01f : light.spotOuter, 0.01f, 1.55f);
        // The inner angle stays at least 0.005 inside the outer one: outer 0.5 with inner 0.6
        // gives 0.495.
        const float inner = light.spotInner > outer - 0.005f ? outer - 0.005f : std::max(light.spotInner, 0.0f);
        g.direction = octahedralEncode(dir);
        // Inner cosine in the high 16 bits, outer in the low 16, both as half floats.
        g.cone = uint32_t(floatToHalf(std::cos(inner))) << 16 | floatToHalf(std::cos(outer));
        g.isSpot = 1;
        ++r.spotLightCount;
    }
    r.gpuLights.push_back(g);
    const Vec4 v = camera.view * makeVec4(position, 1.0f);
    r.lightSpheres.push_back({v.xyz(), light.radius});
}

// Bins the lights in two passes over the same tile ranges: the first counts the lights of each
// cell, a running sum turns the counts into offsets, and the second writes the light indices. The
// lists of the previous frame are cleared first, and the shadow candidates and maps must be
// settled before the call, as packLight reads them.
void buildLightClusters(Renderer& r, World& world, const Frustum& frustum, const CameraView& camera,
                        FrameResources& frame, FrameConstants& fc) {
    r.gpuLights.clear();
    r.lightSpheres.clear();
    r.spotLightCount = 0;
    world.view<PointLightComponent, WorldTransformComponent>().each(
        [&](Entity e, PointLightComponent& light, WorldTransformComponent& wt) {
            packLight(r, frustum, camera, e, light, wt.world);
        });

    const uint32_t width = r.targetWidth, height = r.targetHeight;
    // Rounds up so that a partial tile at the edge still gets a column: with 64-pixel tiles, a
    // width of 1920 gives 30 and 1921 gives 31.
    const uint32_t tilesX = (width + kClusterTile - 1) / kClusterTile;
    const uint32_t tilesY = (height + kClusterTile - 1) / kClusterTile;
    const uint32_t clusterCount = tilesX * tilesY * kClusterSlices;
    const float scale = float(kClusterSlices) / std::log(kSliceFar);
    const float bias = -std::log(kSliceNear) * scale;
    // Carries a float's bit pattern unchanged through the integer slots of clusterData.
    const auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // Buffer indices stay at -1 when no light is packed; the uploads at the end replace them.
    fc.clusterData[0] = fc.clusterData[1] = fc.clusterData[2] = uint32_t(-1);
    fc.clusterData[3] = tilesX;
    fc.clusterData[4] = bits(float(tilesY));
    fc.clusterData[5] = bits(scale);
    fc.clusterData[6] = bits(bias);
    fc.clusterData[7] = 0;
    const uint32_t lightCount = uint32_t(r.gpuLights.size());
    r.packedLightCount = lightCount;
    r.stats.visibleLights = lightCount;
    r.stats.spotLights = r.spotLightCount;
    // Reset before the early return, so a frame without lights does not keep the counts of the
    // last one.
    r.clusterIndexCount = 0;
    r.stats.lightClusterEntries = 0;
    if (lightCount == 0) return;

    // Depths at or before kSliceNear, negative ones behind the camera included, fall in slice 0,
    // and those past the end in the last slice.
    const auto slice = [&](float depth) {
        const float s = std::log(depth > kSliceNear ? depth : kSliceNear) * scale + bias;
        return uint16_t(s > 0.0f ? std::min(s, float(kClusterSlices - 1)) : 0.0f);
    };
    const float p00 = camera.projection.at(0, 0), p11 = camera.projection.at(1, 1);
    r.clusterCells.assign(clusterCount, ClusterCell{0, 0});
    r.lightRanges.resize(lightCount);
    for (uint32_t i = 0; i < lightCount; ++i) {
        const LightSphere& s = r.lightSpheres[i];
        const float x = s.center.x, y = s.center.y, z = s.center.z, rad = s.radius;
        // The view looks down -Z, so depth is -z. A centre at z = -10 with radius 2 spans depths n
        // = 8 to f = 12.
        const float n = -z - rad, f = rad - z;
        // Starts with the whole screen. A sphere that reaches the near plane or lies behind it
        // keeps this, since dividing by a depth near or below zero gives no usable bounds.
        LightRange range{0, uint16_t(tilesX - 1), 0, uint16_t(tilesY - 1), slice(n), slice(f)};
        if (n > camera.nearPlane) {
            float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
            // Projects the eight corners of the box around the sphere; bits 0, 1 and 2 of c choose
            // the x, y and depth side. The result encloses the sphere's outline, so a light may
            // enter a few tiles too many.
            for (int c = 0; c < 8; ++c) {
                const float depth = (c & 4) ? f : n;
                const float cx = x + ((c & 1) ? rad : -rad), cy = y + ((c & 2) ? rad : -rad);
                float sx = cx * p00, sy = cy * p11;
                if (!camera.orthographic) {
                    sx /= depth;
                    sy /= depth;
                }
                minX = std::min(minX, sx);
                maxX = std::max(maxX, sx);
                minY = std::min(minY, sy);
                maxY = std::max(maxY, sy);
            }
            if (maxX < -1 || minX > 1 || maxY < -1 || minY > 1) {
                // An empty range, z0 above z1, which both passes skip.
                range = {0, 0, 0, 0, 1, 0};
            } else {
                const auto tile = [](float ndc, uint32_t size, uint32_t tiles) {
                    // The float is bounded before the conversion, because casting one that does
                    // not fit an int is undefined. The second clamp brings bounds beyond the
                    // screen back to the edge tiles.
                    const int t = int(std::clamp(ndc * float(size), -1e6f, 1e6f)) / int(kClusterTile);
                    return uint16_t(std::clamp(t, 0, int(tiles) - 1));
                };
                range.x0 = tile(minX * 0.5f + 0.5f, width, tilesX);
                range.x1 = tile(maxX * 0.5f + 0.5f, width, tilesX);
                // NDC y points up while tile rows go down, so the highest point gives the first
                // row: maxY = 1 lands in row 0.
                range.y0 = tile(0.5f - maxY * 0.5f, height, tilesY);
                range.y1 = tile(0.5f - minY * 0.5f, height, tilesY);
            }
        }
        r.lightRanges[i] = range;
        for (uint32_t cz = range.z0; cz <= range.z1 && range.z0 <= range.z1; ++cz)
            for (uint32_t cy = range.y0; cy <= range.y1; ++cy)
                for (uint32_t cx = range.x0; cx <= range.x1; ++cx)
                    ++r.clusterCells[cx + tilesX * (cy + tilesY * cz)].count;
    }
    uint32_t total = 0, fullest = 0;
    for (ClusterCell& c : r.clusterCells) {
        fullest = std::max(fullest, c.count);
        // Counts of 3, 0 and 2 give offsets 0, 3 and 3 and a total of 5. count then returns to
        // zero to serve as the write position of the second pass.
        c.offset = total;
        total += std::min(c.count, kMaxClusterLights);
        c.count = 0;
    }
    if (fullest > kMaxClusterLights && !r.clusterCapLogged) {
        r.clusterCapLogged = true;
        log(LogLevel::Warn, "Lumières en grappes : {} lumières touchent une même grappe, seules les {} premières y sont gardées",
            fullest, kMaxClusterLights);
    }
    // Holds at least one entry so the uploaded buffers are not empty. Its filler 0 is a valid
    // light index, as lightCount is at least 1 here.
    r.clusterIndexList.assign(std::max(total, 1u), 0u);
    for (uint32_t i = 0; i < lightCount; ++i) {
        const LightRange& range = r.lightRanges[i];
        if (range.z0 > range.z1) continue;
        for (uint32_t cz = range.z0; cz <= range.z1; ++cz)
            for (uint32_t cy = range.y0; cy <= range.y1; ++cy)
                for (uint32_t cx = range.x0; cx <= range.x1; ++cx) {
                    ClusterCell& c = r.clusterCells[cx + tilesX * (cy + tilesY * cz)];
                    // Lights arrive in index order, so a full cell keeps those with the lowest
                    // indices. This limit must match the one used for the offsets, or cells would
                    // overwrite each other.
                    if (c.count < kMaxClusterLights) r.clusterIndexList[c.offset + c.count++] = i;
                }
    }
    // One sphere per entry of the index list, in the same order, so a cell's offset and count
    // address both lists.
    r.clusterSphereList.resize(r.clusterIndexList.size());
    for (size_t k = 0; k < r.clusterIndexList.size(); ++k) {
        const GpuLight& light = r.gpuLights[r.clusterIndexList[k]];
        r.clusterSphereList[k] = makeVec4(light.position, light.radius);
    }
    r.clusterIndexCount = total;
    r.stats.lightClusterEntries = total;
    rhi::Device& d = *r.device;
    fc.clusterData[0] = uint32_t(uploadGrowingBuffer(d, frame.lights, frame.lightCapacity, lightCount,
                                                     sizeof(GpuLight), r.gpuLights.data(), "Lights"));
    fc.clusterData[1] = uint32_t(uploadGrowingBuffer(d, frame.clusters, frame.clusterCapacity, clusterCount,
                                                     sizeof(ClusterCell), r.clusterCells.data(), "Clusters"));
    fc.clusterData[2] = uint32_t(uploadGrowingBuffer(d, frame.clusterIndices, frame.clusterIndexCapacity,
                                                     uint32_t(r.clusterIndexList.size()), 4,
                                                     r.clusterIndexList.data(), "ClusterIndices"));
    fc.clusterData[7] = uint32_t(uploadGrowingBuffer(d, frame.clusterSpheres, frame.clusterSphereCapacity,
                                                     uint32_t(r.clusterSphereList.size()), sizeof(Vec4),
                                                     r.clusterSphereList.data(), "ClusterSpheres"));
}

}  // namespace zv

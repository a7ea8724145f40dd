/*
 * Owns the renderer's GPU resources and turns CPU mesh and material data into the form the GPU
 * reads. A mesh goes through prepareMesh, which needs no device and does the filtering, cache
 * ordering and levels of detail, then through createMesh, which uploads the result and stores it
 * in a pool reached by handle; completeMeshLevels can later swap in levels for a mesh already
 * uploaded. Render targets are made on demand: ensureTargets sets the render size first, and the
 * optional targets are then built from that size and dropped with the rest when it changes. The
 * buffers written by the CPU exist once per frame slot, and grow by replacement. Teardown waits
 * for the device to go idle before it destroys anything.
 */
#include "render/Renderer.h"
#include "render/MeshPreparation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <meshoptimizer.h>

#include "core/Log.h"
#include "rhi/vulkan/Device.h"

namespace zv {

namespace {

// Bytes per record, used to size the upload buffers. The instance and material figures are
// multiplied by a capacity in ensureInstanceCapacity: 1024 instances take 1024 * 160 = 163 840
// bytes.
constexpr uint32_t kFrameConstantsBytes = 864;
constexpr uint32_t kInstanceBytes = 160;
constexpr uint32_t kMaterialBytes = 128;

rhi::BufferHandle createUploadBuffer(rhi::Device& device, uint64_t size, std::string name) {
    return device.createBuffer({size, rhi::BufferUsage::Storage, rhi::MemoryUsage::Upload, std::move(name)});
}

rhi::TextureHandle createTarget(rhi::Device& device, const char* name, uint32_t w, uint32_t h, uint32_t samples,
                                rhi::Format format, uint8_t usage) {
    rhi::TextureDesc d;
    d.width = w;
    d.height = h;
    d.samples = samples;
    d.format = format;
    d.usage = usage;
    d.name = name;
    return device.createTexture(d);
}

// Clearing the handle after the destroy matters as much as the destroy: the lazy creation tests,
// such as !ssao or !sceneOpaque, read an empty handle as "not made yet".
template <typename H>
void destroyHandle(rhi::Device& device, H& handle) {
    device.destroy(handle);
    handle = {};
}

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The shaders' table index of a texture, or -1 when the material has none in that slot.
int32_t textureIndex(const rhi::Device& device, rhi::TextureHandle texture) {
    return texture ? device.bindlessIndex(texture) : -1;
}

// Adding 0.5 before the cast rounds to the nearest step instead of down: 0.5 gives 127.5 + 0.5 =
// 128. The clamp keeps the cast within a byte.
uint8_t unitByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Whether the surface has no open edge once corners at the same place (to a
// 65 536th of its size) count as one: a seam of split normals or texture
// coordinates does not open it, the edge of a terrain chunk or of one piece
// of a model does.
bool closedSurface(const std::vector<uint32_t>& indices, const std::vector<Vertex>& vertices) {
    // The box starts inside out so that the first expand sets both ends. With no vertices it stays
    // that way, the extent is negative and the test below returns false.
    Aabb box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (const Vertex& v : vertices) expand(box, v.position);
    const Vec3 size = box.max - box.min;
    const float extent = std::max(size.x, std::max(size.y, size.z));
    // Written as !(extent > 0) so that a NaN is refused along with zero and negative sizes; a
    // single point would otherwise divide by zero just below.
    if (!(extent > 0) || !std::isfinite(extent)) return false;
    const float perCell = 65536.0f / extent;
    std::vector<std::pair<uint64_t, uint32_t>> places(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vec3 q = (vertices[i].position - box.min) * perCell;
        const auto cell = [](float f) { return uint64_t(std::lround(f)); };
        // One sortable key per grid cell, 21 bits per axis. The longest side spans cells 0 to 65
        // 536, which needs 17 bits, so the axes cannot run into each other.
        places[i] = {cell(q.x) << 42 | cell(q.y) << 21 | cell(q.z), uint32_t(i)};
    }
    std::sort(places.begin(), places.end());
    std::vector<uint32_t> same(vertices.size());
    // Sorting puts equal cells side by side, lowest vertex index first, so each run takes the
    // index of its first vertex as the common name. If vertices 4, 9 and 12 share a cell, all
    // three become 4.
    for (size_t i = 0; i < places.size(); ++i)
        same[places[i].second] = i > 0 && places[i].first == places[i - 1].first ? same[places[i - 1].second]
                                                                                 : places[i].second;
    std::vector<uint32_t> welded(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) welded[i] = same[indices[i]];
    std::vector<uint64_t> edges;
    edges.reserve(welded.size());
    for (size_t t = 0; t + 2 < welded.size(); t += 3) {
        const uint32_t c[3] = {welded[t], welded[t + 1], welded[t + 2]};
        // Welding can collapse a sliver to an edge or a point. Its edges would be counted against
        // its neighbours' and upset the tally, so it is left out.
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
        for (int e = 0; e < 3; ++e) {
            const uint32_t a = c[e], b = c[(e + 1) % 3];
            // Smaller index in the high half, so that both directions of an edge give the same
            // key: 7 to 3 and 3 to 7 both become (3, 7).
            edges.push_back(uint64_t(std::min(a, b)) << 32 | std::max(a, b));
        }
    }
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size();) {
        size_t j = i + 1;
        while (j < edges.size() && edges[j] == edges[i]) ++j;
        // A run of equal keys is the number of triangles on that edge. One alone means a border;
        // two or more pass, so an edge where three sheets meet does not open the surface.
        if (j - i < 2) return false;
        i = j;
    }
    // With no edge left, when every triangle collapsed, there is no surface to call closed.
    return !edges.empty();
}

// Squared distance from p to the triangle abc (its nearest feature: face, edge or corner).
float squaredDistanceToTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    // The tests go through the regions around the triangle: corner a, corner b, edge ab, corner c,
    // edge ac, edge bc, then the face. Each return relies on the earlier ones having failed.
    // Distances stay squared so that the caller takes one root at the end rather than one per
    // triangle.
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const auto squared = [](Vec3 v) { return dot(v, v); };
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return squared(ap);
    const Vec3 bp = p - b;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return squared(bp);
    const float vc = d1 * d4 - d3 * d2;
    // d1 - d3 is the squared length of ab, so the quotient is how far along ab the nearest point
    // lies, from 0 at a to 1 at b. The ac and bc cases work the same way.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return squared(ap - ab * (d1 / (d1 - d3)));
    const Vec3 cp = p - c;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return squared(cp);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return squared(ap - ac * (d2 / (d2 - d6)));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return squared(bp - (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // What remains projects inside the face, and va, vb, vc are its barycentric weights before
    // scaling. With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,1,3) they are 128, 64 and 64,
    // so vb and vc scale to 0.25 each, the offset is (0,0,3) and the result 9.
    const float denom = 1.0f / (va + vb + vc);
    return squared(ap - ab * (vb * denom) - ac * (vc * denom));
}

// Farthest a sample of the mesh's corners lies from a level's surface: the
// clustering's own figure is a distance to planes, which can fall well short.
float farthestCorner(const std::vector<Vec3>& positions, const uint32_t* level, size_t count) {
    // Up to 4095 corners each one is tested; beyond that the stride keeps the count between 2048
    // and about 4096. 10 000 corners give a stride of 4 and 2500 samples.
    const size_t step = std::max<size_t>(1, positions.size() / 2048);
    float worst = 0;
    for (size_t v = 0; v < positions.size(); v += step) {
        float nearest = 1e30f;
        // The scan of a corner stops as soon as some triangle is no farther than the worst found
        // so far: that corner can no longer raise the maximum. Most of the cost is saved here,
        // since the loop is otherwise samples times triangles.
        for (size_t t = 0; t + 2 < count && nearest > worst; t += 3)
            nearest = std::min(nearest, squaredDistanceToTriangle(positions[v], positions[level[t]],
                                                                  positions[level[t + 1]], positions[level[t + 2]]));
        worst = std::max(worst, nearest);
    }
    return std::sqrt(worst);
}

// Clustered levels hold at most this many triangles: their error is measured
// against every one of them.
constexpr size_t kMaxClusteredTriangles = 512;

}  // namespace

// Red goes in the lowest byte and alpha is fixed at 255: (1, 0.5, 0) packs to 0xFF0080FF.
uint32_t packColor(Vec3 c) {
    return uint32_t(unitByte(c.x)) | uint32_t(unitByte(c.y)) << 8 | uint32_t(unitByte(c.z)) << 16 | 0xFF000000u;
}

// Converts to a 16-bit float, rounding halves away from zero. The exponent bias goes from 127 to
// 15, hence the 112: 1.0 has exponent field 127, giving e = 15 and the result 0x3C00.
uint16_t floatToHalf(float x) {
    const uint32_t bits = floatBits(x);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t e = int32_t((bits >> 23) & 0xFF) - 112;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // Too small for a normal half. The implicit leading one is made explicit and the mantissa
    // shifted down into a subnormal; at e = -10 the smallest step, 2^-24, is still reached by
    // rounding, and below that only the sign is kept.
    if (e <= 0) {
        if (e < -10) return static_cast<uint16_t>(sign);
        const uint32_t m = mantissa | 0x800000u;
        const int32_t s = 14 - e;
        return static_cast<uint16_t>(sign | ((m + (1u << (s - 1))) >> s));
    }
    // Past the largest exponent of a half the result is a signed infinity. Infinity and NaN inputs
    // have exponent field 255, so they land here too.
    if (e >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
    // The highest bit cut off is added to the whole number and not just the mantissa, so that a
    // carry moves into the exponent. 65520 has all ten kept bits set plus the rounding bit: 0x7BFF
    // + 1 = 0x7C00, infinity.
    return static_cast<uint16_t>((sign | (uint32_t(e) << 10) | (mantissa >> 13)) + ((mantissa >> 12) & 1u));
}

// Returns the number of indices dropped, not triangles. Seven indices with one bad triangle give 1
// for the incomplete tail plus 3, so 4, and leave one triangle in out. Triangles that survive keep
// their order and winding.
size_t keepValidTriangles(const std::vector<uint32_t>& indices, size_t vertexCount, std::vector<uint32_t>& out) {
    out.clear();
    out.reserve(indices.size() / 3 * 3);
    size_t dropped = indices.size() % 3;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
            dropped += 3;
            continue;
        }
        out.insert(out.end(), {a, b, c});
    }
    return dropped;
}

// The count is of index uses, so it equals the number of triangles around the busiest vertex when
// no triangle names a vertex twice. prepareMesh uses it to choose its optimiser and to decide on
// levels of detail.
uint32_t maxVertexValence(const std::vector<uint32_t>& indices, size_t vertexCount) {
    std::vector<uint32_t> uses(vertexCount, 0);
    uint32_t most = 0;
    for (uint32_t i : indices)
        if (i < vertexCount) most = std::max(most, ++uses[i]);
    return most;
}

// Positions are read without a range check, so the indices must have been through
// keepValidTriangles first.
std::vector<uint32_t> nonDegenerateTriangles(const std::vector<uint32_t>& indices, const std::vector<Vertex>& vertices) {
    std::vector<uint32_t> out;
    out.reserve(indices.size() / 3 * 3);
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a == b || b == c || a == c) continue;
        const Vec3 e1 = vertices[b].position - vertices[a].position, e2 = vertices[c].position - vertices[a].position;
        // Relative to the edges, so that small and large models are judged alike.
        const double area = double(length(cross(e1, e2)));
        // The cross product's length over the product of the two edge lengths is the sine of the
        // angle at a, so this drops angles with a sine of 1e-7 or less, whatever the model's size.
        // The negated form also drops triangles whose positions hold a NaN.
        if (!(area > 1e-7 * double(length(e1)) * double(length(e2)))) continue;
        out.insert(out.end(), {a, b, c});
    }
    return out;
}

RenderExtent renderExtent(uint32_t backbufferWidth, uint32_t backbufferHeight, float renderScale) {
    // NaN must not reach the cast: it clamps to the full size.
    const float scale = std::isnan(renderScale) ? 1.0f : std::clamp(renderScale, 0.25f, 1.0f);
    // Rounds to the nearest pixel and never goes below 64, so a minimised window of 0 by 0 still
    // gives valid targets. 1920 by 1080 at 0.5 gives 960 by 540.
    const auto side = [scale](uint32_t s) {
        return std::max(64u, static_cast<uint32_t>(float(s) * scale + 0.5f));
    };
    return {side(backbufferWidth), side(backbufferHeight)};
}

// packedColors and parameters are shared storage whose meaning depends on the flags: layer colours
// and tilings for terrain, colours and wave values for water, sway for wind. A change to what one
// kind stores must be matched where the shaders read it.
void writeGpuMaterial(const rhi::Device& device, GpuMaterial* records, uint32_t index, const Material& m) {
    GpuMaterial& g = records[index];
    g.baseColor[0] = m.baseColor.x;
    g.baseColor[1] = m.baseColor.y;
    g.baseColor[2] = m.baseColor.z;
    g.baseColor[3] = m.baseColor.w;
    g.emissive[0] = m.emissive.x;
    g.emissive[1] = m.emissive.y;
    g.emissive[2] = m.emissive.z;
    g.emissiveIntensity = m.emissiveIntensity;
    g.metallic = m.metallic;
    g.roughness = m.roughness;
    g.normalScale = m.normalScale;
    g.alphaCutoff = m.alphaCutoff;
    g.textures[0] = textureIndex(device, m.baseColorTexture);
    g.textures[1] = textureIndex(device, m.normalTexture);
    g.textures[2] = textureIndex(device, m.metallicRoughnessTexture);
    g.textures[3] = textureIndex(device, m.emissiveTexture);
    g.occlusionTexture = textureIndex(device, m.occlusionTexture);
    uint32_t flags = 0;
    // Water is blended even when the material is not marked transparent.
    if (m.transparent || m.water) flags |= MaterialFlags::Blended;
    if (m.terrain) flags |= MaterialFlags::Terrain;
    if (m.water) flags |= MaterialFlags::Water;
    // Terrain takes precedence over wind, because parameters then holds the tiling of the four
    // layers and has no room for the sway.
    if (m.wind && !m.terrain) flags |= MaterialFlags::Wind;
    g.flags = flags;
    g.splatTexture = -1;
    g.reserved = -1;
    if (m.terrain) {
        g.splatTexture = textureIndex(device, m.splatTexture);
        for (int i = 0; i < 4; ++i) {
            g.layerTextures[i] = textureIndex(device, m.layerTextures[size_t(i)]);
            g.packedColors[i] = packColor(m.layerColors[size_t(i)]);
            // The floats travel as raw bits in an integer array, so that the shader can
            // reinterpret them without loss.
            g.parameters[i] = floatBits(m.layerTiling[size_t(i)]);
        }
        return;
    }
    for (int i = 0; i < 4; ++i) g.layerTextures[i] = -1;
    if (m.water) {
        g.packedColors[0] = packColor(m.deepColor);
        g.packedColors[1] = packColor(m.shallowColor);
        g.packedColors[2] = uint32_t(unitByte(m.foam)) | uint32_t(unitByte(m.refraction)) << 8;
        g.packedColors[3] = 0;
        g.parameters[0] = floatBits(m.waveHeight);
        g.parameters[1] = floatBits(m.waveScale);
        g.parameters[2] = floatBits(m.waveSpeed);
        g.parameters[3] = floatBits(m.absorption);
    } else if (m.wind) {
        g.parameters[0] = floatBits(m.windSway);
        g.parameters[1] = g.parameters[2] = g.parameters[3] = 0;
    }
}

Renderer::Renderer(rhi::Device& d, JobSystem* jobSystem) : device(&d), jobs(jobSystem) {
    for (uint32_t f = 0; f < 2; ++f) {
        FrameResources& fr = frames[f];
        fr.frameConstants = createUploadBuffer(d, kFrameConstantsBytes, fmt::format("FrameConstants[{}]", f));
        // Gives each frame its first instance and material buffers, so that both exist before
        // anything is drawn.
        ensureInstanceCapacity(fr, 1024, 256);
        fr.pointShadowMatrices = createUploadBuffer(d, 3072, "PointShadowMatrices");
        fr.probes = createUploadBuffer(d, 768, "Probes");
        for (rhi::BufferHandle& b : fr.probeFrames) b = createUploadBuffer(d, kFrameConstantsBytes, "ProbeFrame");
        fr.decals = createUploadBuffer(d, 14336, "Decals");
    }
    const uint8_t lutUsage = rhi::TextureUsage::Sampled | rhi::TextureUsage::ColorTarget;
    skyLut = createTarget(d, "SkyLUT", 256, 128, 1, rhi::Format::RGBA16F, lutUsage);
    skyIrradiance = createTarget(d, "SkyIrradiance", 64, 32, 1, rhi::Format::RGBA16F, lutUsage);
    createPipelines();
}

Renderer::~Renderer() { releaseAll(); }

void Renderer::releaseAll() {
    rhi::Device& d = *device;
    // The GPU may still be reading these resources for a submitted frame, so nothing can be
    // destroyed before it has finished.
    d.waitIdle();
    // The per-mesh buffers belong to the pool entries, which know nothing of the device; they have
    // to be destroyed here by hand.
    meshes.forEachAlive([&](MeshHandle, GpuMesh& m) {
        d.destroy(m.vertexBuffer);
        d.destroy(m.indexBuffer);
        d.destroy(m.skinBuffer);
    });
    for (FrameResources& fr : frames) {
        for (rhi::BufferHandle* b : {&fr.frameConstants, &fr.instances, &fr.materials, &fr.joints, &fr.particles,
                                     &fr.lights, &fr.clusters, &fr.clusterIndices, &fr.clusterSpheres, &fr.pointShadowMatrices,
                                     &fr.probes})
            destroyHandle(d, *b);
        for (rhi::BufferHandle& b : fr.probeFrames) destroyHandle(d, b);
        destroyHandle(d, fr.decals);
    }
    for (ProbeSlot& slot : probeSlots) destroyHandle(d, slot.cubeTexture);
    for (rhi::TextureHandle& t : pointShadowMaps) destroyHandle(d, t);
    destroyHandle(d, probeDepth);
    destroyHandle(d, pointShadowPipeline);
    destroyHandle(d, probePbrPipeline);
    destroyHandle(d, probeSkyPipeline);
    destroyHandle(d, postFxPipeline);
    destroyTargets();
    destroyHandle(d, shadowCascades);
    for (rhi::TextureHandle& t : cascadeStillCopies) destroyHandle(d, t);
    destroyHandle(d, skyLut);
    destroyHandle(d, skyIrradiance);
    for (rhi::PipelineHandle* p :
         {&depthPrepassPipeline, &depthPrepassMaskedPipeline, &pbrTransparentPipeline, &particlesPipeline, &ssaoPipeline,
          &ssaoBlurPipeline, &pbrPipeline, &pbrWireframePipeline, &shadowPipeline, &skyPipeline, &skyLutPipeline,
          &skyIrradiancePipeline, &bloomDownPipeline, &bloomUpPipeline, &tonemapPipeline, &gridPipeline,
          &depthPrepassMirroredPipeline, &depthPrepassMaskedMirroredPipeline, &pbrMirroredPipeline,
          &pbrTransparentMirroredPipeline})
        destroyHandle(d, *p);
}

// Growth at least doubles, so a scene that gains a few objects per frame does not reallocate each
// time: from 1024, asking for 1100 gives 2048, and asking for 5000 gives 5000. The old contents
// are not copied over, so call this before writing the frame's records.
void Renderer::ensureInstanceCapacity(FrameResources& frame, uint32_t instances, uint32_t materialCount) {
    if (instances > frame.instanceCapacity) {
        device->destroy(frame.instances);
        frame.instanceCapacity = std::max(instances, 2 * frame.instanceCapacity);
        frame.instances = createUploadBuffer(*device, uint64_t(frame.instanceCapacity) * kInstanceBytes, "Instances");
    }
    if (materialCount > frame.materialCapacity) {
        device->destroy(frame.materials);
        frame.materialCapacity = std::max(materialCount, 2 * frame.materialCapacity);
        frame.materials = createUploadBuffer(*device, uint64_t(frame.materialCapacity) * kMaterialBytes, "Materials");
    }
}

void Renderer::ensureTargets(uint32_t w, uint32_t h) {
    // Called with an unchanged size this costs nothing. The validity test covers the state after
    // destroyTargets, where the size may still match but the textures are gone.
    if (w == targetWidth && h == targetHeight && currentSceneColor.isValid()) return;
    destroyTargets();
    targetWidth = w;
    targetHeight = h;
    // The colour kept from the previous frame went with the old targets, so passes that blend with
    // it must start afresh.
    historyValid = false;
    rhi::Device& d = *device;
    using rhi::Format;
    namespace U = rhi::TextureUsage;
    const uint8_t sampledColor = U::Sampled | U::ColorTarget;
    // The targets of optional passes (SSAO, camera effects, refraction) come
    // with the first frame that runs them: ensureOptionalTargets.
    sceneColorMsaa = createTarget(d, "SceneColorMSAA", w, h, 4, Format::RGBA16F, U::ColorTarget);
    sceneDepthMsaa = createTarget(d, "SceneDepthMSAA", w, h, 4, Format::D32F, U::DepthTarget);
    sceneDepth = createTarget(d, "SceneDepth", w, h, 1, Format::D32F, U::Sampled | U::DepthTarget);
    sceneColor[0] = createTarget(d, "SceneColor0", w, h, 1, Format::RGBA16F, sampledColor);
    sceneColor[1] = createTarget(d, "SceneColor1", w, h, 1, Format::RGBA16F, sampledColor);
    // An alias of one of the two colour targets, not a third texture. destroyTargets therefore
    // only clears it and destroys the pair itself.
    currentSceneColor = sceneColor[sceneColorIndex];
    for (uint32_t l = 0; l < kBloomLevels; ++l) {
        const std::string name = fmt::format("Bloom[{}]", l);
        // Level l is half the size of the one before, starting at half the render size: 1920 by
        // 1080 gives 960 by 540, then 480 by 270. The floor of 1 keeps a narrow target from
        // shrinking to zero.
        bloomChain[l] = createTarget(d, name.c_str(), std::max(1u, w >> (l + 1)), std::max(1u, h >> (l + 1)), 1,
                                     Format::RGBA16F, sampledColor);
    }
}

bool postFxWanted(const CameraView& camera, const RenderSettings& settings) {
    // Sun shafts may still fade to nothing this frame: the pass decides, the
    // target and pipeline only need to be there.
    return (!camera.orthographic && (settings.depthOfField || settings.motionBlur > 0)) || settings.sunShafts > 0;
}

// Must follow ensureTargets, whose size it uses. It only ever adds: switching an option off leaves
// its targets in place until the next change of size, so toggling does not reallocate.
void Renderer::ensureOptionalTargets(const CameraView& camera, const RenderSettings& settings) {
    rhi::Device& d = *device;
    using rhi::Format;
    namespace U = rhi::TextureUsage;
    const uint8_t sampledColor = U::Sampled | U::ColorTarget;
    const uint32_t w = targetWidth, h = targetHeight;
    // The cascades have a fixed size of their own, so they are not in destroyTargets and survive a
    // resize.
    if (settings.shadows && !shadowCascades) {
        rhi::TextureDesc shadow;
        shadow.width = shadow.height = 2048;
        shadow.layers = 4;
        shadow.kind = rhi::TextureKind::Tex2DArray;
        shadow.format = Format::D32F;
        // Copies keep the still casters of cascades that also draw skinned ones.
        shadow.usage = U::Sampled | U::DepthTarget | U::CopySrc | U::CopyDst;
        shadow.name = "ShadowCascades";
        shadowCascades = d.createTexture(shadow);
    }
    // ssaoRaw and ssao are made and destroyed as a pair, so testing one is enough.
    if (settings.ssao && !camera.orthographic && !ssao) {
        // Half the render size: the occlusion is smooth, and the scene shader
        // brings it back to full size along the depth it stores beside it.
        const uint32_t hw = (w + 1) / 2, hh = (h + 1) / 2;
        ssaoRaw = createTarget(d, "SSAORaw", hw, hh, 1, Format::RG16F, sampledColor);
        ssao = createTarget(d, "SSAO", hw, hh, 1, Format::RG16F, sampledColor);
    }
    if (postFxWanted(camera, settings) && !postFx)
        postFx = createTarget(d, "PostFx", w, h, 1, Format::RGBA16F, sampledColor);
}

// The handle returned dies at the next change of render size; ask again each frame rather than
// keep it.
rhi::TextureHandle Renderer::ensureSceneOpaque() {
    if (!sceneOpaque)
        sceneOpaque = createTarget(*device, "SceneOpaque", targetWidth, targetHeight, 1, rhi::Format::RGBA16F,
                                   rhi::TextureUsage::Sampled | rhi::TextureUsage::ColorTarget);
    return sceneOpaque;
}

void Renderer::destroyTargets() {
    rhi::Device& d = *device;
    currentSceneColor = {};
    for (rhi::TextureHandle* t : {&sceneColorMsaa, &sceneDepthMsaa, &sceneColor[0], &sceneColor[1], &sceneOpaque,
                                  &postFx, &sceneDepth, &ssaoRaw, &ssao})
        destroyHandle(d, *t);
    for (rhi::TextureHandle& t : bloomChain) destroyHandle(d, t);
}

PreparedMesh prepareMesh(const MeshData& data, const std::string& name, const std::string& source) {
    return prepareMesh(data, name, source, true);
}

PreparedMesh prepareMesh(const MeshData& data, const std::string& name, const std::string& source,
                         bool levelsOfDetail) {
    // Each early return below leaves usable unset, which createMesh answers with an empty handle.
    PreparedMesh prepared;
    const size_t vertexCount = data.vertices.size();
    if (vertexCount == 0 || data.indices.empty()) {
        log(LogLevel::Warn, "Maillage « {} » vide : ignoré", name);
        return prepared;
    }
    // Files are outside input: the GPU must never read past the mesh.
    std::vector<uint32_t> clean;
    const size_t dropped = keepValidTriangles(data.indices, vertexCount, clean);
    if (dropped != 0)
        log(LogLevel::Warn, "Maillage « {} » : {} indice(s) invalide(s) ou de triangle incomplet ignoré(s)", name,
            dropped);
    if (clean.empty()) {
        log(LogLevel::Warn, "Maillage « {} » sans triangle valide : ignoré", name);
        return prepared;
    }
    // One skin record per vertex is required, because the skin buffer is sized by the vertex count
    // and filled straight from this array.
    const bool skinned = !data.skin.empty() && data.skin.size() == vertexCount;
    if (!data.skin.empty() && !skinned)
        log(LogLevel::Warn, "Maillage « {} » : {} données de peau pour {} sommets, dessiné sans squelette", name,
            data.skin.size(), vertexCount);
    prepared.usable = true;
    prepared.skinned = skinned;

    GpuMesh& m = prepared.mesh;
    m.name = name;
    m.source = source;
    m.positions.reserve(vertexCount);
    for (const Vertex& v : data.vertices) m.positions.push_back(v.position);

    const size_t n = clean.size();
    m.indices.resize(n);
    // A corner shared by a great many triangles (a polygon of many corners cut
    // into a fan) makes the cache optimiser and the simplifier quadratic: such
    // a mesh gets the linear optimiser and no levels of detail.
    const uint32_t valence = maxVertexValence(clean, vertexCount);
    if (valence > kMaxVertexValence) meshopt_optimizeVertexCacheFifo(m.indices.data(), clean.data(), n, vertexCount, 16);
    else meshopt_optimizeVertexCache(m.indices.data(), clean.data(), n, vertexCount);
    std::vector<uint32_t>& combined = prepared.combinedIndices;
    // All levels share one index buffer, level 0 first. Each lods entry gives its start in that
    // buffer, its index count and its error: with 3000 indices in level 0, level 1 starts at 3000.
    // The vertex buffer is common to all of them.
    combined = m.indices;
    m.lods[0] = {0, uint32_t(n), 0.0f};
    m.lodCount = 1;
    // Zero-area triangles draw nothing and only slow the simplifier down:
    // levels of detail are built without them.
    const std::vector<uint32_t> solid = levelsOfDetail && n >= 2304 && valence <= kMaxVertexValence
                                            ? nonDegenerateTriangles(m.indices, data.vertices)
                                            : std::vector<uint32_t>{};
    if (levelsOfDetail && n >= 2304 && valence > kMaxVertexValence)
        log(LogLevel::Warn, "Maillage « {} » : un sommet partagé par {} triangles, pas de niveaux de détail", name,
            valence);
    if (solid.size() / 3 > kMaxSimplifiedTriangles)
        log(LogLevel::Warn, "Maillage « {} » : {} triangles, plus de {} : pas de niveaux de détail", name,
            solid.size() / 3, kMaxSimplifiedTriangles);
    if (solid.size() >= 2304 && solid.size() / 3 <= kMaxSimplifiedTriangles) {
        const size_t ns = solid.size();
        const float* positions = &data.vertices[0].position.x;
        // The simplifier reports errors relative to the mesh's extent; this factor turns them into
        // the mesh's own units, which is what lods stores.
        const float scale = meshopt_simplifyScale(positions, vertexCount, sizeof(Vertex));
        std::vector<uint32_t> simplified(ns), optimised(ns);
        size_t previous = ns;
        for (uint32_t k = 1; k <= 3; ++k) {
            // Each level aims at 35 % of the one before, rounded down to whole triangles: 10 002
            // indices give targets of 3498, 1224 and 426. Each starts again from the full solid
            // list, so its error is measured against the full surface and not against the previous
            // level.
            size_t target = size_t(double(ns) * std::pow(0.35, double(k))) / 3 * 3;
            target = std::max<size_t>(target, 3);
            const float targetError = 0.01f * float(1u << (k - 1));
            float resultError = 0;
            // Border vertices are locked so that the edge of an open mesh stays where it is at
            // each level and still meets its neighbour's.
            const size_t c = meshopt_simplify(simplified.data(), solid.data(), ns, positions, vertexCount,
                                              sizeof(Vertex), target, targetError, meshopt_SimplifyLockBorder,
                                              &resultError);
            // A level that saves less than about 15 % is not worth its indices, and harder targets
            // would hardly do better, so the chain ends there.
            if (c == 0 || c > previous * 85 / 100) break;
            meshopt_optimizeVertexCache(optimised.data(), simplified.data(), c, vertexCount);
            m.lods[k] = {uint32_t(combined.size()), uint32_t(c), resultError * scale};
            combined.insert(combined.end(), optimised.begin(), optimised.begin() + std::ptrdiff_t(c));
            m.lodCount = k + 1;
            previous = c;
        }
        // A closed mesh far enough to span a few pixels goes on to clustered
        // levels, which fall to a few dozen triangles where the simplifier
        // above stops at its seams; an open one would part from its neighbours.
        if (closedSurface(solid, data.vertices))
            for (uint32_t k = m.lodCount; k < kMaxMeshLods; ++k) {
                // A quarter of the last level kept, in whole triangles, capped at 1536 indices:
                // after a level of 3498 the target is 873. The cap bounds the cost of
                // farthestCorner.
                const size_t target = std::min(previous / 4 / 3 * 3, kMaxClusteredTriangles * 3);
                if (target < 3) break;
                float resultError = 0;
                // The allowed error is the whole extent, so the triangle count alone decides how
                // coarse the result gets.
                const size_t c = meshopt_simplifySloppy(simplified.data(), solid.data(), ns, positions, vertexCount,
                                                        sizeof(Vertex), target, 1.0f, &resultError);
                if (c == 0 || c > previous * 85 / 100) break;
                meshopt_optimizeVertexCache(optimised.data(), simplified.data(), c, vertexCount);
                // The larger of the two figures is kept, so that the level is not chosen nearer
                // than its real deviation allows.
                const float error = std::max(resultError * scale, farthestCorner(m.positions, optimised.data(), c));
                m.lods[k] = {uint32_t(combined.size()), uint32_t(c), error, true};
                combined.insert(combined.end(), optimised.begin(), optimised.begin() + std::ptrdiff_t(c));
                m.lodCount = k + 1;
                previous = c;
            }
    }

    // One past the highest joint that carries weight: weights on joints 0 and 7 give 8. Joints
    // with zero weight are skipped, since their numbers have no effect and would inflate the
    // limit.
    if (skinned)
        for (const VertexSkin& s : data.skin)
            for (int j = 0; j < 4; ++j)
                if (s.weights[j] != 0) m.jointLimit = std::max(m.jointLimit, uint32_t(s.joints[j]) + 1);
    m.vertexCount = uint32_t(vertexCount);
    m.indexCount = uint32_t(n);
    m.bounds = data.bounds;
    // An inverted box marks bounds that the data did not supply; they are then computed from the
    // positions.
    if (m.bounds.max.x < m.bounds.min.x) {
        m.bounds = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
        for (const Vec3& p : m.positions) expand(m.bounds, p);
    }
    return prepared;
}

MeshHandle Renderer::createMesh(const MeshData& data, const std::string& name, const std::string& source) {
    return createMesh(prepareMesh(data, name, source), data);
}

// data must be the same mesh that prepared was built from: the counts come from prepared, but the
// vertex and skin contents are read from data. prepared is used up, as its mesh moves into the
// pool.
MeshHandle Renderer::createMesh(PreparedMesh&& prepared, const MeshData& data) {
    if (!prepared.usable) return {};
    const bool skinned = prepared.skinned;
    GpuMesh& m = prepared.mesh;
    const std::string& name = m.name;
    // Meshes are content and may be many; the renderer's own per-frame buffers
    // must still find room in the table when they grow.
    if (device->freeBufferSlots() < kRendererBufferReserve + (skinned ? 2u : 1u)) {
        log(LogLevel::Error, "Table des tampons pleine : maillage « {} » non créé", name);
        return {};
    }

    const size_t vertexCount = m.vertexCount;
    if (skinned)
        m.skinBuffer = device->createBuffer(
            {uint64_t(sizeof(VertexSkin)) * vertexCount, rhi::BufferUsage::Storage, rhi::MemoryUsage::GpuOnly,
             name + ".skin"},
            data.skin.data());
    const std::vector<uint32_t>& combined = prepared.combinedIndices;
    m.vertexBuffer = device->createBuffer({uint64_t(sizeof(Vertex)) * vertexCount, rhi::BufferUsage::Storage,
                                           rhi::MemoryUsage::GpuOnly, name + ".vb"},
                                          data.vertices.data());
    m.indexBuffer = device->createBuffer({uint64_t(4) * combined.size(), rhi::BufferUsage::Index,
                                          rhi::MemoryUsage::GpuOnly, name + ".ib"},
                                         combined.data());
    // Moving m also moves the string that name refers to, so this has to stay the last step.
    return meshes.allocate(std::move(m));
}

// The vertex buffer is left as it is, so the new indices only make sense if positions and level 0
// match exactly. prepareMesh orders level 0 the same way with or without levels of detail, which
// is what lets a mesh first created without them pass this comparison.
bool completeMeshLevels(Renderer& renderer, MeshHandle mesh, const PreparedMesh& prepared) {
    GpuMesh* m = renderer.meshes.find(mesh);
    if (!m || !prepared.usable || m->skinBuffer || m->positions != prepared.mesh.positions ||
        m->indices != prepared.mesh.indices)
        return false;
    const std::vector<uint32_t>& combined = prepared.combinedIndices;
    const rhi::BufferHandle indexBuffer = renderer.device->createBuffer(
        {uint64_t(4) * combined.size(), rhi::BufferUsage::Index, rhi::MemoryUsage::GpuOnly, m->name + ".ib"},
        combined.data());
    // The new buffer exists before the old one goes, and lods changes along with it, since its
    // offsets only hold for the buffer they were built with.
    renderer.device->destroy(m->indexBuffer);
    m->indexBuffer = indexBuffer;
    m->lods = prepared.mesh.lods;
    m->lodCount = prepared.mesh.lodCount;
    return true;
}

// A handle that no longer names a mesh is ignored, so destroying twice does no harm. The buffers
// go first, while m still points to a live entry.
void Renderer::destroyMesh(MeshHandle mesh) {
    GpuMesh* m = meshes.find(mesh);
    if (!m) return;
    device->destroy(m->vertexBuffer);
    device->destroy(m->indexBuffer);
    device->destroy(m->skinBuffer);
    meshes.release(mesh);
}

bool Renderer::hasMesh(MeshHandle mesh) const { return meshes.contains(mesh); }

// The pointer leads into the stored mesh: it is null for an unknown handle and must not be kept
// past destroyMesh.
const std::string* Renderer::meshName(MeshHandle mesh) const {
    const GpuMesh* m = meshes.find(mesh);
    return m ? &m->name : nullptr;
}

const std::string* Renderer::meshSource(MeshHandle mesh) const {
    const GpuMesh* m = meshes.find(mesh);
    return m ? &m->source : nullptr;
}

// A linear scan with a string comparison per live mesh, better kept out of per-frame code. Names
// need not be unique; the lowest slot wins.
MeshHandle Renderer::findMesh(const std::string& name) const {
    for (uint32_t i = 0; i < meshes.slotCount(); ++i)
        if (meshes.aliveAt(i) && meshes.find(meshes.handleAt(i))->name == name) return meshes.handleAt(i);
    return {};
}

GpuMesh* Renderer::tryGetMesh(MeshHandle mesh) { return meshes.find(mesh); }
const GpuMesh* Renderer::tryGetMesh(MeshHandle mesh) const { return meshes.find(mesh); }

MaterialHandle Renderer::createMaterial(const Material& material) {
    // The pool takes its entry by move, so a copy is made and the caller's material stays intact.
    Material copy = material;
    return materials.allocate(std::move(copy));
}

// Textures the material refers to are not destroyed with it; they may be shared with others.
void Renderer::destroyMaterial(MaterialHandle material) {
    if (materials.contains(material)) materials.release(material);
}

Material* Renderer::getMaterial(MaterialHandle material) { return materials.find(material); }
const Material* Renderer::getMaterial(MaterialHandle material) const { return materials.find(material); }

}  // namespace zv

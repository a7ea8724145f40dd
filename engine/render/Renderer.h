#pragma once
// The frame renderer: meshes and materials in their pools, per-frame GPU
// buffers, render targets and pipelines, the scene extraction and the frame
// recorded into the device's back buffer.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Handle.h"
#include "core/RenderSettings.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"
#include "render/CameraView.h"
#include "render/DrawList.h"
#include "render/Material.h"
#include "render/MeshData.h"
#include "render/Particles.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv {

class World;
class JobSystem;
struct MeshRendererComponent;
struct PointLightComponent;
struct ReflectionProbeComponent;
struct TerrainComponent;
namespace rhi {
class Device;
class CommandList;
}  // namespace rhi

struct MeshLod {
    uint32_t firstIndex = 0;  // into the mesh's index buffer, in indices
    uint32_t indexCount = 0;
    float error = 0;  // object-space simplification error; 0 for level 0
    // Made by clustering vertices, which keeps neither seams nor attributes:
    // only drawn for objects a few pixels wide (kClusteredLevelPixels).
    bool clustered = false;
};

// Levels of detail a mesh has at most: the full mesh, three that keep its
// seams and borders, and two clustered ones for closed meshes.
inline constexpr uint32_t kMaxMeshLods = 6;
// A clustered level is drawn only while the object's bounds span at most
// this many pixels across.
inline constexpr float kClusteredLevelPixels = 16.0f;

struct GpuMesh {
    std::string name;
    std::string source;
    rhi::BufferHandle vertexBuffer;  // Vertex array, storage
    rhi::BufferHandle indexBuffer;   // every level, one after the other
    rhi::BufferHandle skinBuffer;    // VertexSkin array; null when static
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;  // level 0 after vertex-cache optimisation
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t jointLimit = 0;  // highest weighted joint index + 1 (0 when static)
    Aabb bounds{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    std::array<MeshLod, kMaxMeshLods> lods{};
    uint32_t lodCount = 1;
};

// The CPU half of Renderer::createMesh, which needs no device and may run on
// any thread: the checks, the cache-ordered indices and the levels of detail.
struct PreparedMesh {
    GpuMesh mesh;                          // every field but the buffers
    std::vector<uint32_t> combinedIndices; // the index buffer's contents, every level
    bool usable = false;                   // false: createMesh gives a null handle
    bool skinned = false;
};
PreparedMesh prepareMesh(const MeshData& data, const std::string& name, const std::string& source);

// Per frame in flight; every buffer is a persistently mapped storage buffer.
struct FrameResources {
    rhi::BufferHandle frameConstants;
    rhi::BufferHandle instances;
    rhi::BufferHandle materials;
    rhi::BufferHandle joints;
    rhi::BufferHandle particles;
    rhi::BufferHandle lights;
    rhi::BufferHandle clusters;
    rhi::BufferHandle clusterIndices;
    rhi::BufferHandle clusterSpheres;  // beside each index, its light's world sphere
    rhi::BufferHandle pointShadowMatrices;
    rhi::BufferHandle probes;
    std::array<rhi::BufferHandle, 6> probeFrames{};
    rhi::BufferHandle decals;
    uint32_t instanceCapacity = 0;
    uint32_t materialCapacity = 0;
    uint32_t jointCapacity = 0;
    uint32_t particleCapacity = 0;
    uint32_t lightCapacity = 0;
    uint32_t clusterCapacity = 0;
    uint32_t clusterIndexCapacity = 0;
    uint32_t clusterSphereCapacity = 0;
};

// Counters of the last frame ("Statistiques").
struct RenderStats {
    uint32_t visibleLights = 0;
    uint32_t lightClusterEntries = 0;
    uint32_t drawCalls = 0;
    uint32_t instances = 0;
    uint32_t culled = 0;
    uint64_t triangles = 0;
    uint32_t depthDraws = 0;
    uint32_t transparents = 0;
    uint32_t particles = 0;
    uint32_t skinnedInstances = 0;
    uint32_t simplifiedInstances = 0;
    uint32_t decals = 0;
    uint32_t spotLights = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The 864-byte constant block every shader reads.
struct FrameConstants {
    Mat4 view;
    Mat4 projection;
    Mat4 viewProjection;
    Mat4 inverseViewProjection;
    Vec3 cameraPosition;
    float time;
    Vec3 sunDirection;  // towards the sun
    float skyIntensity;
    Vec3 sunColor;
    float sunAngularSize;
    float ambient, exposure, fogDensity, fogHeightFalloff;
    float renderWidth, renderHeight, invWidth, invHeight;
    float cascadeData[8];
    float shadowTexelSize;
    float shadowBias, shadowSoftness, shadowDistance;
    int32_t shadowCascadesIndex, skyLutIndex, skyIrradianceIndex, ssaoIndex;
    uint32_t visibleLights, cascadeCount, frameNumber, debugView;
    uint32_t clusterData[8];
    int32_t probesIndex;
    uint32_t probeCount, reserved0, reserved1;
    float specularF0, reserved2[3];
    Mat4 previousViewProjection;
    int32_t previousColorIndex, sceneDepthIndex, decalsIndex;
    uint32_t decalCount;
    float ssrIntensity, ssrDistance, ssrThickness, ssrMaxRoughness;
    Vec4 wind;  // direction × strength, frequency
    int32_t sceneOpaqueIndex, reserved3[3];
    Mat4 cascadeViewProjection[4];
};
static_assert(sizeof(FrameConstants) == 864, "FrameConstants layout is shared with the shaders");

// Push constants of the mesh passes.
struct MeshPushConstants {
    int32_t frameConstants;
    int32_t instances;
    int32_t materials;
    uint32_t firstInstance;
    uint32_t pass[4];
};
static_assert(sizeof(MeshPushConstants) == 32);

// Push constants of the full-screen passes.
struct FullscreenPushConstants {
    int32_t inputs[2] = {-1, -1};
    uint32_t mode = 0;
    uint32_t frameNumber = 0;
    float params[20] = {};
};
static_assert(sizeof(FullscreenPushConstants) == 96);

struct ProbeSlot {
    int32_t entity = -1;  // -1: free
    rhi::TextureHandle cubeTexture;
    bool captured = false;
};

struct GpuProbe {
    Vec3 position;
    float intensity;
    Vec3 extents;
    float blend;
    int32_t cubeIndex;
    uint32_t mipCount;
    uint32_t reserved[2];
};
static_assert(sizeof(GpuProbe) == 48, "GpuProbe layout is shared with the shaders");

struct RealtimeProbe {
    Entity entity;
    ReflectionProbeComponent* probe = nullptr;
};

// One packed point or spot light, read by the scene shaders.
struct GpuLight {
    Vec3 position;
    float radius;
    Vec3 color;
    float intensity;
    int32_t shadowIndex;  // bindless cube, -1 none
    uint32_t direction;   // octahedral, 16 bits per axis
    uint32_t cone;        // half(cos inner) << 16 | half(cos outer)
    uint32_t isSpot;
};
static_assert(sizeof(GpuLight) == 48, "GpuLight layout is shared with the shaders");

struct LightSphere {
    Vec3 center;  // view space
    float radius;
};

struct LightRange {
    uint16_t x0, x1, y0, y1, z0, z1;  // inclusive; z0 > z1 covers nothing
};

struct ClusterCell {
    uint32_t offset;
    uint32_t count;
};
static_assert(sizeof(ClusterCell) == 8);

// What a shadow map's contents were drawn from: its view, target, pipeline
// and still casters. A map whose signature is the same as at its last drawing
// keeps its contents instead of being drawn again. Skinned casters move
// without their placement changing: they are drawn every frame, over the
// still ones (a sun cascade restores those from a copy).
struct ShadowMapCache {
    std::vector<uint32_t> drawn;    // the map holds exactly these still casters; empty: unknown
    std::vector<uint32_t> kept;     // the cascade's copy holds these; empty: none
    std::vector<uint32_t> pending;  // this frame's still casters
    bool moving = false;            // this frame has skinned casters too
};

struct PointShadowCandidate {
    Entity entity;
    Vec3 position;
    float radius;
};

inline constexpr uint32_t kMaxPackedLights = 16384;
inline constexpr uint32_t kMaxPointShadows = 8;
// Casters from which a sun cascade that also draws skinned ones keeps its
// still ones in a copy rather than draw them again every frame: copying a
// layer back costs about a third of drawing 76 near casters into it again.
inline constexpr size_t kStillCopyCasters = 64;
// Frames a cascade's copy stays unused before its memory goes back.
inline constexpr uint32_t kStillCopyIdleFrames = 120;
// Frames a cascade wants its copy before one is made.
inline constexpr uint32_t kStillCopyAfterFrames = 8;
// Lights one cluster lists at most (the first ones in packing order): every
// pixel of the cluster runs through its list, so the worst frame stays bounded.
inline constexpr uint32_t kMaxClusterLights = 1024;
inline constexpr uint32_t kClusterSlices = 24;
inline constexpr uint32_t kClusterTile = 64;
// Levels of the bloom pyramid, from half the render size down: each costs a
// pass down and one up, and a sixth, 1/64 of the picture, added nothing visible.
inline constexpr uint32_t kBloomLevels = 5;

// Octahedral encoding of a unit direction, 16 bits per axis (x low).
uint32_t octahedralEncode(Vec3 d);
// The six cube-face view-projections around a point (+X, -X, +Y, -Y, +Z, -Z).
void cubeFaceMatrices(Vec3 eye, Mat4 out[6]);
Mat4 cubeFaceView(Vec3 eye, int face);
Mat4 cubeFaceProjection();

struct RenderExtent {
    uint32_t width = 0;
    uint32_t height = 0;
};
// Render size from the back buffer: scale clamped to [0.25, 1], sides at least 64.
RenderExtent renderExtent(uint32_t backbufferWidth, uint32_t backbufferHeight, float renderScale);
// Whether these settings may run the camera-effects pass (its target and pipeline are then made).
bool postFxWanted(const CameraView& camera, const RenderSettings& settings);

// Whole triangles of `indices` whose three vertices exist, in order; returns
// how many indices were dropped (partial triangles and out-of-range ones).
size_t keepValidTriangles(const std::vector<uint32_t>& indices, size_t vertexCount, std::vector<uint32_t>& out);

// The triangles of `indices` that have an area at float precision (no
// repeated corner, corners not on one line), in order.
std::vector<uint32_t> nonDegenerateTriangles(const std::vector<uint32_t>& indices, const std::vector<Vertex>& vertices);
// The most triangles any one vertex of the list belongs to.
uint32_t maxVertexValence(const std::vector<uint32_t>& indices, size_t vertexCount);
// Past this many triangles on one vertex, cache optimisation and
// simplification grow quadratic: the mesh gets neither done fully.
inline constexpr uint32_t kMaxVertexValence = 1024;
// Storage-buffer entries meshes leave free for the renderer's own buffers.
inline constexpr uint32_t kRendererBufferReserve = 64;
// Meshes with more triangles than this get no levels of detail: the
// simplifier's work per mesh stays bounded.
inline constexpr size_t kMaxSimplifiedTriangles = size_t(1) << 20;

// IEEE half of x (round half up on the dropped bit; NaN becomes infinity).
uint16_t floatToHalf(float x);

// Fills the GPU record of a material at `index`.
void writeGpuMaterial(const rhi::Device& device, GpuMaterial* records, uint32_t index, const Material& material);

// Splits, stable light volumes and texel sizes of the four sun cascades;
// writes the cascade block and matrices of the frame constants.
void computeShadowCascades(Renderer& renderer, const CameraView& camera, const RenderSettings& settings,
                           FrameConstants& constants, Mat4 cascadeMatrices[4]);
void packLight(Renderer& renderer, const Frustum& frustum, const CameraView& camera, Entity entity,
               const PointLightComponent& light, const Mat4& world);
// Packs the lights, bins them into the view's clusters and uploads the three arrays.
void buildLightClusters(Renderer& renderer, World& world, const Frustum& frustum, const CameraView& camera,
                        FrameResources& frame, FrameConstants& constants);
// Grows (doubling) and fills an upload storage buffer; returns its bindless index.
int32_t uploadGrowingBuffer(rhi::Device& device, rhi::BufferHandle& buffer, uint32_t& capacity, uint32_t count,
                            uint32_t elementSize, const void* data, const char* name);

class Renderer {
public:
    // Independent start-up work runs on `jobs` when given.
    explicit Renderer(rhi::Device& device, JobSystem* jobs = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Uploads a mesh; source is the text the asset manager can rebuild it from.
    // Broken input (no triangles, indices past the vertices, a skin of the wrong
    // length) is cleaned with a warning; nothing usable left gives a null handle.
    MeshHandle createMesh(const MeshData& data, const std::string& name, const std::string& source);
    // The GPU half, on the main thread: data is the MeshData that was prepared.
    MeshHandle createMesh(PreparedMesh&& prepared, const MeshData& data);
    void destroyMesh(MeshHandle mesh);
    bool hasMesh(MeshHandle mesh) const;
    const std::string* meshName(MeshHandle mesh) const;
    const std::string* meshSource(MeshHandle mesh) const;
    // First live mesh of that name in slot order; null when none.
    MeshHandle findMesh(const std::string& name) const;
    GpuMesh* tryGetMesh(MeshHandle mesh);
    const GpuMesh* tryGetMesh(MeshHandle mesh) const;
    MaterialHandle createMaterial(const Material& material);
    void destroyMaterial(MaterialHandle material);
    Material* getMaterial(MaterialHandle material);
    const Material* getMaterial(MaterialHandle material) const;

    // Pipelines a frame needed after start-up and could not make (a shader
    // damaged while running): their passes draw nothing.
    uint32_t failedPipelines() const;

    // Records the whole scene frame into the back buffer.
    void render(rhi::CommandList& commands, World& world, const CameraView& camera, const RenderSettings& settings);
    // The CPU half of render: collection, visibility, instance, material,
    // particle, decal, light and constant uploads into this frame's buffers.
    void prepareFrame(World& world, const CameraView& camera, const RenderSettings& settings);

    // Grows one frame's "Instances" and "Materials" (doubling, never shrinking).
    void ensureInstanceCapacity(FrameResources& frame, uint32_t instances, uint32_t materials);
    // The targets every frame draws into, at the render size.
    void ensureTargets(uint32_t width, uint32_t height);
    // Those of the passes these settings turn on (sun cascades, SSAO, camera
    // effects), made by the first frame that runs them.
    void ensureOptionalTargets(const CameraView& camera, const RenderSettings& settings);
    // The opaque colour a refracting surface reads, made on the first frame with one.
    rhi::TextureHandle ensureSceneOpaque();
    void destroyTargets();
    void createPipelines();
    // Compiles, side by side, the deferred pipelines this prepared frame will bind.
    void preparePipelines(const CameraView& camera, const RenderSettings& settings);
    // One full-screen triangle into mip 0 / layer 0 of target.
    void fullscreenPass(rhi::CommandList& commands, rhi::PipelineHandle pipeline, rhi::TextureHandle target,
                        rhi::LoadOp load, const FullscreenPushConstants& constants);

    // Picks this frame's shadowed point lights (nearest first) and their casters.
    void preparePointShadows(World& world, const CameraView& camera, const Frustum& cameraFrustum);
    // Sorts drawItems into the camera's visible lists and the cascades' casters.
    void cullDrawItems(const Frustum& frustum, const RenderSettings& settings);
    // Frees the slots of vanished probes and picks at most one probe to capture.
    void prepareProbeCapture(World& world);

    // Scene extraction: one DrawItem per visible instance (stale handles skipped).
    void extractMeshInstance(World& world, Vec3 cameraPosition, Entity entity, const MeshRendererComponent& renderer,
                             const Mat4& worldMatrix);
    // One DrawItem per live chunk mesh, placed by the translation of worldMatrix only.
    void extractTerrainChunks(Vec3 cameraPosition, Entity entity, MaterialHandle material, const MeshHandle* chunks,
                              size_t chunkCount, const Mat4& worldMatrix);
    // A terrain's chunks through its GPU data; nothing before the terrain system built it.
    void extractTerrain(Vec3 cameraPosition, Entity entity, const TerrainComponent& terrain, const Mat4& worldMatrix);
    void extractReflectionProbe(std::vector<RealtimeProbe>& realtime, Entity entity, ReflectionProbeComponent& probe,
                                const Mat4& worldMatrix);
    // Runs the mesh and terrain extraction views into drawItems / jointMatrices.
    void collectDrawItems(World& world, Vec3 cameraPosition);
    // Chooses each item's level of detail from its projected simplification error.
    void chooseLevelsOfDetail(const CameraView& camera, const RenderSettings& settings);

    rhi::Device* device;
    HandlePool<GpuMesh, MeshTag> meshes;
    HandlePool<Material, MaterialTag> materials;
    std::array<FrameResources, 2> frames{};

    rhi::PipelineHandle depthPrepassPipeline, depthPrepassMaskedPipeline, pbrPipeline, pbrWireframePipeline,
        pbrTransparentPipeline, skyPipeline, gridPipeline, particlesPipeline, shadowPipeline, pointShadowPipeline,
        probePbrPipeline, probeSkyPipeline, skyLutPipeline, skyIrradiancePipeline, ssaoPipeline, ssaoBlurPipeline,
        bloomDownPipeline, bloomUpPipeline, postFxPipeline, tonemapPipeline;
    // Twins of the culled mesh pipelines for mirrored instances (front faces culled instead).
    rhi::PipelineHandle depthPrepassMirroredPipeline, depthPrepassMaskedMirroredPipeline, pbrMirroredPipeline,
        pbrTransparentMirroredPipeline;

    // Render targets, recreated when the render size changes.
    rhi::TextureHandle sceneColorMsaa, sceneDepthMsaa, sceneDepth, ssaoRaw, ssao;
    std::array<rhi::TextureHandle, 2> sceneColor{};
    rhi::TextureHandle sceneOpaque, postFx, currentSceneColor;
    std::array<rhi::TextureHandle, kBloomLevels> bloomChain{};
    uint32_t targetWidth = 0, targetHeight = 0;
    uint32_t sceneColorIndex = 0;
    bool historyValid = false;
    Mat4 previousViewProjection;

    rhi::TextureHandle shadowCascades, skyLut, skyIrradiance;
    // The sky tables depend on the sun and sky alone: drawn again only when
    // those (or the shaders) change. skyTableDraws counts the frames that drew them.
    std::array<float, 8> skyTablesFrom{};
    uint32_t skyTablesReloads = 0;
    bool skyTablesValid = false;
    uint32_t skyTableDraws = 0;

    std::vector<ProbeSlot> probeSlots;
    std::vector<GpuProbe> gpuProbes;
    int32_t captureSlot = -1;
    Vec3 capturePosition;

    std::vector<DrawItem> drawItems;
    std::vector<DrawItem*> opaqueVisible;
    std::vector<DrawItem*> transparentVisible;
    std::array<std::vector<DrawItem*>, 4> cascadeCasters;
    std::vector<DrawBatch> opaqueBatches, transparentBatches;
    std::array<std::vector<DrawBatch>, 4> cascadeBatches;
    std::vector<Mat4> jointMatrices;
    uint32_t skinnedInstanceCount = 0;

    // Lights and their clusters.
    std::vector<GpuLight> gpuLights;
    std::vector<LightSphere> lightSpheres;
    std::vector<LightRange> lightRanges;
    std::vector<ClusterCell> clusterCells;
    std::vector<uint32_t> clusterIndexList;
    // Per entry of clusterIndexList, its light's position and radius: the
    // shaders test most entries without reading the light itself.
    std::vector<Vec4> clusterSphereList;
    uint32_t packedLightCount = 0, clusterIndexCount = 0, spotLightCount = 0;
    bool clusterCapLogged = false;  // the full-cluster line is written once

    // Point-light shadows: slot i is the i-th nearest shadowed light of the frame.
    std::vector<PointShadowCandidate> pointShadowCandidates;
    std::array<rhi::TextureHandle, kMaxPointShadows> pointShadowMaps{};
    std::array<std::vector<DrawItem*>, kMaxPointShadows> pointShadowItems;
    std::array<std::vector<DrawBatch>, kMaxPointShadows> pointShadowBatches;
    std::vector<uint8_t> pointShadowMasks;    // per draw item: one bit per kept light
    std::vector<uint32_t> pointShadowCounts;  // per chunk and light

    // Reflection-probe capture.
    rhi::TextureHandle probeDepth;
    uint32_t probeRoundRobin = 0;
    std::vector<DrawItem*> probeItems;
    std::vector<DrawBatch> probeBatches;
    std::vector<RealtimeProbe> realtimeProbes;

    ParticleLists particleLists;
    std::vector<GpuParticle> particleUpload;
    uint32_t additiveParticleCount = 0, sortedParticleCount = 0;
    std::vector<GpuDecal> gpuDecals;

    std::array<Mat4, 4> cascadeMatrices{};
    std::array<ShadowMapCache, 4> cascadeCaches;
    // Per cascade with skinned casters: its still casters alone, made on first need.
    std::array<rhi::TextureHandle, 4> cascadeStillCopies{};
    std::array<uint32_t, 4> cascadeStillIdle{};  // frames since a cascade last wanted its copy
    std::array<uint32_t, 4> cascadeStillWanted{};  // frames in a row it has wanted one
    std::array<ShadowMapCache, kMaxPointShadows> pointShadowCaches;
    std::vector<uint8_t> cullMasks;  // per draw item: camera bit, one bit per cascade, 0x40 transparent
    std::vector<uint32_t> cullCounts;  // per culling chunk and list
    bool refraction = false;  // a visible water surface needs the opaque colour

    // Parallel frame stages when set (the engine's pool); serial otherwise.
    JobSystem* jobs = nullptr;

    FrameConstants frameConstants{};  // the last prepared frame's block
    MeshPushConstants basePush{};

    RenderStats stats;
    float time = 0;  // seconds, set by the frame loop before each render

private:
    void recordPasses(rhi::CommandList& commands, const CameraView& camera, const RenderSettings& settings,
                      const MeshPushConstants& base, const FrameConstants& constants);
    void recordPointShadows(rhi::CommandList& commands, const MeshPushConstants& base);
    void recordProbeCapture(rhi::CommandList& commands, const MeshPushConstants& base, const FrameConstants& constants);
    // Draws batches with the pass's pipeline bound; a masked pipeline (when
    // given) takes the batches whose material cuts alpha, and mirrored
    // batches take the mirrored twin of their pipeline.
    void drawBatches(rhi::CommandList& commands, const std::vector<DrawBatch>& batches, MeshPushConstants push,
                     bool depthOnly, rhi::PipelineHandle masked, rhi::PipelineHandle fallback);
    void releaseAll();
    // Signs a shadow map's inputs for this frame (its pending signature and moving flag).
    void signShadowMap(ShadowMapCache& cache, const float* view, size_t viewFloats, rhi::TextureHandle target,
                       rhi::PipelineHandle pipeline, const std::vector<DrawItem*>& casters);
    // After the map's still casters were drawn this frame: their signature becomes the contents'.
    void keepShadowMap(ShadowMapCache& cache, rhi::PipelineHandle pipeline);
    // Splits a map's batches into still ones and skinned ones (movingBatches).
    void splitMovingBatches(const std::vector<DrawBatch>& batches);
    // One sun cascade, drawn, restored or kept as its cache allows.
    void recordCascade(rhi::CommandList& commands, const MeshPushConstants& base, uint32_t k);
    std::vector<DrawBatch> stillBatches, movingBatches;
    // The pipeline drawing mirrored batches in place of p (p itself when p does not cull).
    rhi::PipelineHandle mirroredTwin(rhi::PipelineHandle p) const;

    std::unordered_set<uint32_t> staleWarned;  // entities already reported once
    std::vector<rhi::PipelineHandle> pipelineScratch;

    void warnStaleHandles(Entity entity, bool meshFound);
    // Writes every field of a mesh renderer's item (joints appended when skinned).
    void fillMeshItem(DrawItem& item, World& world, Vec3 cameraPosition, Entity entity,
                      const MeshRendererComponent& renderer, const Mat4& worldMatrix, const GpuMesh& mesh,
                      const Material& material);

    // Collection scratch, kept across frames: per pool entry its case, per
    // chunk its first item and whether it holds stale or skinned entities.
    std::vector<uint8_t> collectKinds;
    std::vector<uint32_t> collectChunkFirst;
    std::vector<uint8_t> collectChunkSpecial;
    // Terrain placements the frame's items point at (a deque: pointers stay put as it grows).
    std::deque<Mat4> placedMatrices;
};

}  // namespace zv

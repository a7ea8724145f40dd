/*
 * Keeps each terrain's chunk meshes, splat texture and material on the GPU in step with its
 * component. On each update a terrain is loaded if needed, its GPU record is matched to the entity
 * and grid, and dirty chunks are built and stored; then detail levels put off during edits are
 * added and the material is refreshed. The record must fit the grid before a chunk is stored,
 * because chunks are addressed by their index in its table.
 */
#include "render/terrain/TerrainSystem.h"

#include <algorithm>
#include <utility>

#include "core/JobSystem.h"
#include "core/Profiler.h"
#include "ecs/TerrainComponent.h"
#include "ecs/World.h"
#include "render/MeshPreparation.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainData.h"
#include "render/terrain/TerrainFile.h"
#include "render/terrain/TerrainMesh.h"
#include "rhi/vulkan/Device.h"

namespace zv {

// The record holds plain pointers, so renderer and device must outlive it. Null handles are
// skipped: a chunk may have no mesh yet. The splat texture goes last, after the material that
// refers to it.
TerrainGpu::~TerrainGpu() {
    if (renderer) {
        for (MeshHandle m : chunks)
            if (m) renderer->destroyMesh(m);
        if (material) renderer->destroyMaterial(material);
    }
    if (device && splatTexture) device->destroy(splatTexture);
}

Material makeTerrainMaterial(const TerrainComponent& t, rhi::TextureHandle splat,
                             const std::function<rhi::TextureHandle(const std::string&)>& layerTexture) {
    Material m;
    m.name = "Terrain";
    m.roughness = t.roughness;
    m.terrain = true;
    m.splatTexture = splat;
    for (size_t k = 0; k < 4; ++k) {
        m.layerColors[k] = t.layers[k].color;
        m.layerTiling[k] = t.layers[k].tiling;
        // An empty path, or no layerTexture callback, leaves the layer with a null texture handle.
        m.layerTextures[k] = !t.layers[k].texture.empty() && layerTexture ? layerTexture(t.layers[k].texture)
                                                                           : rhi::TextureHandle{};
    }
    return m;
}

TerrainSystem::TerrainSystem(Renderer* renderer, rhi::Device* device, std::filesystem::path root, JobSystem* jobs)
    : m_renderer(renderer), m_device(device), m_jobs(jobs) {
    // The root is kept behind a callback that update calls each time, so replacing assetRoot later
    // changes where terrains load from.
    assetRoot = [root = std::move(root)] { return root; };
}

Renderer* TerrainSystem::renderer() const { return m_renderer; }
rhi::Device* TerrainSystem::device() const { return m_device; }
JobSystem* TerrainSystem::jobs() const { return m_jobs; }

// Runs on the main thread, as it creates and destroys renderer resources. Whether chunks get full
// detail is decided from the dirty flags before takeDirtyChunks clears them; swapping the two
// would make a full rebuild look like an edit.
void TerrainSystem::update(World& world) {
    ProfileScope scope("Terrains");
    Renderer* renderer = this->renderer();
    const std::filesystem::path root = assetRoot ? assetRoot() : std::filesystem::path();
    world.each<TerrainComponent>([&](Entity e, TerrainComponent& t) {
        // Loading comes before the renderer test, so a world without a renderer still gets its
        // heights.
        if (!t.loaded) loadTerrainFile(root, t);
        if (!t.hasHeights() || !renderer) return;
        // A component copied to another entity shares the pointer; comparing the entity gives the
        // copy its own record, so the two do not replace each other's meshes.
        if (!t.gpu || t.gpu->entity != e) {
            auto gpu = std::make_shared<TerrainGpu>();
            gpu->renderer = renderer;
            gpu->device = device();
            gpu->entity = e;
            t.gpu = std::move(gpu);
            t.rebuildAll = t.splatDirty = t.materialDirty = true;
        }
        TerrainGpu& gpu = *t.gpu;
        const uint32_t c = terrainChunksPerSide(static_cast<uint32_t>(t.resolution));
        // Another chunk count changes what every index means, so the old meshes are destroyed and
        // the table starts empty. Going from 64 to 60 points keeps 2 chunks per side, and
        // storeChunk then replaces the meshes one by one.
        if (c != gpu.chunksPerSide) {
            for (MeshHandle m : gpu.chunks)
                if (m) renderer->destroyMesh(m);
            gpu.chunks.assign(static_cast<size_t>(c) * c, MeshHandle{});
            gpu.chunksPerSide = c;
            t.rebuildAll = true;
        }
        if (gpu.coarse.size() != gpu.chunks.size()) gpu.coarse.assign(gpu.chunks.size(), 0);
        // A new grid gets its levels of detail at once. An edit gets level 0
        // now and its levels once the chunk rests: a stroke changes the same
        // chunks on every frame, and their simplification costs ten times
        // their grid.
        const bool whole = t.rebuildAll || t.chunkDirty.size() != gpu.chunks.size();
        // Meshes are built and prepared in parallel, then handed to the renderer here on the
        // main thread; in batches, so a full rebuild never holds every mesh at once.
        const std::vector<uint32_t> work = takeDirtyChunks(t, c);
        // 300 chunks go through as batches of 128, 128 and 44.
        constexpr size_t kBatch = 128;
        for (size_t start = 0; start < work.size(); start += kBatch) {
            const std::vector<uint32_t> batch(work.begin() + static_cast<std::ptrdiff_t>(start),
                                              work.begin() + static_cast<std::ptrdiff_t>(std::min(start + kBatch, work.size())));
            std::vector<TerrainChunkBuild> builds = prepareTerrainChunks(t, batch, jobs(), whole);
            for (size_t k = 0; k < batch.size(); ++k) storeChunk(t, batch[k] % c, batch[k] / c, builds[k], !whole);
        }
        // The chunks just built are passed along so that those still being edited are left out.
        completeRestingChunks(t, work);
        if (t.splatDirty || t.materialDirty) updateMaterial(t);
    });
}

// Builds one chunk at full detail on the calling thread. Its dirty flag is not cleared, so a
// flagged chunk is built again by the next update.
void TerrainSystem::buildChunk(TerrainComponent& t, unsigned cx, unsigned cz) {
    TerrainChunkBuild build = prepareTerrainChunk(t, cx, cz);
    storeChunk(t, cx, cz, build, false);
}

void TerrainSystem::completeRestingChunks(TerrainComponent& t, const std::vector<uint32_t>& edited) {
    TerrainGpu& gpu = *t.gpu;
    // A few per frame, so the end of a wide stroke is spread over several frames.
    constexpr size_t kPerFrame = 16;
    std::vector<uint32_t> resting;
    // Takes the lowest indices first, so 40 resting chunks need three updates. binary_search
    // relies on edited being ascending, as takeDirtyChunks returns it; a chunk edited this frame
    // keeps its coarse flag and waits.
    for (uint32_t i = 0; i < gpu.coarse.size() && resting.size() < kPerFrame; ++i)
        if (gpu.coarse[i] && !std::binary_search(edited.begin(), edited.end(), i)) resting.push_back(i);
    if (resting.empty()) return;
    const uint32_t c = gpu.chunksPerSide;
    // The CPU mesh of the earlier level 0 was not kept, so the chunk is built again from the
    // current grid, this time with its levels.
    std::vector<TerrainChunkBuild> builds = prepareTerrainChunks(t, resting, jobs(), true);
    for (size_t k = 0; k < resting.size(); ++k) {
        const uint32_t i = resting[k];
        gpu.coarse[i] = 0;
        // Same geometry as level 0 drawn now: only the index buffer changes.
        // Anything else (the mesh gone, a grid changed unflagged) is rebuilt.
        if (!completeMeshLevels(*gpu.renderer, gpu.chunks[i], builds[k].prepared))
            storeChunk(t, i % c, i / c, builds[k], false);
    }
}

void TerrainSystem::storeChunk(TerrainComponent& t, unsigned cx, unsigned cz, TerrainChunkBuild& build, bool coarse) {
    if (!t.gpu || !t.gpu->renderer) return;
    TerrainGpu& gpu = *t.gpu;
    const size_t index = static_cast<size_t>(cz) * gpu.chunksPerSide + cx;
    // cx needs its own test: with 4 chunks per side, (4, 0) would give index 4, which belongs to
    // chunk (0, 1). The index test then bounds cz.
    if (cx >= gpu.chunksPerSide || index >= gpu.chunks.size()) return;
    if (gpu.chunks[index]) gpu.renderer->destroyMesh(gpu.chunks[index]);
    // Moves the prepared mesh out, so a build can be stored only once.
    gpu.chunks[index] = gpu.renderer->createMesh(std::move(build.prepared), build.data);
    // Coarse is set only when a mesh exists; a null handle has no levels to complete.
    if (index < gpu.coarse.size()) gpu.coarse[index] = coarse && gpu.chunks[index] ? 1 : 0;
    ++chunksBuilt;
}

void TerrainSystem::updateMaterial(TerrainComponent& t) {
    if (!t.gpu || !t.gpu->renderer) return;
    TerrainGpu& gpu = *t.gpu;
    if (t.splatDirty && gpu.device && t.hasHeights()) {
        const uint32_t n = static_cast<uint32_t>(t.resolution);
        // Weights that do not fit the grid are not uploaded, since createTexture is told n × n
        // texels of four bytes; the previous texture then stays in use.
        if (t.splat.size() == static_cast<size_t>(n) * n * 4) {
            if (gpu.splatTexture) gpu.device->destroy(gpu.splatTexture);
            rhi::TextureDesc desc;
            desc.width = n;
            desc.height = n;
            desc.format = rhi::Format::RGBA8;
            desc.usage = rhi::TextureUsage::Sampled;
            desc.name = "TerrainSplat";
            gpu.splatTexture = gpu.device->createTexture(desc, t.splat.data());
        }
        t.splatDirty = false;
    }
    // Made after the texture step, so the material takes the new splat handle and not the one just
    // destroyed.
    const Material record = makeTerrainMaterial(t, gpu.splatTexture, layerTexture);
    if (!gpu.material) {
        gpu.material = gpu.renderer->createMaterial(record);
    } else if (Material* live = gpu.renderer->getMaterial(gpu.material)) {
        // In place, so every draw holding the handle sees the change.
        *live = record;
    }
    t.materialDirty = false;
}

}  // namespace zv

#pragma once
// Terrain meshes of the world's TerrainComponents, rebuilt when their data
// changes: one mesh per 32-cell chunk, a splat texture and one material that
// blends the four layers by it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ecs/Entity.h"
#include "ecs/Handles.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv {

class JobSystem;
class Renderer;
class World;
struct Material;
struct MeshData;
struct TerrainChunkBuild;
struct TerrainComponent;
namespace rhi {
class Device;
}

// The GPU resources of one terrain, shared by pointer from its component and
// released when the last holder lets go.
struct TerrainGpu {
    Renderer* renderer = nullptr;   // owns the meshes and the material
    rhi::Device* device = nullptr;  // owns the splat texture
    Entity entity = Entity::kNone;  // the entity they were built for
    std::vector<MeshHandle> chunks; // index cz × C + cx; null = not built
    uint32_t chunksPerSide = 0;     // the C that chunks was sized for
    // Per chunk: rebuilt by an edit with level 0 only, its levels of detail
    // still to come once the chunk rests.
    std::vector<uint8_t> coarse;
    MaterialHandle material;
    rhi::TextureHandle splatTexture;

    TerrainGpu() = default;
    ~TerrainGpu();
    TerrainGpu(const TerrainGpu&) = delete;
    TerrainGpu& operator=(const TerrainGpu&) = delete;
};

// The terrain material's record for the current layers and splat texture;
// layerTexture gives each layer's texture (null for none).
Material makeTerrainMaterial(const TerrainComponent& terrain, rhi::TextureHandle splat,
                             const std::function<rhi::TextureHandle(const std::string&)>& layerTexture);

class TerrainSystem {
public:
    // GPU resources from this renderer and device (either may be null: grids
    // are then only loaded), files under root until assetRoot is rewired.
    TerrainSystem(Renderer* renderer, rhi::Device* device, std::filesystem::path root, JobSystem* jobs = nullptr);
    // Loads missing grids, rebuilds flagged chunks, re-creates the splat
    // texture and the material when they changed; once per rendered frame.
    void update(World& world);
    void buildChunk(TerrainComponent& terrain, unsigned cx, unsigned cz);
    void updateMaterial(TerrainComponent& terrain);

    // Loads a layer's colour texture (sRGB) by asset path; wired by the
    // Engine to its asset manager. Unset: layers draw with their tint only.
    std::function<rhi::TextureHandle(const std::string&)> layerTexture;
    // The asset root terrain files live under; wired by the Engine.
    std::function<std::filesystem::path()> assetRoot;
    // Chunk meshes built since the system was made (tools and benchmarks).
    uint64_t chunksBuilt = 0;

private:
    Renderer* renderer() const;
    rhi::Device* device() const;
    JobSystem* jobs() const;
    void storeChunk(TerrainComponent& terrain, unsigned cx, unsigned cz, TerrainChunkBuild& build, bool coarse);
    void completeRestingChunks(TerrainComponent& terrain, const std::vector<uint32_t>& edited);

    Renderer* m_renderer = nullptr;
    rhi::Device* m_device = nullptr;
    JobSystem* m_jobs = nullptr;
};

}  // namespace zv

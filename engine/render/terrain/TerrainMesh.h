#pragma once
// The CPU side of a terrain's chunk meshes: which chunks need building and
// the mesh of one chunk, in the terrain's local frame.

#include <cstdint>
#include <string>
#include <vector>

#include "ecs/TerrainComponent.h"
#include "render/MeshData.h"
#include "render/Renderer.h"

namespace zv {

class JobSystem;

// The chunk's mesh: one vertex per grid point it covers (border points shared
// with its neighbours), two triangles per cell split as heightAt splits them.
// Empty without a grid or for a chunk outside it.
MeshData buildTerrainChunkMesh(const TerrainComponent& terrain, uint32_t cx, uint32_t cz);
// A chunk's mesh with the renderer's CPU work on it done: what the main
// thread hands to Renderer::createMesh.
struct TerrainChunkBuild {
    MeshData data;
    PreparedMesh prepared;
};
// The chunk's mesh, prepared for the renderer under its chunk name; without
// levelsOfDetail it has level 0 only.
TerrainChunkBuild prepareTerrainChunk(const TerrainComponent& terrain, uint32_t cx, uint32_t cz,
                                      bool levelsOfDetail = true);
// The prepared meshes of several chunks (indices cz × C + cx), on the job
// system's workers when one is given: the levels of detail of a chunk cost
// far more than its grid, so even two chunks are worth sharing out.
std::vector<TerrainChunkBuild> prepareTerrainChunks(const TerrainComponent& terrain,
                                                    const std::vector<uint32_t>& chunks, JobSystem* jobs,
                                                    bool levelsOfDetail = true);
// "Terrain[cx,cz]".
std::string terrainChunkName(uint32_t cx, uint32_t cz);
// The chunks (index cz × C + cx, ascending) to rebuild now: every chunk when
// rebuildAll is set or the flags do not match C × C, else the flagged ones.
// Consumes rebuildAll and the flags.
std::vector<uint32_t> takeDirtyChunks(TerrainComponent& terrain, uint32_t chunksPerSide);

}  // namespace zv

#pragma once
// The CPU side of a terrain's chunk meshes: which chunks need building and
// the mesh of one chunk, in the terrain's local frame.

#include <cstdint>
#include <string>
#include <vector>

#include "ecs/TerrainComponent.h"
#include "render/MeshData.h"

namespace zv {

class JobSystem;

// The chunk's mesh: one vertex per grid point it covers (border points shared
// with its neighbours), two triangles per cell split as heightAt splits them.
// Empty without a grid or for a chunk outside it.
MeshData buildTerrainChunkMesh(const TerrainComponent& terrain, uint32_t cx, uint32_t cz);
// The meshes of several chunks (indices cz × C + cx), built on the job
// system's workers when one is given and there is enough work.
std::vector<MeshData> buildTerrainChunkMeshes(const TerrainComponent& terrain, const std::vector<uint32_t>& chunks,
                                              JobSystem* jobs);
// "Terrain[cx,cz]".
std::string terrainChunkName(uint32_t cx, uint32_t cz);
// The chunks (index cz × C + cx, ascending) to rebuild now: every chunk when
// rebuildAll is set or the flags do not match C × C, else the flagged ones.
// Consumes rebuildAll and the flags.
std::vector<uint32_t> takeDirtyChunks(TerrainComponent& terrain, uint32_t chunksPerSide);

}  // namespace zv

#pragma once
// Grid conventions shared by the terrain's editing, meshing, file and queries,
// and the world-level queries over every terrain.

#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/TerrainComponent.h"

namespace zv {

class World;

inline constexpr uint32_t kTerrainChunkCells = 32;

// Chunks per side for n grid points: the n - 1 cells cut into 32-cell chunks.
constexpr uint32_t terrainChunksPerSide(uint32_t n) { return (n + 30) / kTerrainChunkCells; }
// Metres between neighbouring grid points.
float terrainCellSize(const TerrainComponent& terrain);
// The smallest power of two >= resolution, within [64, 1024]: the flat grid's size.
uint32_t flatTerrainResolution(int32_t resolution);
// A square grid of a × a points brought to n × n: each new point samples the
// old grid at the same fraction of its edge, bilinearly, so corners stay exact.
// Input of another size than a × a (or a < 2) gives a flat grid.
std::vector<float> resampleHeights(const std::vector<float>& heights, uint32_t a, uint32_t n);
// The same for four weight bytes per point, each rounded to the nearest
// integer; input of another size gives the base layer everywhere.
std::vector<uint8_t> resampleSplatWeights(const std::vector<uint8_t>& weights, uint32_t a, uint32_t n);

// Height of the first terrain (pool order) under world (x, z); height is
// left unchanged when none covers the point.
bool terrainHeightAt(World& world, float x, float z, float& height);
// Nearest terrain crossing along the ray within maxDistance; outputs are
// written only on a hit.
bool raycastTerrains(World& world, const Vec3& origin, Vec3 direction, float maxDistance, Vec3& hitPoint,
                     Entity& hitEntity);
// Appends the terrain's surface in world space, one sample every `step` grid
// points; the last row and column are always sampled, so the surface reaches
// the terrain's far edges.
void appendTerrainNavGeometry(World& world, Entity entity, const TerrainComponent& terrain, unsigned step,
                              std::vector<Vec3>& vertices, std::vector<int32_t>& indices);

}  // namespace zv

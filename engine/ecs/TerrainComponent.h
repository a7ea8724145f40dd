#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Math.h"

namespace zv {

struct TerrainGpu;  // owned by the terrain system

struct TerrainLayer {
    std::string texture;  // asset path, empty for none
    Vec3 color{0.35f, 0.5f, 0.2f};
    float tiling = 0.25f;
};

// The four paint layers of a new terrain: grass, earth, rock, snow.
inline std::array<TerrainLayer, 4> makeDefaultTerrainLayers() {
    std::array<TerrainLayer, 4> layers;
    layers[0].color = {0.30f, 0.45f, 0.18f};
    layers[1].color = {0.42f, 0.32f, 0.22f};
    layers[2].color = {0.45f, 0.45f, 0.45f};
    layers[3].color = {0.92f, 0.94f, 0.97f};
    return layers;
}

// Brush tools; the editor places objects itself, so applyBrush ignores PlaceObjects.
enum class TerrainTool : uint8_t { Raise = 0, Lower = 1, Smooth = 2, Flatten = 3, Paint = 4, PlaceObjects = 5 };

struct TerrainBrush {
    TerrainTool tool = TerrainTool::Raise;
    float radius = 8.0f;   // metres
    float strength = 0.5f;
    float height = 0.0f;   // Flatten target, local y
    uint32_t layer = 1;    // Paint target layer
};

// The French label of a tool, "?" for an unknown value.
const char* terrainToolName(TerrainTool tool);

// The grid operations are defined with the terrain system (render/terrain).
struct TerrainComponent {
    std::string file;  // terrain file, empty until first saved
    float size = 128.0f;
    int32_t resolution = 256;  // samples per side
    float roughness = 0.9f;
    std::array<TerrainLayer, 4> layers = makeDefaultTerrainLayers();
    std::vector<float> heights;   // resolution × resolution, row by row
    std::vector<uint8_t> splat;   // four weights per sample
    bool loaded = false;          // run time: false makes the terrain system load or flatten it
    bool modified = false;        // run time
    std::vector<uint8_t> chunkDirty;  // run time: one flag per 32-cell chunk
    bool rebuildAll = true;       // run time
    bool splatDirty = true;       // run time
    bool materialDirty = true;    // run time
    std::shared_ptr<TerrainGpu> gpu;  // run time

    // The grid is present: loaded and resolution × resolution heights.
    bool hasHeights() const;
    // Height at local (x, z), clamped to the grid; 0 without a grid.
    float heightAt(float x, float z) const;
    // One brush application at local (localPos.x, localPos.z).
    void applyBrush(const Vec3& localPos, const TerrainBrush& brush, float dt);
    // Flags the chunks touched by a local rectangle (grown by one cell).
    void markDirty(float minX, float minZ, float maxX, float maxZ);
    // Flat grid at the resolution brought to a power of two in [64, 1024].
    void resetFlat();
};

}  // namespace zv

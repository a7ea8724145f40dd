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
};

}  // namespace zv

#include "editor/UndoSnapshot.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "ecs/TerrainComponent.h"
#include "ecs/World.h"

namespace zv {
namespace {

template <typename T>
std::string_view bytesOf(const std::vector<T>& values) {
    return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)};
}

uint64_t gridHash(int32_t resolution, const std::vector<float>& heights, const std::vector<uint8_t>& splat) {
    const std::hash<std::string_view> hash;
    uint64_t h = hash(bytesOf(heights));
    h ^= hash(bytesOf(splat)) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ (uint64_t(uint32_t(resolution)) * 0xff51afd7ed558ccdull);
}

// Byte equality: a height of -0 is a change like any other.
bool sameGrid(int32_t resolution, const std::vector<float>& heights, const std::vector<uint8_t>& splat,
              const UndoTerrainGrid& grid) {
    return grid.resolution == resolution && bytesOf(grid.heights) == bytesOf(heights) &&
           bytesOf(grid.splat) == bytesOf(splat);
}

}  // namespace

std::vector<EditorUndoTerrain> captureTerrainGrids(World& world,
                                                   const std::vector<std::shared_ptr<const UndoTerrainGrid>>& known) {
    std::vector<EditorUndoTerrain> out;
    world.each<TerrainComponent>([&](Entity e, TerrainComponent& t) {
        // Without a grid the terrain loads its file again, as the text says.
        if (!t.hasHeights()) return;
        EditorUndoTerrain entry;
        entry.uid = world.uid(e);
        entry.modified = t.modified;
        const uint64_t hash = gridHash(t.resolution, t.heights, t.splat);
        for (const auto& grid : known) {
            if (grid && grid->hash == hash && sameGrid(t.resolution, t.heights, t.splat, *grid)) {
                entry.grid = grid;
                break;
            }
        }
        if (!entry.grid) {
            auto grid = std::make_shared<UndoTerrainGrid>();
            grid->resolution = t.resolution;
            grid->heights = t.heights;
            grid->splat = t.splat;
            grid->hash = hash;
            entry.grid = std::move(grid);
        }
        out.push_back(std::move(entry));
    });
    return out;
}

bool sameTerrainGrids(const std::vector<EditorUndoTerrain>& a, const std::vector<EditorUndoTerrain>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].uid != b[i].uid) return false;
        if (a[i].grid == b[i].grid) continue;
        if (!a[i].grid || !b[i].grid) return false;
        const UndoTerrainGrid& g = *a[i].grid;
        if (g.hash != b[i].grid->hash || !sameGrid(g.resolution, g.heights, g.splat, *b[i].grid)) return false;
    }
    return true;
}

std::vector<HeldTerrainGrid> holdTerrainGrids(World& world) {
    std::vector<HeldTerrainGrid> held;
    world.each<TerrainComponent>([&](Entity e, TerrainComponent& t) {
        HeldTerrainGrid h;
        h.entity = e;
        h.uid = world.uid(e);
        h.resolution = t.resolution;
        h.heights = std::move(t.heights);
        h.splat = std::move(t.splat);
        h.loaded = t.loaded;
        h.modified = t.modified;
        held.push_back(std::move(h));
    });
    return held;
}

void returnTerrainGrids(World& world, std::vector<HeldTerrainGrid>& held) {
    for (HeldTerrainGrid& h : held) {
        TerrainComponent* t = world.alive(h.entity) ? world.tryGet<TerrainComponent>(h.entity) : nullptr;
        if (!t) continue;
        t->heights = std::move(h.heights);
        t->splat = std::move(h.splat);
    }
}

void restoreTerrainGrids(World& world, const std::vector<EditorUndoTerrain>& grids,
                         const std::vector<HeldTerrainGrid>& before) {
    std::vector<bool> used(grids.size(), false);
    world.each<TerrainComponent>([&](Entity e, TerrainComponent& t) {
        const uint64_t uid = world.uid(e);
        // Uids read from a file may repeat: each entry serves one terrain, in order.
        size_t i = 0;
        while (i < grids.size() && (used[i] || grids[i].uid != uid)) ++i;
        if (i == grids.size() || !grids[i].grid) return;
        used[i] = true;
        const UndoTerrainGrid& grid = *grids[i].grid;
        bool modified = grids[i].modified;
        for (const HeldTerrainGrid& h : before) {
            if (h.uid != uid) continue;
            const bool same = h.loaded && sameGrid(h.resolution, h.heights, h.splat, grid);
            modified = same ? h.modified : true;
            break;
        }
        t.resolution = grid.resolution;
        t.heights = grid.heights;
        t.splat = grid.splat;
        t.loaded = true;
        t.modified = modified;
        t.chunkDirty.clear();
        t.rebuildAll = t.splatDirty = t.materialDirty = true;
    });
}

}  // namespace zv

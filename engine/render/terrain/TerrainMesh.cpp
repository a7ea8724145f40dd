/*
 * Turns the height grid into chunk meshes on the CPU. takeDirtyChunks picks chunk indices and
 * clears their flags; prepareTerrainChunks splits each index into cx and cz and builds the meshes,
 * in the order asked for. Building only reads the component, possibly from several threads, so the
 * grid must not change until the call returns.
 */
#include "render/terrain/TerrainMesh.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/JobSystem.h"
#include "render/MeshPreparation.h"
#include "render/terrain/TerrainData.h"

namespace zv {

MeshData buildTerrainChunkMesh(const TerrainComponent& t, uint32_t cx, uint32_t cz) {
    MeshData mesh;
    if (!t.hasHeights()) return mesh;
    const uint32_t n = static_cast<uint32_t>(t.resolution);
    if (cx >= terrainChunksPerSide(n) || cz >= terrainChunksPerSide(n)) return mesh;
    const float cell = terrainCellSize(t);
    // With n = 64 there are 63 cells: chunk 0 covers points 0 to 32 and chunk 1 points 32 to 63,
    // so point 32 is in both and the last chunk is one cell short.
    const uint32_t x0 = cx * kTerrainChunkCells, x1 = std::min(x0 + kTerrainChunkCells, n - 1);
    const uint32_t z0 = cz * kTerrainChunkCells, z1 = std::min(z0 + kTerrainChunkCells, n - 1);
    const uint32_t vx = x1 - x0 + 1, vz = z1 - z0 + 1;
    // Texture coordinates run from 0 to 1 over the whole terrain, not per chunk. A grid with n
    // below 2 has no chunks and returned above, so the divisor is not zero.
    const float inv = 1.0f / static_cast<float>(n - 1);
    mesh.vertices.reserve(static_cast<size_t>(vx) * vz);
    mesh.indices.reserve(static_cast<size_t>(vx - 1) * (vz - 1) * 6);
    // Neighbour heights one cell away, clamped at the borders: what heightAt
    // gives there, read straight from the grid.
    const auto h = [&](uint32_t i, uint32_t j) { return t.heights[static_cast<size_t>(j) * n + i]; };
    for (uint32_t j = z0; j <= z1; ++j) {
        const float z = static_cast<float>(j) * cell;
        const uint32_t jm = j > 0 ? j - 1 : 0, jp = std::min(j + 1, n - 1);
        for (uint32_t i = x0; i <= x1; ++i) {
            const float x = static_cast<float>(i) * cell;
            const uint32_t im = i > 0 ? i - 1 : 0, ip = std::min(i + 1, n - 1);
            Vertex v;
            v.position = {x, h(i, j), z};
            // Central difference over two cells, hence 2 × cell for y: heights 0 and 2 on either
            // side in x with 1 m cells give (-2, 2, 0) before normalizing. Neighbours come from
            // the whole grid, so two chunks compute the same normal at a shared point.
            v.normal = normalize(Vec3{h(im, j) - h(ip, j), 2.0f * cell, h(i, jm) - h(i, jp)});
            v.u = static_cast<float>(i) * inv;
            v.v = static_cast<float>(j) * inv;
            v.tangent = makeVec4(normalize(Vec3{v.normal.y, -v.normal.x, 0.0f}), 1.0f);
            mesh.vertices.push_back(v);
        }
    }
    for (uint32_t r = 1; r < vz; ++r)
        for (uint32_t c = 1; c < vx; ++c) {
            // k is the cell's far corner. With vx = 33 the first cell has k = 34 and gives
            // triangles (0, 34, 1) and (0, 33, 34), sharing the diagonal 0 to 34.
            const uint32_t k = r * vx + c;
            mesh.indices.insert(mesh.indices.end(), {k - vx - 1, k, k - vx, k - vx - 1, k - 1, k});
        }
    mesh.computeBounds();
    return mesh;
}

TerrainChunkBuild prepareTerrainChunk(const TerrainComponent& t, uint32_t cx, uint32_t cz, bool levelsOfDetail) {
    TerrainChunkBuild build;
    build.data = buildTerrainChunkMesh(t, cx, cz);
    build.prepared = prepareMesh(build.data, terrainChunkName(cx, cz), "", levelsOfDetail);
    return build;
}

std::vector<TerrainChunkBuild> prepareTerrainChunks(const TerrainComponent& t, const std::vector<uint32_t>& chunks,
                                                    JobSystem* jobs, bool levelsOfDetail) {
    // A negative resolution counts as 0; c is then 0 and the builds stay empty, which also avoids
    // a division by zero.
    const uint32_t c = terrainChunksPerSide(static_cast<uint32_t>(std::max(t.resolution, 0)));
    std::vector<TerrainChunkBuild> builds(chunks.size());
    // Each index writes only its own slot of a vector sized beforehand, so the workers need no
    // lock.
    const auto build = [&](unsigned begin, unsigned end) {
        for (unsigned k = begin; k < end; ++k)
            if (c > 0) builds[k] = prepareTerrainChunk(t, chunks[k] % c, chunks[k] / c, levelsOfDetail);
    };
    if (!jobs || chunks.size() < 2) {
        build(0, static_cast<unsigned>(chunks.size()));
        return builds;
    }
    JobCounter counter;
    jobs->parallelFor(counter, static_cast<unsigned>(chunks.size()), 1, build);
    // The jobs refer to locals of this function, so it must not return before they finish.
    jobs->wait(counter);
    return builds;
}

std::string terrainChunkName(uint32_t cx, uint32_t cz) { return fmt::format("Terrain[{},{}]", cx, cz); }

std::vector<uint32_t> takeDirtyChunks(TerrainComponent& t, uint32_t chunksPerSide) {
    const size_t count = static_cast<size_t>(chunksPerSide) * chunksPerSide;
    if (t.chunkDirty.size() != count) t.chunkDirty.assign(count, 1);
    std::vector<uint32_t> work;
    for (size_t i = 0; i < count; ++i) {
        if (t.rebuildAll || t.chunkDirty[i]) work.push_back(static_cast<uint32_t>(i));
        // Cleared under rebuildAll too, or a flagged chunk would be built again on the next call.
        t.chunkDirty[i] = 0;
    }
    t.rebuildAll = false;
    return work;
}

}  // namespace zv

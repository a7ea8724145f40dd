/*
 * Builds meshes for single terrain chunks and compares them with the height field they are sampled
 * from. The tests fill the height array of a small terrain, call buildTerrainChunkMesh for chosen
 * chunk coordinates, and use heightAt as the reference for surface shape and normals. A last test
 * sends a list of chunk indices through prepareTerrainChunks with a job system and expects the
 * same geometry as building each chunk alone. Heights are stored row by row, so point (i, j) is at
 * j * resolution + i.
 */
#include <gtest/gtest.h>

#include "core/JobSystem.h"
#include "render/terrain/TerrainData.h"
#include "render/terrain/TerrainMesh.h"

namespace zv {
namespace {

TerrainComponent flatTerrain(int32_t n, float size) {
    TerrainComponent t;
    t.resolution = n;
    t.size = size;
    t.resetFlat();
    return t;
}

TEST(TerrainMesh, ChunkCountsAndSizes) {
    // A chunk spans 32 cells, and n points make n - 1 cells, rounded up to whole chunks. So 64
    // points (63 cells) and 65 points (64 cells) both need 2 chunks.
    EXPECT_EQ(terrainChunksPerSide(256), 8u);
    EXPECT_EQ(terrainChunksPerSide(64), 2u);
    EXPECT_EQ(terrainChunksPerSide(1024), 32u);
    EXPECT_EQ(terrainChunksPerSide(65), 2u);
    EXPECT_EQ(terrainChunksPerSide(1025), 32u);

    const TerrainComponent t = flatTerrain(256, 128.0f);
    const MeshData inner = buildTerrainChunkMesh(t, 3, 6);
    EXPECT_EQ(inner.vertices.size(), 33u * 33u);
    EXPECT_EQ(inner.indices.size(), 32u * 32u * 6u);
    // The last chunk starts at point 7 * 32 = 224 and the grid ends at 255, leaving 32 points and
    // 31 cells per side instead of 33 and 32.
    const MeshData last = buildTerrainChunkMesh(t, 7, 7);  // points 224..255
    EXPECT_EQ(last.vertices.size(), 32u * 32u);
    EXPECT_EQ(last.indices.size(), 31u * 31u * 6u);
    // Valid chunk coordinates are 0 to 7 here; one past the end gives an empty mesh.
    EXPECT_TRUE(buildTerrainChunkMesh(t, 8, 0).vertices.empty());
    EXPECT_EQ(terrainChunkName(7, 2), "Terrain[7,2]");

    for (const Vertex& v : inner.vertices) {
        ASSERT_EQ(v.normal, (Vec3{0, 1, 0}));
        ASSERT_EQ(v.tangent, (Vec4{1, 0, 0, 1}));
    }
    // 256 points span 255 cells, so the spacing is 128 / 255. Chunk (3, 6) begins at point (96,
    // 192), and positions count from the terrain's corner, not the chunk's.
    const float cell = 128.0f / 255.0f;
    EXPECT_FLOAT_EQ(inner.vertices[0].position.x, 96 * cell);
    EXPECT_FLOAT_EQ(inner.vertices[0].position.z, 192 * cell);
    EXPECT_FLOAT_EQ(inner.vertices[0].u, 96.0f / 255.0f);
    EXPECT_FLOAT_EQ(inner.vertices[0].v, 192.0f / 255.0f);
    EXPECT_FLOAT_EQ(last.bounds.max.x, 128.0f);
}

// Every triangle's centroid lies on the height field, so the mesh splits each
// cell along the same diagonal as heightAt, and neighbouring chunks meet.
TEST(TerrainMesh, TrianglesFollowHeightField) {
    // 64 points over 63 units give a spacing of exactly 1, so a position equals its grid index and
    // the x - 1 and x + 1 samples below land on neighbouring points.
    TerrainComponent t = flatTerrain(64, 63.0f);
    // The pattern bends cells so that a wrong diagonal shows. The first cell has corners 0, 2, 3
    // and 0: its middle is at 0 along one diagonal and 2.5 along the other.
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            t.heights[static_cast<size_t>(j) * 64 + i] = static_cast<float>((i * 7 + j * 13) % 5);
    for (uint32_t c = 0; c < 4; ++c) {
        const MeshData m = buildTerrainChunkMesh(t, c % 2, c / 2);
        ASSERT_FALSE(m.indices.empty());
        for (size_t k = 0; k < m.indices.size(); k += 3) {
            const Vec3 a = m.vertices[m.indices[k]].position, b = m.vertices[m.indices[k + 1]].position,
                       d = m.vertices[m.indices[k + 2]].position;
            const Vec3 centre = (a + b + d) / 3.0f;
            ASSERT_NEAR(centre.y, t.heightAt(centre.x, centre.z), 1e-4f);
            ASSERT_GT(cross(b - a, d - a).y, 0.0f) << "triangles face up";
        }
    }
    // Normals are the central differences of heightAt, clamped at the borders.
    for (uint32_t c = 0; c < 4; ++c) {
        const MeshData m = buildTerrainChunkMesh(t, c % 2, c / 2);
        for (const Vertex& v : m.vertices) {
            const float x = v.position.x, z = v.position.z;
            // The 2 is the distance between the two samples. It stays 2 at a border, where one
            // sample is clamped to the edge, so the slope there comes out halved.
            const Vec3 n = normalize(Vec3{t.heightAt(x - 1, z) - t.heightAt(x + 1, z), 2.0f,
                                          t.heightAt(x, z - 1) - t.heightAt(x, z + 1)});
            ASSERT_NEAR(v.normal.x, n.x, 1e-5f);
            ASSERT_NEAR(v.normal.y, n.y, 1e-5f);
            ASSERT_NEAR(v.normal.z, n.z, 1e-5f);
        }
    }
    // A slope along x tilts the normal towards -x and the tangent down the slope.
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) t.heights[static_cast<size_t>(j) * 64 + i] = static_cast<float>(i);
    // Row 5, column 5 of a chunk 33 points wide, away from the borders. The height difference is 4
    // - 6 = -2, so the normal is (-2, 2, 0) normalized.
    const Vertex v = buildTerrainChunkMesh(t, 0, 0).vertices[33 * 5 + 5];
    EXPECT_NEAR(v.normal.x, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(v.normal.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(v.tangent.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(v.tangent.y, std::sqrt(0.5f), 1e-5f);
}

TEST(TerrainMesh, WorkersBuildTheSameMeshes) {
    TerrainComponent t = flatTerrain(200, 100.0f);  // 256 points, 8 chunks per side
    for (size_t i = 0; i < t.heights.size(); ++i) t.heights[i] = static_cast<float>(i % 17) * 0.1f;
    std::vector<uint32_t> chunks;
    // Gives 0, 1, 3, 5 and so on up to 63. The gaps make a chunk's index differ from its place in
    // the list, so results must follow the order of the request.
    for (uint32_t k = 0; k < 64; k += 1 + k % 2) chunks.push_back(k);
    JobSystem jobs(3);
    const std::vector<TerrainChunkBuild> parallel = prepareTerrainChunks(t, chunks, &jobs);
    ASSERT_EQ(parallel.size(), chunks.size());
    for (size_t k = 0; k < chunks.size(); ++k) {
        // An index counts along x first: 13 is chunk (5, 1).
        const MeshData one = buildTerrainChunkMesh(t, chunks[k] % 8, chunks[k] / 8);
        ASSERT_EQ(parallel[k].data.indices, one.indices);
        ASSERT_EQ(parallel[k].data.vertices.size(), one.vertices.size());
        for (size_t v = 0; v < one.vertices.size(); ++v)
            ASSERT_EQ(parallel[k].data.vertices[v].position, one.vertices[v].position);
        const PreparedMesh& prepared = parallel[k].prepared;
        ASSERT_TRUE(prepared.usable);
        EXPECT_EQ(prepared.mesh.name, terrainChunkName(chunks[k] % 8, chunks[k] / 8));
        EXPECT_EQ(prepared.combinedIndices, prepareMesh(one, "", "").combinedIndices) << chunks[k];
    }
}

}  // namespace
}  // namespace zv

/*
 * Checks the CPU side of the terrain: the height grid, the brush that edits it, the dirty flags an
 * edit leaves behind, and the queries that read the grid back through a World. Most tests build a
 * flat grid whose cell is exactly 1 m, such as 64 points over 63 m, so a position in metres is
 * also a grid index and the expected values can be worked out by hand. The tests that use a World
 * call updateTransforms before they query it, because results are expected in world space.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "render/terrain/TerrainData.h"
#include "render/terrain/TerrainMesh.h"

namespace zv {
namespace {

// A flat grid of n points per side, `size` metres wide.
TerrainComponent makeTerrain(int32_t n, float size) {
    TerrainComponent t;
    t.resolution = n;
    // Points sit on both edges, so a cell is size / (n - 1) wide: 64 points over 63 m give 1 m
    // cells.
    t.size = size;
    t.heights.assign(static_cast<size_t>(n) * n, 0.0f);
    t.splat.assign(static_cast<size_t>(n) * n * 4, 0);
    // Each point has four weights; the first layer takes the full 255 and the others stay at 0.
    for (size_t i = 0; i < t.heights.size(); ++i) t.splat[i * 4] = 255;
    t.loaded = true;
    return t;
}

// Rows run along z, so point (1, 2) of a 4-point grid is entry 2 * 4 + 1 = 9. The cast comes first
// so that the product is computed in size_t.
float& H(TerrainComponent& t, int i, int j) { return t.heights[static_cast<size_t>(j) * t.resolution + i]; }

// Sizes between powers of two go up (100 gives 128) and the result is held between 64 and 1024:
// 513 rounds up to 1024, 2000 is cut down to it, and both 0 and -5 give 64.
TEST(TerrainData, ResetFlatBringsResolutionToPowerOfTwo) {
    const struct {
        int32_t in;
        int32_t out;
    } cases[] = {{100, 128}, {2000, 1024}, {0, 64}, {-5, 64}, {64, 64}, {513, 1024}, {256, 256}};
    for (const auto& c : cases) {
        TerrainComponent t;
        t.resolution = c.in;
        t.resetFlat();
        EXPECT_EQ(t.resolution, c.out) << c.in;
        ASSERT_TRUE(t.hasHeights());
        EXPECT_EQ(t.splat.size(), t.heights.size() * 4);
        EXPECT_EQ(t.splat[0], 255);
        EXPECT_EQ(t.splat[1], 0);
        EXPECT_TRUE(t.modified && t.rebuildAll && t.splatDirty && t.materialDirty);
    }
}

TEST(TerrainData, HeightAtMatchesGridAtAndBetweenSamples) {
    TerrainComponent t = makeTerrain(4, 3.0f);  // cell 1 m
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) H(t, i, j) = static_cast<float>(i * 10 + j);
    // These four corners of cell (1, 1) rise by 1 along x and are level along z, so both triangles
    // of the cell must return the fraction along x: 0.25 at x = 1.25 and 0.75 at x = 1.75.
    H(t, 1, 1) = 0;
    H(t, 2, 1) = 1;
    H(t, 1, 2) = 0;
    H(t, 2, 2) = 1;
    // Positions off the grid read the nearest border point: (-5, -5) gives the corner value 0 and
    // (50, 50) gives 33. A NaN x reads 0, as x = 0 would here.
    const struct {
        float x, z, expected;
    } cases[] = {
        {0, 0, 0},          {3, 0, 30},          {0, 3, 3},       {3, 3, 33},
        {-5, -5, 0},        {50, 50, 33},        {2, 0, 20},      {0.5f, 0, 5},
        {1.25f, 1.75f, 0.25f},  // fx < fz: the (i, j+1) triangle
        {1.75f, 1.25f, 0.75f},  // fx >= fz: the (i+1, j) triangle
        {1.5f, 1.5f, 0.5f},     // on the diagonal
        {NAN, 0, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(t.heightAt(c.x, c.z), c.expected, 1e-5f) << c.x << "," << c.z;

    TerrainComponent none;
    EXPECT_FALSE(none.hasHeights());
    EXPECT_EQ(none.heightAt(1, 1), 0.0f);
}

// The weight falls from 1 at the centre to 0 at the radius along half a cosine wave. At 5 m out of
// 10 it is 0.5 * (1 + cos(pi / 2)) = 0.5, which is what points (69, 64) and (64, 59) check along x
// and z. Point (74, 64) lies exactly on the rim and must stay at 0.
TEST(TerrainData, RaiseFollowsCosineProfile) {
    TerrainComponent t = makeTerrain(128, 127.0f);
    TerrainBrush b;
    b.tool = TerrainTool::Raise;
    b.radius = 10;
    b.strength = 2;
    t.applyBrush({64, 0, 64}, b, 0.1f);
    EXPECT_NEAR(H(t, 64, 64), 1.0f, 1e-5f);
    EXPECT_NEAR(H(t, 69, 64), 0.5f, 1e-5f);
    EXPECT_NEAR(H(t, 64, 59), 0.5f, 1e-5f);
    EXPECT_EQ(H(t, 74, 64), 0.0f);
    EXPECT_EQ(H(t, 64, 80), 0.0f);
    // Starts at 1 because one stroke is already in: 20 strokes of 1 m each add up to 20.
    for (int k = 1; k < 20; ++k) t.applyBrush({64, 0, 64}, b, 0.1f);
    EXPECT_NEAR(H(t, 64, 64), 20.0f, 1e-3f);
    EXPECT_TRUE(t.modified);

    b.tool = TerrainTool::Lower;
    t.applyBrush({64, 0, 64}, b, 0.1f);
    EXPECT_NEAR(H(t, 64, 64), 19.0f, 1e-3f);
}

TEST(TerrainData, FlattenSmoothAndBorders) {
    TerrainComponent t = makeTerrain(64, 63.0f);
    TerrainBrush b;
    b.tool = TerrainTool::Flatten;
    b.height = 4;
    b.radius = 3;
    b.strength = 1;
    // Strength 1 over a step of 1 reaches the target height at once, so the centre is 4 after a
    // single stroke.
    t.applyBrush({10, 0, 10}, b, 1.0f);
    EXPECT_FLOAT_EQ(H(t, 10, 10), 4.0f);

    // Smoothing a corner averages the four points that exist there.
    TerrainComponent c = makeTerrain(64, 63.0f);
    H(c, 0, 0) = 8;
    b.tool = TerrainTool::Smooth;
    // With 1 m cells, half a metre reaches the corner point alone, which gives (8 + 0 + 0 + 0) / 4
    // = 2.
    b.radius = 0.5f;
    c.applyBrush({0, 0, 0}, b, 1.0f);
    EXPECT_FLOAT_EQ(H(c, 0, 0), 2.0f);

    // A brush wholly outside is clamped to the border points it still reaches.
    TerrainComponent o = makeTerrain(64, 63.0f);
    b.tool = TerrainTool::Raise;
    b.radius = 5;
    // The centre is 3 m outside the left border and the radius is 5 m, so point (0, 20) is still
    // within reach, while (1, 30) is more than 10 m away.
    o.applyBrush({-3, 0, 20}, b, 1.0f);
    EXPECT_GT(H(o, 0, 20), 0.0f);
    EXPECT_EQ(H(o, 1, 30), 0.0f);

    // Nothing for a grid-less terrain, PlaceObjects, a zero radius or a NaN position.
    TerrainComponent untouched = makeTerrain(64, 63.0f);
    TerrainBrush p = b;
    p.tool = TerrainTool::PlaceObjects;
    untouched.applyBrush({10, 0, 10}, p, 1.0f);
    // Copied from b again to bring the Raise tool back, which leaves the zero radius as the only
    // reason for the stroke to do nothing.
    p = b;
    p.radius = 0;
    untouched.applyBrush({10, 0, 10}, p, 1.0f);
    untouched.applyBrush({NAN, 0, 10}, b, 1.0f);
    EXPECT_FALSE(untouched.modified);
    for (float h : untouched.heights) ASSERT_EQ(h, 0.0f);
}

TEST(TerrainData, PaintKeepsWeightsSummingTo255) {
    const struct {
        float strength;  // dt 1, radius large: w is 1 at the centre point
        // A layer past the last one is brought down to it: 7 must paint the fourth weight, not a
        // byte that belongs to another point.
        uint32_t layer;
        std::array<uint8_t, 4> expected;
    } cases[] = {
        {1.0f, 2, {0, 0, 255, 0}},
        {0.5f / 3.0f, 1, {128, 128, 0, 0}},
        {1.0f, 7, {0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        TerrainComponent t = makeTerrain(64, 63.0f);
        // Cleared first, so that the check after the stroke can only pass if the stroke itself set
        // the flag.
        t.splatDirty = false;
        TerrainBrush b;
        b.tool = TerrainTool::Paint;
        b.radius = 4;
        b.strength = c.strength;
        b.layer = c.layer;
        t.applyBrush({20, 0, 20}, b, 1.0f);
        // Point (20, 20) of a grid 64 points wide is entry 1300, so its four weights start at byte
        // 5200.
        const uint8_t* s = &t.splat[(20 * 64 + 20) * 4];
        EXPECT_EQ((std::array<uint8_t, 4>{s[0], s[1], s[2], s[3]}), c.expected) << c.layer;
        EXPECT_TRUE(t.splatDirty);
        EXPECT_TRUE(t.modified);
        EXPECT_TRUE(t.chunkDirty.empty()) << "painting rebuilds no mesh";
    }
}

// Eight chunks over 256 cells hold 32 cells each, and chunk (cx, cz) has the index cz * 8 + cx.
// Neighbours share the points on their common border, so changing such a point must mark both, or
// their meshes would stop meeting there. takeDirtyChunks also empties the list it returns, which
// is why each call reports only the strokes made since the previous one.
TEST(TerrainData, BrushMarksOnlyTouchedChunks) {
    TerrainComponent t = makeTerrain(257, 256.0f);  // cell 1 m, 8 × 8 chunks
    (void)takeDirtyChunks(t, 8);                    // the first full build
    TerrainBrush b;
    b.radius = 4;
    t.applyBrush({112, 0, 112}, b, 0.1f);  // well inside chunk (3, 3)
    EXPECT_EQ(takeDirtyChunks(t, 8), std::vector<uint32_t>{3 * 8 + 3});
    t.applyBrush({100, 0, 112}, b, 0.1f);  // reaches point 96, shared with chunk 2
    EXPECT_EQ(takeDirtyChunks(t, 8), (std::vector<uint32_t>{3 * 8 + 2, 3 * 8 + 3}));
    t.applyBrush({64, 0, 10}, b, 0.1f);  // on the border of chunks 1 and 2 along x
    EXPECT_EQ(takeDirtyChunks(t, 8), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(takeDirtyChunks(t, 8).empty());
    t.rebuildAll = true;
    EXPECT_EQ(takeDirtyChunks(t, 8).size(), 64u);
}

TEST(TerrainData, WorldHeightQueries) {
    World world;
    const Entity a = world.create("A", {10, 2, 10});
    TerrainComponent& ta = world.add<TerrainComponent>(a, makeTerrain(64, 63.0f));
    // The heights are filled in before the second terrain is added, so nothing here relies on this
    // reference outliving that add.
    for (float& h : ta.heights) h = 1;
    const Entity b = world.create("B", {40, 5, 40});
    world.add<TerrainComponent>(b, makeTerrain(64, 63.0f));
    world.updateTransforms();

    float h = -99;
    EXPECT_FALSE(terrainHeightAt(world, 0, 0, h));
    // A failed query leaves the output as the caller set it.
    EXPECT_EQ(h, -99);
    ASSERT_TRUE(terrainHeightAt(world, 20, 20, h));
    EXPECT_FLOAT_EQ(h, 3.0f);
    ASSERT_TRUE(terrainHeightAt(world, 50, 50, h));  // both cover it: the first answers
    // The value is A's grid height of 1 plus its entity's y of 2; B would have answered 5.
    EXPECT_FLOAT_EQ(h, 3.0f);
    ASSERT_TRUE(terrainHeightAt(world, 10 + 63, 10, h));  // exactly on the far border
    EXPECT_FALSE(terrainHeightAt(world, 10 + 63.001f, 10, h));
}

TEST(TerrainData, RaycastHitsHeightField) {
    World world;
    const Entity e = world.create("T");
    TerrainComponent& t = world.add<TerrainComponent>(e, makeTerrain(64, 63.0f));
    world.updateTransforms();
    Vec3 hit;
    Entity who;
    const float step = 0.5f;

    ASSERT_TRUE(raycastTerrains(world, {20, 50, 20}, {0, -1, 0}, 200, hit, who));
    EXPECT_EQ(who, e);
    // The hit may lie on the surface or slightly under it, but not above it. The depth allowed by
    // the next check is 0.5 / 65536 * 4, about 0.00003 m.
    EXPECT_GE(50.0f - hit.y, 50.0f);
    EXPECT_LE(50.0f - hit.y - 50.0f, step / 65536.0f * 4.0f);
    // The surface is 50 m below the origin, beyond the 40 m limit.
    EXPECT_FALSE(raycastTerrains(world, {20, 50, 20}, {0, -1, 0}, 40, hit, who));

    // Horizontal, 1 m below the surface, from outside: the hit is on the border.
    for (float& h : t.heights) h = 2;
    ASSERT_TRUE(raycastTerrains(world, {-10, 1, 30}, {1, 0, 0}, 100, hit, who));
    EXPECT_NEAR(hit.x, 0.0f, step);
    // Under the whole terrain: nothing.
    EXPECT_FALSE(raycastTerrains(world, {20, -1, 20}, {0.3f, 0, 1}, 100, hit, who));
    // Slanted onto a slope: the hit lies on the height field.
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) H(t, i, j) = static_cast<float>(i) * 0.25f;
    // With height 0.25 * x, the ray meets the slope where 30 - s = 0.25 * (5 + s), so s = 23 and
    // the hit is near (28, 7, 16.5). The direction is not of unit length.
    ASSERT_TRUE(raycastTerrains(world, {5, 30, 5}, {1, -1, 0.5f}, 200, hit, who));
    EXPECT_NEAR(hit.y, t.heightAt(hit.x, hit.z), 1e-3f);
    // A zero direction and an endless distance both end.
    EXPECT_FALSE(raycastTerrains(world, {5, 30, 5}, {0, 0, 0}, 100, hit, who));
    EXPECT_FALSE(raycastTerrains(world, {5, 30, 5}, {0, 1, 0}, INFINITY, hit, who));
}

// The terrain at y = 10 is met after 40 m and the one at y = 0 after 50 m. The lower one is
// created first, so returning the first terrain hit, as the height query does, would fail here.
TEST(TerrainData, RaycastPicksNearestOfOverlappingTerrains) {
    World world;
    const Entity low = world.create("Bas");
    world.add<TerrainComponent>(low, makeTerrain(64, 63.0f));
    const Entity high = world.create("Haut", {0, 10, 0});
    world.add<TerrainComponent>(high, makeTerrain(64, 63.0f));
    world.updateTransforms();
    Vec3 hit;
    Entity who;
    ASSERT_TRUE(raycastTerrains(world, {20, 50, 20}, {0, -1, 0}, 200, hit, who));
    EXPECT_EQ(who, high);
    EXPECT_NEAR(hit.y, 10.0f, 1e-3f);
}

// A step of 2 over 256 points visits 0, 2, ... 254 and would miss index 255, so the last row and
// column are added: 129 samples per side. The raised corner at (255, 255) proves that they are
// taken from the grid's true edge, at local 255 plus the entity's offset.
TEST(TerrainData, NavGeometryReachesLastRowAndColumn) {
    World world;
    const Entity e = world.create("T", {1, 2, 3});
    TerrainComponent t = makeTerrain(256, 255.0f);
    H(t, 255, 255) = 7;
    // One vertex is already present, so the new indices must be shifted by 1; an index of 0 would
    // point into geometry appended earlier.
    std::vector<Vec3> v{{0, 0, 0}};
    std::vector<int32_t> idx;
    world.updateTransforms();
    appendTerrainNavGeometry(world, e, t, 2, v, idx);
    ASSERT_EQ(v.size(), 1u + 129u * 129u);
    EXPECT_EQ(idx.size(), 128u * 128u * 6u);
    const Vec3 last = v.back();
    EXPECT_FLOAT_EQ(last.x, 256.0f);
    EXPECT_FLOAT_EQ(last.y, 9.0f);
    EXPECT_FLOAT_EQ(last.z, 258.0f);
    for (int32_t i : idx) ASSERT_TRUE(i >= 1 && i < static_cast<int32_t>(v.size()));

    // Step 1 (or 0) samples every point.
    v.clear();
    idx.clear();
    appendTerrainNavGeometry(world, e, makeTerrain(65, 64.0f), 0, v, idx);
    EXPECT_EQ(v.size(), 65u * 65u);
    EXPECT_EQ(idx.size(), 64u * 64u * 6u);
}

TEST(TerrainData, ToolNames) {
    EXPECT_STREQ(terrainToolName(TerrainTool::Raise), "Monter");
    EXPECT_STREQ(terrainToolName(TerrainTool::PlaceObjects), "Placer des objets");
    // A value outside the named tools still yields a printable string.
    EXPECT_STREQ(terrainToolName(static_cast<TerrainTool>(9)), "?");
}

}  // namespace
}  // namespace zv

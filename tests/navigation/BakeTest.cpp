// The bake: what the static input is, its change hash, the tile grid, and
// every way a bake ends without a mesh.

#include "navigation/NavTestSupport.h"

namespace zv::test {
namespace {

using Bake = NavWorld;

// The floor box has 6 faces of 2 triangles, hence 12. Its 14 m side fits in one 16 m tile, and a
// single tile needs no index bits, hence tileBits 0.
TEST_F(Bake, StaticBoxFloorGivesOneTileFromTwelveTriangles) {
    floor();
    // Has to exist before the bake to catch the lines it logs.
    LogCapture log;
    ASSERT_TRUE(navigation.bake(world));
    EXPECT_TRUE(navigation.hasNavMesh());
    EXPECT_EQ(navigation.tileCount, 1u);
    EXPECT_EQ(navigation.tileBits, 0u);
    EXPECT_EQ(navigation.inputTriangleCount, 12u);
    EXPECT_GT(navigation.polyCount, 0u);
    // Three corner points are stored for each debug triangle, without sharing.
    EXPECT_EQ(navigation.debugTriangles.size(), navigation.debugTriangleCount * 3u);
    ASSERT_FALSE(navigation.debugTriangles.empty());
    EXPECT_NEAR(navigation.debugTriangles[0].y, 0.05f, 0.2f) << "on the floor's top, raised";
    EXPECT_TRUE(log.contains("Navigation : 1 tuile(s), ")) << log.text();
    EXPECT_TRUE(log.contains(" ms (12 triangles du décor)")) << log.text();
}

// Walks a table of bodies, each baked alone in a cleared world. For the rows with 0 triangles the
// bake has to return false and log that no static object was found.
TEST_F(Bake, WhatCountsAsStaticInput) {
    struct Case {
        const char* what;
        // Values of RigidBodyComponent::type as the rows use them: 0 static, 1 dynamic, 2
        // kinematic.
        uint8_t type;
        bool sensor, collider;
        uint32_t triangles;  // 0: nothing gathered
    } cases[] = {
        {"static box", 0, false, true, 12},
        {"static body without collider or mesh: a unit box", 0, false, false, 12},
        {"dynamic", 1, false, true, 0},
        {"kinematic", 2, false, true, 0},
        {"static sensor", 0, true, true, 0},
    };
    // Small agents and islands, so that a unit box stays walkable.
    navigation.settings.agentRadius = 0.05f;
    navigation.settings.regionMinSize = 0;
    // The unit box's top is 1 m wide, so this gives it 10 cells a side.
    navigation.settings.cellSize = 0.1f;
    for (const Case& c : cases) {
        // Without this the boxes of earlier rows would add to the triangle count.
        world.clear();
        const Entity e = world.create("Corps", {0, 0, 0});
        RigidBodyComponent& rb = world.add<RigidBodyComponent>(e);
        rb.type = c.type;
        rb.sensor = c.sensor;
        if (c.collider) world.add<ColliderComponent>(e).halfExtents = {5, 0.5f, 5};
        LogCapture log;
        // The return value follows the input: true for the rows that gather triangles, false for
        // the others.
        EXPECT_EQ(navigation.bake(world), c.triangles > 0) << c.what;
        EXPECT_EQ(navigation.inputTriangleCount, c.triangles) << c.what;
        if (c.triangles == 0)
            EXPECT_TRUE(log.contains("aucun objet statique (corps rigide statique, terrain) pour le navmesh")) << c.what;
    }
    // A sphere collider: 70 points, 120 triangles.
    world.clear();
    const Entity s = world.create("Boule");
    world.add<RigidBodyComponent>(s).type = 0;
    ColliderComponent& col = world.add<ColliderComponent>(s);
    col.shape = 1;
    col.radius = 4;
    // The result is left unchecked on purpose of this case: only the number of gathered triangles
    // matters, not whether a sphere leaves walkable ground.
    navigation.bake(world);
    EXPECT_EQ(navigation.inputTriangleCount, 120u);
}

// A bake that found nothing does not count as done: the second call tries again although the world
// is the same, and so warns again. Compare EnsureBakedBakesOnlyWhenTheInputChanges, where a
// successful bake is kept.
TEST_F(Bake, NoStaticGeometryWarnsAtEveryEnsureBaked) {
    LogCapture log;
    navigation.ensureBaked(world);
    navigation.ensureBaked(world);
    EXPECT_EQ(log.count("aucun objet statique"), 2u);
    EXPECT_FALSE(navigation.hasNavMesh());
}

TEST_F(Bake, SlopesTooSteepLeaveNoWalkableArea) {
    // Every face of a box turned 45° about z slopes by 45°.
    staticBox({0, 0, 0}, {3, 3, 3}, quatFromAxisAngle({0, 0, 1}, 0.25f * kPi));
    // Below the 45° of the faces. The triangles are gathered but none is walkable, which has its
    // own message, distinct from the one for a world without static objects.
    navigation.settings.agentMaxSlope = 30;
    LogCapture log;
    EXPECT_FALSE(navigation.bake(world));
    EXPECT_TRUE(log.contains("Navigation : aucune zone praticable (pente, hauteur libre ?)")) << log.text();
    EXPECT_FALSE(navigation.hasNavMesh());
    EXPECT_EQ(navigation.tileCount, 0u);
}

// ensureBaked compares the hash of the current input with the one stored by the last bake. The log
// line with "tuile(s)" comes once per successful bake, so counting it counts the bakes.
TEST_F(Bake, EnsureBakedBakesOnlyWhenTheInputChanges) {
    const Entity f = floor();
    const Entity post = world.create("Poteau", {2, 0.5f, 0});
    world.add<RigidBodyComponent>(post).type = 0;
    ColliderComponent& c = world.add<ColliderComponent>(post);
    c.shape = 2;
    c.radius = 0.3f;
    LogCapture log;
    navigation.ensureBaked(world);
    navigation.ensureBaked(world);
    EXPECT_EQ(log.count("tuile(s)"), 1u) << "unchanged: one bake";

    // The stored hash of the last bake. inputHashOf works out the current one without baking: the
    // count is still only 2 after the next ensureBaked, despite the calls in between.
    const uint64_t before = navigation.inputHash;
    world.get<ColliderComponent>(post).radius = 0.4f;
    EXPECT_NE(navigation.inputHashOf(world), before) << "collider radius";
    // Putting the old radius back must give the old hash, so it depends on the values and not on
    // how often they were edited.
    world.get<ColliderComponent>(post).radius = 0.3f;
    EXPECT_EQ(navigation.inputHashOf(world), before);
    world.get<TransformComponent>(f).position.x += 0.1f;
    EXPECT_NE(navigation.inputHashOf(world), before) << "a static body moved";
    navigation.ensureBaked(world);
    EXPECT_EQ(log.count("tuile(s)"), 2u);
    // The world has not changed since the second bake, so only the cleared hash can cause the
    // third.
    navigation.inputHash = 0;  // what an edit of the settings does
    navigation.ensureBaked(world);
    EXPECT_EQ(log.count("tuile(s)"), 3u);
}

// The geometry of a shape 3 collider comes from the entity's mesh renderer, whose handle is looked
// up in the fixture's mesh table at bake time.
TEST_F(Bake, MeshCollidersUseTheLiveMeshAndHashItsSwap) {
    NavTestMesh quad;
    quad.positions = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    // Both triangles are wound to face up: for 0, 2, 1 the product (p2 - p0) × (p1 - p0) is (0,
    // 100, 0). The reverse order would make the floor face down.
    quad.indices = {0, 2, 1, 0, 3, 2};
    quad.bounds = {{-5, 0, -5}, {5, 0, 5}};
    // The table is keyed by the handle's value(), as in the fixture's lookup, and holds a copy, so
    // cutting quad down afterwards leaves this entry with two triangles.
    meshes[MeshHandle{0, 1}.value()] = quad;
    quad.indices.resize(3);
    meshes[MeshHandle{1, 1}.value()] = quad;
    const Entity e = world.create("Sol");
    world.add<RigidBodyComponent>(e).type = 0;
    world.add<ColliderComponent>(e).shape = 3;
    world.add<MeshRendererComponent>(e).mesh = MeshHandle{0, 1};
    ASSERT_TRUE(navigation.bake(world));
    EXPECT_EQ(navigation.inputTriangleCount, 2u);
    const uint64_t first = navigation.inputHash;
    world.get<MeshRendererComponent>(e).mesh = MeshHandle{1, 1};
    EXPECT_NE(navigation.inputHashOf(world), first) << "another mesh";
    // No entry has this handle, so the lookup returns nullopt and the only static body contributes
    // no triangles.
    world.get<MeshRendererComponent>(e).mesh = MeshHandle{7, 3};  // stale
    EXPECT_FALSE(navigation.bake(world)) << "a stale mesh adds nothing";
    EXPECT_EQ(navigation.inputTriangleCount, 0u);
}

TEST_F(Bake, DamagedInputIsDroppedNotBuilt) {
    NavTestMesh broken;
    broken.positions = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    // Valid indices are 0 to 3. Only the triangle that uses 99 is dropped; the other still makes a
    // navmesh, so the bake succeeds with 1 triangle and a warning.
    broken.indices = {0, 2, 1, 0, 3, 99};  // the second triangle names a missing vertex
    meshes[MeshHandle{0, 1}.value()] = broken;
    const Entity e = world.create("Sol");
    world.add<RigidBodyComponent>(e).type = 0;
    world.add<ColliderComponent>(e).shape = 3;
    world.add<MeshRendererComponent>(e).mesh = MeshHandle{0, 1};
    LogCapture log;
    ASSERT_TRUE(navigation.bake(world));
    EXPECT_EQ(navigation.inputTriangleCount, 1u);
    EXPECT_TRUE(log.contains("Navigation : indices de maillage invalides ignorés")) << log.text();

    // A position that is not finite fails the whole bake, and the navmesh from the successful bake
    // above is gone afterwards.
    world.get<TransformComponent>(e).position.x = NAN;
    EXPECT_FALSE(navigation.bake(world));
    EXPECT_FALSE(navigation.hasNavMesh());
    EXPECT_TRUE(log.contains("ERREUR")) << log.text();
}

// tileBitsFor gives the smallest number of bits that can number the tiles, capped at 14: 3 tiles
// need 2 bits (2^2 = 4), 16384 is exactly 2^14, and 20000 would need 15 but gets 14.
TEST_F(Bake, TileBitsAndTheTileLimit) {
    EXPECT_EQ(Navigation::tileBitsFor(1), 0u);
    EXPECT_EQ(Navigation::tileBitsFor(3), 2u);
    EXPECT_EQ(Navigation::tileBitsFor(16384), 14u);
    EXPECT_EQ(Navigation::tileBitsFor(20000), 14u);

    // 40 m by 14 m at 16 m a tile side: 3 by 1.
    staticBox({0, -0.5f, 0}, {20, 0.5f, 7});
    ASSERT_TRUE(navigation.bake(world));
    // Three tiles: 40 / 16 = 2.5 rounds up to 3 along x, and 14 / 16 to 1 along z.
    EXPECT_EQ(navigation.tileBits, 2u);
    EXPECT_EQ(navigation.tileCount, 3u);

    // 0.05 m cells, 16 a tile: 113 × 145 = 2^14 + 1 tiles are refused whole.
    world.clear();
    navigation.settings.cellSize = 0.05f;
    // A tile is now 16 × 0.05 = 0.8 m wide. The 90 m by 115.6 m box below gives 112.5 and 144.5
    // tiles, rounded up to 113 and 145: one tile more than 14 bits can number.
    navigation.settings.tileSize = 16;
    staticBox({0, -0.5f, 0}, {45.0f, 0.5f, 57.8f});
    LogCapture log;
    EXPECT_FALSE(navigation.bake(world));
    EXPECT_FALSE(navigation.hasNavMesh());
    EXPECT_EQ(navigation.tileCount, 0u);
    EXPECT_TRUE(log.contains("ERREUR")) << log.text();
    EXPECT_TRUE(log.contains("16385 tuiles")) << log.text();
    // A huge world at the smallest cells is refused before anything is allocated.
    world.clear();
    // Still 0.8 m a tile: 2,000,000 / 0.8 = 2.5 million tiles a side, about 6.25e12 in all, a
    // product that does not fit in 32 bits.
    staticBox({0, -0.5f, 0}, {1e6f, 0.5f, 1e6f});
    EXPECT_FALSE(navigation.bake(world));
}

TEST(NavSettingsRange, OutOfRangeValuesAreClampedAndNonFiniteOnesTakeTheDefault) {
    NavSettings s;
    s.tileSize = 600;
    s.cellSize = 0;
    s.agentMaxSlope = 95;
    // NaN compares false with both bounds, so a plain clamp would let it through; it is replaced
    // by the default, 0.4.
    s.agentRadius = NAN;
    // Infinity also takes the default, 8, and not the upper bound as a large finite value would.
    s.regionMinSize = INFINITY;
    clampNavSettings(s);
    EXPECT_EQ(s.tileSize, 512);
    EXPECT_FLOAT_EQ(s.cellSize, 0.05f);
    EXPECT_FLOAT_EQ(s.agentMaxSlope, 89.0f);
    EXPECT_FLOAT_EQ(s.agentRadius, 0.4f);
    EXPECT_FLOAT_EQ(s.regionMinSize, 8.0f);
    // With 600 above, this shows both ends of the tile size range: 16 to 512.
    s.tileSize = 8;
    clampNavSettings(s);
    EXPECT_EQ(s.tileSize, 16);
}

}  // namespace
}  // namespace zv::test

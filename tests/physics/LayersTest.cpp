/*
 * Exercises the table of 16 collision layers on its own and then through simulated bodies. The
 * table is one shared object behind collisionLayers(), so the fixture resets it around every test.
 * The first test covers the masks and the packing of layer and motion into an object layer. The
 * others step a world and look at where bodies end up and which contacts are reported.
 */
#include <cstdio>
#include <filesystem>

#include "PhysicsTestSupport.h"
#include "core/CollisionLayers.h"
#include "core/Files.h"
#include "core/ProjectSettings.h"
#include "physics/Layers.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

class LayerTable : public test::PhysicsWorld {
protected:
    // Loading a project writes into the shared table, so a test that left it changed would alter
    // the collisions of tests run after it.
    void SetUp() override { collisionLayers() = CollisionLayers{}; }
    void TearDown() override { collisionLayers() = CollisionLayers{}; }
};

TEST_F(LayerTable, TableRulesAndEncodings) {
    CollisionLayers& t = collisionLayers();
    EXPECT_EQ(t.names[9], "Couche 9");
    EXPECT_EQ(t.indexOf("Joueur"), 1);
    EXPECT_EQ(t.indexOf("joueur"), -1) << "names match byte for byte";
    for (unsigned a = 0; a < 16; ++a)
        for (unsigned b = 0; b < 16; ++b) ASSERT_TRUE(t.collides(a, b));
    EXPECT_FALSE(t.collides(16, 0));

    t.setCollides(2, 5, false);
    // Clearing a pair edits both masks: layer 2 loses bit 5 (0xFFDF) and layer 5 loses bit 2
    // (0xFFFB).
    EXPECT_EQ(t.masks[2], 0xFFFF & ~(1u << 5));
    EXPECT_EQ(t.masks[5], 0xFFFF & ~(1u << 2));
    EXPECT_FALSE(t.collides(5, 2));
    const CollisionLayers before = t;
    t.setCollides(16, 0, false);
    EXPECT_TRUE(t == before);
    t.names[3] = "Joueur";
    EXPECT_EQ(t.indexOf("Joueur"), 1) << "the lowest index wins";

    // Object layers 6 (layer 3, still) and 7 (layer 3, moving).
    EXPECT_EQ(makeObjectLayer(3, false), 6);
    // An object layer is layer * 2 plus 1 when moving, so 3 gives 6 or 7. The low bit alone picks
    // the broad phase layer.
    EXPECT_EQ(makeObjectLayer(3, true), 7);
    // A layer past the end is held at 15: 15 * 2 + 1 = 31.
    EXPECT_EQ(makeObjectLayer(20, true), 31);
    EXPECT_EQ(broadPhaseLayerOf(6), 0u);
    EXPECT_EQ(broadPhaseLayerOf(7), 1u);
    EXPECT_FALSE(objectMeetsBroadPhase(6, 0));
    EXPECT_TRUE(objectMeetsBroadPhase(6, 1));
    EXPECT_TRUE(objectMeetsBroadPhase(7, 0));
    EXPECT_FALSE(objectLayersCollide(6, 6));
    EXPECT_TRUE(objectLayersCollide(6, 7));
    EXPECT_FALSE(objectLayersCollide(7, 33)) << "layer 16 and above never collide";
    // Mask 0x0002 has only bit 1 set, and layer 1 owns object layers 2 and 3.
    for (uint16_t l = 0; l < 32; ++l) EXPECT_EQ(maskAccepts(0x0002, l), l == 2 || l == 3) << l;
}

// A dynamic box dropped on a static slab rests on it or falls through it,
// as the layer table says, including a table read from a project file.
TEST_F(LayerTable, DroppedBoxRestsOrPassesAsTheTableSays) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zv_layers_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Layer 2 accepts 5 but 5 refuses 2: the pair does not collide.
    ASSERT_TRUE(writeTextFile(dir / "project.zvproject",
                              R"({"name": "Couches", "collisionLayers": [{}, {}, {"mask": 65535}, {}, {},
                                  {"mask": 65531}, {}, {"name": "Murs", "mask": 127}]})"));
    ProjectSettings project;
    ASSERT_TRUE(project.load(dir / "project.zvproject"));
    std::filesystem::remove_all(dir);
    ASSERT_EQ(collisionLayers().indexOf("Murs"), 7);

    // Mask 65531 is 0xFFFB, which lacks bit 2, so 2 and 5 miss each other whichever is on top.
    // Mask 127 holds bits 0 to 6, so layer 7 meets 6 but not 8. Box layer 20 acts as 15.
    struct Case {
        uint8_t boxLayer, groundLayer;
        bool rests;
    } cases[] = {
        {0, 0, true}, {2, 5, false}, {5, 2, false}, {2, 4, true}, {7, 6, true}, {7, 8, false}, {20, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.boxLayer) << " on " << int(c.groundLayer));
        world.clear();
        physics.clear(world);
        const Entity g = ground();
        world.get<RigidBodyComponent>(g).layer = c.groundLayer;
        const Entity b = body("Caisse", {0, 2, 0});
        world.get<RigidBodyComponent>(b).layer = c.boxLayer;
        steps(90);
        // The slab's top is y = 0 and the box is 1 m high, so its centre rests at 0.5.
        if (c.rests) EXPECT_NEAR(position(b).y, 0.5f, 0.03f);
        else EXPECT_LT(position(b).y, -1.0f);
    }
}

TEST_F(LayerTable, StillBodiesMeetOnlyThroughASensor) {
    const Entity a = body("A", {0, 0, 0}, 0);
    const Entity b = body("B", {0.5f, 0, 0}, 0);
    steps(3);
    EXPECT_TRUE(physics.contacts.empty()) << "two static bodies never collide";
    world.get<RigidBodyComponent>(b).sensor = true;
    // Dropping the handle makes the next step build the body again, this time with the sensor
    // flag.
    world.get<RigidBodyComponent>(b).body = kNoHandle;  // rebuilt as a sensor
    steps(1);
    ASSERT_EQ(physics.contacts.size(), 1u);
    EXPECT_EQ(physics.bodyInfo(world, b)->objectLayer, 1) << "a static sensor carries the moving bit";
    const ContactEvent& c = physics.contacts[0];
    EXPECT_TRUE((c.a == a && c.b == b) || (c.a == b && c.b == a));
    // Emptied here so that anything found after the 30 steps would be a second report.
    physics.contacts.clear();
    steps(30);
    EXPECT_TRUE(physics.contacts.empty()) << "a lasting overlap is reported once";
    EXPECT_NEAR(position(b).x, 0.5f, 1e-6f) << "a sensor pushes nothing and is not pushed";
}

}  // namespace
}  // namespace zv

// What the editor does to a running world: the layer table changed between
// steps, and components marked to be built again step after step.
#include "PhysicsTestSupport.h"
#include "core/CollisionLayers.h"

namespace zv {
namespace {

class LiveEdits : public test::PhysicsWorld {
protected:
    void SetUp() override { collisionLayers() = CollisionLayers{}; }
    void TearDown() override { collisionLayers() = CollisionLayers{}; }
};

// A box at rest (asleep) on a floor of another layer: clearing the pair lets
// it fall at once; setting a pair again is seen by bodies that do not move.
TEST_F(LiveEdits, ALayerPairChangedBetweenStepsActsAtTheNextStep) {
    const Entity floor = ground();
    world.get<RigidBodyComponent>(floor).layer = 2;
    const Entity crate = body("Caisse", {0, 0.5f, 0});
    world.get<RigidBodyComponent>(crate).layer = 1;
    steps(120);
    ASSERT_NEAR(position(crate).y, 0.5f, 0.03f);
    ASSERT_TRUE(physics.bodyInfo(world, crate)->asleep) << "a resting box sleeps";
    collisionLayers().setCollides(1, 2, false);
    steps(30);
    EXPECT_LT(position(crate).y, -0.5f) << "fell through the floor";

    // A still sensor around a sleeping box reports it once their pair is set again.
    world.clear();
    physics.clear(world);
    collisionLayers() = CollisionLayers{};
    const Entity slab = ground();
    const Entity resting = body("Repos", {0, 0.5f, 0});
    world.get<RigidBodyComponent>(resting).layer = 1;
    const Entity zone = body("Zone", {0, 0.5f, 0}, 0);
    box(zone, {2, 2, 2});
    world.get<RigidBodyComponent>(zone).sensor = true;
    world.get<RigidBodyComponent>(zone).layer = 3;
    collisionLayers().setCollides(1, 3, false);
    steps(120);
    ASSERT_TRUE(physics.bodyInfo(world, resting)->asleep);
    physics.contacts.clear();
    collisionLayers().setCollides(1, 3, true);
    steps(2);
    bool reported = false;
    for (const ContactEvent& c : physics.contacts)
        reported |= (c.a == resting && c.b == zone) || (c.a == zone && c.b == resting);
    EXPECT_TRUE(reported) << "the sensor meets the box it holds";
    (void)slab;
}

// A car tied to the world by a hinge, marked to be built again at every
// step as a dragged row does: whatever was marked, the world ends with one
// body, one joint and one car for it, and they are live.
TEST_F(LiveEdits, MarkedComponentsLeaveOneObjectEachAfterSixtySteps) {
    struct Case {
        const char* marked;
        void (*mark)(World&, Entity);
    } cases[] = {
        {"body", [](World& w, Entity e) { w.get<RigidBodyComponent>(e).body = kNoHandle; }},
        {"joint", [](World& w, Entity e) { w.get<JointComponent>(e).constraint = kNoHandle; }},
        {"vehicle", [](World& w, Entity e) { w.get<VehicleComponent>(e).vehicle = kNoHandle; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        world.clear();
        physics.clear(world);
        const Entity car = body("Voiture", {0, 3, 0});
        box(car, {0.5f, 0.25f, 1.0f});
        world.add<VehicleComponent>(car);
        world.add<JointComponent>(car).type = 1;
        steps(1);
        ASSERT_EQ(physics.jointCount(), 1u);
        ASSERT_EQ(physics.vehicleCount(), 1u);
        for (int frame = 0; frame < 60; ++frame) {
            c.mark(world, car);
            steps(1);
        }
        EXPECT_EQ(physics.bodyCount(), 1u);
        EXPECT_EQ(physics.jointCount(), 1u);
        EXPECT_EQ(physics.vehicleCount(), 1u);
        EXPECT_TRUE(physics.jointPosition(world, car).has_value());
        EXPECT_TRUE(physics.vehicleTelemetry(world, car).has_value());
    }
}

}  // namespace
}  // namespace zv

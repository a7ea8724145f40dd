/*
 * Runs small worlds through the physics step and checks the poses, velocities, body counts,
 * contact events and log lines that come out. Bodies are created inside a step, so the component
 * values set before it shape them, while impulses and velocity changes are applied after one.
 * Steps go through the fixture's helper, or through updateTransforms followed by physics.step
 * where a test picks its own duration or reads a value in between. Contact counts rely on the list
 * being empty before the steps they cover.
 */
#include <cmath>

#include "PhysicsTestSupport.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

using Step = test::PhysicsWorld;

// The box falls 2 m to its rest height of 0.5 and lands at about √(2 · 9.81 · 2) = 6.3 m/s after
// some 0.64 s, so 90 steps hold the landing and a stretch of rest in which a repeated contact
// would be counted.
TEST_F(Step, LandingIsOneContactThenRestThenSleep) {
    const Entity g = ground();
    const Entity box = body("Caisse", {0, 2.5f, 0});
    int contactSteps = 0;
    for (int i = 0; i < 90; ++i) {
        world.updateTransforms();
        // Read before the step, because the step that finds the contact also changes the velocity
        // while resolving it.
        const float before = physics.linearVelocity(world, box).y;
        physics.contacts.clear();
        physics.step(world, test::kStep);
        if (physics.contacts.empty()) continue;
        ++contactSteps;
        ASSERT_EQ(physics.contacts.size(), 1u);
        const ContactEvent& c = physics.contacts[0];
        EXPECT_EQ(c.a, box) << "the dynamic body comes first";
        EXPECT_EQ(c.b, g);
        // Discrete steps find the contact once the box went in, by up to one step of travel.
        EXPECT_NEAR(c.point.y, 0.0f, std::fabs(before) * test::kStep + 0.01f);
        EXPECT_NEAR(c.normal.y, -1.0f, 1e-3f) << "from a toward b";
        EXPECT_NEAR(c.speed, std::fabs(before), 1e-3f) << "the speed before the step, along the normal";
        EXPECT_GT(c.speed, 5.5f);
    }
    EXPECT_EQ(contactSteps, 1) << "a resting contact is not new";
    EXPECT_NEAR(position(box).y, 0.5f, 0.02f);

    steps(120);
    ASSERT_TRUE(physics.bodyInfo(world, box)->asleep);
    // The simulated x is 0, so x tells who wrote last: 3 means the body wrote nothing, 0 means it
    // wrote its own pose back. The impulse below points up so that it does not move x itself.
    world.get<TransformComponent>(box).position.x = 3;
    steps(1);
    EXPECT_EQ(position(box).x, 3.0f) << "a sleeping body does not write its pose";
    physics.addImpulse(world, box, {0, 1, 0});
    EXPECT_FALSE(physics.bodyInfo(world, box)->asleep) << "every change of motion wakes the body";
    steps(1);
    EXPECT_NEAR(position(box).x, 0.0f, 0.01f) << "an awake one overwrites the edit";
}

TEST_F(Step, BodyWithoutColliderFallsFreely) {
    const Entity e = body("Chute", {0, 10, 0});
    for (int k = 1; k <= 60; ++k) {
        steps(1);
        const float t = float(k) * test::kStep;
        const float expected = 10.0f - 4.905f * t * t;
        // The tolerance is 1 % of the height, not of the drop: about 0.1 m at the start and 0.05 m
        // at step 60, where 5.095 is expected.
        ASSERT_NEAR(position(e).y, expected, 0.01f * expected) << "step " << k;
    }
}

TEST_F(Step, AtMost4096NewContactsPerStep) {
    ground(100);
    // A box rests at 0.5, so 0.49 puts all 5000 slightly into the ground and each has a contact on
    // the first step. The 1.2 m spacing keeps neighbours from adding contacts of their own.
    for (int i = 0; i < 5000; ++i)
        body("Tas", {float(i % 70) * 1.2f - 42, 0.49f, float(i / 70) * 1.2f - 42});
    steps(1);
    EXPECT_EQ(physics.contacts.size(), 4096u);
    physics.contacts.clear();
    // The 5000 − 4096 = 904 contacts over the cap are dropped, not put off: held back, they would
    // show up here.
    steps(1);
    EXPECT_TRUE(physics.contacts.empty());
    body("Nouveau", {90, 0.49f, 90});
    steps(1);
    EXPECT_EQ(physics.contacts.size(), 1u) << "the next step counts from zero";
}

TEST_F(Step, KinematicBodiesPushAndSensorsReport) {
    ground();
    const Entity pusher = body("Pousseur", {-3, 0.5f, 0}, 2);
    const Entity crate = body("Caisse", {0, 0.5f, 0});
    const Entity trigger = body("Zone", {10, 1, 0}, 1);
    world.get<RigidBodyComponent>(trigger).sensor = true;
    // Nothing holds up a sensor, so without this the zone would fall away before the ball reaches
    // it.
    world.get<RigidBodyComponent>(trigger).gravityFactor = 0;
    box(trigger, {1, 1, 1});
    const Entity ball = body("Balle", {10, 4, 0});
    world.add<ColliderComponent>(ball).shape = 1;
    int ballContacts = 0;
    // 80 moves of 0.05 take the pusher from −3 to 1, through the crate's place at 0. The ball
    // needs about 0.85 s, or 51 steps, to fall 3.5 m, so it also crosses the zone and settles
    // within the loop.
    for (int i = 0; i < 80; ++i) {
        world.get<TransformComponent>(pusher).position.x += 0.05f;
        physics.contacts.clear();
        steps(1);
        // The zone spans y 0 to 2 and reaches the ground too, so only the pair with the ball is
        // counted, in either order.
        for (const ContactEvent& c : physics.contacts)
            if ((c.a == ball && c.b == trigger) || (c.a == trigger && c.b == ball)) ++ballContacts;
    }
    EXPECT_NEAR(position(pusher).x, 1.0f, 1e-4f) << "the transform drives a kinematic body";
    EXPECT_GT(position(crate).x, 1.2f) << "a kinematic body pushes what it meets";
    EXPECT_EQ(ballContacts, 1) << "a sensor's contact is recorded";
    EXPECT_NEAR(position(ball).y, 0.5f, 0.05f) << "the ball fell through the sensor onto the ground";
}

TEST_F(Step, BodiesFollowTheirComponents) {
    ground();
    const Entity a = body("A", {0, 3, 0});
    const Entity b = body("B", {5, 3, 0});
    steps(10);
    ASSERT_EQ(physics.bodyCount(), 3u);

    // A reset id replaces the body at the transform's pose with the initial velocity.
    RigidBodyComponent& rb = world.get<RigidBodyComponent>(a);
    const uint32_t old = rb.body;
    rb.body = kNoHandle;
    rb.initialVelocity = {2, 0, 0};
    world.get<TransformComponent>(a).position = {0, 8, 0};
    world.updateTransforms();
    physics.step(world, test::kStep);
    EXPECT_NE(world.get<RigidBodyComponent>(a).body, old);
    EXPECT_NEAR(physics.linearVelocity(world, a).x, 2.0f, 0.01f);
    // One step of fall is only 9.81 / 3600 ≈ 0.003 m, whereas a body kept at its old pose would be
    // near y = 3.
    EXPECT_NEAR(position(a).y, 8.0f, 0.01f);
    EXPECT_EQ(physics.bodyCount(), 3u);

    // A copied component gets a body of its own.
    const Entity copy = world.create("Copie", {10, 3, 0});
    // The copy carries b's live handle along with the settings, so until the next step two
    // components name the same body.
    const RigidBodyComponent copied = world.get<RigidBodyComponent>(b);
    world.add<RigidBodyComponent>(copy, copied);
    steps(1);
    EXPECT_EQ(physics.bodyCount(), 4u);
    EXPECT_NE(world.get<RigidBodyComponent>(copy).body, world.get<RigidBodyComponent>(b).body);

    // One body loses its entity, the other only its component. Both must go, which leaves the
    // ground and a.
    world.destroy(b);
    world.remove<RigidBodyComponent>(copy);
    steps(1);
    EXPECT_EQ(physics.bodyCount(), 2u);

    // A parented body writes its local pose.
    const Entity parent = world.create("Parent", {10, 0, 0}, quatFromAxisAngle({0, 1, 0}, kPi / 2));
    const Entity child = body("Enfant", {0, 5, 0});
    world.setParent(child, parent);
    // The child lies on the axis its parent turns about, so local (0, 5, 0) is (10, 5, 0) in the
    // world, less one step of fall.
    steps(1);
    world.updateTransforms();
    const Vec3 p = world.worldMatrix(child).translation();
    EXPECT_NEAR(p.x, 10.0f, 1e-3f);
    EXPECT_LT(p.y, 5.0f);
    EXPECT_GT(p.y, 4.9f);

    physics.clear(world);
    EXPECT_EQ(physics.bodyCount(), 0u);
    world.each<RigidBodyComponent>([](Entity, RigidBodyComponent& c) { EXPECT_EQ(c.body, kNoHandle); });
    // Clearing leaves the components in place, so this step builds the ground, a and the child
    // again. The parent has no rigid body and does not count.
    steps(1);
    EXPECT_EQ(physics.bodyCount(), 3u);
}

TEST_F(Step, TwoWorldsLiveSideBySide) {
    // The capture has to exist before the second Physics, whose constructor writes the line
    // checked below.
    test::LogCapture log;
    auto other = std::make_unique<Physics>();
    EXPECT_TRUE(log.contains("Physique : Bullet 3.24, 1 threads")) << log.text();
    World second;
    const Entity e = second.create("Seul", {0, 1, 0});
    second.add<RigidBodyComponent>(e);
    ground();
    const Entity mine = body("Mien", {0, 1, 0});
    // In half a second the box without ground falls from 1 to about −0.23, while the other lands
    // after some 0.32 s.
    for (int i = 0; i < 30; ++i) {
        second.updateTransforms();
        other->step(second, test::kStep);
        steps(1);
    }
    EXPECT_LT(second.get<TransformComponent>(e).position.y, 0.0f) << "the other world has no ground";
    other.reset();
    EXPECT_NEAR(position(mine).y, 0.5f, 0.02f);
    steps(30);
    EXPECT_NEAR(position(mine).y, 0.5f, 0.02f) << "the remaining world still works";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(Step, MaterialsCombineAndMotionOptionsHold) {
    const Entity g = ground(200);
    world.get<RigidBodyComponent>(g).friction = 1.0f;
    world.get<RigidBodyComponent>(g).restitution = 0.0f;
    // Friction √(0.25 · 1) = 0.5: a box at 5 m/s stops after v² / (2 μ g) ≈ 2.55 m.
    const Entity slider = body("Glisse", {0, 0.5f, 0});
    world.get<RigidBodyComponent>(slider).friction = 0.25f;
    world.get<RigidBodyComponent>(slider).linearDamping = 0;
    world.get<RigidBodyComponent>(slider).initialVelocity = {5, 0, 0};
    world.get<RigidBodyComponent>(slider).lockRotation = true;
    // Restitution max(0.8, 0): the ball bounces.
    const Entity ball = body("Rebond", {-20, 3, 0});
    world.add<ColliderComponent>(ball).shape = 1;
    world.get<RigidBodyComponent>(ball).restitution = 0.8f;
    const Entity light = body("Léger", {20, 50, 0});
    world.get<RigidBodyComponent>(light).gravityFactor = 0.5f;
    world.get<RigidBodyComponent>(light).linearDamping = 0;
    const Entity heavy = body("Lourd", {25, 50, 0});
    world.get<RigidBodyComponent>(heavy).linearDamping = 0;
    // A fast small sphere against a thin wall: only the continuous one is stopped.
    const Entity wall = body("Mur", {-60, 2, 0}, 0);
    box(wall, {0.05f, 2, 20});
    Entity bullets[2];
    // At 400 m/s a sphere covers about 6.7 m a step and the wall is 0.1 m thick, so the discrete
    // one goes from about −56.7 to −63.3 without ever overlapping it.
    for (int i = 0; i < 2; ++i) {
        bullets[i] = body(i ? "Continue" : "Discrète", {-50, 2, float(i) * 10 - 5});
        ColliderComponent& c = world.add<ColliderComponent>(bullets[i]);
        c.shape = 1;
        c.radius = 0.05f;
        RigidBodyComponent& rb = world.get<RigidBodyComponent>(bullets[i]);
        rb.initialVelocity = {-400, 0, 0};
        rb.gravityFactor = 0;
        rb.continuous = i == 1;
    }
    // The velocities below need bodies to act on, and this step creates them.
    steps(1);
    physics.setLinearVelocity(world, heavy, {0, 0, 2000});
    physics.setAngularVelocity(world, heavy, {0, 100, 0});
    physics.setAngularVelocity(world, slider, {0, 0, 10});
    float peak = 0;
    bool landed = false;
    for (int i = 0; i < 150; ++i) {
        steps(1);
        if (i == 0) {
            EXPECT_LE(length(physics.linearVelocity(world, heavy)), 500.01f) << "linear speed cap";
        }
        const float y = position(ball).y;
        // The peak counts only after the first touch, or the starting height of 3 would pass for a
        // bounce. From 2.5 m of fall, 0.8² gives back about 1.6 m, a centre near 2.1.
        landed = landed || y < 0.6f;
        if (landed) peak = std::max(peak, y);
    }
    EXPECT_NEAR(position(slider).x, 25.0f / (2 * 0.5f * 9.81f), 0.3f);
    EXPECT_EQ(world.get<TransformComponent>(slider).rotation, Quat{}) << "rotation locked";
    EXPECT_GT(peak, 1.5f) << "the ball bounced";
    // Both are still in the air after 2.5 s: the heavy one has dropped about 31 m of its 50.
    const float dropLight = 50 - position(light).y, dropHeavy = 50 - position(heavy).y;
    EXPECT_NEAR(dropLight / dropHeavy, 0.5f, 0.02f) << "half the gravity";
    EXPECT_LT(position(bullets[0]).x, -61.0f) << "the discrete sphere went through";
    EXPECT_GT(position(bullets[1]).x, -60.2f) << "the continuous one was stopped";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(Step, FastContinuousBodyLandsWithOneContact) {
    ground();
    const Entity shot = body("Obus", {0, 20, 0});
    world.add<ColliderComponent>(shot).shape = 1;
    world.get<RigidBodyComponent>(shot).continuous = true;
    world.get<RigidBodyComponent>(shot).initialVelocity = {0, -150, 0};
    int events = 0;
    // At 150 m/s the sphere moves 2.5 m a step and arrives within about 8 steps. The rest of the
    // loop would catch a second event from a bounce or a renewed contact.
    for (int i = 0; i < 60; ++i) {
        physics.contacts.clear();
        steps(1);
        events += int(physics.contacts.size());
    }
    EXPECT_EQ(events, 1);
    EXPECT_GT(position(shot).y, 0.3f) << "it did not go through the ground";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(Step, LongStepMovesKinematicBodiesEvenly) {
    const Entity lift = body("Plateau", {0, 0, 0}, 2);
    // Creates the body at the origin, so that the change of position below is a motion and not a
    // starting place.
    steps(1);
    world.get<TransformComponent>(lift).position = {1, 0, 0};
    world.updateTransforms();
    physics.step(world, 1.0f / 30.0f);  // above 0.02 s: two collision steps
    // 1 m in 1/30 s is 30 m/s, held over both halves of 0.5 m each.
    EXPECT_NEAR(physics.linearVelocity(world, lift).x, 30.0f, 1e-3f) << "the same speed in both halves";
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({1, 5, 0}, {0, -1, 0}, 10, hit));
    EXPECT_EQ(hit.entity, lift);
    // At the origin the box would cover x from −0.5 to 0.5 and this ray would hit it.
    EXPECT_FALSE(physics.raycast({-0.3f, 5, 0}, {0, -1, 0}, 10, hit)) << "it arrived at the end of the step";
}

}  // namespace
}  // namespace zv

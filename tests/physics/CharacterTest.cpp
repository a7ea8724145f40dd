// Character controllers: capsule sizes, walking, steps, walls, jumps, moving
// platforms, pushes, and the cases that must never end in NaN or a hang.

#include <cmath>

#include "physics/CharacterControl.h"
#include "physics/PhysicsTestSupport.h"
#include "support/LogCapture.h"

namespace zv::test {
namespace {

class Character : public PhysicsWorld {
protected:
    // The position is that of the feet, not of the capsule's centre. Height and radius are written
    // before any step, so the controller is first built with them.
    Entity character(Vec3 feet, float height = 1.8f, float radius = 0.35f) {
        const Entity e = world.create("Perso", feet);
        CharacterControllerComponent& c = world.add<CharacterControllerComponent>(e);
        c.height = height;
        c.radius = radius;
        return e;
    }
    // Looks the component up anew on each call, so tests see the state after the latest step
    // without holding a reference across it.
    CharacterControllerComponent& cc(Entity e) { return world.get<CharacterControllerComponent>(e); }
    Entity staticBox(Vec3 centre, Vec3 half) {
        const Entity e = body("Bloc", centre, 0);
        box(e, half);
        return e;
    }
    // Lets the character settle on the ground.
    void settle() { steps(20); }
};

TEST_F(Character, CapsuleSpansTheAskedHeights) {
    // The half height is height / 2 - radius: 0.9 - 0.35 = 0.55. In the second row 0.25 - 0.35 is
    // negative and becomes 0.01, so the capsule ends up taller than asked. In the third, radius 0
    // becomes 0.05 and leaves 0.45.
    struct Case {
        float height, radius, expectRadius, expectHalf;
    } cases[] = {{1.8f, 0.35f, 0.35f, 0.55f}, {0.5f, 0.35f, 0.35f, 0.01f}, {1.0f, 0.0f, 0.05f, 0.45f}};
    for (const Case& k : cases) {
        const Entity e = character({0, 5, 0}, k.height, k.radius);
        steps(1);
        const auto info = physics.characterInfo(world, e);
        ASSERT_TRUE(info);
        EXPECT_NEAR(info->radius, k.expectRadius, 1e-5f);
        EXPECT_NEAR(info->halfHeight, k.expectHalf, 1e-5f);
        EXPECT_NEAR(info->lift, k.expectHalf + k.expectRadius, 1e-5f) << "the capsule's bottom is at the feet";
        world.destroy(e);
    }
}

TEST_F(Character, WalksThreeMetresInOneSecondOnFlatGround) {
    ground();
    const Entity e = character({0, 0.05f, 0});
    settle();
    ASSERT_TRUE(characterGrounded(world, e));
    const Vec3 start = position(e);
    // One call is enough for the whole second: the requested velocity stays on the component and
    // is used at each step. 3 m/s for 60 steps gives 3 m.
    ASSERT_TRUE(moveCharacter(world, e, {3, 10, 0}));  // y is never used
    steps(60);
    EXPECT_NEAR(position(e).x - start.x, 3.0f, 0.05f);
    EXPECT_NEAR(position(e).y, start.y, 0.01f);
    EXPECT_NEAR(cc(e).velocity.x, 3.0f, 0.01f);
    EXPECT_TRUE(characterGrounded(world, e));
}

TEST_F(Character, ClimbsALowStepAndStopsAtAHighOne) {
    for (const float stepTop : {0.25f, 0.5f}) {
        // The physics side is cleared first because it resets the handles kept in the components,
        // which must still exist at that point.
        physics.clear(world);
        world.clear();
        ground();
        // The block stands on the ground with its top at stepTop, and its near face is at x = 3 -
        // 1 = 2.
        staticBox({3, stepTop * 0.5f, 0}, {1, stepTop * 0.5f, 3});
        const Entity e = character({0, 0.05f, 0});
        settle();
        moveCharacter(world, e, {2, 0, 0});
        // 1.5 s at 2 m/s is 3 m of free travel, enough to stand well onto the block or to be held
        // at its face for some time.
        steps(90);
        // The expected result follows the component's own stepHeight. It has to lie between 0.25
        // and 0.5 for the loop to cover both outcomes.
        if (stepTop < cc(e).stepHeight) {
            EXPECT_GT(position(e).x, 2.3f) << "stepped onto the block";
            EXPECT_NEAR(position(e).y, stepTop, 0.03f);
            EXPECT_TRUE(characterGrounded(world, e));
        } else {
            // The position is the capsule's axis, so contact with the face comes one radius
            // earlier, at 1.65.
            EXPECT_LT(position(e).x, 2.0f - 0.35f + 0.05f) << "stopped at the block's face";
            EXPECT_NEAR(position(e).y, 0.0f, 0.03f);
        }
    }
}

TEST_F(Character, SlidesAlongAWall) {
    ground();
    staticBox({0, 1, 1}, {10, 1, 0.1f});  // a wall along x, its face at z = 0.9
    const Entity e = character({0, 0.05f, 0});
    settle();
    moveCharacter(world, e, {2, 0, 2});
    steps(60);
    EXPECT_GT(position(e).x, 1.9f) << "the part along the wall is kept";
    // Without the wall z would reach 2. Contact holds the axis at 0.9 - 0.35 = 0.55, and the lower
    // bound below shows that the character stays against the wall.
    EXPECT_LT(position(e).z, 0.9f - 0.35f + 0.02f);
    EXPECT_GT(position(e).z, 0.9f - 0.35f - 0.05f);
}

TEST_F(Character, JumpsOnlyFromTheGround) {
    ground();
    const Entity e = character({0, 3, 0});
    steps(2);
    EXPECT_FALSE(characterGrounded(world, e)) << "in the air";
    jumpCharacter(world, e);
    steps(1);
    // The request is cleared even when it cannot be granted, so it does not wait and fire on
    // landing.
    EXPECT_FALSE(cc(e).jumpRequested) << "consumed in the air";
    EXPECT_LT(cc(e).velocity.y, 0.0f) << "a jump in the air does nothing";
    // A fall of 3 m takes about 0.78 s, so 1.5 s is enough to land.
    steps(90);
    ASSERT_TRUE(characterGrounded(world, e));
    const float floor = position(e).y;
    jumpCharacter(world, e);
    float highest = floor;
    for (int i = 0; i < 60; ++i) {
        steps(1);
        highest = std::max(highest, position(e).y);
    }
    // v²/2g with v = 5: 1.27 m.
    EXPECT_NEAR(highest - floor, 25.0f / (2 * 9.81f), 0.1f);
    EXPECT_TRUE(characterGrounded(world, e)) << "back on the ground";
}

TEST_F(Character, RidesAMovingPlatformAndSurvivesItsDestruction) {
    // A kinematic body whose top is at y = -0.25 + 0.25 = 0, level with the feet.
    const Entity platform = body("Plateforme", {0, -0.25f, 0}, 2);
    box(platform, {3, 0.25f, 3});
    const Entity e = character({0, 0.05f, 0});
    settle();
    ASSERT_TRUE(characterGrounded(world, e));
    for (int i = 0; i < 60; ++i) {
        // The character gets no move request. The platform goes at 1 m/s for one second, so the
        // metre covered comes from being carried.
        world.get<TransformComponent>(platform).position.x += 1.0f / 60.0f;
        steps(1);
    }
    EXPECT_NEAR(position(e).x, 1.0f, 0.1f) << "carried by the platform";
    // Removes the body the character is standing on. Half a second of free fall is about 1.2 m,
    // well past the limit of -0.5 checked below.
    world.destroy(platform);
    steps(30);
    EXPECT_TRUE(finite(position(e)));
    EXPECT_FALSE(characterGrounded(world, e));
    EXPECT_LT(position(e).y, -0.5f) << "falls once the platform is gone";
}

TEST_F(Character, PushesDynamicBodiesWithACappedForce) {
    // 20 kg slides (friction 98 N below the 200 N the character pushes with); 1 000 kg does not.
    for (const float mass : {20.0f, 1000.0f}) {
        physics.clear(world);
        world.clear();
        ground();
        // The near face is at x = 0.7 and the front of the capsule at 0.35, so contact comes after
        // roughly 0.2 s at 2 m/s, which leaves about 0.8 s of pushing.
        const Entity crate = body("Caisse", {1.2f, 0.5f, 0});
        box(crate, {0.5f, 0.5f, 0.5f});
        world.get<RigidBodyComponent>(crate).mass = mass;
        const Entity e = character({0, 0.05f, 0});
        settle();
        moveCharacter(world, e, {2, 0, 0});
        steps(60);
        const float pushed = position(crate).x - 1.2f;
        if (mass < 100) EXPECT_GT(pushed, 0.3f) << "the light crate is pushed";
        else EXPECT_LT(pushed, 0.05f) << "the heavy crate stays";
    }
}

TEST_F(Character, CornerAndNonFiniteInputsNeverBreakTheCharacter) {
    ground();
    // A narrow gap between two static walls, narrower than the capsule.
    staticBox({1, 1, 0.5f}, {1, 1, 0.2f});
    // The walls leave 0.6 m between z = -0.3 and 0.3 while the capsule is 0.7 m wide, so it
    // overlaps both and cannot be pushed free sideways.
    staticBox({1, 1, -0.5f}, {1, 1, 0.2f});
    const Entity e = character({1, 0.05f, 0});  // starts inside both
    EXPECT_FALSE(moveCharacter(world, e, {NAN, 0, 0}));
    // moveCharacter refuses such a value, but a direct write skips that check, so the step has to
    // cope with it as well.
    cc(e).moveVelocity = {INFINITY, 0, 1};  // set behind the call's back
    steps(30);
    cc(e).moveVelocity = {3, 0, 3};
    steps(30);
    EXPECT_TRUE(finite(position(e)));
    EXPECT_TRUE(finite(cc(e).velocity));
}

// Finite character values no walker can use, one field at a time: one
// warning naming the character and the field, whoever set it, and the
// character stays on the ground or within a jump of it.
TEST_F(Character, HostileValuesAreClampedWithOneWarningEach) {
    struct Case {
        const char* field;
        // Takes the world and the entity rather than a component, because the last row goes
        // through moveCharacter.
        void (*set)(World&, Entity);
        const char* warning;
        float highest = 1.5f;  // the feet never rise above this (a jump at 5 m/s: 1.27 m)
    } cases[] = {
        {"radius", [](World& w, Entity e) { w.get<CharacterControllerComponent>(e).radius = 1e30f; },
         "(CharacterController) : radius 1e+30 → 5"},
        {"height", [](World& w, Entity e) { w.get<CharacterControllerComponent>(e).height = 1e30f; },
         "(CharacterController) : height 1e+30 → 20"},
        {"stepHeight", [](World& w, Entity e) { w.get<CharacterControllerComponent>(e).stepHeight = -1; },
         "(CharacterController) : stepHeight -1 → 0"},
        {"jumpSpeed", [](World& w, Entity e) { w.get<CharacterControllerComponent>(e).jumpSpeed = 1e30f; },
         "(CharacterController) : jumpSpeed 1e+30 → 50", 50.0f * 50.0f / (2 * 9.81f) + 1},
        {"move", [](World& w, Entity e) { moveCharacter(w, e, {1e30f, 0, 1e30f}); },
         "(CharacterController) : moveVelocity (1e+30, 0, 1e+30) → (35.3553, 0, 35.3553)"},
    };
    // The ground must be wide: in the last row the character walks at 50 m/s for 740 steps, about
    // 617 m. Its velocity is cut by length, so the direction is kept: 50 / √2 = 35.3553 per axis.
    ground(2000);
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        LogCapture log;
        const Entity e = character({x += 30, 0.01f, 0});
        c.set(world, e);
        settle();
        jumpCharacter(world, e);
        float highest = -1e30f;
        // A jump at the highest allowed speed lasts 2 × 50 / 9.81, about 10.2 s or 612 steps. 720
        // steps let it land before the ground check.
        for (int i = 0; i < 720; ++i) {
            steps(1);
            ASSERT_TRUE(finite(position(e)) && finite(cc(e).velocity)) << i;
            highest = std::max(highest, position(e).y);
            // Horizontal speed alone, since this limit is on walking and not on jumping or
            // falling.
            EXPECT_LE(std::hypot(cc(e).velocity.x, cc(e).velocity.z), 50.0f * 1.0001f) << i;
        }
        EXPECT_LT(highest, c.highest);
        EXPECT_NEAR(position(e).y, 0.0f, 0.05f) << "back on the ground";
        EXPECT_EQ(log.count(c.warning), 1u) << log.text();
        EXPECT_EQ(log.count("Perso"), 1u) << "one line, never one per step\n" << log.text();
        world.destroy(e);
    }
}

TEST_F(Character, ClearTeleportAndChildren) {
    ground();
    const Entity parent = world.create("Parent", {0, 0, 0});
    const Entity child = character({0, 2, 0});
    // Set before the first step. The child hangs at y = 2 with nothing under it, so the exact
    // comparison below would fail if gravity were applied even once.
    world.get<TransformComponent>(child).parent = parent;
    const Entity e = character({5, 0.05f, 0});
    settle();
    EXPECT_EQ(position(child).y, 2.0f) << "a child entity is not moved";
    physics.setPosition(world, e, {8, 0.05f, 0});
    steps(1);
    EXPECT_NEAR(position(e).x, 8.0f, 1e-3f);
    physics.clear(world);
    // Clearing resets the component as well as the physics side, so no handle is left pointing at
    // a controller that is gone.
    EXPECT_EQ(cc(e).handle, kNoHandle);
    EXPECT_FALSE(cc(e).onGround);
    EXPECT_FALSE(physics.characterInfo(world, e));
    EXPECT_FALSE(characterGrounded(world, parent)) << "no component: false";
}

}  // namespace
}  // namespace zv::test

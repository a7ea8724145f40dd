/*
 * Checks joints between bodies, or between a body and the world: that they hold, move within
 * limits, drive, break, and vanish with the bodies they tie. boxOf makes a body and jointOn adds a
 * joint to it; the test then sets the remaining fields, and the next step builds the constraint
 * from them. After that, joints are observed through the component's handle and broken flag,
 * through jointPosition, which is empty when there is no live joint, and through where the bodies
 * end up. Bad joint values are either brought into range or cause the joint to be refused, with
 * one warning.
 */
#include <cmath>

#include "PhysicsTestSupport.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

using Joints = test::PhysicsWorld;

// A box of 1 m³ given its own mass, without gravity unless asked.
Entity boxOf(test::PhysicsWorld& t, World& w, const char* name, Vec3 at, float mass) {
    // Without a collider or mesh the shape is the default box, and scale 1 makes it 1 m on a side.
    // Damping is zero, so any slowing seen in a test comes from the joint. Gravity stays at the
    // component's default; tests that want none set gravityFactor to 0 themselves.
    const Entity e = w.create(name, at, {}, {1, 1, 1});
    RigidBodyComponent& rb = w.add<RigidBodyComponent>(e);
    rb.mass = mass;
    rb.linearDamping = 0;
    rb.angularDamping = 0;
    (void)t;
    return e;
}

// With no target given, the joint ties the entity to the world. The returned reference is for
// setting fields before the next step, and callers finish with it before adding another joint.
JointComponent& jointOn(World& w, Entity e, uint8_t type, Entity target = Entity::kNone) {
    JointComponent& j = w.add<JointComponent>(e);
    j.type = type;
    j.target = target;
    return j;
}

TEST_F(Joints, BreakForceAgainstGravityBreaksAtTheFirstStepAndZeroNeverBreaks) {
    // A hanging body for every kind of joint, tied to the world above it.
    for (uint8_t type = 0; type <= 5; ++type) {
        const Entity weak = boxOf(*this, world, "Faible", {float(type) * 3, 5, 0}, 20);
        JointComponent& j = jointOn(world, weak, type);
        j.anchor = {0, 0.5f, 0};
        j.axis = {1, 0, 0};  // a slider across gravity holds the weight too
        // The weight is 20 × 9.81 = 196 N, so the joint is overloaded as soon as it carries the
        // body. The strong twin keeps the default break force, which the checks below treat as
        // unbreakable.
        j.breakForce = 100;
        const Entity strong = boxOf(*this, world, "Solide", {float(type) * 3, 5, 10}, 20);
        JointComponent& k = jointOn(world, strong, type);
        k.anchor = {0, 0.5f, 0};
        k.axis = {1, 0, 0};
    }
    steps(1);
    int broken = 0;
    world.each<JointComponent>([&](Entity e, JointComponent& j) {
        // The break force tells the two groups apart, since the loop visits weak and strong joints
        // together.
        if (j.breakForce > 0) {
            EXPECT_TRUE(j.broken) << "kind " << int(j.type) << ": 196 N against a break force of 100";
            EXPECT_EQ(j.constraint, kNoHandle);
            ++broken;
        } else {
            EXPECT_FALSE(j.broken);
            EXPECT_NE(j.constraint, kNoHandle) << int(j.type);
        }
        (void)e;
    });
    // Proves that the loop really met one weak joint for each of the six kinds, rather than
    // passing because it found none.
    EXPECT_EQ(broken, 6);
    // Two seconds of free fall are about 19.6 m, so a released body starting at y = 5 ends far
    // below 0.
    steps(120);
    world.each<JointComponent>([&](Entity e, JointComponent& j) {
        if (j.breakForce > 0) {
            EXPECT_EQ(j.constraint, kNoHandle) << "a broken joint is not made again";
            EXPECT_LT(position(e).y, 0.0f) << "it fell";
        } else {
            EXPECT_FALSE(j.broken);
            EXPECT_GT(position(e).y, 3.5f) << "kind " << int(j.type) << " holds";
        }
    });
}

// The angle of the entity about +Y, from its rotation.
float yaw(const World& w, Entity e) {
    // Holds for a rotation about Y alone, where q.y = sin(a / 2) and q.w = cos(a / 2). The
    // quaternions q and -q are the same rotation but give results 2π apart, so differences between
    // two readings may need correcting.
    const Quat q = w.get<TransformComponent>(e).rotation;
    return 2.0f * std::atan2(q.y, q.w);
}

TEST_F(Joints, HingeStaysInsideItsLimitsWhileATorquePushesAndItsMotorTurnsIt) {
    const Entity limited = boxOf(*this, world, "Porte", {0, 2, 0}, 20);
    world.get<RigidBodyComponent>(limited).gravityFactor = 0;
    JointComponent& j = jointOn(world, limited, 1);
    j.limits = true;
    // The range must contain 0, the angle at which the joint is made. One degree on the low side
    // gives the second half of the test a stop close to the start.
    j.min = -radians(1);
    j.max = radians(45);
    const Entity driven = boxOf(*this, world, "Roue", {5, 2, 0}, 20);
    world.get<RigidBodyComponent>(driven).gravityFactor = 0;
    JointComponent& m = jointOn(world, driven, 1);
    m.motor = true;
    m.motorSpeed = 2;
    float highest = -10;
    for (int i = 0; i < 180; ++i) {
        // Applied again before each step, as a torque acts for one step. A 20 kg cube of 1 m has
        // an inertia of 20 / 6 = 3.33, so 20 N·m gives 6 rad/s², and 45 degrees is reached after
        // about half a second at 3 rad/s. One step at that speed is 0.05 rad, inside the 0.06
        // allowed below.
        physics.addTorque(world, limited, {0, 20, 0});
        steps(1);
        highest = std::max(highest, *physics.jointPosition(world, limited));
        ASSERT_NEAR(position(limited).x, 0.0f, 1e-3f) << "the hinge holds its point";
    }
    // It meets the limit at about 3 rad/s: one step of travel past it at most.
    EXPECT_LE(highest, radians(45) + 0.06f);
    EXPECT_NEAR(yaw(world, limited), radians(45), 0.03f) << "pushed against its upper limit";
    EXPECT_NEAR(*physics.jointPosition(world, limited), yaw(world, limited), 1e-3f);
    const float spin = 2.0f;
    // Turned by its motor at its speed, the right way about the axis.
    const float before = yaw(world, driven);
    steps(6);
    float turned = yaw(world, driven) - before;
    // Six steps at 2 rad/s turn the wheel by 0.2 rad. If the quaternion's sign flips in between,
    // the raw difference is 0.2 - 2π = -6.08, and adding 2π restores 0.2.
    if (turned < -kPi) turned += 2 * kPi;
    EXPECT_NEAR(turned / (6 * test::kStep), spin, 0.1f);

    // Pushed the other way, it stops at its lower limit.
    for (int i = 0; i < 180; ++i) {
        physics.addTorque(world, limited, {0, -20, 0});
        steps(1);
    }
    EXPECT_NEAR(yaw(world, limited), -radians(1), 0.03f);
}

TEST_F(Joints, SliderMovesAlongItsAxisOnlyWithinItsLimitsAndByItsMotor) {
    const Entity free = boxOf(*this, world, "Tiroir", {0, 3, 0}, 10);
    jointOn(world, free, 2).axis = {1, 0, 0};
    const Entity limited = boxOf(*this, world, "Butée", {0, 3, 5}, 10);
    JointComponent& l = jointOn(world, limited, 2);
    l.axis = {1, 0, 0};
    l.limits = true;
    l.min = -0.2f;
    l.max = 0.5f;
    const Entity driven = boxOf(*this, world, "Vérin", {0, 3, 10}, 10);
    JointComponent& m = jointOn(world, driven, 2);
    m.axis = {0, 0, 1};
    m.motor = true;
    m.motorSpeed = 1.5f;
    for (int i = 0; i < 60; ++i) {
        for (const Entity e : {free, limited}) {
            // Along the axis 100 N on 10 kg gives 10 m/s², or about 5 m in the second. The other
            // components, the torque and gravity all have to be taken up by the joint.
            physics.addForce(world, e, {100, 40, 100});
            physics.addTorque(world, e, {0, 30, 30});
        }
        steps(1);
    }
    const Vec3 p = position(free);
    EXPECT_GT(p.x, 2.0f) << "pushed along its axis";
    EXPECT_NEAR(p.y, 3.0f, 0.01f) << "gravity and the push across the axis do not move it";
    EXPECT_NEAR(p.z, 0.0f, 0.01f);
    const Quat q = world.get<TransformComponent>(free).rotation;
    // The absolute value is used because w = -1 also means no rotation.
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-3f) << "it cannot turn";
    // The joint's position is its travel from where it was made. The body started at x = 0, so the
    // two values coincide.
    EXPECT_NEAR(*physics.jointPosition(world, free), p.x, 1e-3f);
    EXPECT_NEAR(position(limited).x, 0.5f, 0.03f) << "stopped at its upper limit";
    EXPECT_NEAR(physics.linearVelocity(world, driven).z, 1.5f, 0.05f) << "the motor's speed";
    EXPECT_NEAR(position(driven).y, 3.0f, 0.01f);
}

TEST_F(Joints, DistanceSpringOscillatesAndSettlesWithinItsRange) {
    const Entity hook = body("Crochet", {0, 10, 0}, 0);
    // Starts 3 m from the hook, one metre beyond the range set below, and without gravity, so the
    // spring is what sets it moving.
    const Entity weight = boxOf(*this, world, "Poids", {0, 7, 0}, 5);
    world.get<RigidBodyComponent>(weight).gravityFactor = 0;
    JointComponent& j = jointOn(world, weight, 3, hook);
    j.limits = true;
    j.min = 1;
    j.max = 2;
    j.spring = 2;
    // A stiff rope of the same range, for the distance it keeps.
    const Entity rigidHook = body("Crochet dur", {10, 10, 0}, 0);
    const Entity rigid = boxOf(*this, world, "Poids dur", {10, 7.5f, 0}, 5);
    jointOn(world, rigid, 3, rigidHook);
    // Starting values beyond what the swing can give, so the first distance measured replaces
    // both.
    float nearest = 10, farthest = 0;
    for (int i = 0; i < 600; ++i) {
        steps(1);
        const float d = length(position(weight) - Vec3{0, 10, 0});
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        ASSERT_TRUE(std::isfinite(d));
    }
    EXPECT_LT(nearest, 1.0f) << "pulled back through its range, it swings past the near end";
    // The swing starts from rest at 3 m, so going any farther would mean that the spring adds
    // energy.
    EXPECT_LE(farthest, 3.0f + 1e-3f);
    const float d = length(position(weight) - Vec3{0, 10, 0});
    EXPECT_GE(d, 1.0f - 0.05f);
    EXPECT_LE(d, 2.0f + 0.05f);
    EXPECT_LT(length(physics.linearVelocity(world, weight)), 0.2f) << "the spring's damping settled it";
    EXPECT_NEAR(length(position(rigid) - Vec3{10, 10, 0}), 2.5f, 0.02f) << "without limits: the distance it was made at";
}

TEST_F(Joints, JointToItselfIsRefusedAndJointsGoWithTheirBodies) {
    const Entity lone = boxOf(*this, world, "Seul", {0, 5, 0}, 10);
    {
        test::LogCapture log;
        jointOn(world, lone, 4, lone);
        // A second step shows that the refused joint is not reported again.
        steps(2);
        EXPECT_EQ(log.count("vers elle-même refusée"), 1u) << log.text();
        EXPECT_EQ(world.get<JointComponent>(lone).constraint, kNoHandle);
        EXPECT_LT(position(lone).y, 5.0f) << "nothing holds it";
    }
    const Entity a = boxOf(*this, world, "A", {5, 5, 0}, 10);
    const Entity b = boxOf(*this, world, "B", {5, 7, 0}, 10);
    // Changed before the first step, so the target is built as a static body and can carry the
    // other one.
    world.get<RigidBodyComponent>(b).type = 0;
    jointOn(world, a, 1, b);
    steps(30);
    ASSERT_TRUE(physics.jointPosition(world, a).has_value());
    EXPECT_NEAR(position(a).y, 5.0f, 0.02f) << "held by the static target";
    world.destroy(b);
    // Half a second of free fall is about 1.2 m, from 5 down to roughly 3.8, which is why the
    // limit below is 4.
    steps(30);
    EXPECT_FALSE(physics.jointPosition(world, a).has_value()) << "its target went, so did the joint";
    EXPECT_LT(position(a).y, 4.0f);

    // Replacing a body under a live joint drops the joint with it and makes
    // it again on the new body, and clearing the world forgets every joint.
    const Entity c = boxOf(*this, world, "C", {10, 5, 0}, 10);
    jointOn(world, c, 1);
    steps(1);
    ASSERT_TRUE(physics.jointPosition(world, c).has_value());
    // Comparing this count before and after the swap shows that the old constraint was removed.
    // Checking that a joint exists would not reveal one left behind on the old body.
    const uint32_t joints = physics.jointCount();
    const uint32_t oldBody = world.get<RigidBodyComponent>(c).body;
    // Dropping the handle makes the next step build another body. The joint is tied to the old
    // one, so it has to be rebuilt in the same step, after the new body exists.
    world.get<RigidBodyComponent>(c).body = kNoHandle;
    steps(1);
    EXPECT_NE(world.get<RigidBodyComponent>(c).body, oldBody);
    EXPECT_TRUE(physics.jointPosition(world, c).has_value()) << "made again on the new body";
    EXPECT_EQ(physics.jointCount(), joints) << "the old one went";
    physics.clear(world);
    EXPECT_EQ(world.get<JointComponent>(c).constraint, kNoHandle);
    EXPECT_FALSE(world.get<JointComponent>(lone).broken) << "clearing resets the broken flag";
    steps(1);
    EXPECT_TRUE(physics.jointPosition(world, c).has_value()) << "made again after a clear";
}

TEST_F(Joints, NonFiniteJointValuesAreRefused) {
    const Entity e = boxOf(*this, world, "Moteur", {0, 5, 0}, 10);
    JointComponent& j = jointOn(world, e, 1);
    j.motor = true;
    j.motorSpeed = std::nanf("");
    // Opened after the value is set but before the first step, because joint values are checked
    // when the constraint is about to be made.
    test::LogCapture log;
    steps(3);
    EXPECT_EQ(log.count("valeur non finie dans l'articulation"), 1u) << log.text();
    EXPECT_FALSE(physics.jointPosition(world, e).has_value());
    EXPECT_TRUE(std::isfinite(position(e).y));
}

// Finite joint values no solver holds, one field at a time, each on a body
// tied to the world: each gives one warning naming the entity and the field,
// and the body stays within reach with a finite pose.
TEST_F(Joints, HostileJointValuesAreRangeCheckedWithOneWarningEach) {
    struct Case {
        const char* field;
        uint8_t type;
        // Rows switch on the motor or the limits along with the bad value where that value depends
        // on them. The allowed range can depend on the kind of joint: motorSpeed is cut to 47.1239
        // on the hinge and to 500 on the slider.
        void (*set)(JointComponent&);
        const char* warning;
        // False for the zero axis: it has no direction, so there is nothing to bring into range
        // and the joint is refused. Limits given the wrong way round are swapped instead, and that
        // joint is made.
        bool made = true;  // a constraint exists afterwards
    } cases[] = {
        {"anchor", 4, [](JointComponent& j) { j.anchor = {1e30f, 1e30f, 1e30f}; },
         "(Joint) : anchor (1e+30, 1e+30, 1e+30) → (10000, 10000, 10000)"},
        {"motorSpeed", 1, [](JointComponent& j) { j.motor = true, j.motorSpeed = 1e30f; },
         "(Joint) : motorSpeed 1e+30 → 47.1239"},
        {"motorForce", 2, [](JointComponent& j) { j.motor = true, j.motorForce = 1e30f; },
         "(Joint) : motorForce 1e+30 → 1e+06"},
        {"motorForce sign", 1, [](JointComponent& j) { j.motor = true, j.motorForce = -5; },
         "(Joint) : motorForce -5 → 0"},
        {"slider motorSpeed", 2, [](JointComponent& j) { j.motor = true, j.motorSpeed = -1e30f; },
         "(Joint) : motorSpeed -1e+30 → -500"},
        {"axis", 1, [](JointComponent& j) { j.axis = {0, 0, 0}; }, "(Joint) : axis (0, 0, 0) refusé, articulation ignorée",
         false},
        {"min above max", 2, [](JointComponent& j) { j.limits = true, j.min = 2, j.max = -2; },
         "(Joint) : min/max 2/-2 → -2/2"},
        {"slider limits", 2, [](JointComponent& j) { j.limits = true, j.min = -1e30f, j.max = 1e30f; },
         "(Joint) : min -1e+30 → -10000, max 1e+30 → 10000"},
        {"negative distance", 3, [](JointComponent& j) { j.limits = true, j.min = -5, j.max = -1; },
         "(Joint) : max -1 → 0"},
        {"spring", 3, [](JointComponent& j) { j.limits = true, j.spring = 1e30f; }, "(Joint) : spring 1e+30 → 100"},
        {"breakForce", 0, [](JointComponent& j) { j.breakForce = -10; }, "(Joint) : breakForce -10 → 0"},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        test::LogCapture log;
        // Bodies from earlier cases stay in the world, 10 m apart.
        const Entity e = boxOf(*this, world, "Hostile", {x += 10, 5, 0}, 10);
        c.set(jointOn(world, e, c.type));
        for (int i = 0; i < 120; ++i) {
            steps(1);
            ASSERT_TRUE(test::finite(position(e)) && test::finite(world.get<TransformComponent>(e).rotation)) << i;
        }
        // The anchor row ties the body through a point about 17 km away (10000 × √3), so the bound
        // is wide but still far below the values put in.
        EXPECT_LT(length(position(e)), 1e5f);
        EXPECT_EQ(log.count(c.warning), 1u) << log.text();
        // Earlier bodies have the same name and are still being stepped, so a late repeat from one
        // of them would raise this count too.
        EXPECT_EQ(log.count("Hostile"), 1u) << "one line, never one per step\n" << log.text();
        EXPECT_EQ(world.get<JointComponent>(e).constraint != kNoHandle, c.made);
    }
}

// Only an empty target means the world: a target that names no entity makes
// no joint, and the body falls instead of hanging in the air.
TEST_F(Joints, MissingTargetMakesNoJointWithOneWarning) {
    const Entity gone = world.create("Parti", {});
    // The handle now refers to an entity that is gone, yet it differs from Entity::kNone. Treating
    // the two alike would tie the body to the world.
    world.destroy(gone);
    const Entity e = boxOf(*this, world, "Pendu", {0, 5, 0}, 10);
    jointOn(world, e, 4, gone);
    test::LogCapture log;
    // Thirty steps cover two checks: the warning is not repeated, and the body has fallen about
    // 1.2 m, below the limit of 4.
    steps(30);
    EXPECT_EQ(log.count("la cible de l'articulation de Pendu n'existe pas"), 1u) << log.text();
    EXPECT_EQ(world.get<JointComponent>(e).constraint, kNoHandle);
    EXPECT_FALSE(world.get<JointComponent>(e).broken) << "it did not break: it never was";
    EXPECT_LT(position(e).y, 4.0f) << "nothing holds it";
}

}  // namespace
}  // namespace zv

/*
 * Builds cars from a VehicleComponent on a box body, drives them and checks their motion, wheel
 * poses, telemetry and warnings. A car is put together during a step, so the tests set its
 * dimensions, layers and body type first and step afterwards, while throttle, steering and brakes
 * may change between later steps. Results come back two ways: speed, gear, rpm and wheelsOnGround
 * are read from the component, and vehicleTelemetry describes the car that was built, or is empty
 * when there is none. Where log lines are counted, the capture is made before the steps that may
 * write them.
 */
#include <algorithm>
#include <cmath>

#include "PhysicsTestSupport.h"
#include "core/CollisionLayers.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

class Vehicles : public test::PhysicsWorld {
protected:
    // The layer table outlives the fixture, so a pair switched off in one test would still be off
    // in the next. TearDown runs even after a failed ASSERT.
    void TearDown() override { collisionLayers() = CollisionLayers{}; }

    // A default car on a 1 × 0.5 × 2 m box (1000 kg), its wheels over the ground.
    Entity car(Vec3 at = {0, 1, 0}) {
        const Entity e = body("Voiture", at);
        box(e, {0.5f, 0.25f, 1.0f});
        world.add<VehicleComponent>(e);
        return e;
    }
    // Sets all four inputs at once, so nothing from an earlier call lingers. Values are stored
    // unclamped on purpose: the tests pass 3, 5, −2 or NaN to see what the step makes of them.
    void drive(Entity e, float throttle, float steering, float brake, bool handBrake) {
        VehicleComponent& v = world.get<VehicleComponent>(e);
        v.throttle = throttle;
        v.steering = steering;
        v.brake = brake;
        v.handBrake = handBrake;
    }
    float speed(Entity e) { return world.get<VehicleComponent>(e).speed; }
};

TEST_F(Vehicles, DefaultCarHasItsWheelsWhereTheComponentSaysAndItsDrivetrain) {
    ground(200);
    const Entity rear = car();
    const Entity all = car({10, 1, 0});
    world.get<VehicleComponent>(all).fourWheelDrive = true;
    world.get<VehicleComponent>(all).antiRoll = 0;
    steps(1);
    const auto t = physics.vehicleTelemetry(world, rear);
    ASSERT_TRUE(t);
    // Wheels 0 and 1 are the front pair and 2 and 3 the rear one; even indices are on −X, odd ones
    // on +X. Other tests pick wheels by this order.
    const Vec3 expected[4] = {{-0.8f, -0.2f, 1.3f}, {0.8f, -0.2f, 1.3f}, {-0.8f, -0.2f, -1.25f}, {0.8f, -0.2f, -1.25f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(t->wheels[size_t(i)].attachment.x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(t->wheels[size_t(i)].attachment.y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(t->wheels[size_t(i)].attachment.z, expected[i].z, 1e-5f) << i;
    }
    EXPECT_EQ(t->differentials, 1);
    EXPECT_EQ(t->antiRollBars, 2);
    const auto u = physics.vehicleTelemetry(world, all);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->differentials, 2);
    EXPECT_EQ(u->antiRollBars, 0);

    steps(90);
    EXPECT_EQ(world.get<VehicleComponent>(rear).wheelsOnGround, 4) << "it stands on its four wheels";
    // The body rests on its springs, its wheels on the ground.
    const float y = position(rear).y;
    // The attachment 0.2 below the centre plus a wheel radius of 0.36 make 0.56, the height with
    // no spring length at all. The bounds thus leave the springs from about 0 to 0.35 m.
    EXPECT_GT(y, 0.55f);
    EXPECT_LT(y, 0.91f);
}

TEST_F(Vehicles, FullThrottleAcceleratesForwardShiftsUpAndBrakingStopsIt) {
    ground(400);
    const Entity e = car();
    steps(60);
    drive(e, 3, 0, 0, false);  // clamped to full throttle
    int highestGear = 0;
    float last = -1;
    bool grew = true;
    for (int i = 0; i < 600; ++i) {
        steps(1);
        highestGear = std::max(highestGear, world.get<VehicleComponent>(e).gear);
        // Sampled once a second rather than each step, so a brief dip, such as during a gear
        // change, does not count. Starting last at −1 lets the first sample pass from a
        // standstill.
        if (i % 60 == 59) {
            grew = grew && speed(e) > last;
            last = speed(e);
        }
    }
    EXPECT_TRUE(grew) << "its speed grows second after second";
    EXPECT_GT(speed(e), 40.0f) << "km/h after ten seconds";
    EXPECT_GE(highestGear, 2) << "the gearbox shifted up";
    EXPECT_GT(position(e).z, 20.0f) << "forward is the body's +Z";
    EXPECT_LT(std::fabs(position(e).x), 0.02f * position(e).z) << "straight ahead";
    EXPECT_GT(world.get<VehicleComponent>(e).rpm, 1000.0f);
    EXPECT_EQ(world.get<VehicleComponent>(e).throttle, 3.0f) << "the stored input is left alone";

    drive(e, 0, 0, 1, false);
    int stopped = -1;
    // Ends at the first step under 0.5 km/h; stopped stays −1 if ten seconds are not enough. The
    // 60 steps after it check that the car does not creep off again.
    for (int i = 0; i < 600 && stopped < 0; ++i) {
        steps(1);
        if (std::fabs(speed(e)) < 0.5f) stopped = i;
    }
    EXPECT_GE(stopped, 0) << "the brakes stop it";
    steps(60);
    EXPECT_LT(std::fabs(speed(e)), 0.5f) << "and hold it";
}

TEST_F(Vehicles, InputsAreClampedSteeringTurnsAndAParkedCarSleeps) {
    ground(400);
    const Entity right = car();
    const Entity parked = car({20, 1, 0});
    steps(60);
    drive(right, 1, 5, 0, false);
    steps(180);
    const auto t = physics.vehicleTelemetry(world, right);
    ASSERT_TRUE(t);
    // 0.5585 rad is 32°. The sign is negative because a positive turn about +Y would swing +Z
    // toward +X, and this car turns toward −X.
    EXPECT_NEAR(t->wheels[0].steering, -0.5585f, 1e-3f) << "input 5 steers as far as 1";
    EXPECT_EQ(t->wheels[2].steering, 0.0f) << "rear wheels do not steer";
    EXPECT_LT(position(right).x, -1.0f) << "a right turn of a car heading +Z goes toward -X";

    steps(120);
    ASSERT_TRUE(physics.bodyInfo(world, parked)->asleep) << "a car without input falls asleep";
    steps(30);
    EXPECT_TRUE(physics.bodyInfo(world, parked)->asleep) << "and the input stage leaves it so";

    // Brake and hand brake above range act as full; a non-finite input is refused.
    test::LogCapture log;
    // One call covers each kind of bad input: NaN throttle, steering below −1 and brake above 1.
    // Two steps follow, so a warning count of 1 also shows that it is not repeated every step.
    drive(parked, std::nanf(""), -2, 5, true);
    steps(2);
    EXPECT_EQ(log.count("commande non finie du véhicule"), 1u) << log.text();
    EXPECT_TRUE(std::isfinite(position(parked).y));
    EXPECT_LT(std::fabs(speed(parked)), 0.1f);
}

TEST_F(Vehicles, WheelEntitiesFollowTheirWheelsAndADestroyedOneIsSkipped) {
    ground(200);
    const Entity e = car();
    VehicleComponent& v = world.get<VehicleComponent>(e);
    Entity wheels[4];
    for (int i = 0; i < 4; ++i) {
        wheels[i] = world.create("Roue", {}, {}, {1, 1, 1});
        v.wheels[size_t(i)] = wheels[i];
    }
    world.setParent(wheels[3], e);
    steps(60);
    // The component still holds the destroyed entity in its second slot, and the steps below run
    // with it there.
    world.destroy(wheels[1]);
    drive(e, 1, 0, 0, false);
    steps(60);
    world.updateTransforms();
    const Vec3 body = position(e);
    const Vec3 frontLeft = world.get<TransformComponent>(wheels[0]).position;
    // This wheel has no parent, so its pose is in world space and the body's position is
    // subtracted. That gives the car's own axes only because it drives straight ahead without
    // turning.
    EXPECT_NEAR(frontLeft.x - body.x, -0.8f, 0.02f);
    EXPECT_NEAR(frontLeft.z - body.z, 1.3f, 0.05f);
    EXPECT_NEAR(frontLeft.y, 0.36f, 0.03f) << "the wheel's centre is its radius above the ground";
    const Quat spin = world.get<TransformComponent>(wheels[0]).rotation;
    // x is the sine of half the angle, so 0.05 is a turn of about 6°.
    EXPECT_GT(std::fabs(spin.x), 0.05f) << "rolling forward spins it about its axle";
    // A wheel under the car takes the pose in the car's space as it is after the step.
    const Vec3 local = world.get<TransformComponent>(wheels[3]).position;
    // A pose taken against the car's place before the step would be off by one step of travel: at
    // 3 m/s that is 0.05 m, more than the 0.02 allowed.
    EXPECT_NEAR(local.x, 0.8f, 0.02f);
    EXPECT_NEAR(local.z, -1.25f, 0.02f);
}

TEST_F(Vehicles, ACarNeverRollsPastSixtyDegrees) {
    ground(50);
    const Entity e = car({0, 3, 0});
    // Set before the first step, so the body is created already lying at 85°.
    world.get<TransformComponent>(e).rotation = quatFromAxisAngle({0, 0, 1}, radians(85));
    float worst = 0;
    for (int i = 0; i < 240; ++i) {
        steps(1);
        const Vec3 up = rotate(world.get<TransformComponent>(e).rotation, {0, 1, 0});
        // The first 31 steps are left out, as the car starts beyond the limit and needs time to be
        // brought back. The clamp matters: rounding can push up.y just past 1, acos would then
        // give NaN, and std::max would silently keep the old value.
        if (i > 30) worst = std::max(worst, degrees(std::acos(std::clamp(up.y, -1.0f, 1.0f))));
    }
    EXPECT_LE(worst, 62.0f) << "dropped on its side, it is brought back within 60°";
}

TEST_F(Vehicles, WheelRaysHonourTheCollisionLayers) {
    collisionLayers().setCollides(2, 3, false);
    const Entity g = ground(50);
    world.get<RigidBodyComponent>(g).layer = 3;
    const Entity e = car();
    world.get<RigidBodyComponent>(e).layer = 2;
    // Half a second of free fall is about 1.2 m, enough to take the car from 1 to below 0.
    steps(30);
    EXPECT_EQ(world.get<VehicleComponent>(e).wheelsOnGround, 0) << "the wheels do not see a ground the car cannot meet";
    EXPECT_LT(position(e).y, 0.0f) << "and the car falls through it";
}

TEST_F(Vehicles, KinematicOrMissingBodiesGetNoCarAndRemovalFollowsTheComponent) {
    ground(50);
    test::LogCapture log;
    const Entity k = car();
    world.get<RigidBodyComponent>(k).type = 2;
    const Entity s = car({-10, 1, 0});
    world.get<RigidBodyComponent>(s).type = 0;
    const Entity e = car({10, 1, 0});
    // Two steps, so that a warning given per step would count 4 instead of 2. Both refused cars
    // share the name Voiture, so one text matches both.
    steps(2);
    EXPECT_FALSE(physics.vehicleTelemetry(world, k));
    EXPECT_FALSE(physics.vehicleTelemetry(world, s));
    EXPECT_EQ(log.count("le véhicule de Voiture n'a pas de corps dynamique"), 2u) << "once per car\n" << log.text();
    ASSERT_TRUE(physics.vehicleTelemetry(world, e));
    // The car must follow its component whether that is removed, added again or lost with its
    // entity; the body stays through the first two.
    world.remove<VehicleComponent>(e);
    steps(1);
    EXPECT_FALSE(physics.vehicleTelemetry(world, e));
    world.add<VehicleComponent>(e);
    steps(1);
    EXPECT_TRUE(physics.vehicleTelemetry(world, e));
    world.destroy(e);
    steps(1);
    physics.clear(world);
    EXPECT_EQ(physics.bodyCount(), 0u);
}

// Finite car values no chassis can carry, one field at a time: one warning
// naming the car and the field, and the car stands on its wheels with a
// finite pose, or drives.
TEST_F(Vehicles, HostileCarValuesAreClampedWithOneWarningPerCar) {
    struct Case {
        const char* field;
        // A plain function pointer, which a lambda converts to only while it captures nothing.
        void (*set)(VehicleComponent&);
        // Matched as literal text, numbers and arrow included, so a change to the message's
        // wording or number format has to be made here too.
        const char* warning;
    } cases[] = {
        {"wheelRadius sign", [](VehicleComponent& v) { v.wheelRadius = -0.36f; }, "(Vehicle) : wheelRadius -0.36 → 0.05"},
        {"wheelRadius", [](VehicleComponent& v) { v.wheelRadius = 1e30f; }, "(Vehicle) : wheelRadius 1e+30 → 3"},
        // Wheel places within a wheel radius of the 1 × 0.5 × 2 m chassis.
        {"halfTrack", [](VehicleComponent& v) { v.halfTrack = 1e30f; },
         "(Vehicle) : halfTrack 1e+30 → 1 (au bord du châssis)"},
        {"frontZ", [](VehicleComponent& v) { v.frontZ = 1e30f; }, "(Vehicle) : frontZ 1e+30 → 1.5 (au bord du châssis)"},
        {"suspension order", [](VehicleComponent& v) { v.suspensionMin = 0.3f, v.suspensionMax = 0.1f; },
         "(Vehicle) : suspensionMax 0.1 → 0.31 (au-dessus de suspensionMin)"},
        {"suspensionFrequency", [](VehicleComponent& v) { v.suspensionFrequency = 1e30f; },
         "(Vehicle) : suspensionFrequency 1e+30 → 5"},
        {"suspensionDamping", [](VehicleComponent& v) { v.suspensionDamping = 1e30f; },
         "(Vehicle) : suspensionDamping 1e+30 → 1"},
        {"engineTorque", [](VehicleComponent& v) { v.engineTorque = 1e30f; }, "(Vehicle) : engineTorque 1e+30 → 100000"},
        {"brakeTorque", [](VehicleComponent& v) { v.brakeTorque = -5; }, "(Vehicle) : brakeTorque -5 → 0"},
        {"maxSteer", [](VehicleComponent& v) { v.maxSteer = 1e30f; }, "(Vehicle) : maxSteer 1e+30 → 1.4"},
        {"antiRoll", [](VehicleComponent& v) { v.antiRoll = 1e30f; }, "(Vehicle) : antiRoll 1e+30 → 1e+06"},
    };
    ground(500);
    float x = -250;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        test::LogCapture log;
        // Cars stand 40 m apart, from −210 to 190, well within the ground. The bad value is set
        // before the first step, so the car is built from it.
        const Entity e = car({x += 40, 1, 0});
        c.set(world.get<VehicleComponent>(e));
        steps(60);
        ASSERT_TRUE(physics.vehicleTelemetry(world, e));
        drive(e, 1, 0.3f, 0, false);
        for (int i = 0; i < 120; ++i) {
            steps(1);
            ASSERT_TRUE(test::finite(position(e)) && test::finite(world.get<TransformComponent>(e).rotation)) << i;
        }
        EXPECT_GT(position(e).y, -0.5f) << "it never sank through the ground";
        // Kept loose because a wheel radius clamped to 3 m rightly lifts the body several metres;
        // it still catches a car thrown into the air.
        EXPECT_LT(position(e).y, 30.0f);
        EXPECT_EQ(log.count(c.warning), 1u) << log.text();
        // Each case has its own capture, so this counts every line naming the car over its 180
        // steps, not just the expected warning.
        EXPECT_EQ(log.count("Voiture"), 1u) << "one line per car, never one per step\n" << log.text();
        world.destroy(e);
    }
}

// Wheels placed far past a 4 m chassis are brought to its edges: the car
// stands on them and stays on the ground instead of climbing on the levers
// its suspension would have.
TEST_F(Vehicles, WheelsPlacedPastTheChassisComeToItsEdgesAndTheCarStaysDown) {
    ground(500);
    test::LogCapture log;
    const Entity e = body("Camion", {0, 1, 0});
    box(e, {0.9f, 0.4f, 2.0f});
    VehicleComponent& v = world.add<VehicleComponent>(e);
    v.halfTrack = 1e30f;
    v.frontZ = 1e30f;
    v.rearZ = -1e30f;
    float highest = -1e30f;
    // Ten seconds, since a car climbing on its suspension may rise gradually; the highest point is
    // kept so that a jump that comes back down is seen as well.
    for (int i = 0; i < 600; ++i) {
        steps(1);
        ASSERT_TRUE(test::finite(position(e))) << i;
        highest = std::max(highest, position(e).y);
    }
    EXPECT_LT(highest, 1.5f);
    EXPECT_GT(position(e).y, 0.3f) << "on its wheels, not through the ground";
    EXPECT_EQ(world.get<VehicleComponent>(e).wheelsOnGround, 4);
    const auto t = physics.vehicleTelemetry(world, e);
    ASSERT_TRUE(t);
    // A 0.36 m wheel: half a metre past the chassis, the least reach allowed.
    EXPECT_NEAR(t->wheels[3].attachment.x, 0.9f + 0.5f, 1e-4f) << "within reach of the chassis";
    EXPECT_NEAR(t->wheels[0].attachment.z, 2.0f + 0.5f, 1e-4f);
    EXPECT_NEAR(t->wheels[2].attachment.z, -2.0f - 0.5f, 1e-4f);
    // The three fields share one line in this order, so the count also fails if they are split up
    // or repeated.
    EXPECT_EQ(log.count("pour Camion (Vehicle) : halfTrack 1e+30 → 1.4 (au bord du châssis), "
                        "frontZ 1e+30 → 2.5 (au bord du châssis), rearZ -1e+30 → -2.5 (au bord du châssis)"),
              1u)
        << log.text();
    EXPECT_EQ(v.halfTrack, 1e30f) << "the component keeps what it was given";
}

// A car parked on its hand brake (which keeps it awake) rests on its
// springs: it reports no speed, although Bullet leaves the chassis carrying
// the suspension's push for the next step.
TEST_F(Vehicles, AParkedCarReportsNoVelocity) {
    ground(50);
    const Entity e = car();
    drive(e, 0, 0, 0, true);
    steps(240);
    const Vec3 v = physics.linearVelocity(world, e);
    // On springs at rest, the push that cancels one step of gravity is 9.81 / 60 ≈ 0.16 m/s, eight
    // times this limit, so a chassis velocity that still held it would fail.
    EXPECT_LT(length(v), 0.02f) << v.x << " " << v.y << " " << v.z;
    EXPECT_LT(std::fabs(speed(e)), 0.1f);
}

}  // namespace
}  // namespace zv

// Navigation agents and paths, joints, vehicles and ragdolls, from Lua.
#include <cmath>

#include "core/JobSystem.h"
#include "navigation/Navigation.h"
#include "physics/Physics.h"
#include "script/ScriptFunctionTestSupport.h"

namespace zv::test {
namespace {

// Calls the navigation, joint, vehicle and ragdoll functions from Lua and checks both the values
// returned and the components changed. Navigation needs a mesh baked from the floor first, whereas
// joint and vehicle calls write components that the next physics step acts on. Time passes only
// where a test asks for it, through steps() for physics or a loop of navigation.update() for
// agents, so checks made right after a Lua call see its immediate effect.
class NavigationFunctionTest : public ScriptFunctionTest {
protected:
    void SetUp() override {
        ScriptFunctionTest::SetUp();
        start();
    }
    // A static 14 m square floor whose top is at y = 0.
    Entity floor() {
        const Entity e = world.create("Sol", {0, -0.5f, 0});
        world.add<RigidBodyComponent>(e).type = 0;
        world.add<ColliderComponent>(e).halfExtents = {7, 0.5f, 7};
        // The bake follows without a frame in between, so the transforms must be current here.
        world.updateTransforms();
        return e;
    }
    // Makes a 1 m cube of 20 kg; type 0 stays in place and 1 falls. A caller that needs another
    // size or mass changes the components before the next step.
    Entity box(const char* name, Vec3 p, uint8_t type) {
        const Entity e = world.create(name, p);
        RigidBodyComponent& rb = world.add<RigidBodyComponent>(e);
        rb.type = type;
        rb.mass = 20;
        world.add<ColliderComponent>(e).halfExtents = {0.5f, 0.5f, 0.5f};
        return e;
    }
    // Runs n steps of 1/60 s, so 60 make one second. Transforms are refreshed before each step.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            world.updateTransforms();
            physics.step(world, 1.0f / 60.0f);
        }
    }
    NavigationContext navContext() {
        NavigationContext c;
        c.jobs = &jobs;
        c.scene = &world;
        // Gives no mesh for any handle, so the floor can enter the bake only through its collider.
        c.meshes = [](MeshHandle) -> std::optional<NavMeshSource> { return std::nullopt; };
        return c;
    }
    // A fixture member, so it outlives the Navigation local that is given its address.
    JobSystem jobs{2};
    Physics physics;
};

TEST_F(NavigationFunctionTest, AgentsMoveOnTheMeshAndPathsEndNearTheGoal) {
    Navigation navigation(navContext());
    floor();
    ASSERT_TRUE(navigation.bake(world));
    const Entity walker = world.create("Agent", {-4, 0, -4});
    world.add<NavAgentComponent>(walker);
    const Entity rock = world.create("Rocher");
    setEntity("e", walker);
    setEntity("rock", rock);
    // The message contains the entity's id, known only at run time. The string must stay alive
    // while the cases hold its c_str().
    const std::string noAgent = "!l'entité " + std::to_string(rock.id) + " n'a pas d'agent de navigation";

    // Without a navigation system nothing moves and no path is found.
    EXPECT_EQ(lua("return zv.move_to(e, 1, 0, 1), zv.nav_path(0, 0, 0, 1, 0, 1), zv.nav_point(0, 0, 0)"),
              "false,nil,nil");
    scripts->context().navigation = &navigation;
    const LuaCase cases[] = {
        {"arrived before any move", "return zv.arrived(e), zv.nav_speed(e)", "true,0.0"},
        {"a path on the floor ends at the goal",
         "local p = zv.nav_path(-5, 0, -5, 5, 0, 5) local last = p[#p] "
         "return #p >= 2, #last, math.abs(last[1] - 5) < 0.3 and math.abs(last[3] - 5) < 0.3",
         "true,3,true"},
        {"nil 10 m off the mesh", "return zv.nav_path(0, 0, 0, 30, 0, 0)", "nil"},
        {"nearest point on the mesh", "local x, y, z = zv.nav_point(1, 0.5, 2) "
                                      "return math.abs(x - 1) < 0.3, math.abs(y) < 0.3, math.abs(z - 2) < 0.3",
         "true,true,true"},
        {"a random point within the radius",
         "local x, y, z = zv.nav_point(0, 0, 0, 3) return math.sqrt(x * x + z * z) < 3.5", "true"},
        {"no point far above the mesh", "return zv.nav_point(0, 20, 0)", "nil"},
        {"an entity without an agent", "return zv.move_to(rock, 1, 0, 1)", noAgent.c_str()},
        {"the method form checks too", "return setmetatable({entity = rock}, zv_entity_methods):arrived()",
         noAgent.c_str()},
        {"stop without an agent", "zv.stop_moving(rock)", noAgent.c_str()},
        {"not finite", "zv.move_to(e, 0/0, 0, 0)", "~valeur non finie"},
    };
    // The floor spans -7 to 7 in x and z, so the goal (5, 5) lies on it and x = 30 does not. The
    // margins of 0.3, and of 0.5 on the radius, allow for a mesh that only approximates the floor.
    for (const LuaCase& c : cases) expectLua(c, lua(c.block));

    // arrived turns false with the call itself, before any update.
    EXPECT_EQ(lua("return zv.move_to(e, 4, 0, 3), zv.arrived(e)"), "true,false");
    // Half a second of a walk of about 10.6 m, from (-4, -4) to (4, 3), so the agent is still on
    // its way when its speed is read.
    for (int i = 0; i < 30; ++i) {
        world.updateTransforms();
        navigation.update(world, 1.0f / 60.0f);
    }
    EXPECT_EQ(lua("return zv.nav_speed(e) > 0.5"), "true") << "walking";
    // Here too the answer changes at once, with no update between the two calls.
    EXPECT_EQ(lua("zv.stop_moving(e) return zv.arrived(e)"), "true");
}

TEST_F(NavigationFunctionTest, JointsBreakVehiclesDriveAndRagdollsSwitch) {
    scripts->context().physics = &physics;
    const Entity weak = box("Faible", {0, 5, 0}, 1);
    const Entity strong = box("Solide", {3, 5, 0}, 1);
    const Entity rock = world.create("Rocher");
    setEntity("weak", weak);
    setEntity("strong", strong);
    setEntity("rock", rock);
    // 196 N of weight against a break force of 100 breaks at the first step.
    EXPECT_EQ(lua("zv.joint(weak, 'ball', nil, {anchor = {0, 0.5, 0}, ['break'] = 100}) "
                  "zv.joint(strong, 'hinge', nil, {anchor = {0, 0.5, 0}, axis = {1, 0, 0}, min = -90, max = 45, "
                  "motor = 2, force = 50}) return zv.joint_broken(weak), zv.joint_broken(rock)"),
              "false,false");
    const JointComponent& hinge = world.get<JointComponent>(strong);
    EXPECT_EQ(hinge.type, 1);
    EXPECT_TRUE(hinge.limits);
    EXPECT_NEAR(hinge.min, -1.5707963f, 1e-5f) << "degrees for a hinge";
    EXPECT_NEAR(hinge.max, 0.7853982f, 1e-5f);
    EXPECT_TRUE(hinge.motor);
    EXPECT_EQ(hinge.motorSpeed, 2.0f);
    EXPECT_EQ(hinge.motorForce, 50.0f);
    EXPECT_EQ(hinge.axis.x, 1.0f);
    steps(1);
    EXPECT_EQ(lua("return zv.joint_broken(weak), zv.joint_broken(strong)"), "true,false");
    // The step created the constraint; its handle is what the next call must drop.
    EXPECT_NE(world.get<JointComponent>(strong).constraint, kNoHandle);
    // Without a speed the motor is switched off. On rock, which has no joint, the call does
    // nothing and raises no error.
    EXPECT_EQ(lua("zv.joint_motor(strong) zv.joint_motor(rock)"), "");
    EXPECT_FALSE(world.get<JointComponent>(strong).motor);
    EXPECT_EQ(world.get<JointComponent>(strong).constraint, kNoHandle) << "rebuilt at the next step";
    EXPECT_EQ(lua("zv.joint(strong, 'slider', nil, {max = 2, ['break'] = 1/0, anchor = {0, 0/0, 0}}) return 1"), "1");
    // min was not given and is the default, while max = 2 is stored as it stands. Converted from
    // degrees like the hinge's limits it would be about 0.035.
    EXPECT_EQ(world.get<JointComponent>(strong).min, -1.0f) << "a slider's limits are metres";
    EXPECT_EQ(world.get<JointComponent>(strong).max, 2.0f);
    EXPECT_FALSE(world.get<JointComponent>(strong).motor) << "replaced with the defaults";
    EXPECT_EQ(world.get<JointComponent>(strong).breakForce, 0.0f) << "a non-finite option keeps its default";
    EXPECT_EQ(world.get<JointComponent>(strong).anchor.y, 0.0f);

    // A car on the ground: the throttle moves it forward.
    const Entity ground = box("Sol", {0, -0.5f, 0}, 0);
    // Widened to 200 m before the first step that sees it, with its top at y = 0.
    world.get<ColliderComponent>(ground).halfExtents = {100, 0.5f, 100};
    // x = 20 keeps the car clear of the boxes at 0 and 3.
    const Entity car = box("Voiture", {20, 1, 0}, 1);
    world.get<RigidBodyComponent>(car).mass = 1200;
    world.get<ColliderComponent>(car).halfExtents = {0.5f, 0.25f, 1.0f};
    world.add<VehicleComponent>(car);
    setEntity("car", car);
    // One second for the car to drop from y = 1 and settle before the throttle is applied.
    steps(60);
    // The handbrake takes any Lua value as a truth value, so the string 'oui' pulls it.
    EXPECT_EQ(lua("zv.drive(car, 1, 0.5, 0, 'oui') return 1"), "1");
    EXPECT_EQ(world.get<VehicleComponent>(car).steering, 0.5f);
    EXPECT_TRUE(world.get<VehicleComponent>(car).handBrake);
    // Each call sets every control: steering and handbrake left out go back to 0 and false instead
    // of keeping their last values.
    EXPECT_EQ(lua("zv.drive(car, 1) return 1"), "1");
    EXPECT_FALSE(world.get<VehicleComponent>(car).handBrake);
    EXPECT_EQ(world.get<VehicleComponent>(car).steering, 0.0f);
    steps(120);
    // Only the size of the speed is compared, after two seconds of full throttle; its sign is left
    // open.
    EXPECT_EQ(lua("local speed, rpm, gear = zv.vehicle_info(car) "
                  "return math.abs(speed) > 1, rpm > 0, math.type(gear), gear >= 1"),
              "true,true,integer,true");

    const std::string notVehicle = "!l'entité " + std::to_string(rock.id) + " n'est pas un véhicule";
    const LuaCase cases[] = {
        {"drive without a vehicle", "zv.drive(rock, 1)", notVehicle.c_str()},
        {"vehicle_info without a vehicle", "return zv.vehicle_info(rock)", notVehicle.c_str()},
        {"an unknown joint kind", "zv.joint(rock, 'ressort')", "~invalid option 'ressort'"},
        {"a dead target", "zv.joint(rock, 'fixed', 999999)", "~inexistante"},
        {"not finite", "zv.drive(car, 0/0)", "~valeur non finie"},
        {"a ragdoll is added active", "zv.ragdoll(rock) return 1", "1"},
    };
    // rock serves for the failing calls because it has neither vehicle nor ragdoll. The last case
    // gives it a ragdoll, on which the checks below rely.
    for (const LuaCase& c : cases) expectLua(c, lua(c.block));
    EXPECT_TRUE(world.get<RagdollComponent>(rock).active);
    lua("zv.ragdoll(rock, false)");
    EXPECT_FALSE(world.get<RagdollComponent>(rock).active);
    lua("zv.ragdoll(rock, nil)");
    EXPECT_TRUE(world.get<RagdollComponent>(rock).active) << "only false switches it off";
}

}  // namespace
}  // namespace zv::test

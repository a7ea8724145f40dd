// Collision layers, layered queries, forces and the terrain height, from Lua.
#include <cmath>
#include <string>

#include "core/CollisionLayers.h"
#include "ecs/TerrainComponent.h"
#include "script/ScriptFunctionTestSupport.h"

namespace zv::test {
namespace {

// One step at 60 Hz. The step counts below follow from it: 30 steps are half a second and 150 are
// two and a half.
constexpr float kStep = 1.0f / 60.0f;

// Entities live in the shared world, while this fixture owns the simulation and hands it to the
// scripts. Tests build entities, run a step so that their bodies exist, then call Lua and read the
// result from the components or from physics.
class PhysicsFunctionTest : public ScriptFunctionTest {
protected:
    void SetUp() override {
        ScriptFunctionTest::SetUp();
        // The layer table outlives a test, so it is set to its defaults before as well as after,
        // whatever ran earlier in the process.
        collisionLayers() = CollisionLayers{};
        start();
        // Lua functions and steps() must work on the same simulation. The pointer stays valid
        // through TearDown, because the member is destroyed after it.
        scripts->context().physics = &physics;
    }
    void TearDown() override {
        ScriptFunctionTest::TearDown();
        collisionLayers() = CollisionLayers{};  // process-wide
    }
    // Type 0 is used for bodies that stay put and type 1 for those that fall or get pushed. Sizes
    // are half extents, so the default is a one-metre cube whose top lies 0.5 above p.y.
    Entity box(const char* name, Vec3 p, uint8_t type, uint8_t layer, Vec3 half = {0.5f, 0.5f, 0.5f}) {
        const Entity e = world.create(name, p);
        RigidBodyComponent& rb = world.add<RigidBodyComponent>(e);
        rb.type = type;
        rb.layer = layer;
        world.add<ColliderComponent>(e).halfExtents = half;
        return e;
    }
    // Without gravity and with a mass of 1, a change of velocity in m/s equals the impulse in N·s,
    // which keeps the expected numbers simple.
    Entity floating(const char* name, Vec3 p) {
        const Entity e = box(name, p, 1, 0);
        world.get<RigidBodyComponent>(e).gravityFactor = 0;
        world.get<RigidBodyComponent>(e).mass = 1;
        return e;
    }
    // Transforms are refreshed before each step so that entities created or moved since the last
    // one are simulated from their current place.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            world.updateTransforms();
            physics.step(world, kStep);
        }
    }
    Physics physics;
};

TEST_F(PhysicsFunctionTest, RaysAndOverlapsSeeOnlyTheLayersAsked) {
    const Entity ground = box("Sol", {0, -0.5f, 0}, 0, 0, {20, 0.5f, 20});  // "Défaut", top at 0
    const Entity player = box("Joueur", {5, 1, 0}, 0, 1);                  // top at 1.5
    const Entity enemy = box("Ennemi", {-5, 1, 0}, 0, 2);
    // Queries need bodies in the simulation, and a step creates them from the components.
    steps(1);
    setEntity("player", player);
    setEntity("enemy", enemy);
    setEntity("ground", ground);
    // The eight results, rounded; the entity as "J", "E", "S" or its value.
    const std::string hit =
        "local r = table.pack(zv.raycast_layers(...)) if r.n == 0 then return 'rien' end "
        "local who = r[1] == player and 'J' or r[1] == enemy and 'E' or r[1] == ground and 'S' or tostring(r[1]) "
        "return r.n .. ' ' .. who .. string.format(' %.2f %.2f %.2f %.2f %.2f %.2f %.2f', "
        "r[2], r[3], r[4], r[5], r[6], r[7], r[8])";
    // The arguments are passed as Lua source, so a case can give nil, a table or a global entity.
    // The wrapper is variadic so that omitted arguments stay omitted.
    const auto ray = [&](const std::string& args) {
        return lua("local function cast(...) " + hit + " end return cast(" + args + ")");
    };
    // The distance is 10 - 1.5 = 8.5 although the direction has length 3.
    EXPECT_EQ(ray("5, 10, 0, 0, -3, 0"), "8 J 5.00 1.50 0.00 0.00 1.00 0.00 8.50") << "the direction is normalised";
    // Mask 2 is bit 1. The enemy on layer 2 and the ground on layer 0 both lie under this ray and
    // are skipped.
    EXPECT_EQ(ray("-5, 10, 0, 0, -1, 0, 100, 2"), "rien") << "a mask that sees layer 1 only";
    EXPECT_EQ(ray("5, 10, 0, 0, -1, 0, 100, 2"), "8 J 5.00 1.50 0.00 0.00 1.00 0.00 8.50");
    EXPECT_EQ(ray("-5, 10, 0, 0, -1, 0, nil, 'Ennemis'"), "8 E -5.00 1.50 0.00 0.00 1.00 0.00 8.50");
    // The enemy's layer is missing from the list, so the ray passes through it to the ground at 0,
    // 10 m down.
    EXPECT_EQ(ray("-5, 10, 0, 0, -1, 0, nil, {'Défaut', 'Joueur'}"), "8 S -5.00 0.00 0.00 0.00 1.00 0.00 10.00");
    EXPECT_EQ(ray("5, 10, 0, 0, -1, 0, nil, nil, player"), "8 S 5.00 0.00 0.00 0.00 1.00 0.00 10.00") << "ignored";
    // Five metres down from y = 10 ends at y = 5, above the player's top at 1.5.
    EXPECT_EQ(ray("5, 10, 0, 0, -1, 0, 5"), "rien") << "beyond the distance";
    EXPECT_EQ(ray("5, 10, 0, 0, -1, 0, nil, true"), "rien") << "a boolean mask holds no layer";

    // An expected text starting with "!" is an error message. The sphere of radius 6 around x = 0
    // reaches both boxes, which begin 4.5 m away, and the ground: three entities. Their order
    // isn't relied on, so the two-layer case collects them in a set.
    const LuaCase cases[] = {
        {"a zero direction gives no value at all", "return select('#', zv.raycast_layers(0, 5, 0, 0, 0, 0))", "0"},
        {"an unknown name in a mask", "zv.raycast_layers(0, 5, 0, 0, -1, 0, 10, {'Joueur', 'Nage'})",
         "!couche de collision « Nage » inconnue"},
        {"a number item is read as its text", "zv.overlap(0, 0, 0, 1, {7})", "!couche de collision « 7 » inconnue"},
        {"not finite", "zv.raycast_layers(0, 5, 0, 0, 0/0, 0)", "~valeur non finie"},
        {"overlap on two layers", "local t = zv.overlap(0, 1, 0, 6, {'Joueur', 'Ennemis'}) "
                                  "local s = {} for _, e in ipairs(t) do s[e] = true end "
                                  "return #t, s[player], s[enemy]", "2,true,true"},
        {"overlap on every layer", "return #zv.overlap(0, 1, 0, 6)", "3"},
        {"overlap with a boolean", "return #zv.overlap(0, 1, 0, 6, false)", "0"},
        {"overlap of nothing", "return #zv.overlap(50, 50, 50)", "0"},
        {"overlap by mask number", "return zv.overlap(5, 1, 0, 1, 2)[1] == player", "true"},
    };
    for (const LuaCase& c : cases) expectLua(c, lua(c.block));
}

TEST_F(PhysicsFunctionTest, LayersThatNoLongerCollidePassThroughEachOther) {
    box("Sol", {0, -0.5f, 0}, 0, 0, {20, 0.5f, 20});
    box("Plateau", {0, 2, 0}, 0, 2, {2, 0.5f, 2});  // "Ennemis", top at 2.5
    const Entity player = box("Joueur", {0, 5, 0}, 1, 1);
    // These run in order and share the layer table: the third turns the pair off, and the fourth
    // reads it with the names swapped to show that the setting holds both ways.
    const LuaCase cases[] = {
        {"both directions", "return zv.layers_collide('Joueur', 'Ennemis')", "true"},
        {"nil asks", "return zv.layers_collide('Joueur', 'Ennemis', nil)", "true"},
        {"setting returns nothing", "return select('#', zv.layers_collide('Joueur', 'Ennemis', false))", "0"},
        {"now apart", "return zv.layers_collide('Ennemis', 'Joueur')", "false"},
        {"unknown", "zv.layers_collide('Joueur', 'Nage')", "!couche de collision inconnue"},
    };
    for (const LuaCase& c : cases) expectLua(c, lua(c.block));
    steps(150);
    // The centre rests half a cube above the ground: 0 + 0.5.
    EXPECT_NEAR(world.get<TransformComponent>(player).position.y, 0.5f, 0.05f) << "fell through onto the ground";

    ASSERT_EQ(lua("zv.layers_collide('Joueur', 'Ennemis', 1)"), "");
    world.get<TransformComponent>(player).position = {0, 5, 0};
    // Clearing the handle has the next step build a new body at the position just set.
    world.get<RigidBodyComponent>(player).body = kNoHandle;
    steps(150);
    // Plateau top 2.5 plus half a cube gives 3.
    EXPECT_NEAR(world.get<TransformComponent>(player).position.y, 3.0f, 0.05f) << "rests on the plateau again";

    // set_layer moves a body to another layer by rebuilding it.
    setEntity("player", player);
    EXPECT_EQ(lua("zv.set_layer(player, 'Débris')"), "");
    EXPECT_EQ(world.get<RigidBodyComponent>(player).layer, 7);
    EXPECT_EQ(world.get<RigidBodyComponent>(player).body, kNoHandle);
    steps(1);
    ASSERT_TRUE(physics.bodyInfo(world, player).has_value());
    // The layer number sits above the lowest bit of objectLayer, so layer 7 appears as 14 or 15
    // and the shift recovers it.
    EXPECT_EQ(physics.bodyInfo(world, player)->objectLayer >> 1, 7);
    EXPECT_EQ(lua("zv.set_layer(player, 'Nage')"), "!couche de collision inconnue");
    const Entity walker = world.create("Marcheur");
    // Any value other than kNoHandle would do; it lets the last check see that set_layer dropped
    // the handle.
    world.add<CharacterControllerComponent>(walker).handle = 5;
    setEntity("walker", walker);
    EXPECT_EQ(lua("setmetatable({entity = walker}, zv_entity_methods):set_layer('Joueur')"), "");
    EXPECT_EQ(world.get<CharacterControllerComponent>(walker).layer, 1);
    EXPECT_EQ(world.get<CharacterControllerComponent>(walker).handle, kNoHandle);
}

TEST_F(PhysicsFunctionTest, ForcesSpinAndExplosions) {
    const Vec3 c{0, 20, 0};
    const Entity centre = floating("Centre", c);
    const Entity half = floating("Mi-rayon", c + Vec3{5, 0, 0});
    const Entity pushed = floating("Poussé", {30, 0, 0});
    const Entity spun = floating("Toupie", {-30, 0, 0});
    const Entity none = world.create("Sans corps");
    steps(1);
    setEntity("pushed", pushed);
    setEntity("spun", spun);
    setEntity("none", none);
    ASSERT_EQ(lua("zv.explosion(0, 20, 0, 10, 100)"), "");
    // At the very centre there is no outward direction, so the full 100 goes upwards along with an
    // extra lift of 30.
    EXPECT_NEAR(length(physics.linearVelocity(world, centre) - Vec3{0, 130, 0}), 0, 1e-3f);
    // Halfway out the strength is halved: 100 * 0.5 = 50 outwards and 30 * 0.5 = 15 upwards.
    EXPECT_NEAR(length(physics.linearVelocity(world, half) - Vec3{50, 15, 0}), 0, 1e-3f);

    // The entity without a body is included to check that forces on it are ignored without an
    // error.
    ASSERT_EQ(lua("zv.add_force(pushed, 0, 60, 0) zv.set_spin(spun, 0, 3.14159265, 0) "
                  "zv.add_force(none, 1, 1, 1) zv.add_torque(none, 1, 1, 1)"),
              "");
    steps(30);
    EXPECT_NEAR(physics.linearVelocity(world, pushed).y, 1.0f, 0.05f) << "60 N on 1 kg for one step";
    const Quat q = world.get<TransformComponent>(spun).rotation;
    // The angle of a rotation is 2 acos(w). The absolute value is taken because q and -q are the
    // same rotation, and the minimum keeps rounding above 1 from giving NaN.
    EXPECT_NEAR(2.0f * std::acos(std::min(std::fabs(q.w), 1.0f)), 3.14159265f / 2, 0.1f) << "half a second at π rad/s";
    EXPECT_NE(lua("zv.add_torque(spun, 1/0, 0, 0)").find("valeur non finie"), std::string::npos);
    EXPECT_NE(lua("zv.explosion(0, 0, 0, 0/0)").find("valeur non finie"), std::string::npos);
}

TEST_F(PhysicsFunctionTest, TerrainHeightUnderAPoint) {
    EXPECT_EQ(lua("return zv.terrain_height(0, 0)"), "nil");
    const Entity e = world.create("Terrain", {0, 1, 0});
    TerrainComponent& t = world.add<TerrainComponent>(e);
    t.size = 64;
    t.resolution = 65;
    t.heights.assign(65 * 65, 2.0f);
    t.loaded = true;
    world.updateTransforms();
    // The entity's height is added to the sample: 1 + 2 = 3. A point at x = 1000 lies outside the
    // 64 m terrain and gives nil.
    EXPECT_EQ(lua("return zv.terrain_height(), zv.terrain_height(1000, 0)"), "3.0,nil");
}

}  // namespace
}  // namespace zv::test

namespace zv::test {
namespace {

// The entity functions reach bodies: an impulse and a velocity change what the
// body does, and a new position teleports it instead of being pulled back.
TEST_F(PhysicsFunctionTest, EntityFunctionsMoveTheirBodies) {
    const Entity b = floating("Caisse", {0, 10, 0});
    steps(1);
    setEntity("b", b);
    ASSERT_EQ(lua("zv.impulse(b, 2, 0, 0)"), "");
    // No step runs in between: the impulse changes the velocity at once.
    EXPECT_NEAR(physics.linearVelocity(world, b).x, 2.0f, 1e-3f) << "2 N·s on 1 kg";
    ASSERT_EQ(lua("zv.set_velocity(b, 0, 0, -3) local x, y, z = zv.velocity(b) assert(math.abs(z + 3) < 1e-3)"), "");
    ASSERT_EQ(lua("zv.set_velocity(b, 0, 0, 0) zv.set_position(b, 40, 10, 0)"), "");
    steps(2);
    // A body that pulled its entity back would leave x near 0 after these two steps.
    EXPECT_NEAR(world.get<TransformComponent>(b).position.x, 40.0f, 1e-3f);
}

// A ray straight down from 10 m onto a box whose top is at y = 1.
TEST_F(PhysicsFunctionTest, RaycastReturnsTheEntityThePointAndTheDistance) {
    const Entity ground = box("Sol", {0, 0, 0}, 0, 0, {5, 1, 5});
    steps(1);
    setEntity("ground", ground);
    // Unlike raycast_layers, this returns the distance right after the point, with no normal. The
    // box is 1 high above its centre, so the distance is 10 - 1 = 9.
    ASSERT_EQ(lua("local e, x, y, z, d = zv.raycast(0, 10, 0, 0, -1, 0) assert(e == ground, 'entité') "
                  "assert(math.abs(y - 1) < 1e-3 and math.abs(x) < 1e-3 and math.abs(z) < 1e-3, 'point') "
                  "assert(math.abs(d - 9) < 1e-3, 'distance ' .. d)"),
              "");
    ASSERT_EQ(lua("assert(zv.raycast(0, 10, 0, 0, 1, 0) == nil)"), "") << "nothing above";
}

}  // namespace
}  // namespace zv::test

namespace zv::test {
namespace {

// Values past the caps from a script that repeats them every frame: the body
// moves at the speed cap, zv.velocity reports what it moves with, and each
// entity and function gets one warning.
TEST_F(PhysicsFunctionTest, HugeValuesFromScriptsStayWithinTheCaps) {
    // The flag moves marks the calls that act on linear velocity; spin and torque turn the body in
    // place. The caps agree for 1 kg: 30000 N over 1/60 s gives 500 m/s, as does an impulse of
    // 500.
    struct Case {
        const char* call;
        const char* warning;
        bool moves;
    } cases[] = {
        {"zv.set_velocity(b, 1e30, 0, 0)", "pour Cible (RigidBody) : vitesse (1e+30, 0, 0) → (500, 0, 0)", true},
        {"zv.add_force(b, 1e30, 0, 0)", "pour Cible (RigidBody) : force (1e+30, 0, 0) → (30000, 0, 0)", true},
        {"zv.impulse(b, 0, 0, -1e30)", "pour Cible (RigidBody) : impulsion (0, 0, -1e+30) → (0, 0, -500)", true},
        {"zv.set_spin(b, 1e30, 0, 0)", "pour Cible (RigidBody) : vitesse angulaire (1e+30, 0, 0) → (47.1239, 0, 0)",
         false},
        {"zv.add_torque(b, 0, 1e30, 0)", "pour Cible (RigidBody) : couple (0, 1e+30, 0) → (0, 471.2", false},
    };
    // Bodies start 100 m apart, from x = -400. Ten steps at the cap cover about 83 m.
    float x = -500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        LogCapture log;
        const Entity b = floating("Cible", {x += 100, 10, 0});
        steps(1);
        setEntity("b", b);
        // Repeating the call shows that the speed doesn't build up past the cap and that the
        // warning isn't repeated.
        for (int i = 0; i < 10; ++i) {
            const Vec3 before = world.get<TransformComponent>(b).position;
            ASSERT_EQ(lua(c.call), "");
            steps(1);
            const Vec3 moved = world.get<TransformComponent>(b).position - before;
            const std::string v = lua("local x, y, z = zv.velocity(b) return math.sqrt(x * x + y * y + z * z)");
            EXPECT_LE(std::stof(v), 500.0f * 1.0001f) << i;
            // At the cap a step covers 500 / 60, about 8.33 m; the factor leaves room for
            // rounding.
            EXPECT_LE(length(moved), 500.0f * kStep * 1.0001f) << i;
            if (c.moves) EXPECT_NEAR(length(moved) / kStep, std::stof(v), 5.0f) << "it moves as it reports " << i;
        }
        EXPECT_EQ(log.count(c.warning), 1u) << log.text();
        // Counting the name also catches a second warning with a different text.
        EXPECT_EQ(log.count("Cible"), 1u) << "one line, not one per frame\n" << log.text();
        world.destroy(b);
    }
}

}  // namespace
}  // namespace zv::test

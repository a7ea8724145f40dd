/*
 * Checks how a physics world turns an entity's components into a body: which shape, size, mass and
 * layer come out, and what becomes of values it cannot use. Bodies are made during a step, so the
 * tests fill in components first, then step and read the result back, mostly through made(). To
 * have a live body built again, a test sets its handle to kNoHandle or replaces the whole
 * component before the next step. Warnings are counted through a LogCapture, which must exist
 * before the step or call that emits them. The last tests act on live bodies and on the limit to
 * their number.
 */
#include <cmath>
#include <limits>

#include "PhysicsTestSupport.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

using test::TestMesh;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class Bodies : public test::PhysicsWorld {
protected:
    // Steps once before reading, because a body that is new or has lost its handle is built during
    // the step. If there is no body, the expectation fails under the entity's name and a default
    // BodyInfo comes back, so the caller's checks still run instead of reading an empty optional.
    BodyInfo made(Entity e) {
        steps(1);
        const std::optional<BodyInfo> info = physics.bodyInfo(world, e);
        EXPECT_TRUE(info.has_value()) << world.name(e);
        return info.value_or(BodyInfo{});
    }
    // A grid of n points on a sphere of radius 1.
    static TestMesh cloud(size_t n) {
        // Points step down in y while turning about 2.4 radians each time. The half offset keeps y
        // off the poles: with n = 1000 it runs from 0.999 to -0.999, so the square root below
        // never gets a negative value and the points stay distinct.
        TestMesh m;
        for (size_t i = 0; i < n; ++i) {
            const float t = float(i) * 2.39996f, y = 1.0f - 2.0f * (float(i) + 0.5f) / float(n);
            const float r = std::sqrt(1.0f - y * y);
            m.positions.push_back({r * std::cos(t), y, r * std::sin(t)});
        }
        // Triangles fan out from point 0, which gives n - 2 of them: 998 for 1000 points. Writing
        // the test as i + 2 < n rather than i < n - 2 avoids unsigned wrap-around when n is below
        // 2.
        for (uint32_t i = 0; i + 2 < n; ++i) m.indices.insert(m.indices.end(), {0, i + 1, i + 2});
        m.bounds = {{-1, -1, -1}, {1, 1, 1}};
        return m;
    }
};

TEST_F(Bodies, ShapesFollowColliderMeshAndScale) {
    // Only a rigid body and a shown mesh: the mesh bounds make the box.
    TestMesh bounds;
    bounds.positions = {{-1, 0, -2}, {1, 4, 2}};
    // The box comes from these bounds: half of (1 - -1, 4 - 0, 2 - -2) is (1, 2, 2), and the
    // midpoint is (0, 2, 0).
    bounds.bounds = {{-1, 0, -2}, {1, 4, 2}};
    const Entity shown = body("Montré", {0, 0, 0});
    world.add<MeshRendererComponent>(shown).mesh = addMesh(bounds);
    BodyInfo i = made(shown);
    EXPECT_EQ(i.shape, ShapeKind::Box);
    EXPECT_EQ(i.halfExtents, (Vec3{1, 2, 2}));
    EXPECT_EQ(i.centre, (Vec3{0, 2, 0}));

    const Entity plain = body("Nu", {10, 0, 0}, 1, {2, -3, 1});
    i = made(plain);
    EXPECT_EQ(i.halfExtents, (Vec3{1, 1.5f, 0.5f})) << "0.5 times the absolute scale";
    // Eight times the product of the half extents is the full volume: 2 × 3 × 1 = 6 m³, so 6000
    // kg. The negative y scale must not give a negative mass.
    EXPECT_FLOAT_EQ(i.mass, 1000.0f * 8 * 1 * 1.5f * 0.5f) << "mass from volume at 1000 kg/m³";

    const Entity mirrored = body("Miroir", {20, 0, 0}, 1, {-2, 1, 1});
    // The sign of the scale matters for the offset but not for the size: x offset 1 times -2 puts
    // the centre at -2, while half size 0.5 becomes 1.
    box(mirrored, {0.5f, 0.5f, 0.5f}).offset = {1, 0, 0};
    i = made(mirrored);
    EXPECT_EQ(i.halfExtents, (Vec3{1, 0.5f, 0.5f}));
    EXPECT_EQ(i.centre, (Vec3{-2, 0, 0}));

    const Entity heavy = body("Lourd", {30, 0, 0});
    world.get<RigidBodyComponent>(heavy).mass = 5;
    world.add<ColliderComponent>(heavy).shape = 1;
    i = made(heavy);
    EXPECT_EQ(i.shape, ShapeKind::Sphere);
    EXPECT_FLOAT_EQ(i.mass, 5.0f);

    const Entity capsule = body("Capsule", {40, 0, 0}, 1, {2, 3, 1});
    ColliderComponent& cc = world.add<ColliderComponent>(capsule);
    cc.shape = 2;
    // With scale (2, 3, 1) the radius is expected at 0.25 × 2 = 0.5. It follows the larger of the
    // two scales across the capsule, while the y scale acts on the half height.
    cc.radius = 0.25f;
    i = made(capsule);
    EXPECT_EQ(i.shape, ShapeKind::Capsule);
    EXPECT_FLOAT_EQ(i.radius, 0.5f);
    EXPECT_FLOAT_EQ(i.halfHeight, 1.5f);

    // A moving mesh collider is a hull of a sample, a still one a triangle mesh.
    const MeshHandle thousand = addMesh(cloud(1000));
    const Entity hull = body("Enveloppe", {50, 0, 0});
    world.add<ColliderComponent>(hull).shape = 3;
    world.add<MeshRendererComponent>(hull).mesh = thousand;
    i = made(hull);
    EXPECT_EQ(i.shape, ShapeKind::ConvexHull);
    // Indices 0, 3, 6 up to 999 are kept, which is 334 points.
    EXPECT_EQ(i.points, 334u) << "every third point of 1000";
    // A fresh component also drops the handle of the hull's body, so made() builds a new one. The
    // mesh and collider are untouched: the change of type alone turns the hull into a triangle
    // mesh.
    world.get<RigidBodyComponent>(hull) = RigidBodyComponent{};
    world.get<RigidBodyComponent>(hull).type = 0;
    i = made(hull);
    EXPECT_EQ(i.shape, ShapeKind::TriangleMesh);
    EXPECT_EQ(i.triangles, 998u);

    // A static sensor moves in the layer sense; a static body does not.
    const Entity sensor = body("Capteur", {60, 0, 0}, 0);
    world.get<RigidBodyComponent>(sensor).layer = 4;
    world.get<RigidBodyComponent>(sensor).sensor = true;
    // The object layer is twice the component's layer, plus one for something that counts as
    // moving. Layer 4 gives 4 × 2 + 1 = 9 for the sensor, although its type is static, and 8 for
    // the plain static body below.
    EXPECT_EQ(made(sensor).objectLayer, 9);
    world.get<RigidBodyComponent>(sensor) = RigidBodyComponent{};
    world.get<RigidBodyComponent>(sensor).type = 0;
    world.get<RigidBodyComponent>(sensor).layer = 4;
    EXPECT_EQ(made(sensor).objectLayer, 8);
    world.get<RigidBodyComponent>(sensor).layer = 20;
    world.get<RigidBodyComponent>(sensor).body = kNoHandle;
    // Layer 20 is brought down to 15, and 15 × 2 = 30 with nothing added for a static body. The
    // handle was cleared first so that the new layer is read when the body is built again.
    EXPECT_EQ(made(sensor).objectLayer, 30);
}

TEST_F(Bodies, TerrainIsAnUnrotatedHeightFieldFromItsCorner) {
    const Entity t = body("Terrain", {-128, 0, -128}, 0, {3, 3, 3});
    TerrainComponent& terrain = world.add<TerrainComponent>(t);
    terrain.size = 256;
    // 129 samples along a side leave 128 gaps, so the spacing is 256 / 128 = 2 m. The height array
    // needs resolution × resolution entries.
    terrain.resolution = 129;
    terrain.heights.assign(129 * 129, 2.0f);
    terrain.loaded = true;
    // This box, the scale of 3 and the rotation below are all there to be ignored: the terrain
    // decides the shape. Were the scale applied, the spacing would be 6 and the surface would lie
    // at y = 6.
    box(t, {1, 1, 1});
    world.get<TransformComponent>(t).rotation = quatFromAxisAngle({0, 1, 0}, 1.0f);
    const BodyInfo i = made(t);
    EXPECT_EQ(i.shape, ShapeKind::HeightField);
    EXPECT_FLOAT_EQ(i.spacing, 2.0f);

    RaycastHit hit;
    // The field runs from -128 to 128 on x and z, so this ray starts above it and meets the
    // surface after 8 m. The second ray starts 2 m outside the edge and must miss.
    ASSERT_TRUE(physics.raycast({100, 10, 100}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.entity, t);
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f) << "scale and rotation do not apply to a terrain";
    EXPECT_FALSE(physics.raycast({-130, 10, 0}, {0, -1, 0}, 20, hit)) << "the field starts at the entity's corner";
}

// Sizes that make no shape fall back to the default box with a warning.
TEST_F(Bodies, DegenerateShapesBecomeTheDefaultBox) {
    TestMesh flat;
    // Five positions but just two different ones. The warning about fewer than 4 points is
    // expected all the same, so duplicates must not count towards the minimum.
    flat.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    flat.bounds = {{0, 0, 0}, {1, 0, 0}};
    TestMesh noTriangles = flat;
    noTriangles.positions.push_back({0, 1, 1});
    // There are six positions here, so 9 is out of range. Dropping the one triangle that uses it
    // leaves the mesh with none, which is the case under test.
    noTriangles.indices = {0, 1, 9};  // past the positions: dropped
    const MeshHandle flatMesh = addMesh(flat), bare = addMesh(noTriangles);
    TestMesh plane;  // four corners of a square: enough points, no volume
    plane.positions = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 0, 0}};
    plane.bounds = {{-1, 0, -1}, {1, 0, 1}};
    const MeshHandle planeMesh = addMesh(plane);

    struct Case {
        const char* name;
        uint8_t type;
        // The rows fill this by position: shape, half extents, radius, half height, offset. A
        // field added in the middle of the component would shift their values.
        ColliderComponent collider;
        MeshHandle mesh;
        const char* warning;
        // Read once, at the end of the loop, where ConvexHull turns on the check of a second
        // build. Rows left at Box skip that check.
        ShapeKind shape = ShapeKind::Box;  // what it would have been
    } cases[] = {
        {"zéro", 1, {0, {0.5f, 0, 0.5f}, 0.5f, 0.5f, {}}, {}, "forme dégénérée"},
        {"négatif", 1, {1, {}, -1.0f, 0.5f, {}}, {}, "forme dégénérée"},
        {"capsule", 1, {2, {}, 0.5f, -0.5f, {}}, {}, "forme dégénérée"},
        {"enveloppe", 1, {3, {}, 0.5f, 0.5f, {}}, flatMesh, "enveloppe de moins de 4 points"},
        {"maillage", 0, {3, {}, 0.5f, 0.5f, {}}, bare, "aucun triangle"},
        {"sans maillage", 1, {3, {}, 0.5f, 0.5f, {}}, {}, "collisionneur maillage sans maillage", ShapeKind::ConvexHull},
        {"plat", 1, {3, {}, 0.5f, 0.5f, {}}, planeMesh, "enveloppe plate", ShapeKind::ConvexHull},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        const Entity e = body(c.name, {x += 5, 0, 0}, c.type);
        world.add<ColliderComponent>(e, c.collider);
        if (c.mesh) world.add<MeshRendererComponent>(e).mesh = c.mesh;
        const BodyInfo i = made(e);
        EXPECT_EQ(i.shape, ShapeKind::Box);
        EXPECT_EQ(i.halfExtents, (Vec3{0.5f, 0.5f, 0.5f}));
        if (c.warning) EXPECT_EQ(log.count(c.warning), 1u) << log.text();
        else EXPECT_EQ(log.text().find("warn"), std::string::npos) << log.text();
        if (c.shape == ShapeKind::ConvexHull) {
            // A mesh collider's fallback is told once per entity, even when its body is made again.
            world.get<RigidBodyComponent>(e).body = kNoHandle;
            // The same capture is still open, so a second warning from this rebuild would bring
            // the count to 2.
            steps(1);
            EXPECT_EQ(log.count(c.warning), 1u) << log.text();
        }
    }

    test::LogCapture log;
    const Entity t = body("Terrain plat", {100, 0, 0}, 0);
    TerrainComponent& terrain = world.add<TerrainComponent>(t);
    terrain.size = 0;
    terrain.resolution = 2;
    terrain.heights.assign(4, 0.0f);
    terrain.loaded = true;
    EXPECT_EQ(made(t).shape, ShapeKind::Box);
    EXPECT_TRUE(log.contains("Collision du terrain : taille 0 invalide")) << log.text();
}

TEST_F(Bodies, NonFiniteValuesNeverReachTheWorld) {
    test::LogCapture log;
    const Entity a = body("Infini", {0, 5, 0});
    world.get<RigidBodyComponent>(a).friction = kNaN;
    world.get<RigidBodyComponent>(a).initialVelocity = {std::numeric_limits<float>::infinity(), 0, 0};
    const Entity b = body("Perdu", {kNaN, 5, 0});
    box(b, {kNaN, 1, 1});
    steps(10);
    // The replacement goes to the physics side and the component is left as written. The bad value
    // is therefore still there on later steps, yet the count below must stay at one after ten of
    // them. Two bad fields on this body also give a single line.
    EXPECT_TRUE(std::isnan(world.get<RigidBodyComponent>(a).friction)) << "the component keeps its value";
    EXPECT_EQ(log.count("valeur non finie du corps de Infini"), 1u) << log.text();
    EXPECT_EQ(log.count("transformation non finie de Perdu"), 1u) << log.text();
    EXPECT_EQ(log.count("collisionneur de Perdu"), 1u) << log.text();
    EXPECT_TRUE(std::isfinite(position(a).x) && position(a).y < 5.0f) << "the body falls normally";
    EXPECT_TRUE(std::isfinite(position(b).x));

    physics.addImpulse(world, a, {kNaN, 0, 0});
    physics.setLinearVelocity(world, a, {0, std::numeric_limits<float>::infinity(), 0});
    physics.explosion(world, {0, 0, 0}, kNaN, 10);
    RaycastHit hit;
    EXPECT_FALSE(physics.raycast({0, 10, 0}, {kNaN, -1, 0}, 20, hit));
    // The velocity set just above was infinite in y. It is refused as a whole, so the body goes on
    // with the finite velocity it had.
    EXPECT_TRUE(std::isfinite(physics.linearVelocity(world, a).x));
    EXPECT_EQ(log.count("impulsion non fini ignoré"), 1u) << log.text();
    EXPECT_EQ(log.count("vitesse non fini ignoré"), 1u) << log.text();
    EXPECT_EQ(log.count("explosion non finie ignorée"), 1u) << log.text();
    EXPECT_EQ(log.count("rayon non fini ignoré"), 1u) << log.text();
}

// Finite values a rigid body cannot use, one field at a time, beside a box
// that rests on the ground 19 m away: each is brought into range (or the
// shape is refused) with one warning naming the entity and the field, and
// neither the hostile body nor the witness ever leaves a step unusable.
TEST_F(Bodies, HostileValuesAreBroughtIntoRangeWithOneWarningEach) {
    struct Case {
        const char* field;
        // Plain function pointers, so the lambdas in the rows cannot capture anything. The
        // arguments are the body, the collider and the transform of the same entity, and a row
        // changes the ones it needs.
        void (*set)(RigidBodyComponent&, ColliderComponent&, TransformComponent&);
        const char* warning;
        float mass = -1;        // expected body mass, when checked
        float halfExtent = -1;  // expected box half size, when checked
        // Compared for all rows, unlike the two fields above, where a negative value means no
        // check. It is relative to the entity, so it stays 0 even in the row that moves the entity
        // itself to x = 1e6.
        float centreX = 0;      // expected shape centre
    } cases[] = {
        {"halfExtents", [](auto&, auto& c, auto&) { c.halfExtents = {1e30f, 1e30f, 1e30f}; },
         "(Collider) : halfExtents 1e+30 refusé, boîte par défaut", -1, 0.5f},
        {"radius", [](auto&, auto& c, auto&) { c.shape = 1, c.radius = 1e30f; }, "(Collider) : radius 1e+30 refusé"},
        {"halfHeight", [](auto&, auto& c, auto&) { c.shape = 2, c.halfHeight = 1e30f; },
         "(Collider) : halfHeight 1e+30 refusé"},
        {"offset", [](auto&, auto& c, auto&) { c.offset = {1e30f, 0, 0}; },
         "(Collider) : offset (1e+30, 0, 0) → (10000, 0, 0)", -1, 0.5f, 1e4f},
        {"position", [](auto&, auto&, auto& t) { t.position = {1e30f, 2, 0}; },
         "(RigidBody) : position (1e+30, 2, 0) → (1e+06, 2, 0)"},
        {"mass", [](auto& rb, auto&, auto&) { rb.mass = 1e30f; }, "(RigidBody) : mass 1e+30 → 1e+06", 1e6f},
        {"mass tiny", [](auto& rb, auto&, auto&) { rb.mass = 1e-9f; }, "(RigidBody) : mass 1e-09 → 0.001", 1e-3f},
        {"friction", [](auto& rb, auto&, auto&) { rb.friction = 1e30f; }, "(RigidBody) : friction 1e+30 → 10"},
        {"friction sign", [](auto& rb, auto&, auto&) { rb.friction = -2; }, "(RigidBody) : friction -2 → 0"},
        {"restitution", [](auto& rb, auto&, auto&) { rb.restitution = 1e30f; }, "(RigidBody) : restitution 1e+30 → 1"},
        {"restitution sign", [](auto& rb, auto&, auto&) { rb.restitution = -1; },
         "(RigidBody) : restitution -1 → 0"},
        {"linearDamping", [](auto& rb, auto&, auto&) { rb.linearDamping = 1e30f; },
         "(RigidBody) : linearDamping 1e+30 → 1"},
        {"gravityFactor", [](auto& rb, auto&, auto&) { rb.gravityFactor = 1e30f; },
         "(RigidBody) : gravityFactor 1e+30 → 10"},
        {"initialVelocity", [](auto& rb, auto&, auto&) { rb.initialVelocity = {-1e30f, 0, 0}; },
         "(RigidBody) : initialVelocity (-1e+30, 0, 0) → (-500, 0, 0)"},
    };
    ground();
    const Entity witness = body("Témoin", {19, 0.5f, 0});
    steps(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        test::LogCapture log;
        const Entity e = body("Hostile", {0, 2, 0});
        // The bad value goes in before the first step, so the body is built from it. A collider is
        // added in all rows, which leaves the default box wherever the row does not touch it.
        c.set(world.get<RigidBodyComponent>(e), world.add<ColliderComponent>(e), world.get<TransformComponent>(e));
        const BodyInfo info = made(e);
        if (c.mass >= 0) EXPECT_FLOAT_EQ(info.mass, c.mass);
        if (c.halfExtent >= 0) EXPECT_EQ(info.halfExtents, (Vec3{c.halfExtent, c.halfExtent, c.halfExtent}));
        EXPECT_FLOAT_EQ(info.centre.x, c.centreX);
        EXPECT_LE(length(physics.linearVelocity(world, e)), 500.0f * 1.0001f) << "the speed cap holds from the start";
        float highest = -1e30f;
        // 150 steps are 2.5 s. A box falling from y = 2 to its rest at 0.5 needs about 0.55 s,
        // which leaves time for a bounce to show. With restitution held to 1 it may come back to
        // its start, hence the limit of 2.1 below.
        for (int i = 0; i < 150; ++i) {
            steps(1);
            ASSERT_TRUE(test::finite(position(e)) && test::finite(world.get<TransformComponent>(e).rotation)) << i;
            highest = std::max(highest, position(e).y);
        }
        EXPECT_LT(highest, 2.1f) << "no bounce higher than the drop";
        EXPECT_EQ(log.count(c.warning), 1u) << log.text();
        EXPECT_EQ(log.count("Hostile"), 1u) << "one line for the body, never one per step\n" << log.text();
        EXPECT_NEAR(position(witness).x, 19.0f, 0.01f);
        EXPECT_NEAR(position(witness).y, 0.5f, 0.01f) << "the witness still rests where it was";
        // The next case starts at the same place, so the old body has to be gone first. The extra
        // step lets the physics side drop it.
        world.destroy(e);
        steps(1);
    }
}

// A force past what a float velocity holds once divided by a feather's mass
// is brought into range where it enters: the feather leaves at the speed
// cap with a finite pose and one warning, and its neighbour is untouched.
TEST_F(Bodies, ForcePastWhatAFloatHoldsLeavesAFeatherAtTheCap) {
    ground();
    const Entity witness = body("Témoin", {3, 0.5f, 0});
    const Entity e = body("Plume", {0, 0.5f, 0});
    world.get<RigidBodyComponent>(e).mass = 1e-3f;
    steps(30);
    // Opened after the feather has settled, so that only what the forces cause is counted.
    test::LogCapture log;
    for (int i = 0; i < 3; ++i) {
        const Vec3 before = position(e);
        // Each component fits in a float, but 3e38 / 0.001 does not. The force is cut to a length
        // of 30 N, or 17.3205 per axis, which is what takes 0.001 kg from rest to the cap in one
        // step: 30 / 0.001 / 60 = 500 m/s.
        physics.addForce(world, e, {3e38f, 3e38f, 3e38f});
        steps(1);
        ASSERT_TRUE(test::finite(position(e))) << i;
        // At 500 m/s one step covers at most about 8.33 m. The small factor leaves room for
        // rounding.
        EXPECT_LE(length(position(e) - before), 500.0f * test::kStep * 1.0001f) << i;
        EXPECT_GT(length(position(e) - before), 0.0f) << i;
        EXPECT_LE(length(physics.linearVelocity(world, e)), 500.0f * 1.0001f) << i;
    }
    // Three calls with the same excessive force, one line in total.
    EXPECT_EQ(log.count("pour Plume (RigidBody) : force (3e+38, 3e+38, 3e+38) → (17.3205, 17.3205, 17.3205)"), 1u)
        << log.text();
    EXPECT_EQ(log.count("Plume"), 1u) << log.text();
    steps(30);
    EXPECT_NEAR(position(witness).y, 0.5f, 0.01f);
    EXPECT_NEAR(position(witness).x, 3.0f, 0.01f);
}

// Positions given to a body after it was made, by a teleport or as a
// kinematic body's target, stay within reach too.
TEST_F(Bodies, TeleportsAndKinematicTargetsStayWithinReach) {
    test::LogCapture log;
    const Entity moved = body("Téléporté", {0, 5, 0});
    const Entity pusher = body("Poussoir", {10, 5, 0}, 2);
    // Both bodies must exist before the moves below. Otherwise the positions would be checked as
    // starting values, which another test covers.
    steps(1);
    physics.setPosition(world, moved, {1e30f, 5, 0});
    // A kinematic body follows its transform, so this target is read again on later steps and
    // stays out of range throughout. The teleport above is a single call, and its warning names
    // the Transform instead of the RigidBody.
    world.get<TransformComponent>(pusher).position = {-1e30f, 5, 0};
    steps(30);
    EXPECT_FLOAT_EQ(position(moved).x, 1e6f);
    EXPECT_EQ(log.count("pour Téléporté (Transform) : position (1e+30, 5, 0) → (1e+06, 5, 0)"), 1u) << log.text();
    EXPECT_EQ(log.count("pour Poussoir (RigidBody) : position (-1e+30, 5, 0) → (-1e+06, 5, 0)"), 1u)
        << "once, though the target stays out of range\n" << log.text();
    // The target lies about a million metres away, and the velocity derived from that jump must
    // still be finite.
    EXPECT_TRUE(test::finite(physics.linearVelocity(world, pusher)));
}

class BodyCap : public test::PhysicsWorld {
protected:
    BodyCap() : PhysicsWorld(4) {}
};

TEST_F(BodyCap, BodiesPastTheCapWaitWithOneWarning) {
    test::LogCapture log;
    std::vector<Entity> e;
    for (int i = 0; i < 6; ++i) e.push_back(body("Caisse", {float(i) * 3, 0, 0}));
    // The two bodies without room are still waiting after 20 steps, but the warning is not
    // repeated.
    steps(20);
    EXPECT_EQ(physics.bodyCount(), 4u);
    EXPECT_EQ(log.count("trop de corps"), 1u) << log.text();
    EXPECT_EQ(log.count("trop de corps, 2 ignorés au-delà de 4 (premier : Caisse)"), 1u) << log.text();
    EXPECT_EQ(world.get<RigidBodyComponent>(e[5]).body, kNoHandle);
    // Four entities remain for four places. The count must be back at 4 after a single step, so
    // that step has to release the old bodies before it makes the waiting ones.
    world.destroy(e[0]);
    world.destroy(e[1]);
    steps(1);
    EXPECT_EQ(physics.bodyCount(), 4u) << "the waiting bodies are made once there is room";
    EXPECT_NE(world.get<RigidBodyComponent>(e[5]).body, kNoHandle);
}

}  // namespace
}  // namespace zv

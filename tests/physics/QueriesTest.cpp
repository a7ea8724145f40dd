/*
 * Places three static bodies on separate layers and checks what physics answers about them:
 * raycasts, sphere overlaps and debug lines. Further tests add weightless 1 kg bodies and check
 * explosions, teleports and velocity setters. The last one feeds huge and non-finite values
 * through those same calls and compares the motion, the reported velocity and the log. Bodies come
 * into being during a step, so each scene is stepped once before it is queried.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "PhysicsTestSupport.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

// A slab (layer 0, top at y = 0), a pillar on layer 1 and a ball on layer 2.
class Queries : public test::PhysicsWorld {
protected:
    // The pillar fills x 4.5 to 5.5 and y 0 to 2, and the ball reaches 0.5 m around (-5, 1, 0).
    // The expected hits and overlaps below are worked out from these extents. The closing step
    // creates the bodies, without which the queries would find nothing.
    void SetUp() override {
        slab = ground();
        pillar = body("Pilier", {5, 1, 0}, 0);
        box(pillar, {0.5f, 1, 0.5f});
        world.get<RigidBodyComponent>(pillar).layer = 1;
        ball = body("Boule", {-5, 1, 0}, 0);
        world.add<ColliderComponent>(ball).shape = 1;
        world.get<RigidBodyComponent>(ball).layer = 2;
        steps(1);
    }
    // At 1 kg an impulse and the velocity change it causes have the same number, and without
    // gravity nothing else moves the body, so results can be compared directly.
    Entity floating(const char* name, Vec3 p, uint8_t type = 1) {
        const Entity e = body(name, p, type);
        world.get<RigidBodyComponent>(e).gravityFactor = 0;
        world.get<RigidBodyComponent>(e).mass = 1;
        return e;
    }
    Entity slab, pillar, ball;
};

TEST_F(Queries, RaycastsFindTheClosestVisibleBody) {
    struct Case {
        const char* what;
        Vec3 origin, direction;
        float maxDistance;
        Entity ignored;
        // One bit per layer: -1 accepts all of them, 0x0001 only the slab's layer 0, and 0 none.
        int mask;
        bool hits;
        Entity entity = Entity::kNone;
        Vec3 point = {}, normal = {};
        float distance = 0;
    } cases[] = {
        {"pilier", {5, 5, 0}, {0, -2, 0}, 10, Entity::kNone, -1, true, pillar, {5, 2, 0}, {0, 1, 0}, 3},
        {"vers le ciel", {0, 5, 0}, {0, 1, 0}, 10, Entity::kNone, -1, false},
        {"direction nulle", {5, 5, 0}, {0, 0, 0}, 10, Entity::kNone, -1, false},
        {"trop court", {5, 5, 0}, {0, -1, 0}, 2.9f, Entity::kNone, -1, false},
        {"masque du sol", {5, 5, 0}, {0, -1, 0}, 10, Entity::kNone, 0x0001, true, slab, {5, 0, 0}, {0, 1, 0}, 5},
        {"masque sans sol", {0, 5, 0}, {0, -1, 0}, 10, Entity::kNone, 0x0002, false},
        {"masque nul", {5, 5, 0}, {0, -1, 0}, 10, Entity::kNone, 0, false},
        {"ignoré", {5, 5, 0}, {0, -1, 0}, 10, pillar, 0xFFFF, true, slab, {5, 0, 0}, {0, 1, 0}, 5},
        {"de côté", {-8, 1, 0}, {1, 0, 0}, 10, Entity::kNone, -1, true, ball, {-5.5f, 1, 0}, {-1, 0, 0}, 2.5f},
        {"de l'intérieur", {5, 1, 0}, {1, 0, 0}, 10, Entity::kNone, -1, true, pillar, {5, 1, 0}, {}, 0},
    };
    // The first ray has direction (0, -2, 0) yet must report distance 3, from y = 5 to the
    // pillar's top at 2, so distances are in metres and not in multiples of the direction. The
    // limit of 2.9 therefore stops just short. A ray starting inside the pillar hits at distance
    // 0, at its own origin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        // A marker no real hit can produce, which shows whether a miss wrote to the result.
        hit.distance = -7;
        ASSERT_EQ(physics.raycast(c.origin, c.direction, c.maxDistance, hit, c.ignored, c.mask), c.hits);
        if (!c.hits) {
            EXPECT_EQ(hit.distance, -7) << "a miss leaves the result alone";
            continue;
        }
        EXPECT_EQ(hit.entity, c.entity);
        EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
        EXPECT_NEAR(length(hit.point - c.point), 0, 2e-3f);
        EXPECT_NEAR(length(hit.normal), 1, 1e-4f);
        // An empty expected normal marks the ray that starts inside, where only unit length is
        // required and the direction is left open.
        if (c.normal != Vec3{}) {
            EXPECT_GT(dot(hit.normal, c.normal), 0.999f);
        }
    }
}

TEST_F(Queries, OverlapsListEachEntityOnce) {
    // Ordering by id lets the lists be compared without relying on the order in which physics
    // finds bodies.
    auto sorted = [](std::vector<Entity> v) {
        std::sort(v.begin(), v.end(), [](Entity a, Entity b) { return a.id < b.id; });
        return v;
    };
    EXPECT_EQ(sorted(physics.overlapSphere({0, 1, 0}, 5.2f)), sorted({slab, pillar, ball}));
    // 0x0006 sets bits 1 and 2, which keeps the pillar and the ball and drops the slab on layer 0.
    EXPECT_EQ(sorted(physics.overlapSphere({0, 1, 0}, 5.2f, 0x0006)), sorted({pillar, ball}));
    // From y = 1 a radius of 1.01 reaches 1 cm into the slab, while the pillar and the ball start
    // 4.5 m away.
    EXPECT_EQ(physics.overlapSphere({0, 1, 0}, 1.01f), std::vector<Entity>{slab});
    EXPECT_TRUE(physics.overlapSphere({0, 1, 0}, 5.2f, 0).empty());
    // Bounds only: the ball's box corner is inside, the ball is not.
    EXPECT_EQ(physics.overlapSphere({-4.45f, 1.55f, 0.55f}, 0.1f), std::vector<Entity>{ball});
}

TEST_F(Queries, ExplosionPushesDynamicBodiesWithinItsRadius) {
    // Far enough from the fixture's bodies that the 10 m blast cannot reach them.
    const Vec3 c{100, 50, 0};
    const Entity centre = floating("Centre", c);
    const Entity half = floating("Mi-rayon", c + Vec3{5, 0, 0});
    const Entity far = floating("Loin", c + Vec3{11, 0, 0});
    const Entity still = floating("Fixe", c + Vec3{0, 5, 0}, 0);
    const Entity moved = floating("Cinématique", c + Vec3{0, -5, 0}, 2);
    steps(1);
    for (float radius : {0.0f, -3.0f}) physics.explosion(world, c, radius, 100);
    EXPECT_EQ(physics.linearVelocity(world, centre), Vec3{}) << "no explosion without a radius";

    // The push fades linearly with distance, and a lift of 0.3 times the push is added. At 5 m of
    // 10 that is 100 * 0.5 = 50 sideways and 15 up. At the centre there is no direction away, so
    // the full 100 goes up along with its lift of 30. At 11 m nothing is left.
    physics.explosion(world, c, 10, 100);
    const Vec3 up = physics.linearVelocity(world, centre), side = physics.linearVelocity(world, half);
    EXPECT_NEAR(length(up - Vec3{0, 130, 0}), 0, 1e-3f) << "straight up from the centre, 1.3 × force";
    EXPECT_NEAR(length(side - Vec3{50, 15, 0}), 0, 1e-3f) << "half the force at half the radius, plus lift";
    EXPECT_EQ(physics.linearVelocity(world, far), Vec3{});
    EXPECT_EQ(physics.linearVelocity(world, still), Vec3{});
    EXPECT_EQ(physics.linearVelocity(world, moved), Vec3{});
}

TEST_F(Queries, TeleportsVelocitiesAndBounds) {
    const Entity parent = world.create("Parent", {10, 0, 0});
    const Entity child = floating("Enfant", {0, 20, 0});
    world.setParent(child, parent);
    steps(1);
    // The parent sits at x = 10, yet the given point is stored in the position field unconverted
    // and also used as the body's world position. The raycast follows without a step, so the body
    // must move at once.
    physics.setPosition(world, child, {1, 2, 3});
    EXPECT_EQ(world.get<TransformComponent>(child).position, (Vec3{1, 2, 3})) << "the position field, as given";
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({1, 10, 3}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.entity, child) << "the body moved to p in world space";

    physics.setLinearVelocity(world, child, {1, 0, 0});
    physics.setLinearVelocity(world, pillar, {1, 0, 0});
    EXPECT_EQ(physics.linearVelocity(world, child), (Vec3{1, 0, 0}));
    EXPECT_EQ(physics.linearVelocity(world, pillar), Vec3{}) << "a static body has no velocity";
    const Entity walker = world.create("Marcheur");
    // A walker has no rigid body here; its velocity is read from the controller component.
    world.add<CharacterControllerComponent>(walker).velocity = {0, 0, 2};
    EXPECT_EQ(physics.linearVelocity(world, walker), (Vec3{0, 0, 2}));
    EXPECT_EQ(physics.linearVelocity(world, Entity::kNone), Vec3{});

    std::vector<DebugLine> lines;
    physics.debugBounds(lines);
    // Each body contributes the 12 edges of its bounding box.
    ASSERT_EQ(lines.size(), 12u * physics.bodyCount());
    const auto pillarLine = std::find_if(lines.begin(), lines.end(), [](const DebugLine& l) {
        return length(l.from - Vec3{4.5f, 0, -0.5f}) < 1e-5f && length(l.to - Vec3{5.5f, 0, -0.5f}) < 1e-5f;
    });
    ASSERT_NE(pillarLine, lines.end()) << "the pillar's first edge, min corner to +x";
    EXPECT_EQ(pillarLine->colour, 0xFF808080u);
    // The slab, pillar and ball are static, so the child alone accounts for these 12 edges.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const DebugLine& l) { return l.colour == 0xFF40FF40u; }),
              12) << "one awake dynamic body";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// What callers hand a body, as a script does every frame: a value past the
// caps is brought within them with one line per entity and call, a
// non-finite one is refused with one line, and the body then moves as the
// velocity it reports says, never faster than the cap.
TEST_F(Queries, CallerValuesStayWithinTheCapsWithOneWarningPerEntityAndCall) {
    // The spin cap is a quarter of pi per step at 60 steps a second: 47.1239 rad/s, or 45° a step.
    constexpr float kCap = 500.0f, kSpinCap = 0.25f * kPi * 60.0f;
    constexpr float kInf = std::numeric_limits<float>::infinity(), kNaN = std::numeric_limits<float>::quiet_NaN();
    enum Motion { Moves, Spins, Teleports, Stays };
    // The expected limits follow from the caps for a 1 kg, 1 m cube. Reaching 500 m/s within one
    // step of 1/60 s takes 30000 of force. With an inertia of 1/6, reaching 47.1239 rad/s in a
    // step takes 47.1239 * 60 / 6 = 471.2 of torque.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas must capture nothing; kInf and kNaN are
        // constexpr and can be read without a capture.
        void (*call)(Physics&, World&, Entity);
        const char* warning;
        Motion motion;
    } cases[] = {
        {"huge velocity", [](Physics& p, World& w, Entity e) { p.setLinearVelocity(w, e, {1e30f, 0, 0}); },
         "pour Cible (RigidBody) : vitesse (1e+30, 0, 0) → (500, 0, 0)", Moves},
        {"huge force", [](Physics& p, World& w, Entity e) { p.addForce(w, e, {1e30f, 0, 0}); },
         "pour Cible (RigidBody) : force (1e+30, 0, 0) → (30000, 0, 0)", Moves},
        {"huge impulse", [](Physics& p, World& w, Entity e) { p.addImpulse(w, e, {0, -1e30f, 0}); },
         "pour Cible (RigidBody) : impulsion (0, -1e+30, 0) → (0, -500, 0)", Moves},
        {"impulse past the cap", [](Physics& p, World& w, Entity e) { p.addImpulse(w, e, {600, 0, 0}); },
         "pour Cible (RigidBody) : impulsion (600, 0, 0) → (500, 0, 0)", Moves},
        {"huge explosion",
         [](Physics& p, World& w, Entity e) {
             // The blast starts 1 m away in a radius of 10, so 0.9 of the force arrives: 9e29
             // sideways and 0.3 of that, 2.7e29, as lift.
             p.explosion(w, w.get<TransformComponent>(e).position - Vec3{1, 0, 0}, 10, 1e30f);
         },
         "pour Cible (RigidBody) : impulsion (9e+29, 2.7e+29, 0) → (", Moves},
        {"huge spin", [](Physics& p, World& w, Entity e) { p.setAngularVelocity(w, e, {0, 1e30f, 0}); },
         "pour Cible (RigidBody) : vitesse angulaire (0, 1e+30, 0) → (0, 47.1239, 0)", Spins},
        {"huge torque", [](Physics& p, World& w, Entity e) { p.addTorque(w, e, {0, 0, 1e30f}); },
         "pour Cible (RigidBody) : couple (0, 0, 1e+30) → (0, 0, 471.2", Spins},
        {"huge teleport", [](Physics& p, World& w, Entity e) { p.setPosition(w, e, {1e30f, 50, 0}); },
         "pour Cible (Transform) : position (1e+30, 50, 0) → (1e+06, 50, 0)", Teleports},
        {"NaN velocity", [](Physics& p, World& w, Entity e) { p.setLinearVelocity(w, e, {kNaN, 0, 0}); },
         "vitesse non fini ignoré (Cible)", Stays},
        {"NaN force", [](Physics& p, World& w, Entity e) { p.addForce(w, e, {0, kNaN, 0}); },
         "force non fini ignoré (Cible)", Stays},
        {"infinite impulse", [](Physics& p, World& w, Entity e) { p.addImpulse(w, e, {kInf, 0, 0}); },
         "impulsion non fini ignoré (Cible)", Stays},
        {"NaN spin", [](Physics& p, World& w, Entity e) { p.setAngularVelocity(w, e, {0, 0, kNaN}); },
         "vitesse angulaire non fini ignoré (Cible)", Stays},
    };
    float x = -1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so the counts at the end cover this entity alone.
        test::LogCapture log;
        const Entity e = floating("Cible", {x += 100, 50, 0});  // 1 kg, 1 m, no gravity
        steps(1);
        for (int i = 0; i < 10; ++i) {
            // Taken by value, because the step overwrites the component; a reference would make
            // before and after the same.
            const TransformComponent before = world.get<TransformComponent>(e);
            c.call(physics, world, e);
            // Checked before the step as well as through the motion after it, so the cap must
            // already hold when the call returns.
            ASSERT_LE(length(physics.linearVelocity(world, e)), kCap * 1.0001f) << i;
            steps(1);
            const TransformComponent& after = world.get<TransformComponent>(e);
            ASSERT_TRUE(test::finite(after.position) && test::finite(after.rotation)) << i;
            const Vec3 moved = after.position - before.position;
            const Quat a = after.rotation, b = before.rotation;
            // A quaternion and its negation are the same rotation, hence the absolute value.
            // Rounding can push the result just above 1, where acos gives NaN, hence the min
            // below.
            const float cosine = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
            const float turned = 2.0f * std::acos(std::min(cosine, 1.0f));
            if (c.motion == Moves) {
                // At the cap a body covers 500 / 60, about 8.33 m a step. The next check demands
                // more than half of that, so a call that was dropped instead of clamped would
                // fail.
                EXPECT_LE(length(moved), kCap * test::kStep * 1.0001f) << i;
                EXPECT_GT(length(moved), 0.5f * kCap * test::kStep) << "it moves at about the cap " << i;
                EXPECT_LT(length(moved / test::kStep - physics.linearVelocity(world, e)), 0.01f * kCap)
                    << "it moves with the velocity it reports " << i;
            } else if (c.motion == Spins) {
                EXPECT_LE(turned, kSpinCap * test::kStep * 1.0001f) << i;
                EXPECT_GT(turned, 0.05f) << i;
            } else if (c.motion == Teleports) {
                EXPECT_EQ(after.position, (Vec3{1e6f, 50, 0})) << i;
            } else {
                EXPECT_EQ(length(moved), 0.0f) << i;
                // Not compared with zero, because acos is steep near 1: a cosine one float step
                // below 1 already reads as about 7e-4 rad.
                EXPECT_LT(turned, 1e-3f) << i;
            }
        }
        EXPECT_EQ(log.count(c.warning), 1u) << log.text();
        EXPECT_EQ(log.count("Cible"), 1u) << "one line for the entity and call, never one per frame\n" << log.text();
        // Warnings are counted per entity and call, and several cases share a call, so each needs
        // a new entity. The step afterwards lets physics notice that the old one is gone.
        world.destroy(e);
        steps(1);
    }
}

}  // namespace
}  // namespace zv

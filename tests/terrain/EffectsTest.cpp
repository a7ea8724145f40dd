/*
 * Checks the processor side of particles, decals and sunlight colour, with no GPU device. Particle
 * tests step emitters by hand or through a World, then pack the survivors into lists and order
 * them for upload. Decal tests cover fading, the packed record with its limits, and the removal of
 * expired entities. A time step of 0 is used often: it lets bursts appear without moving or ageing
 * them, so spawn positions can be checked exactly. Tests that go through a World call
 * updateTransforms() before updateParticles(), since emitters spawn at the entity's world
 * transform.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "render/Decals.h"
#include "render/Material.h"
#include "render/Particles.h"
#include "render/SunTransmittance.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

// ---- Particles ----

TEST(Particles, RateAccumulatesAndStaysBelowOne) {
    ParticleEmitterComponent em;
    // 300 frames last 5 seconds, far less than this lifetime, so no particle dies and the growth
    // of the list is the number emitted.
    em.lifetime = 100;
    em.lifetimeJitter = 0;
    size_t emitted = 0;
    for (int frame = 0; frame < 300; ++frame) {
        const size_t before = em.particles.size();
        simulateEmitter(1.0f / 60.0f, Entity{5}, em, Mat4{});
        emitted += em.particles.size() - before;
        // The accumulator keeps the fraction of a particle left over between frames. Reaching 1
        // would mean that a due particle was not emitted.
        ASSERT_GE(em.spawnAccumulator, 0.0f);
        ASSERT_LT(em.spawnAccumulator, 1.0f);
    }
    EXPECT_NEAR(static_cast<double>(emitted), 200.0, 1.0);  // two every three frames
}

TEST(Particles, SeedingAndSequences) {
    ParticleEmitterComponent a;
    // Nothing can spawn here and the step is 0, yet the generator must still be seeded.
    a.emitting = false;
    a.maxParticles = 0;
    simulateEmitter(0.0f, Entity{0}, a, Mat4{});
    EXPECT_EQ(a.rng, 1u ^ 0x9E3779B9u);

    // Ten frames from a new emitter. Only the entity id varies, so equal ids must replay the same
    // particles and different ids must not.
    auto run = [](uint32_t id) {
        ParticleEmitterComponent em;
        for (int i = 0; i < 10; ++i) simulateEmitter(1.0f / 60.0f, Entity{id}, em, Mat4::fromTranslation({1, 2, 3}));
        return em.particles;
    };
    const auto p1 = run(1), p1again = run(1), p2 = run(2);
    ASSERT_FALSE(p1.empty());
    ASSERT_EQ(p1.size(), p1again.size());
    EXPECT_EQ(p1[0].position, p1again[0].position);
    EXPECT_EQ(p1[0].velocity, p1again[0].velocity);
    EXPECT_NE(p1[0].position, p2[0].position);
    // The one entity id whose seed would be 0: a burst of fresh particles still differs.
    ParticleEmitterComponent zero;
    zero.emitting = false;
    zero.pendingBurst = 3;
    simulateEmitter(0.0f, Entity{0x65CE4B38u}, zero, Mat4{});
    ASSERT_EQ(zero.particles.size(), 3u);
    EXPECT_NE(zero.particles[0].position, zero.particles[1].position);
    EXPECT_NE(zero.particles[1].velocity, zero.particles[2].velocity);
    // Spawned inside the emitter's box around its world position.
    for (const Particle& p : p1) {
        // 0.1 and 0.05 are the reach of the spawn box in x and y; 0.3 leaves room for the movement
        // of ten frames.
        ASSERT_LE(std::fabs(p.position.x - 1.0f), 0.1f + 0.3f);
        ASSERT_LE(std::fabs(p.position.y - 2.0f), 0.05f + 0.3f);
    }
}

TEST(Particles, LimitsBurstsAndDeath) {
    ParticleEmitterComponent none;
    none.maxParticles = 0;
    // A burst that finds no room is dropped, not kept for a later frame.
    none.pendingBurst = 50;
    simulateEmitter(0.1f, Entity{1}, none, Mat4{});
    EXPECT_TRUE(none.particles.empty());
    EXPECT_EQ(none.pendingBurst, 0u);

    ParticleEmitterComponent capped;
    capped.maxParticles = 30;
    capped.emitting = false;
    capped.pendingBurst = 50;  // bursts come even when not emitting
    simulateEmitter(0.0f, Entity{1}, capped, Mat4{});
    EXPECT_EQ(capped.particles.size(), 30u);

    ParticleEmitterComponent huge;
    // One second at this rate asks for more particles than a 64-bit count can hold, and the result
    // must still be the emitter's maximum.
    huge.rate = 1e30f;
    huge.maxParticles = 500;
    simulateEmitter(1.0f, Entity{1}, huge, Mat4{});
    EXPECT_EQ(huge.particles.size(), 500u);

    // A particle whose age reaches its lifetime exactly dies; the last takes its place.
    ParticleEmitterComponent em;
    em.emitting = false;
    // The first particle goes from age 0.5 to 1.0, its whole lifetime, and is replaced by the
    // second. A loop that moved on after the swap would leave the second at age 0 instead of 0.5.
    em.particles = {Particle{{0, 0, 0}, {}, 0.5f, 1.0f, 0, 0}, Particle{{9, 9, 9}, {}, 0.0f, 5.0f, 0, 0}};
    simulateEmitter(0.5f, Entity{1}, em, Mat4{});
    ASSERT_EQ(em.particles.size(), 1u);
    EXPECT_FLOAT_EQ(em.particles[0].age, 0.5f) << "the moved particle is updated the same frame";
}

// 50 emitters at the allowed million particles each, with an unbounded rate,
// did not finish three frames in two minutes.
TEST(Particles, SceneTotalAndSpawnRateAreBoundedWithOneWarning) {
    World world;
    for (int i = 0; i < 50; ++i) {
        const Entity e = world.create("émetteur");
        ParticleEmitterComponent& em = world.add<ParticleEmitterComponent>(e);
        em.maxParticles = 1'000'000;
        em.rate = 1e30f;
        em.lifetime = 100.0f;
        // Half of the emitters also have a burst waiting, so bursts and rates compete for the same
        // scene total.
        if (i % 2 == 0) em.pendingBurst = 1'000'000;
    }
    world.updateTransforms();
    // Made before the updates, so it holds the lines of all three frames: emission is cut again
    // and again, but the warning may come only once.
    const test::LogCapture log;
    for (int frame = 0; frame < 3; ++frame) updateParticles(world, 1.0f / 60.0f);
    size_t total = 0;
    world.each<ParticleEmitterComponent>([&](Entity, ParticleEmitterComponent& em) { total += em.particles.size(); });
    EXPECT_EQ(total, kMaxSceneParticles);
    EXPECT_EQ(log.count("warn  Particules : émission limitée"), 1u) << log.text();

    // An unbounded rate emits what kMaxSpawnRate allows.
    ParticleEmitterComponent fast;
    fast.rate = 1e30f;
    fast.maxParticles = 1'000'000;
    // True reports that emission was cut. The emitter's own maximum is set high so that the spawn
    // rate is what limits it.
    EXPECT_TRUE(simulateEmitter(0.5f, Entity{1}, fast, Mat4{}));
    EXPECT_EQ(fast.particles.size(), size_t(kMaxSpawnRate * 0.5f));

    // Within the bounds nothing is cut.
    ParticleEmitterComponent small;
    small.rate = 600.0f;
    small.maxParticles = 1000;
    // 600 per second for 0.1 s is 60 particles, under both limits, so the call reports no cut.
    EXPECT_FALSE(simulateEmitter(0.1f, Entity{1}, small, Mat4{}));
    EXPECT_EQ(small.particles.size(), 60u);
}

TEST(Particles, RestingVelocityMovesUnderGravityOnly) {
    ParticleEmitterComponent em;
    em.velocity = {0, 0, 0};
    em.drag = 0;
    em.gravity = {0, -10, 0};
    em.emitting = false;
    em.pendingBurst = 5;
    // With a zero emitter velocity the new particles must be exactly at rest, with no random
    // spread added.
    simulateEmitter(0.0f, Entity{3}, em, Mat4{});
    for (const Particle& p : em.particles) EXPECT_EQ(p.velocity, (Vec3{0, 0, 0}));
    const Vec3 start = em.particles[0].position;
    // Gravity of -10 over 0.1 s gives a vertical speed of -1; x must not change.
    simulateEmitter(0.1f, Entity{3}, em, Mat4{});
    EXPECT_FLOAT_EQ(em.particles[0].velocity.y, -1.0f);
    EXPECT_FLOAT_EQ(em.particles[0].position.x, start.x);
}

TEST(Particles, PackingInterpolatesAndOrders) {
    ParticleEmitterComponent add;
    // Age 0.5 of a lifetime of 1 is halfway: size 1 to 3 gives 2, alpha 1 to 0 gives 0.5, and red
    // and blue both give 1.
    add.particles = {Particle{{0, 0, 0}, {}, 0.5f, 1.0f, 0.25f, 0}};
    add.sizeStart = 1;
    add.sizeEnd = 3;
    add.alphaStart = 1;
    add.alphaEnd = 0;
    add.colorStart = {2, 0, 0};
    add.colorEnd = {0, 0, 2};
    add.shape = 1;
    ParticleEmitterComponent blend;
    blend.additive = false;
    // Three edge cases in one list: a new particle, one older than its lifetime, and one with
    // lifetime 0, where age divided by lifetime has no value. They lie at distances 1, 10 and 5
    // from the camera, out of order on purpose.
    blend.particles = {Particle{{1, 0, 0}, {}, 0, 1, 0, 0}, Particle{{10, 0, 0}, {}, 2, 1, 0, 0},
                       Particle{{5, 0, 0}, {}, 0, 0, 0, 0}};
    ParticleLists lists;
    packParticles(lists, {0, 0, 0}, Entity{1}, add);
    packParticles(lists, {0, 0, 0}, Entity{2}, blend);
    ASSERT_EQ(lists.additive.size(), 1u);
    const GpuParticle& g = lists.additive[0];
    EXPECT_FLOAT_EQ(g.size, 2.0f);
    EXPECT_FLOAT_EQ(g.alpha, 0.5f);
    EXPECT_FLOAT_EQ(g.color[0], 1.0f);
    EXPECT_FLOAT_EQ(g.color[2], 1.0f);
    EXPECT_FLOAT_EQ(g.rotation, 0.25f);
    EXPECT_FLOAT_EQ(g.shape, 1.0f);
    EXPECT_EQ(g.reserved[0] | g.reserved[1], 0u);
    ASSERT_EQ(lists.sorted.size(), 3u);
    // The squared distance is kept, 10 * 10 = 100, which sorts the same way without a square root.
    EXPECT_FLOAT_EQ(lists.sorted[1].distanceSq, 100.0f);
    EXPECT_FLOAT_EQ(lists.sorted[1].particle.size, blend.sizeEnd) << "age past lifetime clamps to the end";
    EXPECT_FLOAT_EQ(lists.sorted[2].particle.size, blend.sizeEnd) << "no lifetime packs the end values";

    std::vector<GpuParticle> upload;
    // Blended particles go from far to near, 10, 5, 1, because each is drawn over what lies behind
    // it. Additive ones need no order among themselves.
    orderParticles(lists, upload);
    ASSERT_EQ(upload.size(), 4u);
    EXPECT_FLOAT_EQ(upload[0].size, 2.0f);  // additive first
    EXPECT_FLOAT_EQ(upload[1].position[0], 10.0f);
    EXPECT_FLOAT_EQ(upload[2].position[0], 5.0f);
    EXPECT_FLOAT_EQ(upload[3].position[0], 1.0f);
}

TEST(Particles, WorldUpdateUsesEntityTransform) {
    World world;
    const Entity e = world.create("Feu", {0, 5, 0});
    ParticleEmitterComponent& em = world.add<ParticleEmitterComponent>(e);
    em.pendingBurst = 10;
    world.updateTransforms();
    updateParticles(world, 0.0f);
    ASSERT_EQ(world.get<ParticleEmitterComponent>(e).particles.size(), 10u);
    // The spawn box reaches 0.05 in y, and the step of 0 adds no movement.
    for (const Particle& p : world.get<ParticleEmitterComponent>(e).particles) EXPECT_NEAR(p.position.y, 5.0f, 0.06f);
    ParticleLists lists;
    packWorldParticles(world, {0, 0, 0}, lists);
    EXPECT_EQ(lists.additive.size(), 10u);

    // Moving the entity moves where new particles appear, not those already out.
    const std::vector<Particle> before = world.get<ParticleEmitterComponent>(e).particles;
    world.get<TransformComponent>(e).position = {100, 5, 0};
    // Without this the emitter would still spawn at the old world transform.
    world.updateTransforms();
    world.get<ParticleEmitterComponent>(e).pendingBurst = 1;
    updateParticles(world, 0.0f);
    const std::vector<Particle>& after = world.get<ParticleEmitterComponent>(e).particles;
    ASSERT_EQ(after.size(), 11u);
    // Positions are kept in world space, so the old particles stay put; the new one is added at
    // the back.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].position, before[i].position);
    EXPECT_NEAR(after.back().position.x, 100.0f, 0.11f);
}

// ---- Decals ----

Frustum everything() {
    Frustum f;
    // With a zero normal and an offset of 1, the signed distance is 1 for every point, so each
    // plane accepts everything.
    for (Vec4& p : f.planes) p = {0, 0, 0, 1};
    return f;
}

const Aabb kUnitBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};

TEST(Decals, FadeOverLastPartOfLife) {
    Material m;
    m.baseColor.w = 0.5f;
    DecalComponent d;
    d.lifetime = 2;
    // The base alpha of 0.5 is scaled by the fade. A life of 2 s fades over its last 0.6 s: at
    // 1.7, 0.3 / 0.6 leaves half, so 0.25. A life of 10 s is still full at 9 and half gone at 9.5,
    // so its fade lasts only 1 s. Lifetime 0 means no end, and age has no effect.
    const struct {
        float lifetime, age, expected;
    } cases[] = {{2, 0, 0.5f},   {2, 1.4f, 0.5f}, {2, 1.7f, 0.25f}, {2, 2, 0},
                 {10, 9, 0.5f}, {10, 9.5f, 0.25f}, {0, 100, 0.5f}};
    for (const auto& c : cases) {
        d.lifetime = c.lifetime;
        d.age = c.age;
        EXPECT_NEAR(decalOpacity(d, m), c.expected, 1e-5f) << c.lifetime << " " << c.age;
    }
}

TEST(Decals, PackedRecordAndLimits) {
    Material m;
    m.baseColor = {0.2f, 0.4f, 0.6f, 1};
    m.metallic = 0;
    m.roughness = 0.7f;
    m.normalScale = 2;
    DecalComponent d;
    // Above the allowed range; it must be packed as 0.99.
    d.angleFade = 5;
    std::vector<GpuDecal> out;
    const Mat4 world = Mat4::fromTrs({1, 2, 3}, {}, {2, 0.1f, 2});
    ASSERT_TRUE(packDecal(out, everything(), kUnitBox, d, world, m, {4, -1, 7}));
    const GpuDecal& g = out[0];
    EXPECT_FLOAT_EQ(g.color[1], 0.4f);
    EXPECT_FLOAT_EQ(g.roughness, 0.7f);
    // In the packed record -1 takes the place of a factor. Metallic 0 without a texture gives -1
    // and roughness keeps 0.7; further down, metallic 0.5 with a texture handle keeps 0.5 and
    // roughness becomes -1.
    EXPECT_FLOAT_EQ(g.metallic, -1.0f);
    EXPECT_FLOAT_EQ(g.angleFade, 0.99f);
    EXPECT_FLOAT_EQ(g.normalScale, 2.0f);
    EXPECT_EQ(g.textures[0], 4);
    EXPECT_EQ(g.textures[2], 7);
    // World to decal maps the scaled box's corner onto the unit box's corner.
    Mat4 inv;
    std::memcpy(inv.m, g.worldToDecal, sizeof(inv.m));
    // The box is centred on (1, 2, 3) and scaled by (2, 0.1, 2), so its upper corner is (1 + 1, 2
    // + 0.05, 3 + 1).
    const Vec3 corner = transformPoint(inv, {2, 2.05f, 4});
    EXPECT_NEAR(corner.x, 0.5f, 1e-5f);
    // Looser than x and z: dividing by the scale of 0.1 makes rounding errors ten times larger.
    EXPECT_NEAR(corner.y, 0.5f, 1e-4f);
    EXPECT_NEAR(corner.z, 0.5f, 1e-5f);

    m.metallic = 0.5f;
    m.metallicRoughnessTexture = rhi::TextureHandle{1, 1};
    // packDecal appends, so without this out[0] would still be the first record.
    out.clear();
    packDecal(out, everything(), kUnitBox, d, world, m, {-1, -1, -1});
    EXPECT_FLOAT_EQ(out[0].metallic, 0.5f);
    EXPECT_FLOAT_EQ(out[0].roughness, -1.0f);

    // Outside the view and faded decals do not count; the 129th is dropped.
    Frustum none = everything();
    // The decal spans x from 0 to 2, wholly on the outer side of this plane.
    none.planes[0] = {1, 0, 0, -100};  // only x >= 100 inside
    out.clear();
    EXPECT_FALSE(packDecal(out, none, kUnitBox, d, world, m, {-1, -1, -1}));
    DecalComponent faded = d;
    faded.opacity = 0.0005f;
    EXPECT_FALSE(packDecal(out, everything(), kUnitBox, faded, world, m, {-1, -1, -1}));
    // All 128 must fit, which also proves that the two refused decals took no place.
    for (int i = 0; i < 128; ++i) ASSERT_TRUE(packDecal(out, everything(), kUnitBox, d, world, m, {-1, -1, -1}));
    EXPECT_FALSE(packDecal(out, everything(), kUnitBox, d, world, m, {-1, -1, -1}));
    EXPECT_EQ(out.size(), kMaxDecals);
}

TEST(Decals, ExpiredDecalsAndTheirChildrenGoOnce) {
    World world;
    const Entity parent = world.create("Parent");
    const Entity child = world.create("Enfant");
    const Entity grandchild = world.create("Petit-enfant");
    const Entity forever = world.create("Toujours");
    world.setParent(child, parent);
    world.setParent(grandchild, child);
    // The grandchild has no decal and can go only through its parents. Parent and child expire
    // together, so the child is both expired and destroyed with its parent, and must be removed
    // once.
    for (Entity e : {parent, child}) world.add<DecalComponent>(e).lifetime = 1.0f;
    world.add<DecalComponent>(forever);
    // The child expires in the same frame as its parent, after it in the walk.
    updateDecals(world, 0.5f);
    EXPECT_TRUE(world.alive(parent) && world.alive(child));
    EXPECT_FLOAT_EQ(world.get<DecalComponent>(child).age, 0.5f);
    // A decal without a lifetime does not age at all.
    EXPECT_FLOAT_EQ(world.get<DecalComponent>(forever).age, 0.0f);
    const uint32_t before = world.entityCount();
    updateDecals(world, 0.5f);
    EXPECT_FALSE(world.alive(parent));
    EXPECT_FALSE(world.alive(child));
    EXPECT_FALSE(world.alive(grandchild)) << "children go with the decal";
    EXPECT_TRUE(world.alive(forever));
    // Exactly three entities gone: a second removal of the child would show in this count or hit
    // another entity.
    EXPECT_EQ(world.entityCount(), before - 3);
    // The freed slots are reused by new entities, untouched by a later update.
    const Entity fresh = world.create("Nouveau");
    // A long step: if an expired entity were still remembered, a new one in its slot could be
    // destroyed here.
    updateDecals(world, 5.0f);
    EXPECT_TRUE(world.alive(fresh));
}

// ---- Sun transmittance ----

TEST(SunTransmittance, ZenithHorizonAndNight) {
    const Vec3 zenith = sunTransmittance({0, 1, 0});
    // Blue is weakened most even with the sun overhead, and at the horizon almost none is left.
    EXPECT_NEAR(zenith.x, 0.95f, 0.01f);
    EXPECT_NEAR(zenith.y, 0.90f, 0.01f);
    EXPECT_NEAR(zenith.z, 0.77f, 0.01f);
    const Vec3 horizon = sunTransmittance({1, 0, 0});
    EXPECT_NEAR(horizon.x, 0.127f, 0.005f);
    EXPECT_NEAR(horizon.y, 0.0145f, 0.001f);
    EXPECT_NEAR(horizon.z, 0.00006f, 0.00003f);
    // The horizon itself still lets light through, so the cut to exactly zero lies between y = 0
    // and -0.025. The square root keeps each direction at unit length.
    for (float y : {-0.025f, -0.1f, -1.0f}) {
        const Vec3 night = sunTransmittance({std::sqrt(1 - y * y), y, 0});
        EXPECT_EQ(night, (Vec3{0, 0, 0})) << y;
    }
    // Redder as the sun sinks, and every factor within [0, 1].
    Vec3 prev = zenith;
    // Steps from 80 degrees down to 0, both included. Blue may not rise from one step to the next,
    // beyond a small slack for rounding, and red must stay at or above blue.
    for (float e = 80; e >= 0; e -= 10) {
        const float r = radians(e);
        const Vec3 t = sunTransmittance({std::cos(r), std::sin(r), 0});
        ASSERT_LE(t.z, prev.z + 1e-6f);
        ASSERT_GE(t.x, t.z);
        ASSERT_LE(t.x, 1.0f);
        prev = t;
    }
}

}  // namespace
}  // namespace zv

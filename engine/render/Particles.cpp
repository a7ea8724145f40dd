/*
 * Advances each emitter's particles on the CPU and turns them into an upload list in drawing
 * order. updateParticles works out how many particles the scene can still take and hands that
 * allowance from one simulateEmitter call to the next. packWorldParticles then splits the live
 * particles into an additive list and a list keyed by distance, and orderParticles joins the two.
 * They run in that order within a frame, and packing only reads the emitters.
 */
#include "render/Particles.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"

namespace zv {

namespace {

// An emitter whose rng holds this value is seeded from its entity id, so emitters on different
// entities draw different sequences.
constexpr uint32_t kUnseeded = 0x9E3779B9u;
constexpr uint32_t kZeroSeed = 0x6D2B79F5u;

// A xorshift generator. It works through a reference, so each draw advances the state stored in
// the emitter and the next frame continues from there.
struct Rng {
    uint32_t& x;
    float uniform() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps 24 bits, which a float holds exactly, so the result lies in [0, 1) and does not
        // round up to 1.
        return static_cast<float>(x & 0xFFFFFFu) * (1.0f / 16777216.0f);
    }
    float signedValue() { return uniform() * 2.0f - 1.0f; }
};

}  // namespace

void updateParticles(World& world, float dt) {
    // Counted before anything dies this frame, so places freed now become available at the next
    // update.
    size_t live = 0;
    world.each<ParticleEmitterComponent>([&](Entity, ParticleEmitterComponent& em) { live += em.particles.size(); });
    size_t room = live < kMaxSceneParticles ? kMaxSceneParticles - live : 0;
    bool limited = false;
    world.each<ParticleEmitterComponent, WorldTransformComponent>(
        [&](Entity e, ParticleEmitterComponent& emitter, WorldTransformComponent& wt) {
            // The call stands left of the ||, otherwise one limited emitter would stop the
            // simulation of those after it.
            limited = simulateEmitter(dt, e, emitter, wt.world, &room) || limited;
        });
    // One line when the bounds start to cut, not one per frame.
    static std::atomic<bool> wasLimited{false};
    if (limited && !wasLimited.exchange(true))
        log(LogLevel::Warn, "Particules : émission limitée ({} particules au plus dans la scène, {} par seconde et par émetteur)",
            kMaxSceneParticles, kMaxSpawnRate);
    else if (!limited)
        wasLimited.store(false);
}

bool simulateEmitter(float dt, Entity entity, ParticleEmitterComponent& em, const Mat4& world, size_t* sceneRoom) {
    if (em.rng == kUnseeded) em.rng = (entity.id * 0x9E3779B1u + 1u) ^ kUnseeded;
    // The generator never leaves 0: one entity id seeds it there.
    if (em.rng == 0) em.rng = kZeroSeed;
    Rng rng{em.rng};
    // Exponential damping gives the same slowdown over one long step as over two halves.
    const float damping = std::exp(-em.drag * dt);

    std::vector<Particle>& ps = em.particles;
    for (size_t i = 0; i < ps.size();) {
        Particle& p = ps[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // Swap with the last and look at the same slot again.
            p = ps.back();
            ps.pop_back();
            continue;
        }
        p.velocity = (p.velocity + em.gravity * dt) * damping;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
        ++i;
    }

    // A negative maxParticles counts as 0. When it drops below the live count, nothing is removed
    // early; emission just waits.
    const size_t capacity = static_cast<size_t>(std::max(em.maxParticles, 0));
    const size_t room = ps.size() < capacity ? capacity - ps.size() : 0;
    // The burst is consumed at once, and what does not fit is dropped rather than kept for later.
    uint64_t count = em.pendingBurst;
    em.pendingBurst = 0;
    bool limited = em.emitting && em.rate > kMaxSpawnRate;
    if (em.emitting && em.rate > 0.0f) {
        // Carries the fraction between frames: at a rate of 50 and 60 frames per second, 0.83
        // emits nothing, then 1.67 emits one particle and leaves 0.67.
        em.spawnAccumulator += std::min(em.rate, kMaxSpawnRate) * dt;
        const float whole = std::trunc(em.spawnAccumulator);
        if (whole > 0.0f) {
            // The whole part is removed even when there is no room, so a full emitter builds up no
            // backlog.
            em.spawnAccumulator -= whole;
            // Bounded before the conversion: a huge rate × dt must not overflow.
            count += static_cast<uint64_t>(std::min(whole, static_cast<float>(room)));
        }
    }
    count = std::min<uint64_t>(count, room);
    if (sceneRoom) {
        // Only the scene allowance and the rate limit are reported; reaching maxParticles is not.
        if (count > *sceneRoom) {
            count = *sceneRoom;
            limited = true;
        }
        *sceneRoom -= static_cast<size_t>(count);
    }
    if (count == 0) return limited;

    const float baseSpeed = length(em.velocity);
    // Avoids dividing by zero. Without a base speed the particles stay at rest until gravity acts,
    // whatever the spread.
    const Vec3 baseDir = baseSpeed > 0.0f ? em.velocity / baseSpeed : Vec3{0, 1, 0};
    ps.reserve(ps.size() + static_cast<size_t>(count));
    for (uint64_t n = 0; n < count; ++n) {
        Particle p;
        const float s1 = rng.signedValue(), s2 = rng.signedValue(), s3 = rng.signedValue();
        // The emitter's transform places the particle but does not turn its velocity, which is
        // already in world space.
        p.position = transformPoint(world, {s1 * em.emitBox.x, s2 * em.emitBox.y, s3 * em.emitBox.z});
        const float s4 = rng.signedValue(), s5 = rng.signedValue(), s6 = rng.signedValue();
        const Vec3 dir = normalize(baseDir + Vec3{s4, s5, s6} * (em.spread * 1.5f));
        const float s7 = rng.signedValue();
        // A speed of 5 with a jitter of 0.2 gives 4 to 6.
        p.velocity = dir * (baseSpeed * (1.0f + s7 * em.speedJitter));
        const float s8 = rng.signedValue();
        p.lifetime = std::max(em.lifetime * (1.0f + s8 * em.lifetimeJitter), 0.05f);
        p.rotation = rng.uniform() * (2.0f * kPi);
        p.spin = rng.signedValue() * 2.0f;
        p.age = 0.0f;
        ps.push_back(p);
    }
    return limited;
}

void packParticles(ParticleLists& lists, Vec3 camera, Entity, const ParticleEmitterComponent& em) {
    const float shape = static_cast<float>(em.shape);
    if (em.additive) lists.additive.reserve(lists.additive.size() + em.particles.size());
    else lists.sorted.reserve(lists.sorted.size() + em.particles.size());
    for (const Particle& p : em.particles) {
        // Fraction of life spent, which drives size, colour and alpha; a lifetime that is not
        // positive counts as finished.
        const float t = p.lifetime > 0.0f ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
        GpuParticle g;
        g.position[0] = p.position.x;
        g.position[1] = p.position.y;
        g.position[2] = p.position.z;
        g.size = em.sizeStart + (em.sizeEnd - em.sizeStart) * t;
        const Vec3 c = lerp(em.colorStart, em.colorEnd, t);
        g.color[0] = c.x;
        g.color[1] = c.y;
        g.color[2] = c.z;
        g.alpha = em.alphaStart + (em.alphaEnd - em.alphaStart) * t;
        g.rotation = p.rotation;
        g.shape = shape;
        g.reserved[0] = g.reserved[1] = 0;
        if (em.additive) {
            lists.additive.push_back(g);
        } else {
            const Vec3 d = p.position - camera;
            // The squared distance orders the same as the distance and saves a square root.
            lists.sorted.push_back({dot(d, d), g});
        }
    }
}

void packWorldParticles(World& world, Vec3 camera, ParticleLists& lists) {
    lists.clear();
    world.each<ParticleEmitterComponent>(
        [&](Entity e, ParticleEmitterComponent& em) { packParticles(lists, camera, e, em); });
}

void orderParticles(ParticleLists& lists, std::vector<GpuParticle>& upload) {
    // Radix sort on the distance's bits: non-negative floats order as their
    // unsigned patterns, so inverting them puts the farthest first. NaN (a
    // particle of a broken transform) sorts as nearest.
    const size_t n = lists.sorted.size();
    std::vector<uint64_t>& keys = lists.keys;
    std::vector<uint64_t>& temp = lists.keysTemp;
    keys.resize(n);
    temp.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const float d = lists.sorted[i].distanceSq;
        const uint32_t bits = d >= 0.0f ? std::bit_cast<uint32_t>(d) : 0u;
        // Inverted distance above, index below. Squared distances 4 and 1 become 0xBF7FFFFF and
        // 0xC07FFFFF, so 4 sorts first.
        keys[i] = (static_cast<uint64_t>(~bits) << 32) | static_cast<uint32_t>(i);
    }
    // Four passes over the distance bytes, lowest first. Each is stable, so equal distances keep
    // their packing order and the index bits need no sorting.
    for (int shift = 32; shift < 64; shift += 8) {
        size_t counts[257] = {};
        // Counting one place up makes counts[b] the first slot for byte b after the running sum:
        // bytes 2, 0, 2 send 0 to slot 0 and the 2s to slots 1 and 2.
        for (uint64_t k : keys) ++counts[((k >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b) counts[b + 1] += counts[b];
        for (uint64_t k : keys) temp[counts[(k >> shift) & 0xFF]++] = k;
        keys.swap(temp);
    }
    upload.clear();
    upload.reserve(lists.additive.size() + n);
    upload.insert(upload.end(), lists.additive.begin(), lists.additive.end());
    // The cast drops the distance and leaves the index into sorted.
    for (uint64_t k : keys) upload.push_back(lists.sorted[static_cast<uint32_t>(k)].particle);
}

}  // namespace zv

#pragma once
// CPU-simulated billboard particles: each emitter simulates in world space,
// then its live particles are packed into the records the "Particles"
// pipeline draws: additive ones first, then the blended ones farthest first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "render/Decals.h"  // updateDecals runs beside updateParticles in the frame loop

namespace zv {

class World;
struct ParticleEmitterComponent;

// One billboard as the shaders read it from the frame's "Particles" buffer.
struct GpuParticle {
    float position[3];
    float size;
    float color[3];
    float alpha;
    float rotation;
    float shape;  // 0 soft disc, 1 spark
    uint32_t reserved[2];
};
static_assert(sizeof(GpuParticle) == 48, "GpuParticle layout is shared with the shaders");

struct SortedParticle {
    float distanceSq;  // to the camera
    GpuParticle particle;
};
static_assert(sizeof(SortedParticle) == 52);

// The frame's packed particles, before and after ordering.
struct ParticleLists {
    std::vector<GpuParticle> additive;
    std::vector<SortedParticle> sorted;
    std::vector<uint64_t> keys, keysTemp;  // ordering scratch, kept between frames
    void clear() {
        additive.clear();
        sorted.clear();
    }
};

// Bounds that keep a scene's particles affordable whatever its emitters ask.
inline constexpr size_t kMaxSceneParticles = 1'000'000;  // live particles of all emitters together
inline constexpr float kMaxSpawnRate = 100'000.0f;       // particles per second and emitter

// Simulates and emits every particle emitter; dt 0 freezes them. Emission
// stops at kMaxSceneParticles for the whole world, with one warning each time
// a bound starts to cut.
void updateParticles(World& world, float dt);
// One emitter's frame: ages and moves its particles, removes the dead ones,
// then emits what the rate (at most kMaxSpawnRate) and the pending burst ask,
// up to maxParticles and to *sceneRoom when given (which it lowers by what it
// emits). True when a bound cut what the emitter asked.
bool simulateEmitter(float dt, Entity entity, ParticleEmitterComponent& emitter, const Mat4& world,
                     size_t* sceneRoom = nullptr);
// Appends the emitter's live particles to the frame's lists.
void packParticles(ParticleLists& lists, Vec3 cameraPosition, Entity entity, const ParticleEmitterComponent& emitter);
// Clears the lists and packs every emitter of the world.
void packWorldParticles(World& world, Vec3 cameraPosition, ParticleLists& lists);
// The upload order: additive records, then the sorted ones farthest first.
void orderParticles(ParticleLists& lists, std::vector<GpuParticle>& upload);

}  // namespace zv

#pragma once

namespace zv {

class World;

// Simulates and emits every particle emitter; dt 0 freezes them.
void updateParticles(World& world, float dt);
// Ages decals and destroys those whose lifetime ran out (only while playing).
void updateDecals(World& world, float dt);

}  // namespace zv

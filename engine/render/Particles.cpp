#include "render/Particles.h"

#include <vector>

#include "ecs/Components.h"
#include "ecs/World.h"

namespace zv {

void updateParticles(World&, float) {}

void updateDecals(World& world, float dt) {
    std::vector<Entity> expired;
    world.each<DecalComponent>([&](Entity e, DecalComponent& d) {
        if (d.lifetime <= 0) return;
        d.age += dt;
        if (d.age >= d.lifetime) expired.push_back(e);
    });
    for (Entity e : expired) world.destroy(e);
}

}  // namespace zv

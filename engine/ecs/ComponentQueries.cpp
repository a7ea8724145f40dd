/*
 * Both queries scan one component type through World::each and leave what out already holds, so a
 * caller that reuses the vector must clear it between queries.
 */
#include "ecs/ComponentQueries.h"

#include "ecs/CoreComponents.h"
#include "ecs/GameplayComponents.h"
#include "ecs/World.h"

namespace zv {

void collectScripted(World& world, std::vector<Entity>& out) {
    world.each<ScriptComponent>([&](Entity e, ScriptComponent& s) {
        if (!s.path.empty()) out.push_back(e);
    });
}

void instancesOf(World& world, const std::string& path, Entity except, std::vector<Entity>& out) {
    world.each<PrefabComponent>([&](Entity e, PrefabComponent& p) {
        if (e != except && p.path == path) out.push_back(e);
    });
}

}  // namespace zv

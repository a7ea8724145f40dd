#pragma once
// A world with a navigation system beside it, and the static boxes tests bake.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/JobSystem.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "navigation/Navigation.h"
#include "support/LogCapture.h"

namespace zv::test {

struct NavTestMesh {
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
    Aabb bounds{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
};

class NavWorld : public ::testing::Test {
protected:
    NavWorld() : jobs(2), navigation(context()) { logPath(); }

    NavigationContext context() {
        NavigationContext c;
        c.jobs = &jobs;
        c.scene = &world;
        c.meshes = [this](MeshHandle h) -> std::optional<NavMeshSource> {
            auto it = meshes.find(h.value());
            if (it == meshes.end()) return std::nullopt;
            return NavMeshSource{it->second.positions, it->second.indices, it->second.bounds};
        };
        return c;
    }
    // A static body with a box collider.
    Entity staticBox(Vec3 centre, Vec3 half, Quat rotation = {}) {
        const Entity e = world.create("Bloc", centre, rotation);
        world.add<RigidBodyComponent>(e).type = 0;
        world.add<ColliderComponent>(e).halfExtents = half;
        return e;
    }
    // A 14 m square floor whose top is at y = 0: one tile at the default settings.
    Entity floor(float half = 7.0f) { return staticBox({0, -0.5f, 0}, {half, 0.5f, half}); }
    Entity agent(Vec3 p) {
        const Entity e = world.create("Agent", p);
        world.add<NavAgentComponent>(e);
        return e;
    }
    NavAgentComponent& nav(Entity e) { return world.get<NavAgentComponent>(e); }
    Vec3 position(Entity e) { return world.get<TransformComponent>(e).position; }
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) {
            world.updateTransforms();
            navigation.update(world, dt);
        }
    }

    std::map<uint64_t, NavTestMesh> meshes;
    World world;
    JobSystem jobs;
    Navigation navigation;
};

}  // namespace zv::test

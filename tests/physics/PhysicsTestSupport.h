#pragma once
// A world with a physics world beside it, and the few ways tests build scenes.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Physics.h"

namespace zv::test {

inline constexpr float kStep = 1.0f / 60.0f;

inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// A mesh the tests hand to physics as if the renderer showed it.
struct TestMesh {
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
    Aabb bounds{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
};

class PhysicsWorld : public ::testing::Test {
protected:
    explicit PhysicsWorld(uint32_t maxBodies = 65536) : physics(settings(maxBodies)) {}

    PhysicsSettings settings(uint32_t maxBodies) {
        PhysicsSettings s;
        s.maxBodies = maxBodies;
        s.meshes = [this](MeshHandle h) -> std::optional<CollisionMesh> {
            auto it = meshes.find(h.value());
            if (it == meshes.end()) return std::nullopt;
            return CollisionMesh{it->second.positions, it->second.indices, it->second.bounds};
        };
        s.skeleton = [this](const World&, Entity) { return skeleton; };
        return s;
    }

    // An entity with a rigid body of that type (0 static, 1 dynamic, 2 kinematic).
    Entity body(const char* name, Vec3 position, uint8_t type = 1, Vec3 scale = {1, 1, 1}) {
        const Entity e = world.create(name, position, {}, scale);
        world.add<RigidBodyComponent>(e).type = type;
        return e;
    }
    ColliderComponent& box(Entity e, Vec3 halfExtents) {
        ColliderComponent& c = world.add<ColliderComponent>(e);
        c.halfExtents = halfExtents;
        return c;
    }
    // A static slab whose top is at y = 0.
    Entity ground(float halfSize = 20.0f) {
        const Entity e = body("Sol", {0, -0.5f, 0}, 0);
        box(e, {halfSize, 0.5f, halfSize});
        return e;
    }
    MeshHandle addMesh(TestMesh mesh) {
        const MeshHandle h{uint32_t(meshes.size()), 1};
        meshes[h.value()] = std::move(mesh);
        return h;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            world.updateTransforms();
            physics.step(world, kStep);
        }
    }
    Vec3 position(Entity e) { return world.get<TransformComponent>(e).position; }

    std::map<uint64_t, TestMesh> meshes;
    std::optional<RagdollSkeleton> skeleton;  // what every animator shows
    World world;
    Physics physics;
};

}  // namespace zv::test

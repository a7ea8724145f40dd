#pragma once
// The benchmark scene on raw Bullet, shared by the engine's benchmark and
// the benchmark of a threaded Bullet built from source.

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "core/Math.h"

#if BT_THREADSAFE
#include <BulletCollision/CollisionDispatch/btCollisionDispatcherMt.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolverMt.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorldMt.h>
#endif

namespace zv {

inline constexpr float kBenchStep = 1.0f / 60.0f;

// Columns of boxes on a 50 × 50 grid, one layer every 2 500 boxes.
inline Vec3 boxPosition(int i) {
    const int layer = i / 2500, j = i % 2500;
    return {float(j % 50) * 1.5f - 37.0f, 1.0f + float(layer) * 1.5f, float(j / 50) * 1.5f - 37.0f};
}

// The benchmark world built on Bullet directly: the boxes, materials,
// gravity, broad phase and solver the engine's world uses. With a thread
// count (a build with BT_THREADSAFE only) it runs on Bullet's threaded world.
struct RawBulletScene {
    btDefaultCollisionConfiguration configuration;
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::vector<std::unique_ptr<btConstraintSolver>> solvers;
    std::unique_ptr<btConstraintSolver> pool;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit RawBulletScene(int boxes, float y = -1, bool ground = true, int threads = 0) {
#if BT_THREADSAFE
        if (threads > 0) {
            dispatcher = std::make_unique<btCollisionDispatcherMt>(&configuration, 40);
            // The pool owns and deletes the solvers it is given.
            std::vector<btConstraintSolver*> list;
            for (int i = 0; i < threads; ++i) list.push_back(new btSequentialImpulseConstraintSolverMt());
            pool = std::make_unique<btConstraintSolverPoolMt>(list.data(), threads);
            solvers.push_back(std::make_unique<btSequentialImpulseConstraintSolverMt>());
            world = std::make_unique<btDiscreteDynamicsWorldMt>(dispatcher.get(), &broadphase,
                                                                static_cast<btConstraintSolverPoolMt*>(pool.get()),
                                                                solvers.back().get(), &configuration);
        }
#endif
        if (!world) {
            (void)threads;
            dispatcher = std::make_unique<btCollisionDispatcher>(&configuration);
            pool = std::make_unique<btSequentialImpulseConstraintSolver>();
            world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), &broadphase, pool.get(), &configuration);
        }
        world->setGravity({0, -9.81f, 0});
        world->setForceUpdateAllAabbs(false);
        if (ground) addGround();
        for (int i = 0; i < boxes; ++i) {
            Vec3 p = boxPosition(i);
            if (y >= 0) p.y = y;
            add({0.5f, 0.5f, 0.5f}, p, 1000);
        }
    }
    ~RawBulletScene() {
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }
    void addGround() { add({100, 0.5f, 100}, {0, -0.5f, 0}, 0); }
    void add(Vec3 half, Vec3 p, float mass) {
        auto shape = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
        shape->setMargin(0.05f);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape.get(), inertia);
        ci.m_startWorldTransform.setOrigin({p.x, p.y, p.z});
        ci.m_friction = 0.5f;
        ci.m_restitution = 0.1f;
        ci.m_linearDamping = 0.05f;
        ci.m_angularDamping = 0.05f;
        bodies.push_back(std::make_unique<btRigidBody>(ci));
        world->addRigidBody(bodies.back().get());
        shapes.push_back(std::move(shape));
    }
    void step() { world->stepSimulation(kBenchStep, 0); }
    int awake() {
        int n = 0;
        for (auto& b : bodies) n += !b->isStaticObject() && b->isActive();
        return n;
    }
    bool allAsleep() { return awake() == 0; }
};

}  // namespace zv

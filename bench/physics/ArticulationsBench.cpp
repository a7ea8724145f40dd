// Cars and ragdolls in one world: Physics::step with 100 driven cars and 50
// falling ragdolls, against the same world where each car and each ragdoll
// part is a plain box, so the cost of vehicles and swing-twist joints shows
// as a ratio.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Physics.h"

namespace zv {
namespace {

// Builds a world of cars and figures in one of two forms, articulated or plain boxes, and times
// 300 steps of it, 5 s of simulated time. kFigure drives both forms: it gives the ragdolls their
// skeleton and node hierarchy, and the plain world its number of boxes per figure. Scene's
// constructor lays everything out, and its step() runs one frame.
constexpr float kStep = 1.0f / 60.0f;
constexpr int kCars = 100;
constexpr int kRagdolls = 50;
constexpr int kSteps = 300;

// A figure of 15 bones: pelvis, spine, head, two arms and two legs of three.
struct Bone {
    // Index into kFigure, or -1 for the root.
    int parent;
    // Position in the figure's own space, not relative to the parent.
    Vec3 at;
};
// A parent must come before its children, because Scene looks up the parent's node while it
// creates the child.
const std::vector<Bone> kFigure = {
    {-1, {0, 1.0f, 0}},     {0, {0, 1.4f, 0}},       {1, {0, 1.7f, 0}},       {1, {0.2f, 1.45f, 0}},
    {3, {0.5f, 1.45f, 0}},  {4, {0.75f, 1.45f, 0}},  {1, {-0.2f, 1.45f, 0}},  {6, {-0.5f, 1.45f, 0}},
    {7, {-0.75f, 1.45f, 0}}, {0, {0.1f, 0.95f, 0}},  {9, {0.1f, 0.5f, 0}},    {10, {0.1f, 0.1f, 0}},
    {0, {-0.1f, 0.95f, 0}}, {12, {-0.1f, 0.5f, 0}},  {13, {-0.1f, 0.1f, 0}},
};

struct Scene {
    World world;
    std::unique_ptr<Physics> physics;

    explicit Scene(bool articulated) {
        PhysicsSettings s;
        RagdollSkeleton skeleton;
        for (const Bone& b : kFigure) {
            skeleton.parents.push_back(b.parent);
            skeleton.bones.push_back(1);
        }
        // The skeleton is captured by value, so the callback stays valid after the constructor
        // returns; it gives the same figure for any entity.
        s.skeleton = [skeleton](const World&, Entity) { return skeleton; };
        physics = std::make_unique<Physics>(std::move(s));

        // Centre at -0.5 with a half height of 0.5 puts the ground's top at y = 0.
        const Entity g = world.create("Sol", {0, -0.5f, 0});
        world.add<RigidBodyComponent>(g).type = 0;
        world.add<ColliderComponent>(g).halfExtents = {300, 0.5f, 300};
        for (int i = 0; i < kCars; ++i) {
            // Rows of ten; i / 10 is meant as integer division. Car 37 stands at x = 7 * 6 - 30 =
            // 12, z = 3 * 8 - 40 = -16.
            const Entity car = world.create("Voiture", {float(i % 10) * 6 - 30, 1, float(i / 10) * 8 - 40});
            world.add<RigidBodyComponent>(car);
            world.add<ColliderComponent>(car).halfExtents = {0.5f, 0.25f, 1};
            // The plain car keeps the same body and collider, so only the vehicle differs.
            if (!articulated) continue;
            VehicleComponent& v = world.add<VehicleComponent>(car);
            v.throttle = 0.7f;
            v.steering = i % 2 ? 0.3f : -0.3f;
        }
        for (int i = 0; i < kRagdolls; ++i) {
            // Figures start at z = 60, beyond the last row of cars at z = 32.
            const Vec3 at{float(i % 10) * 4 - 20, 0.5f, float(i / 10) * 4 + 60};
            if (!articulated) {
                // As many boxes as the ragdoll has parts, in a column.
                for (size_t b = 0; b < kFigure.size(); ++b) {
                    const Entity e = world.create("Os", at + Vec3{0, float(b) * 0.3f, 0}, {}, {0.2f, 0.25f, 0.2f});
                    world.add<RigidBodyComponent>(e);
                }
                continue;
            }
            const Entity root = world.create("Personnage", at);
            AnimatorComponent& a = world.add<AnimatorComponent>(root);
            std::vector<Entity> nodes;
            for (const Bone& b : kFigure) {
                const Vec3 parentAt = b.parent >= 0 ? kFigure[size_t(b.parent)].at : Vec3{};
                // Nodes are placed relative to their parent: bone 4 at x = 0.5 under bone 3 at x =
                // 0.2 gets an offset of 0.3.
                const Entity node = world.create("Os", b.at - parentAt);
                world.setParent(node, b.parent >= 0 ? nodes[size_t(b.parent)] : root);
                nodes.push_back(node);
            }
            // In kFigure's order, so node indices match the skeleton's parent indices.
            a.nodes = nodes;
            world.add<RagdollComponent>(root).active = true;
        }
        world.updateTransforms();
    }
    void step() {
        // Emptied before each step so contacts do not accumulate over the run.
        physics->contacts.clear();
        world.updateTransforms();
        physics->step(world, kStep);
    }
};

void carsAndRagdolls(benchmark::State& state) {
    const bool articulated = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene(articulated);
        scene.step();  // makes the bodies, cars and ragdolls
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) scene.step();
        state.PauseTiming();
        // Read while timing is paused; each iteration overwrites the last one's value.
        state.counters["corps"] = double(scene.physics->bodyCount());
        state.counters["fils"] = double(scene.physics->threadCount());
        state.ResumeTiming();
    }
}

// Real time is used because the physics may run on several threads, whose work the main thread's
// CPU time would miss.
BENCHMARK(carsAndRagdolls)
    ->Name("Physique/voitures+poupees")
    ->Arg(1)
    ->Arg(0)
    ->ArgName("articule")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zv

// Physics::step against raw Bullet stepping the identical world: the same
// boxes, materials, gravity, broad phase and solver, without components.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Physics.h"
#include "RawBulletScene.h"

namespace zv {
namespace {

constexpr int kSteps = 600;

struct OurScene {
    World world;
    std::unique_ptr<Physics> physics = std::make_unique<Physics>();

    explicit OurScene(int boxes, float y = -1, bool ground = true) {
        if (ground) addGround();
        for (int i = 0; i < boxes; ++i) {
            Vec3 p = boxPosition(i);
            if (y >= 0) p.y = y;
            world.add<RigidBodyComponent>(world.create("Caisse", p));
        }
        world.updateTransforms();
    }
    void addGround() {
        const Entity g = world.create("Sol", {0, -0.5f, 0});
        world.add<RigidBodyComponent>(g).type = 0;
        world.add<ColliderComponent>(g).halfExtents = {100, 0.5f, 100};
        world.updateTransforms();
    }
    // Only Physics::step: nothing moves the entities, so their world
    // matrices are computed once.
    void step() {
        physics->contacts.clear();
        physics->step(world, kBenchStep);
    }
    int awake() {
        int n = 0;
        world.each<RigidBodyComponent>([&](Entity e, RigidBodyComponent& rb) {
            n += rb.type == 1 && !physics->bodyInfo(world, e)->asleep;
        });
        return n;
    }
    bool allAsleep() { return awake() == 0; }
};

// Bullet's combination rules are process-wide: our Physics stays alive
// beside the raw world so that both run with the same ones.
using RawScene = RawBulletScene;

// Times kSteps steps of a scene that `prepare` brought to its start.
template <typename Scene, typename Prepare>
void timeSteps(benchmark::State& state, Prepare prepare) {
    Physics keep;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>(int(state.range(0)));
        scene->step();  // bodies made: not part of what is timed
        if (!prepare(*scene)) state.SkipWithError("the scene did not reach its start");
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) scene->step();
        state.PauseTiming();
        state.counters["actifs"] = double(scene->awake());
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["s/pas"] = benchmark::Counter(double(kSteps) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Scene>
void fallingBoxes(benchmark::State& state) {
    timeSteps<Scene>(state, [](Scene&) { return true; });
}

template <typename Scene>
void sleepingBoxes(benchmark::State& state) {
    timeSteps<Scene>(state, [](Scene& scene) {
        for (int i = 0; i < 3000 && !(i % 30 == 0 && scene.allAsleep()); ++i) scene.step();
        return scene.allAsleep();
    });
}

// 5 000 boxes lie on the ground's top before it appears: one step in which
// 5 000 pairs start touching.
template <typename Scene>
void pileStep(benchmark::State& state) {
    Physics keep;
    for (auto _ : state) {
        state.PauseTiming();
        auto pile = std::make_unique<Scene>(5000, 0.49f, false);
        pile->step();
        pile->addGround();
        state.ResumeTiming();
        pile->step();
        state.PauseTiming();
        if constexpr (std::is_same_v<Scene, OurScene>) state.counters["contacts"] = double(pile->physics->contacts.size());
        pile.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(fallingBoxes<OurScene>)->Name("Physique/chute")->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fallingBoxes<RawScene>)->Name("Bullet/chute")->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sleepingBoxes<OurScene>)->Name("Physique/sommeil")->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sleepingBoxes<RawScene>)->Name("Bullet/sommeil")->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pileStep<OurScene>)->Name("Physique/tas")->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pileStep<RawScene>)->Name("Bullet/tas")->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zv

// Bullet built from its sources with threads, on the engine's benchmark
// scene: the same 600 steps on one thread and on Bullet's threaded world, so
// that the threaded build can be weighed against the packaged library
// (zv_physics_bench, "Bullet/chute").

#include <benchmark/benchmark.h>

#include <LinearMath/btThreads.h>

#include "RawBulletScene.h"

namespace zv {
namespace {

void fallingBoxes(benchmark::State& state) {
    const int threads = int(state.range(1));
    if (threads > 0) {
        static btITaskScheduler* scheduler = btCreateDefaultTaskScheduler();
        if (!scheduler) {
            state.SkipWithError("Bullet was built without threads");
            return;
        }
        scheduler->setNumThreads(threads);
        btSetTaskScheduler(scheduler);
    }
    gDeactivationTime = 0.5f;  // as the engine's world
    for (auto _ : state) {
        state.PauseTiming();
        RawBulletScene scene(int(state.range(0)), -1, true, threads);
        scene.step();
        state.ResumeTiming();
        for (int i = 0; i < 600; ++i) scene.step();
        state.PauseTiming();
        double height = 0;
        for (const auto& b : scene.bodies) height += double(b->getWorldTransform().getOrigin().y());
        state.counters["hauteur"] = height / double(scene.bodies.size());
        state.ResumeTiming();
    }
}

BENCHMARK(fallingBoxes)
    ->Name("BulletSource/chute")
    ->ArgsProduct({{1000, 5000, 10000}, {0, 2, 4, 8}})
    ->ArgNames({"caisses", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zv

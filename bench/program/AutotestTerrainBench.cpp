// The self-test's terrain frames on a headless Engine: the set-up of frame
// 870 (terrain, hill, lamp, probe), the terrain system's chunk build of the
// frame between, and the checks of frame 880.
#include <benchmark/benchmark.h>

#include "autotest/Autotest.h"
#include "autotest/AutotestChecks.h"
#include "bench/editor/HeadlessEditor.h"
#include "ecs/World.h"
#include "render/terrain/TerrainSystem.h"

namespace zv {
namespace {

void BM_AutotestTerrainFrames(benchmark::State& state) {
    Engine& engine = bench::headlessEditor("zv_autotest_terrain_bench", 64, 64);
    for (auto _ : state) {
        state.PauseTiming();
        engine.world.clear();
        Autotest t;
        t.headless = true;
        state.ResumeTiming();
        autotest::terrainSetup(t, engine);
        engine.world.updateTransforms();
        engine.terrain->update(engine.world);
        autotest::terrainResults(t, engine);
        benchmark::DoNotOptimize(t.passed);
    }
}
BENCHMARK(BM_AutotestTerrainFrames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

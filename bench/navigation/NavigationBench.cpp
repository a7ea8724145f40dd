// The navigation bake on the job system against one thread, the unchanged
// ensureBaked, and the crowd update at several agent counts.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/JobSystem.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "navigation/Navigation.h"
#include "render/terrain/TerrainData.h"

namespace zv {
namespace {

// One pool serves every threaded benchmark. It is built at the first call, and being static it
// outlives each Navigation that holds its address.
JobSystem& jobs() {
    static JobSystem j;
    return j;
}

Navigation makeNavigation(World& world, bool threaded) {
    NavigationContext c;
    // A null pointer gives the single-thread side of the comparison, and then jobs() is not
    // called, so no pool is built for it.
    c.jobs = threaded ? &jobs() : nullptr;
    // The context keeps the world's address, so the world must outlive the Navigation. The
    // benchmarks declare the world first, and it is therefore destroyed last.
    c.scene = &world;
    c.terrainGeometry = appendTerrainNavGeometry;
    return Navigation(std::move(c));
}

// The box spans centre ± half on each axis: a centre at y = -0.5 with a half height of 0.5 puts
// its top at y = 0, the level the flat floors below use.
void staticBox(World& world, Vec3 centre, Vec3 half) {
    const Entity e = world.create("Bloc", centre);
    world.add<RigidBodyComponent>(e).type = 0;
    world.add<ColliderComponent>(e).halfExtents = half;
}

// A 256 m terrain of 257 × 257 samples in rolling hills, and 200 boxes on it.
void terrainScene(World& world) {
    const Entity t = world.create("Terrain", {-128, 0, -128});
    world.add<RigidBodyComponent>(t).type = 0;
    TerrainComponent& terrain = world.add<TerrainComponent>(t);
    terrain.size = 256;
    terrain.resolution = 257;
    // Heights are stored row by row, so sample (i = 2, j = 1) is at 1 * 257 + 2 = 259. 257 samples
    // over 256 m leave exactly 1 m between neighbours.
    terrain.heights.resize(257 * 257);
    for (int j = 0; j < 257; ++j)
        for (int i = 0; i < 257; ++i)
            terrain.heights[size_t(j) * 257 + size_t(i)] = 3.0f * std::sin(float(i) * 0.05f) * std::cos(float(j) * 0.04f);
    terrain.loaded = true;
    // Twenty boxes to a row, 12 m apart in x and 24 m in z: k = 37 is column 17 of row 1, at x =
    // 84, z = -96.
    for (int k = 0; k < 200; ++k)
        staticBox(world, {-120.0f + float(k % 20) * 12.0f, 1, -120.0f + float(k / 20) * 24.0f}, {1.5f, 1.5f, 1.5f});
}

void BM_BakeOneTile(benchmark::State& state) {
    World world;
    staticBox(world, {0, -0.5f, 0}, {7.95f, 0.5f, 7.95f});  // 64 × 64 cells
    Navigation nav = makeNavigation(world, state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(nav.bake(world));
    state.counters["tuiles"] = nav.tileCount;
}
BENCHMARK(BM_BakeOneTile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BakeTerrainAndBoxes(benchmark::State& state) {
    World world;
    terrainScene(world);
    Navigation nav = makeNavigation(world, state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(nav.bake(world));
    state.counters["tuiles"] = nav.tileCount;
    state.counters["polygones"] = nav.polyCount;
    state.counters["workers"] = state.range(0) != 0 ? jobs().workerCount() : 0;
}
// The count is fixed, so each case times three bakes instead of as many as the library would
// choose.
BENCHMARK(BM_BakeTerrainAndBoxes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EnsureBakedUnchanged(benchmark::State& state) {
    World world;
    // Boxes 3 m wide at a 3 m spacing touch edge to edge: the first covers x from -1.5 to 1.5, the
    // next from 1.5 to 4.5. Together they form a 30 m square floor.
    for (int k = 0; k < 100; ++k) staticBox(world, {float(k % 10) * 3.0f, -0.5f, float(k / 10) * 3.0f}, {1.5f, 0.5f, 1.5f});
    Navigation nav = makeNavigation(world, true);
    // Baking ahead of the loop keeps the full bake out of the timing; the world is not touched
    // afterwards.
    nav.bake(world);
    for (auto _ : state) nav.ensureBaked(world);
}
BENCHMARK(BM_EnsureBakedUnchanged)->Unit(benchmark::kMicrosecond);

void BM_CrowdUpdate(benchmark::State& state) {
    World world;
    staticBox(world, {0, -0.5f, 0}, {40, 0.5f, 40});
    Navigation nav = makeNavigation(world, true);
    nav.bake(world);
    const int count = int(state.range(0));
    // Starts fill rows of 16 from one corner, 2 m apart, and each goal is its start mirrored
    // through the origin: agent 17 goes from (-33, -33) to (33, 33). All the routes therefore
    // cross near the centre.
    for (int i = 0; i < count; ++i) {
        const Entity e = world.create("Agent", {-35.0f + float(i % 16) * 2.0f, 0, -35.0f + float(i / 16) * 2.0f});
        NavAgentComponent& a = world.add<NavAgentComponent>(e);
        nav.moveTo(e, a, {35.0f - float(i % 16) * 2.0f, 0, 35.0f - float(i / 16) * 2.0f});
    }
    // Each iteration advances the same crowd by 1/60 s, so the timed frames follow the agents
    // along their way rather than repeating one moment.
    for (auto _ : state) nav.update(world, 1.0f / 60.0f);
    state.counters["agents"] = nav.agentCount();
}
BENCHMARK(BM_CrowdUpdate)->Arg(32)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

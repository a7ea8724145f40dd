// Terrain chunk rebuild after one brush stroke, against a full rebuild, and
// particle simulation and packing of 100 000 live particles.

#include <benchmark/benchmark.h>

#include <cmath>

#include "core/JobSystem.h"
#include "ecs/Components.h"
#include "render/Particles.h"
#include "render/terrain/TerrainData.h"
#include "render/terrain/TerrainMesh.h"

namespace zv {
namespace {

// 1025 × 1025 points (1024 cells, 32 × 32 chunks), rolling hills.
TerrainComponent bigTerrain() {
    TerrainComponent t;
    t.resolution = 1025;
    t.size = 1024.0f;
    t.loaded = true;
    t.heights.resize(1025u * 1025u);
    t.splat.assign(t.heights.size() * 4, 0);
    for (uint32_t j = 0; j < 1025; ++j)
        for (uint32_t i = 0; i < 1025; ++i)
            t.heights[j * 1025u + i] = std::sin(static_cast<float>(i) * 0.05f) * std::cos(static_cast<float>(j) * 0.03f) * 12.0f;
    return t;
}

size_t rebuild(TerrainComponent& t) {
    const uint32_t c = terrainChunksPerSide(static_cast<uint32_t>(t.resolution));
    const std::vector<uint32_t> work = takeDirtyChunks(t, c);
    for (uint32_t index : work) {
        const MeshData m = buildTerrainChunkMesh(t, index % c, index / c);
        benchmark::DoNotOptimize(m.vertices.data());
    }
    return work.size();
}

// One stroke of an 8 m brush, then the rebuild of the chunks it touched.
void BM_TerrainStrokeRebuild(benchmark::State& state) {
    TerrainComponent t = bigTerrain();
    rebuild(t);  // the initial full build
    TerrainBrush brush;
    brush.radius = 8;
    float x = 300;
    size_t chunks = 0;
    for (auto _ : state) {
        t.applyBrush({x, 0, 500}, brush, 1.0f / 60.0f);
        chunks += rebuild(t);
        x = x > 700 ? 300 : x + 3;
    }
    state.counters["chunks rebuilt"] =
        benchmark::Counter(static_cast<double>(chunks), benchmark::Counter::kAvgIterations);
    state.counters["chunks total"] = 32.0 * 32.0;
}
BENCHMARK(BM_TerrainStrokeRebuild)->Unit(benchmark::kMicrosecond);

void BM_TerrainFullRebuild(benchmark::State& state) {
    TerrainComponent t = bigTerrain();
    size_t chunks = 0;
    for (auto _ : state) {
        t.rebuildAll = true;
        chunks = rebuild(t);
    }
    state.counters["chunks rebuilt"] = static_cast<double>(chunks);
}
BENCHMARK(BM_TerrainFullRebuild)->Unit(benchmark::kMillisecond);

// A new grid's chunks prepared for the renderer (cache order, levels of detail)
// on the job system's workers, as the terrain system builds them.
void BM_TerrainFullRebuildJobs(benchmark::State& state) {
    TerrainComponent t = bigTerrain();
    JobSystem jobs;
    const uint32_t c = terrainChunksPerSide(1025);
    size_t chunks = 0;
    for (auto _ : state) {
        t.rebuildAll = true;
        const std::vector<uint32_t> work = takeDirtyChunks(t, c);
        const std::vector<TerrainChunkBuild> meshes = prepareTerrainChunks(t, work, &jobs);
        benchmark::DoNotOptimize(meshes.data());
        chunks = meshes.size();
    }
    state.counters["chunks rebuilt"] = static_cast<double>(chunks);
    state.counters["workers"] = jobs.workerCount();
}
BENCHMARK(BM_TerrainFullRebuildJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 000 live particles (the emitter at its limit), simulated, packed and ordered.
void BM_Particles100k(benchmark::State& state) {
    const bool additive = state.range(0) != 0;
    ParticleEmitterComponent em;
    em.maxParticles = 100000;
    em.lifetime = 1000;
    em.additive = additive;
    em.emitting = false;
    em.pendingBurst = 100000;
    const Mat4 world = Mat4::fromTranslation({0, 1, 0});
    simulateEmitter(0.0f, Entity{1}, em, world);
    em.emitting = true;
    ParticleLists lists;
    std::vector<GpuParticle> upload;
    for (auto _ : state) {
        simulateEmitter(1.0f / 60.0f, Entity{1}, em, world);
        lists.clear();
        packParticles(lists, {0, 2, 8}, Entity{1}, em);
        orderParticles(lists, upload);
        benchmark::DoNotOptimize(upload.data());
    }
    state.counters["particles"] = static_cast<double>(upload.size());
}
BENCHMARK(BM_Particles100k)->Arg(1)->Arg(0)->ArgNames({"additive"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

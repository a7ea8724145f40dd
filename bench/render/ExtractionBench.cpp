// Scene extraction and batching of many mesh renderers: the CPU cost the
// frame pays before any GPU work, on the main thread alone and with workers.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <thread>

#include "assets/PrimitiveMeshes.h"
#include "core/JobSystem.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"

namespace {

using namespace zv;

// Fills a world with cubes whose places, meshes and materials come from a fixed pseudo-random
// sequence, then times the renderer's walk over that world and the building of its draw list. Each
// benchmark builds its Scene before the timed loop, so the set-up stays out of the figures. Data
// goes from the world into the renderer's draw items, then as pointers into a list, and from that
// list into instance records and batches. The pointers refer to the renderer's own items, so they
// are taken afresh after each extraction.
struct Scene {
    std::unique_ptr<rhi::Device> device;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<JobSystem> jobs;
    World world;
    std::vector<GpuInstance> instances;
    std::vector<DrawItem*> items;
    std::vector<DrawBatch> batches;

    // workers < 0: the engine's automatic count.
    explicit Scene(int entities, int workers = 0) {
        rhi::DeviceDesc desc;
        desc.width = 64;
        desc.height = 64;
        device = rhi::Device::create(desc);
        renderer = std::make_unique<Renderer>(*device);
        if (workers != 0) {
            jobs = std::make_unique<JobSystem>(
                workers < 0 ? JobSystem::automaticWorkerCount(std::thread::hardware_concurrency()) : unsigned(workers));
            renderer->jobs = jobs.get();
        }
        std::vector<MeshHandle> meshes;
        const MeshData cube = makeCubeMesh({1, 1, 1});
        for (int i = 0; i < 1000; ++i) meshes.push_back(renderer->createMesh(cube, "m", ""));
        std::vector<MaterialHandle> materials;
        for (int i = 0; i < 50; ++i) materials.push_back(renderer->createMaterial(Material{}));
        uint32_t rng = 12345;
        const auto next = [&rng] {
            rng = rng * 1664525u + 1013904223u;
            // The low eight bits of such a generator repeat after at most 256 steps, which the
            // remainders below would show, so they are dropped.
            return rng >> 8;
        };
        for (int i = 0; i < entities; ++i) {
            // Draws of 0 and 1999 give -100 and about 99.9. Braces evaluate from left to right, so
            // x takes its number before z and each run gets the same layout.
            const Vec3 p{float(next() % 2000) * 0.1f - 100, 0, float(next() % 2000) * 0.1f - 100};
            const Entity e = world.create("", p);
            world.add<MeshRendererComponent>(
                e, MeshRendererComponent{meshes[next() % 1000], materials[next() % 50], true, true});
        }
        world.updateTransforms();
        // buildDrawList writes through a bare pointer, so the array has its full size beforehand:
        // one record per entity.
        instances.resize(size_t(entities));
    }
    ~Scene() {
        // The renderer goes first because it refers to both the job system and the device. Left to
        // the members' reverse order, the job system would go before it.
        renderer.reset();
        jobs.reset();
        device.reset();
    }
};

void extractAndBatch(benchmark::State& state, int workers) {
    Scene scene(int(state.range(0)), workers);
    Renderer& r = *scene.renderer;
    for (auto _ : state) {
        r.collectDrawItems(scene.world, {0, 2, 6});
        scene.items.clear();
        for (DrawItem& item : r.drawItems) scene.items.push_back(&item);
        const uint32_t n = buildDrawList(r, scene.items, DrawListKind::Opaque, scene.instances.data(), 0,
                                         scene.batches);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(scene.batches.data());
    }
    state.counters["lots"] = double(scene.batches.size());
    state.counters["workers"] = double(scene.jobs ? scene.jobs->workerCount() : 0);
    // Ten passes over 100 000 entities count as 1 000 000 items, from which the library works out
    // a rate.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The main thread alone.
void BM_ExtractAndBatch(benchmark::State& state) { extractAndBatch(state, 0); }
BENCHMARK(BM_ExtractAndBatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// With the engine's automatic worker count; wall time, as the workers' time is the point.
void BM_ExtractAndBatchWorkers(benchmark::State& state) { extractAndBatch(state, -1); }
BENCHMARK(BM_ExtractAndBatchWorkers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The extraction alone, to tell its share from the batching's.
void BM_ExtractOnly(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    for (auto _ : state) {
        scene.renderer->collectDrawItems(scene.world, {0, 2, 6});
        benchmark::DoNotOptimize(scene.renderer->drawItems.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ExtractOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The batching alone, from items extracted once, in their extraction order.
void BM_BatchOnly(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    Renderer& r = *scene.renderer;
    r.collectDrawItems(scene.world, {0, 2, 6});
    for (auto _ : state) {
        // Refilled on each pass, so the batching starts from the extraction order whatever the
        // previous call did to the list.
        scene.items.clear();
        for (DrawItem& item : r.drawItems) scene.items.push_back(&item);
        benchmark::DoNotOptimize(
            buildDrawList(r, scene.items, DrawListKind::Opaque, scene.instances.data(), 0, scene.batches));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BatchOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

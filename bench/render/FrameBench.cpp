// The frame's cost. CPU: the preparation stages for 100 000 instances and
// 256 lights, on the main thread alone and with the job system, whole and
// per parallel stage. GPU: the shadow test scene drawn on the device at two
// sizes, with the time of every pass from its GPU scope.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/PrimitiveMeshes.h"
#include "core/JobSystem.h"
#include "core/Profiler.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "render/Renderer.h"
#include "rhi/vulkan/CommandList.h"
#include "rhi/vulkan/Device.h"

namespace {

using namespace zv;

// Times the CPU preparation of a crowded, fixed scene, then complete frames of a small scene with
// the GPU's own timings. The preparation benchmarks share one Preparation per worker count, built
// on first use and kept until the program ends. They call the renderer's stages directly and draw
// nothing. Most stages work on what earlier ones left in the renderer, so their benchmarks run a
// whole prepareFrame before the timed loop. The full-frame benchmark shares none of this and makes
// its own device, renderer and world on each call.
struct Preparation {
    std::unique_ptr<rhi::Device> device;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<JobSystem> jobs;
    World world;
    CameraView camera;
    RenderSettings settings;

    explicit Preparation(unsigned workers) {
        rhi::DeviceDesc desc;
        desc.width = 1600;
        desc.height = 900;
        device = rhi::Device::create(desc);
        renderer = std::make_unique<Renderer>(*device);
        // Zero workers means no job system at all, not an empty one.
        if (workers > 0) {
            jobs = std::make_unique<JobSystem>(workers);
            renderer->jobs = jobs.get();
        }
        std::vector<MeshHandle> meshes;
        const MeshData cube = makeCubeMesh({1, 1, 1});
        for (int i = 0; i < 200; ++i) meshes.push_back(renderer->createMesh(cube, "m", ""));
        std::vector<MaterialHandle> materials;
        for (int i = 0; i < 50; ++i) materials.push_back(renderer->createMaterial(Material{}));
        uint32_t rng = 12345;
        const auto next = [&rng] {
            rng = rng * 1664525u + 1013904223u;
            return rng >> 8;
        };
        // A 400 m square around the camera: about a quarter in view.
        for (int i = 0; i < 100000; ++i) {
            // The heights run from 0 to about 9.9, so the objects fill a slab and not a plane.
            const Vec3 p{float(next() % 4000) * 0.1f - 200, float(next() % 100) * 0.1f,
                         float(next() % 4000) * 0.1f - 200};
            const Entity e = world.create("", p, quatFromEuler(float(next() % 628) * 0.01f, 0, 0));
            // 200 meshes and 50 materials make 10 000 pairs, so the 100 000 objects average ten to
            // a pair.
            world.add<MeshRendererComponent>(
                e, MeshRendererComponent{meshes[next() % 200], materials[next() % 50], true, true});
        }
        for (int i = 0; i < 256; ++i) {
            // The lights stay within 40 m of the centre on both axes, a much smaller square than
            // the objects', so they crowd around the camera.
            const Vec3 p{float(next() % 800) * 0.1f - 40, 1.5f, float(next() % 800) * 0.1f - 40};
            const Entity e = world.create("", p);
            PointLightComponent light;
            light.radius = 6;
            // Just the first four cast shadows, which bounds the work of the point shadow stage.
            light.shadows = i < 4;
            world.add<PointLightComponent>(e, light);
        }
        world.updateTransforms();
        camera = makePerspectiveView({0, 8, 0}, quatFromEuler(0, -0.2f, 0), 1.0471976f, 0.05f, 16.0f / 9.0f);
        // No benchmark calls render on this renderer, so the targets are made here, in the 16:9
        // shape the camera was given.
        renderer->ensureTargets(1600, 900);
    }
    ~Preparation() {
        // The renderer refers to the device and the job system, so it must go before both. The job
        // system is freed after this body, with the remaining members.
        renderer.reset();
        device.reset();
    }
};

Preparation& preparation(unsigned workers) {
    static std::map<unsigned, std::unique_ptr<Preparation>> cache;
    // A new count inserts an empty pointer, which the next line fills. Entries are never removed,
    // so the returned reference stays good. State left in a renderer by one benchmark is still
    // there for the next one with the same count.
    auto& p = cache[workers];
    if (!p) p = std::make_unique<Preparation>(workers);
    return *p;
}

unsigned workersArg(const benchmark::State& state) {
    // Resolved before it serves as the cache key, so an automatic count equal to an explicit one
    // shares its scene, and the counters show the real number.
    return state.range(0) < 0 ? JobSystem::automaticWorkerCount(std::thread::hardware_concurrency())
                              : unsigned(state.range(0));
}

void BM_FramePreparation(benchmark::State& state) {
    Preparation& p = preparation(workersArg(state));
    std::map<std::string, double> stages;
    // Closes the profiler's frame, so that samples from the scene's set-up or an earlier benchmark
    // are not counted in the first iteration.
    Profiler::endFrame();
    for (auto _ : state) {
        p.renderer->prepareFrame(p.world, p.camera, p.settings);
        benchmark::DoNotOptimize(p.renderer->stats.instances);
        Profiler::endFrame();
        // Samples of the same name add up, so a stage entered several times in a frame shows its
        // whole time.
        for (const ProfileSample& sample : Profiler::lastFrame()) stages[sample.name] += double(sample.ms);
    }
    // The split by stage, in milliseconds per frame.
    for (const auto& [name, ms] : stages) state.counters[name] = ms / double(state.iterations());
    size_t records = 0;
    // An item found in two cascades' lists counts twice: this is the number of records, not of
    // distinct casters.
    for (const auto& c : p.renderer->cascadeCasters) records += c.size();
    state.counters["cascade records"] = double(records);
    state.counters["workers"] = double(workersArg(state));
    state.counters["visible"] = double(p.renderer->stats.instances);
    state.counters["lights"] = double(p.renderer->stats.visibleLights);
}

// The stages that split over the job system, each alone.
void BM_StageLevelsOfDetail(benchmark::State& state) {
    Preparation& p = preparation(workersArg(state));
    // Gives the stage its draw items, which the loop then reuses without collecting them again.
    p.renderer->prepareFrame(p.world, p.camera, p.settings);
    for (auto _ : state) p.renderer->chooseLevelsOfDetail(p.camera, p.settings);
    state.counters["workers"] = double(workersArg(state));
}

void BM_StageCulling(benchmark::State& state) {
    Preparation& p = preparation(workersArg(state));
    p.renderer->prepareFrame(p.world, p.camera, p.settings);
    // Built from the same camera as the prepared frame, and outside the loop, so just the culling
    // is timed.
    const Frustum frustum = Frustum::fromMatrix(p.camera.projection * p.camera.view);
    for (auto _ : state) {
        p.renderer->cullDrawItems(frustum, p.settings);
        benchmark::DoNotOptimize(p.renderer->opaqueVisible.data());
    }
    state.counters["workers"] = double(workersArg(state));
}

void BM_StageInstanceRecords(benchmark::State& state) {
    Preparation& p = preparation(workersArg(state));
    Renderer& r = *p.renderer;
    r.prepareFrame(p.world, p.camera, p.settings);
    // A copy of the pointers, so buildDrawList works on its own list and leaves the renderer's
    // alone. They stay valid because the loop never collects again.
    std::vector<DrawItem*> items = r.opaqueVisible;
    std::vector<GpuInstance> instances(items.size());
    std::vector<DrawBatch> batches;
    for (auto _ : state) {
        buildDrawList(r, items, DrawListKind::Opaque, instances.data(), 0, batches);
        benchmark::DoNotOptimize(instances.data());
    }
    state.counters["workers"] = double(workersArg(state));
    state.counters["records"] = double(items.size());
}

// The serial stages, for the split of a frame.
void BM_StageCollection(benchmark::State& state) {
    Preparation& p = preparation(workersArg(state));
    // Needs no prepareFrame first: collection starts from the world and the camera position.
    for (auto _ : state) p.renderer->collectDrawItems(p.world, p.camera.position);
    state.counters["workers"] = double(workersArg(state));
}

void BM_StagePointShadowCasters(benchmark::State& state) {
    // Fixed at zero workers. This benchmark is registered without an argument, so it must not read
    // state.range(0).
    Preparation& p = preparation(0);
    p.renderer->prepareFrame(p.world, p.camera, p.settings);
    const Frustum frustum = Frustum::fromMatrix(p.camera.projection * p.camera.view);
    for (auto _ : state) p.renderer->preparePointShadows(p.world, p.camera, frustum);
}

// Wall time is used throughout, because by default the library's CPU time covers the main thread
// and would miss the workers' share.
BENCHMARK(BM_StageCollection)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StagePointShadowCasters)->Unit(benchmark::kMillisecond)->UseRealTime();

// 0: the main thread alone; -1: the engine's automatic worker count.
BENCHMARK(BM_FramePreparation)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageLevelsOfDetail)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageCulling)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageInstanceRecords)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shadow test scene: ground, two cubes, a sun from +X at 45°, two point
// lights of which one casts shadows.
void BM_FullFrame(benchmark::State& state) {
    const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    rhi::DeviceDesc desc;
    desc.width = w;
    desc.height = h;
    std::unique_ptr<rhi::Device> device = rhi::Device::create(desc);
    auto renderer = std::make_unique<Renderer>(*device);
    {
        // The inner block destroys the world before the renderer and the device are reset below.
        World world;
        const MeshHandle plane = renderer->createMesh(makePlaneMesh(1, 1, 1), "Plan", "");
        const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
        Material ground;
        ground.baseColor = {0.3f, 0.3f, 0.3f, 1};
        Material orange;
        orange.baseColor = {0.8f, 0.25f, 0.1f, 1};
        const MaterialHandle g = renderer->createMaterial(ground), o = renderer->createMaterial(orange);
        world.add<MeshRendererComponent>(world.create("Sol", {}, Quat{}, {20, 1, 20}),
                                         MeshRendererComponent{plane, g, true, true});
        world.add<MeshRendererComponent>(world.create("Cube", {0, 0.5f, 0}), MeshRendererComponent{cube, o, true, true});
        world.add<MeshRendererComponent>(world.create("Cube", {3, 0.5f, -2}),
                                         MeshRendererComponent{cube, o, true, true});
        PointLightComponent shadowed;
        shadowed.intensity = 30;
        shadowed.radius = 4;
        shadowed.shadows = true;
        world.add<PointLightComponent>(world.create("Lampe", {4.5f, 1.5f, -3.5f}), shadowed);
        // Copied from the first light and placed at the mirrored x, so the two differ in their
        // shadows and side alone.
        PointLightComponent plain = shadowed;
        plain.shadows = false;
        world.add<PointLightComponent>(world.create("Lampe", {-4.5f, 1.5f, -3.5f}), plain);
        world.updateTransforms();
        RenderSettings settings;
        settings.sunAzimuth = 1.5707964f;
        settings.sunElevation = 0.7853982f;
        // The camera looks down by 20° with a 60° field of view, and its aspect follows the frame
        // size.
        const CameraView camera =
            makePerspectiveView({0, 4, 7}, quatFromEuler(0, -0.34906584f, 0), 1.0471976f, 0.05f, float(w) / float(h));
        std::map<std::string, double> passTotals;
        int timed = 0;
        for (auto _ : state) {
            rhi::CommandList* commands = device->beginFrame();
            // Without a command list there is nothing to draw or end, so the iteration passes
            // without adding timings.
            if (!commands) continue;
            renderer->render(*commands, world, camera, settings);
            device->endFrame();
            for (const rhi::GpuTiming& t : device->gpuTimings()) passTotals[t.name] += double(t.milliseconds);
            // Counts just the frames that returned timings, so frames without any don't lower the
            // averages.
            if (!device->gpuTimings().empty()) ++timed;
        }
        // The GPU may still be using the renderer's resources, so it must finish before they are
        // freed.
        device->waitIdle();
        double gpu = 0;
        for (const auto& [name, ms] : passTotals) {
            // If 6 of 8 frames returned timings and a pass totals 12 ms, it shows 2 ms, not 1.5.
            state.counters[name + " ms"] = timed ? ms / timed : 0;
            gpu += timed ? ms / timed : 0;
        }
        state.counters["GPU ms"] = gpu;
    }
    renderer.reset();
    device.reset();
}

// Both sizes are 16:9, so the view is the same and the second has a quarter of the pixels. The
// fixed count keeps the library from calling the function again, with a new device, to find one.
BENCHMARK(BM_FullFrame)->Args({1600, 900})->Args({800, 450})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

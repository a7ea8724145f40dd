// The self-test's heavy view on the device: the sample project's ground seen
// from the editor camera's start, alone (0), with the 3 000 load objects (1),
// and with the objects and the 2 000 load lights (2), at 640 × 360. Compare
// the three in one run (the device shares the machine's cores): the aim is
// the heavy frame within three times the plain view's. Counters: GPU ms per
// pass scope and in all, the light × cluster entries, the fullest cluster and
// the shadow-caster records, and the process's CPU ms per frame (every
// thread, the device's included: the work, which the machine's load changes
// far less than the GPU ms). BM_HeavyFrameRatio draws the plain and heavy
// views frame for frame in turn and gives the ratios of their medians.
// The scene holds one skinned caster, as the self-test's does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "assets/PrimitiveMeshes.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "render/Renderer.h"
#include "rhi/vulkan/CommandList.h"
#include "rhi/vulkan/Device.h"

namespace {

using namespace zv;

// The load of the self-test's frame 360 around the camera position b.
void addLoad(World& world, Vec3 b, MeshHandle cube, MeshHandle sphere, MaterialHandle material, bool lights) {
    if (lights)
        for (int i = 0; i < 2000; ++i) {
            const Entity e = world.create("Charge lumière", {b.x + 2.0f * float(i % 50) - 50, 0.6f,
                                                             b.z + 2.0f * float(i / 50) - 80});
            const float a = float(i) * 0.618f * 6.28f;
            PointLightComponent light;
            light.color = {std::sin(a) * 0.5f + 0.5f, std::sin(a + 2.1f) * 0.5f + 0.5f,
                           std::sin(a + 4.2f) * 0.5f + 0.5f};
            light.intensity = 3;
            light.radius = 4;
            world.add<PointLightComponent>(e, light);
        }
    for (int k = 0; k < 3000; ++k) {
        const Entity e = world.create(
            "Charge objet", {b.x + 1.7f * float(k % 60) - 50, 0.25f, b.z + 1.7f * float(k / 60) - 85}, {},
            {0.5f, 0.5f, 0.5f});
        world.add<MeshRendererComponent>(e, MeshRendererComponent{k % 3 == 0 ? sphere : cube, material, true, true});
    }
}

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double>& v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// One view on its own device: the scene of the given load and its camera.
struct HeavyView {
    std::unique_ptr<rhi::Device> device;
    std::unique_ptr<Renderer> renderer;
    World world;
    Entity joint;
    CameraView camera;
    RenderSettings settings;
    float turn = 0;
    std::map<std::string, std::vector<double>> passes;  // GPU ms per pass scope, per frame
    std::vector<double> totals;
    std::vector<double> work;  // process CPU ms per frame, every thread (the device's too)

    explicit HeavyView(int load) {
        rhi::DeviceDesc desc;
        desc.width = 640;
        desc.height = 360;
        device = rhi::Device::create(desc);
        renderer = std::make_unique<Renderer>(*device);
        const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Cube", "");
        const MeshHandle sphere = renderer->createMesh(makeSphereMesh(0.5f, 64, 32), "Sphère", "");
        const MeshHandle plane = renderer->createMesh(makePlaneMesh(1, 1, 1), "Plan", "");
        Material ground;
        ground.baseColor = {0.45f, 0.5f, 0.4f, 1};
        ground.roughness = 0.9f;
        Material defaults;
        defaults.baseColor = {0.8f, 0.8f, 0.8f, 1};
        const MaterialHandle g = renderer->createMaterial(ground), m = renderer->createMaterial(defaults);
        world.add<MeshRendererComponent>(world.create("Sol", {}, Quat{}, {40, 1, 40}),
                                         MeshRendererComponent{plane, g, false, true});
        const Vec3 eye{0, 2, 8};
        // The self-test's animated models stand 3.5 m ahead: a skinned cube
        // whose joint turns every frame, in every cascade.
        MeshData skinData = makeCubeMesh({1, 1, 1});
        skinData.skin.resize(skinData.vertices.size());
        for (VertexSkin& s : skinData.skin) s.weights[0] = 65535;
        const MeshHandle skinned = renderer->createMesh(skinData, "Animé", "");
        joint = world.create("Os", {0, 0.5f, 4.5f});
        const Entity body = world.create("Animé", {0, 0.5f, 4.5f});
        world.add<MeshRendererComponent>(body, MeshRendererComponent{skinned, m, true, true});
        world.add<SkinnedMeshComponent>(body, SkinnedMeshComponent{{joint}, {Mat4()}});
        if (load > 0) addLoad(world, eye, cube, sphere, m, load > 1);
        world.updateTransforms();
        camera = makePerspectiveView(eye, Quat{}, 1.0471976f, 0.05f, 640.0f / 360.0f);
        // Frames first: pipelines, targets, the buffers' growth and the
        // shadow cascades' copies of their still casters.
        for (uint32_t i = 0; i < kStillCopyAfterFrames + 2; ++i)
            if (rhi::CommandList* commands = device->beginFrame()) {
                renderer->render(*commands, world, camera, settings);
                device->endFrame();
            }
    }
    ~HeavyView() {
        device->waitIdle();
        renderer.reset();
        device.reset();
    }

    // One measured frame, the joint turned, waited for: its CPU time is
    // then its own, which a loaded machine changes far less than its length.
    void frame() {
        turn += 0.1f;
        world.get<TransformComponent>(joint).rotation = quatFromEuler(turn, 0, 0);
        world.updateTransforms();
        const double start = processCpuMs();
        rhi::CommandList* commands = device->beginFrame();
        if (!commands) return;
        renderer->render(*commands, world, camera, settings);
        device->endFrame();
        device->waitIdle();
        work.push_back(processCpuMs() - start);
        double total = 0;
        for (const rhi::GpuTiming& t : device->gpuTimings()) {
            passes[t.name].push_back(double(t.milliseconds));
            total += double(t.milliseconds);
        }
        if (!device->gpuTimings().empty()) totals.push_back(total);
    }

    // Medians: on a shared machine single frames stall at random.
    void report(benchmark::State& state, const std::string& prefix) {
        for (auto& [name, ms] : passes) state.counters[prefix + name + " ms"] = median(ms);
        state.counters[prefix + "GPU ms"] = median(totals);
        state.counters[prefix + "CPU ms"] = median(work);
    }
};

void BM_HeavyFrame(benchmark::State& state) {
    HeavyView view(int(state.range(0)));
    for (auto _ : state) view.frame();
    view.report(state, "");
    state.counters["GPU ms, fastest"] =
        view.totals.empty() ? 0 : *std::min_element(view.totals.begin(), view.totals.end());
    const Renderer& renderer = *view.renderer;
    uint32_t fullest = 0;
    for (const ClusterCell& c : renderer.clusterCells) fullest = std::max(fullest, c.count);
    state.counters["lights"] = renderer.stats.visibleLights;
    state.counters["entries"] = renderer.stats.lightClusterEntries;
    state.counters["fullest cluster"] = fullest;
    size_t casters = 0;
    for (const auto& list : renderer.cascadeCasters) casters += list.size();
    state.counters["cascade records"] = double(casters);
    state.counters["triangles"] = double(renderer.stats.triangles);
}

// The aim's ratio with the load of the machine shared alike: the plain view
// and the heavy one on devices of their own, frame for frame in turn.
void BM_HeavyFrameRatio(benchmark::State& state) {
    HeavyView plain(0), heavy(2);
    for (auto _ : state) {
        plain.frame();
        heavy.frame();
    }
    plain.report(state, "seul ");
    heavy.report(state, "lourd ");
    state.counters["lourd / seul"] = median(heavy.totals) / std::max(median(plain.totals), 1e-6);
    state.counters["lourd / seul, CPU"] = median(heavy.work) / std::max(median(plain.work), 1e-6);
    state.counters["triangles"] = double(heavy.renderer->stats.triangles);
}

BENCHMARK(BM_HeavyFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_HeavyFrameRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace

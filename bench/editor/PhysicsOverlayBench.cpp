// One frame of the physics overlay over 5 000 bodies and 1 000 joints: the
// bounds query, the projection and the draw list, in a bare GUI context.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "ecs/PhysicsComponents.h"
#include "ecs/World.h"
#include "editor/tools/PhysicsOverlay.h"
#include "physics/Physics.h"
#include "render/CameraView.h"

namespace zv {
namespace {

void PhysicsOverlayFrame(benchmark::State& state) {
    World world;
    Physics physics;
    // A 100 x 50 grid of boxes ahead of the camera; every fifth one jointed to the world.
    for (int i = 0; i < 5000; ++i) {
        const Entity e = world.create("Caisse", {float(i % 100) * 2 - 100, float(i / 100) * 2, -60});
        world.add<RigidBodyComponent>(e);
        world.add<ColliderComponent>(e);
        if (i % 5 == 0) world.add<JointComponent>(e).anchor = {0, 0.5f, 0};
    }
    world.updateTransforms();
    physics.step(world, 1.0f / 60.0f);  // makes the bodies

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1600, 900};
    io.IniFilename = nullptr;  // no layout file left behind
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    const CameraView camera = makePerspectiveView({0, 40, 40}, quatFromAxisAngle({1, 0, 0}, -0.5f), 1.0471976f,
                                                  0.05f, 1600.0f / 900.0f);
    const OverlayView view{camera.projection * camera.view, 1600, 900};
    PhysicsOverlay overlay;
    const auto query = [&](std::vector<DebugLine>& out) { physics.debugBounds(out); };
    for (auto _ : state) {
        ImGui::NewFrame();
        buildPhysicsOverlay(view, query, world, overlay);
        if (state.range(0)) drawPhysicsOverlay(overlay, *ImGui::GetBackgroundDrawList());
        ImGui::EndFrame();
        benchmark::DoNotOptimize(overlay.segments.data());
    }
    state.counters["segments"] = double(overlay.segments.size());
    state.counters["anchors"] = double(overlay.dots.size());
    ImGui::DestroyContext();
}
BENCHMARK(PhysicsOverlayFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace zv

// One editor frame of a radius-60 stroke on a 1024 x 1024 terrain with the
// chunk rebuild it causes, and the navigation overlay at its triangle cap.
#include <benchmark/benchmark.h>

#include <vector>

#include <imgui.h>

#include "HeadlessEditor.h"
#include "ecs/TerrainComponent.h"
#include "editor/tools/FeatureOverlays.h"
#include "render/CameraView.h"
#include "render/terrain/TerrainSystem.h"
#include "rhi/vulkan/Device.h"

namespace zv {
namespace {

void TerrainStrokeFrame(benchmark::State& state) {
    Engine& engine = bench::headlessEditor("terrain_stroke_bench", 1600, 900);
    World& world = engine.world;
    world.clear();
    const Entity e = world.create("Terrain", {0, 0, 0});
    TerrainComponent& terrain = world.add<TerrainComponent>(e);
    terrain.size = 512.0f;
    terrain.resolution = 1024;
    terrain.resetFlat();
    world.updateTransforms();
    engine.terrain->update(world);  // the first build of every chunk stays out of the timing
    Editor& editor = *engine.editor;
    editor.showHierarchy = editor.showInspector = editor.showAssets = false;
    editor.showRenderSettings = editor.showStatistics = false;
    editor.selected = e;
    editor.terrainTool = 1;
    editor.brushRadius = 60.0f;
    engine.frameDt = 1.0f / 60.0f;
    engine.camera.position = {256, 400, 256};
    engine.camera.yaw = 0;
    engine.camera.pitch = -FlyCamera::kPitchLimit;
    InputState& in = engine.window->input;
    in.mousePosition = {800, 450};
    in.mouseButtons[0] = 1;
    const uint64_t builtBefore = engine.terrain->chunksBuilt;
    bool lower = false;
    for (auto _ : state) {
        // Raise and lower in turn, so the ground stays where the camera looks.
        in.keys[Key::LeftShift] = lower;
        lower = !lower;
        bench::editorFrame(engine);
        engine.terrain->update(world);
        // An empty device frame retires the meshes the rebuild replaced, as the frame loop's would.
        state.PauseTiming();
        if (engine.device->beginFrame()) engine.device->endFrame();
        state.ResumeTiming();
    }
    in.mouseButtons[0] = 0;
    in.keys[Key::LeftShift] = 0;
    bench::editorFrame(engine);
    state.counters["chunks/frame"] =
        benchmark::Counter(double(engine.terrain->chunksBuilt - builtBefore) / double(state.iterations()));
}
BENCHMARK(TerrainStrokeFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void NavMeshOverlayAtCap(benchmark::State& state) {
    // A 150 x 150 grid of 1 m cells on the floor ahead: 45 000 triangles, past the cap.
    std::vector<Vec3> corners;
    for (int j = 0; j < 150; ++j)
        for (int i = 0; i < 150; ++i) {
            const Vec3 a{float(i) - 75, 0, float(j) - 170}, b = a + Vec3{1, 0, 0}, c = a + Vec3{0, 0, 1},
                       d = a + Vec3{1, 0, 1};
            corners.insert(corners.end(), {a, b, d, a, d, c});
        }
    ImGuiContext* editorContext = ImGui::GetCurrentContext();  // the headless editor's, when it was made
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1600, 900};
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    const CameraView camera = makePerspectiveView({0, 60, 0}, quatFromAxisAngle({1, 0, 0}, -0.9f), 1.0471976f, 0.05f,
                                                  1600.0f / 900.0f);
    const OverlayProjector view{camera.projection * camera.view, 1600, 900, camera.position};
    for (auto _ : state) {
        ImGui::NewFrame();
        drawNavMeshOverlay(view, corners, *ImGui::GetBackgroundDrawList());
        benchmark::DoNotOptimize(ImGui::GetBackgroundDrawList()->VtxBuffer.Data);
        ImGui::EndFrame();
    }
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(editorContext);
}
BENCHMARK(NavMeshOverlayAtCap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace zv

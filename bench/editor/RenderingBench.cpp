// The inspector of an entity holding every rendering section, all open, with
// the material list open over 10 000 live materials; and the "Rendu" and
// "Statistiques" windows. Whole editor frames over a headless Engine; the
// frame with every window closed gives what the rest costs.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "ecs/Components.h"
#include "HeadlessEditor.h"
#include "editor/Editor.h"
#include "game/DrawnTexts.h"
#include "platform/Window.h"
#include "render/Renderer.h"
#include "runtime/Engine.h"

namespace {

using namespace zv;

constexpr int kMaterials = 10000;

Engine& engine() {
    static Engine* e = bench::newHeadlessEditor(bench::benchFolder("zv_rendering_bench"), 1600, 900);
    return *e;
}

std::map<std::string, std::pair<float, float>> g_texts;

// The texts drawn are read only outside the measured frames.
void frame(bool readTexts = true) {
    Editor& editor = *engine().editor;
    editor.beginFrame();
    editor.draw();
    if (readTexts) g_texts = drawnTexts();
    editor.endFrame();
    engine().window->input.roll();
}

void click(float x, float y) {
    InputState& in = engine().window->input;
    in.mousePosition = {x, y};
    frame();
    in.mouseButtons[0] = 1;
    frame();
    in.mouseButtons[0] = 0;
    frame();
}

bool clickText(const std::string& text, float dx) {
    const auto it = g_texts.find(text);
    if (it == g_texts.end()) return false;
    click(it->second.first + dx, it->second.second + 8);
    return true;
}

void showOnly(bool inspector, bool windows) {
    Editor& editor = *engine().editor;
    editor.showHierarchy = editor.showAssets = false;
    editor.showInspector = inspector;
    editor.showRenderSettings = editor.showStatistics = windows;
}

// Made once: the benchmark's later runs find the list still open.
bool prepareInspector() {
    World& world = engine().world;
    world.clear();
    Renderer& renderer = *engine().renderer;
    MaterialHandle first;
    for (int i = 0; i < kMaterials; ++i) {
        Material m;
        m.name = "Matériau " + std::to_string(i);
        m.water = m.wind = true;
        const MaterialHandle h = renderer.createMaterial(m);
        if (i == 0) first = h;
    }
    const Entity e = world.create("Tout");
    MeshRendererComponent& mr = world.add<MeshRendererComponent>(e);
    mr.mesh = engine().primitiveMeshes[0];
    mr.material = first;
    world.add<PointLightComponent>(e).spot = true;
    world.add<CameraComponent>(e);
    world.add<ParticleEmitterComponent>(e);
    engine().editor->selected = e;
    showOnly(true, false);
    frame();
    ImGui::SetWindowPos("Inspecteur", {10, 30});
    ImGui::SetWindowSize("Inspecteur", {420, 860});
    for (int i = 0; i < 3; ++i) frame();
    if (!clickText("Eau et végétation", 30) || !clickText("Matériau", 120 + 8 + 40)) return false;
    frame();
    return g_texts.contains("Matériau 1") && g_texts.contains("Hauteur des vagues");
}

void BM_InspectorRenderingSections(benchmark::State& state) {
    static const bool ready = prepareInspector();
    if (!ready) {
        state.SkipWithError("the rows or the material list are not drawn");
        return;
    }
    for (auto _ : state) frame(false);
}
BENCHMARK(BM_InspectorRenderingSections)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_RenderAndStatisticsWindows(benchmark::State& state) {
    engine().world.clear();
    engine().editor->selected = Entity::kNone;
    showOnly(false, true);
    for (int i = 0; i < 3; ++i) frame();
    for (auto _ : state) frame(false);
}
BENCHMARK(BM_RenderAndStatisticsWindows)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same frame with every window closed.
void BM_EditorFrameWithoutWindows(benchmark::State& state) {
    engine().world.clear();
    engine().editor->selected = Entity::kNone;
    showOnly(false, false);
    for (auto _ : state) frame(false);
}
BENCHMARK(BM_EditorFrameWithoutWindows)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

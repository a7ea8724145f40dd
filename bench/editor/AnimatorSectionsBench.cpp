// The inspector of one animated entity over a headless Engine, one GUI frame
// at a time: its model file picker held open over a large asset folder, and
// a large state machine with its layers, as the editor draws them every frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "HeadlessEditor.h"
#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "game/DrawnTexts.h"
#include "platform/Window.h"
#include "runtime/Engine.h"

namespace {

using namespace zv;

const std::filesystem::path& root() {
    static const std::filesystem::path dir = bench::benchFolder("zv_animator_bench");
    return dir;
}

Engine& engine() {
    static Engine* e = [] {
        std::atexit([] { std::filesystem::remove_all(root()); });  // ten thousand files
        return bench::newHeadlessEditor(root(), 800, 1600);
    }();
    return *e;
}

// The inspector alone in the editor's GUI frame; animated() makes it as tall as the display.
void frame() {
    Editor& editor = *engine().editor;
    editor.beginFrame();
    editor.drawInspector();
    editor.endFrame();
    engine().window->input.roll();
}

void scrollTo(float y) {
    if (ImGuiWindow* w = ImGui::FindWindowByName("Inspecteur")) ImGui::SetScrollY(w, y);
    for (int i = 0; i < 2; ++i) frame();
}

void click(const std::string& text, float dx) {
    const auto texts = drawnTexts();
    const auto it = texts.find(text);
    if (it == texts.end()) return;
    InputState& in = engine().window->input;
    in.mousePosition = {it->second.first + dx, it->second.second + 8};
    frame();
    in.mouseButtons[0] = 1;
    frame();
    in.mouseButtons[0] = 0;
    frame();
    in.mousePosition = {790, 1590};
    frame();
}

// 8 clips, 40 nodes; an animator of that many states (each with a blend
// point), transitions with a condition each, and layers.
Entity animated(int states, int transitions, int layers) {
    World& world = engine().world;
    world.clear();
    auto model = std::make_shared<Model>();
    for (int i = 0; i < 40; ++i) {
        ModelNode node;
        node.name = "os_" + std::to_string(i);
        model->nodes.push_back(node);
    }
    for (int i = 0; i < 8; ++i) {
        AnimationClip clip;
        clip.name = "clip_" + std::to_string(i);
        clip.duration = 1.0f;
        model->animations.push_back(clip);
    }
    const Entity e = world.create("Robot");
    ModelComponent& m = world.add<ModelComponent>(e);
    m.path = "modeles/robot.glb";
    m.model = model;
    AnimatorComponent& a = world.add<AnimatorComponent>(e);
    a.model = model;
    AnimStateMachine& g = a.stateMachine;
    g.params = {{"vitesse", AnimParamType::Number, 0, 0}, {"au_sol", AnimParamType::Bool, 1, 1}};
    for (int i = 0; i < states; ++i) {
        AnimState s;
        s.name = "État " + std::to_string(i + 1);
        s.clip = model->animations[size_t(i % 8)].name;
        s.blendParam = "vitesse";
        s.blend = {{0.0f, s.clip}, {1.0f, "clip_0"}};
        s.pos[0] = float((i % 4) * 125 + 20);
        s.pos[1] = float((i / 4) * 15 + 20);
        g.states.push_back(s);
    }
    for (int i = 0; i < transitions; ++i) {
        AnimTransition t;
        t.from = i % 9 == 0 ? -1 : i % states;
        t.to = (i * 7 + 1) % states;
        t.conditions = {{"vitesse", AnimConditionOp::Greater, 1.0f}};
        g.transitions.push_back(t);
    }
    for (int i = 0; i < layers; ++i) {
        AnimLayer l;
        l.name = "couche " + std::to_string(i + 1);
        l.clip = "clip_1";
        l.mask = "os_3";
        a.layers.push_back(l);
    }
    a.events = {{"clip_0", 0.3f, "pas"}, {"clip_0", 0.8f, "pas"}};
    engine().editor->selected = e;
    frame();
    ImGui::SetWindowPos("Inspecteur", {10, 10});
    ImGui::SetWindowSize("Inspecteur", {560, 1580});
    // Trees keep their open state by id from one benchmark to the next.
    if (ImGuiWindow* w = ImGui::FindWindowByName("Inspecteur")) w->StateStorage.Clear();
    for (int i = 0; i < 3; ++i) frame();
    scrollTo(1e6f);  // the tree is under the transitions' lines
    click("Couches, IK, événements", 4);  // closed at first
    scrollTo(0);
    return e;
}

// Every section of the animator open: the graph, parameters, the selected
// state, the transitions' lines and the layers' tables; seen from the top
// (the layers scrolled out of view) and from the bottom (the graph out of view).
void BM_AnimatorInspectorFrame(benchmark::State& state) {
    animated(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    const bool bottom = state.range(3) != 0;
    scrollTo(bottom ? 1e6f : 0.0f);
    const auto texts = drawnTexts();
    if (!texts.contains(bottom ? "couche 8" : "État : État 1")) state.SkipWithError("sections fermées");
    for (auto _ : state) frame();
}
BENCHMARK(BM_AnimatorInspectorFrame)
    ->ArgNames({"etats", "transitions", "couches", "bas"})
    ->Args({32, 64, 8, 0})
    ->Args({32, 64, 8, 1})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// The import's file picker held open over an asset folder of that many
// files, a tenth of them models.
void BM_ModelFilePickerOpen(benchmark::State& state) {
    static const char* kExt[] = {".png", ".glb", ".wav", ".zvscene", ".PNG", ".lua", ".tga", ".json", ".fbx", ".txt"};
    const int files = static_cast<int>(state.range(0));
    for (int i = 0; i < files; ++i) {
        const std::filesystem::path dir = root() / ("dossier" + std::to_string(i / 100));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / ("fichier_" + std::to_string(i) + kExt[i % 10])) << 'x';
    }
    animated(1, 0, 0);
    // "—" is the picker's preview: nothing to import yet.
    scrollTo(1e6f);
    click("—", 4);
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) state.SkipWithError("la liste ne s'est pas ouverte");
    for (auto _ : state) frame();
    state.counters["fichiers"] = double(listAssetFiles(*engine().assets, {".glb", ".gltf", ".fbx"}).size());
}
BENCHMARK(BM_ModelFilePickerOpen)->Arg(10000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same frame with the picker closed, and the listing alone.
void BM_ModelFilePickerClosed(benchmark::State& state) {
    animated(1, 0, 0);
    for (auto _ : state) frame();
}
BENCHMARK(BM_ModelFilePickerClosed)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_ListModelFiles(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(listAssetFiles(*engine().assets, {".glb", ".gltf", ".fbx"}));
}
BENCHMARK(BM_ListModelFiles)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

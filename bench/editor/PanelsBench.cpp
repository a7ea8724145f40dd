// The editor's GUI frame with the hierarchy over 10 000 entities and the
// inspector of an entity holding ten components, as a headless editor draws
// it every frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "HeadlessEditor.h"

namespace {

using namespace zv;

constexpr int kEntities = 10000;

Engine& engine() { return bench::headlessEditor("zv_panels_bench", 1600, 900); }

void frame() { bench::editorFrame(engine()); }

enum Shape { Roots = 0, Deep = 1, Wide = 2 };

// 10 000 named entities as roots, as one chain, or under one parent; the
// inspected one holds ten components.
void buildScene(Shape shape) {
    World& world = engine().world;
    world.clear();
    std::vector<Entity> made;
    for (int i = 0; i < kEntities; ++i) made.push_back(world.create("Entité " + std::to_string(i)));
    std::vector<std::pair<Entity, Entity>> links;
    for (int i = 1; i < kEntities; ++i)
        if (shape != Roots) links.push_back({made[size_t(i)], shape == Deep ? made[size_t(i) - 1] : made[0]});
    world.setParents(links);
    const Entity e = made[0];
    world.add<MeshRendererComponent>(e);
    world.add<PointLightComponent>(e);
    world.add<CameraComponent>(e);
    world.add<ParticleEmitterComponent>(e);
    world.add<RigidBodyComponent>(e);
    world.add<ColliderComponent>(e);
    world.add<CharacterControllerComponent>(e);
    world.add<AudioSourceComponent>(e);
    world.add<ScriptComponent>(e).path = "scripts/porte.lua";
    engine().editor->selected = e;
}

void search(const std::string& text) { bench::searchHierarchy(engine(), text); }

void openAll() { bench::openHierarchy(engine()); }

void BM_EditorFrameTree(benchmark::State& state) {
    buildScene(static_cast<Shape>(state.range(0)));
    frame();
    search("");
    openAll();
    for (int i = 0; i < 3; ++i) frame();
    for (auto _ : state) frame();
}
BENCHMARK(BM_EditorFrameTree)
    ->ArgName("racines0_chaine1_large2")
    ->Arg(Roots)
    ->Arg(Deep)
    ->Arg(Wide)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// The search list: every name holds the text.
void BM_EditorFrameSearch(benchmark::State& state) {
    buildScene(Roots);
    frame();
    search("Entité");
    for (auto _ : state) frame();
    search("");
}
BENCHMARK(BM_EditorFrameSearch)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same frame with both windows closed: what the rest of the frame costs.
void BM_EditorFrameWithoutPanels(benchmark::State& state) {
    buildScene(Roots);
    Editor& editor = *engine().editor;
    editor.showHierarchy = editor.showInspector = false;
    for (auto _ : state) frame();
    editor.showHierarchy = editor.showInspector = true;
}
BENCHMARK(BM_EditorFrameWithoutPanels)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

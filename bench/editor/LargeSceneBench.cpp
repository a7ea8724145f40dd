// The editor's GUI frame over a scene of 100 000 entities, the size users
// reach: the hierarchy window open (its nodes closed, one group open, or a
// chain open all the way down), and the hierarchy's search over every name.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "game/DrawnTexts.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "HeadlessEditor.h"

namespace {

using namespace zv;

constexpr int kEntities = 100000;
constexpr int kGroup = 100;  // a root and its 99 children

Engine& engine() { return bench::headlessEditor("zv_large_scene_bench", 1600, 900); }

void frame() { bench::editorFrame(engine()); }

// The measured frame, apart so that a profiler can collect it alone
// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measuredFrame*').
[[gnu::noinline]] void measuredFrame() { frame(); }

enum Shape { Groups = 0, GroupOpen = 1, WideOpen = 2, ChainOpen = 3 };

// 1 000 roots of 99 children each ("Groupe k", "Objet i"), the first open or
// not; one root over the 99 999 others, open; or one chain, every node open.
// A tenth of them draw a cube. Nothing selected.
void buildScene(Shape shape) {
    Engine& e = engine();
    World& world = e.world;
    world.clear();
    std::vector<Entity> made;
    made.reserve(kEntities);
    std::vector<std::pair<Entity, Entity>> links;
    Entity root = Entity::kNone;
    for (int i = 0; i < kEntities; ++i) {
        const bool isRoot = shape == ChainOpen || shape == WideOpen ? i == 0 : i % kGroup == 0;
        const Vec3 at{float(i % 300) * 0.5f - 75.0f, 0, -float(i / 300) * 0.5f};
        const Entity entity = world.create((isRoot ? "Groupe " : "Objet ") + std::to_string(i), at);
        if (i % 10 == 0) world.add<MeshRendererComponent>(entity).mesh = e.primitiveMeshes[0];
        if (shape == ChainOpen && i > 0) links.push_back({entity, made.back()});
        if (shape != ChainOpen && !isRoot) links.push_back({entity, root});
        if (isRoot) root = entity;
        made.push_back(entity);
    }
    world.setParents(links);
    world.updateTransforms();
    e.editor->selected = Entity::kNone;
    e.editor->showHierarchy = true;
    frame();
    bench::searchHierarchy(e, "");
    ImGuiWindow* window = ImGui::FindWindowByName("Hiérarchie");
    if (shape == ChainOpen) bench::openHierarchy(e);
    if ((shape == GroupOpen || shape == WideOpen) && window)
        window->StateStorage.SetInt(window->GetID(reinterpret_cast<const void*>(uintptr_t(made[0].id))), 1);
    for (int i = 0; i < 3; ++i) frame();
}

void everyShape(benchmark::internal::Benchmark* b) {
    b->ArgName("fermes0_groupe1_large2_chaine3")->Arg(Groups)->Arg(GroupOpen)->Arg(WideOpen)->Arg(ChainOpen);
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

void BM_LargeSceneHierarchyFrame(benchmark::State& state) {
    buildScene(static_cast<Shape>(state.range(0)));
    for (auto _ : state) measuredFrame();
}
BENCHMARK(BM_LargeSceneHierarchyFrame)->Apply(everyShape);

// A frame after a link changed: the last entity detached, then linked under
// the one before it, in turns; the tree and the rows are walked again.
void BM_LargeSceneHierarchyChangeFrame(benchmark::State& state) {
    buildScene(static_cast<Shape>(state.range(0)));
    World& world = engine().world;
    const auto& transforms = world.pool<TransformComponent>().dense;
    const Entity last = transforms.back(), before = transforms[transforms.size() - 2];
    bool detached = false;
    for (auto _ : state) {
        world.setParent(last, detached ? before : Entity::kNone);
        detached = !detached;
        measuredFrame();
    }
}
BENCHMARK(BM_LargeSceneHierarchyChangeFrame)->Apply(everyShape);

// A click on a row of the closed groups, its press frame and its release
// frame: what a selection in the hierarchy costs, and an edit made meanwhile.
void BM_LargeSceneRowClickFrames(benchmark::State& state) {
    buildScene(Groups);
    Engine& e = engine();
    e.editor->clearHistory();  // as opening a scene does
    InputState& in = e.window->input;
    e.editor->beginFrame();
    e.editor->draw();
    const bench::DrawnPlaces texts = drawnTexts();
    e.editor->endFrame();
    in.roll();
    const auto row = texts.find("Groupe 100");
    if (row == texts.end()) {
        state.SkipWithError("row not drawn");
        return;
    }
    in.mousePosition = {row->second.first + 4, row->second.second + 6};
    frame();
    // 0: a selection click; 1: an entity moved while the row is held (as an
    // edit would), which the release records as an undo step.
    const bool edit = state.range(0) != 0;
    float& moved = e.world.get<TransformComponent>(e.world.find("Objet 5")).position.y;
    for (auto _ : state) {
        in.mouseButtons[0] = 1;
        measuredFrame();
        if (edit) moved += 1.0f;
        in.mouseButtons[0] = 0;
        measuredFrame();
    }
    state.counters["undo_steps"] = double(e.editor->undoStack.size());
    e.editor->clearHistory();
    in.mousePosition = {1500, 800};
    frame();
}
BENCHMARK(BM_LargeSceneRowClickFrames)
    ->ArgName("selection0_edit1")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The search list's frame: a text ten names hold, and one 99 000 names hold.
void BM_LargeSceneSearchFrame(benchmark::State& state) {
    buildScene(Groups);
    bench::searchHierarchy(engine(), state.range(0) == 0 ? "Objet 4242" : "Objet");
    for (auto _ : state) measuredFrame();
    bench::searchHierarchy(engine(), "");
}
BENCHMARK(BM_LargeSceneSearchFrame)
    ->ArgName("rare0_partout1")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

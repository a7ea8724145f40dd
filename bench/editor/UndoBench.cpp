// Undo over a 10 000-entity scene: one snapshot (taken when a widget's
// release finds a change), the key that tells an unchanged scene, one
// restore, and the resident memory that 64 steps hold beside a 1024 x 1024
// terrain that none of them changes.
#include <fstream>
#include <string>
#include <unordered_set>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/UndoSnapshot.h"
#include "core/JobSystem.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"
#include "scene/SceneFile.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

constexpr int kEntities = 10000;
constexpr int kSteps = 64;

// The tests' headless editor Engine, reached without a test to run.
struct SharedEngine : test::EngineFixture {
    static Engine& make() {
        SetUpTestSuite();
        return engine();
    }
    void TestBody() override {}
};

// Cubes in groups of ten under a parent, every fourth with a light, and one terrain.
Engine& engine() {
    static Engine* instance = [] {
        auto* e = &SharedEngine::make();
        World& w = e->world;
        Entity group = Entity::kNone;
        for (int i = 0; i < kEntities - 1; ++i) {
            const Entity en = w.create("Cube " + std::to_string(i), {float(i % 100), 0.5f, float(i / 100)});
            auto& mr = w.add<MeshRendererComponent>(en);
            mr.mesh = e->primitiveMeshes[0];
            mr.material = e->defaultMaterial;
            if (i % 4 == 0) w.add<PointLightComponent>(en).intensity = float(i % 50);
            if (i % 10 == 0) group = en;
            else w.setParent(en, group);
        }
        const Entity ground = w.create("Sol");
        TerrainComponent& t = w.add<TerrainComponent>(ground);
        t.resolution = 1024;
        t.size = 512;
        t.resetFlat();
        w.updateTransforms();
        return e;
    }();
    return *instance;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// First, in a process that has held no snapshot yet.
void undoHistoryMemory(benchmark::State& state) {
    Engine& e = engine();
    Editor& editor = *e.editor;
    const Entity moved = e.world.find("Cube 1");
    for (auto _ : state) {
        editor.clearHistory();
        const double before = residentMiB();
        for (int i = 0; i < kSteps; ++i) {
            editor.pushUndo();
            e.world.get<TransformComponent>(moved).position.x += 1.0f;
        }
        const double after = residentMiB();
        size_t text = 0;
        std::unordered_set<const UndoTerrainGrid*> grids;
        for (const EditorUndoSnapshot& s : editor.undoStack) {
            text += s.scene.size();
            for (const EditorUndoTerrain& t : s.terrains) grids.insert(t.grid.get());
        }
        state.counters["resident_growth_MiB"] = after - before;
        state.counters["scene_text_MiB"] = double(text) / (1024.0 * 1024.0);
        state.counters["distinct_grids"] = double(grids.size());
        state.counters["steps"] = double(editor.undoStack.size());
    }
    editor.clearHistory();
}
BENCHMARK(undoHistoryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void undoSnapshot(benchmark::State& state) {
    Editor& editor = *engine().editor;
    for (auto _ : state) benchmark::DoNotOptimize(editor.takeSnapshot());
    state.counters["text_MiB"] = double(editor.takeSnapshot().scene.size()) / (1024.0 * 1024.0);
}
BENCHMARK(undoSnapshot)->Unit(benchmark::kMillisecond);

// What a press or a release that changed nothing costs instead of a snapshot.
void undoSceneState(benchmark::State& state) {
    Editor& editor = *engine().editor;
    for (auto _ : state) benchmark::DoNotOptimize(editor.undoState());
    state.counters["key_MiB"] = double(editor.undoState().key.size()) / (1024.0 * 1024.0);
}
BENCHMARK(undoSceneState)->Unit(benchmark::kMillisecond);

void undoRestore(benchmark::State& state) {
    Editor& editor = *engine().editor;
    const EditorUndoSnapshot snapshot = editor.takeSnapshot();
    for (auto _ : state) {
        if (!editor.restoreSnapshot(snapshot)) state.SkipWithError("restore refused");
    }
}
BENCHMARK(undoRestore)->Unit(benchmark::kMillisecond);

// The scene text alone, written and read on one thread (0) and with the
// entities split over the engine's workers (1).
void sceneTextDump(benchmark::State& state) {
    JobSystem* jobs = state.range(0) ? engine().jobs.get() : nullptr;
    serial::SceneContext context = sceneContext(engine());
    nlohmann::json document = serial::saveSceneInMemory(context);
    document.erase("camera");  // as a snapshot has it
    for (auto _ : state) benchmark::DoNotOptimize(dumpSceneText(document, jobs));
}
BENCHMARK(sceneTextDump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void sceneTextParse(benchmark::State& state) {
    JobSystem* jobs = state.range(0) ? engine().jobs.get() : nullptr;
    const std::string text = engine().editor->takeSnapshot().scene;
    for (auto _ : state) benchmark::DoNotOptimize(parseSceneText(text, jobs));
}
BENCHMARK(sceneTextParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

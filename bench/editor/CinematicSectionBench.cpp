// The inspector of a cinematic of 200 camera keys and 200 events, the key and
// event trees open, drawn alone in the editor's GUI frame; and of an empty one, to tell
// the rows from the inspector around them.
#include <benchmark/benchmark.h>

#include <string>

#include <imgui.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "runtime/Engine.h"
#include "HeadlessEditor.h"

namespace {

using namespace zv;

Entity cinematicOf(World& world, int keys, int events) {
    const Entity e = world.create("Intro");
    CinematicComponent& c = world.add<CinematicComponent>(e);
    for (int i = 0; i < keys; ++i) {
        CameraKey k;
        k.t = 0.5f * float(i);
        k.p = {float(i), 2, 0};
        c.keys.push_back(k);
    }
    for (int i = 0; i < events; ++i) {
        CinematicEvent ev;
        ev.t = 0.25f * float(i);
        ev.type = uint8_t(i % 6);  // every kind: text fields, sound pickers, fades
        ev.value = ev.type == 1 || ev.type == 2 ? "sons/pas.wav" : "Une réplique du sous-titre";
        c.events.push_back(ev);
    }
    return e;
}

void inspectorFrame(Engine& engine) {
    engine.editor->beginFrame();
    engine.editor->drawInspector();
    engine.editor->endFrame();
    engine.window->input.roll();
}

void BM_CinematicInspector(benchmark::State& state) {
    Engine& engine = bench::headlessEditor("zv_cinematic_bench", 1600, 900);
    engine.world.clear();
    const int rows = int(state.range(0));
    engine.editor->selected = cinematicOf(engine.world, rows, rows);
    engine.editor->previewTime = 3;
    inspectorFrame(engine);
    ImGui::SetWindowPos("Inspecteur", {10, 30});
    ImGui::SetWindowSize("Inspecteur", {700, 860});
    for (int i = 0; i < 3; ++i) inspectorFrame(engine);
    for (auto _ : state) inspectorFrame(engine);
    state.counters["keys"] = double(rows);
    state.counters["events"] = double(rows);
}
BENCHMARK(BM_CinematicInspector)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

// The physics sections as the editor pays for them: the inspector of an
// entity with every physics section open among 10 000 rigid bodies, the body
// picker's list open; and a rigid-body row dragged during play among 5 000
// bodies, against the physics step alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <imgui.h>
#include <unistd.h>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "game/DrawnTexts.h"
#include "physics/Physics.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "HeadlessEditor.h"

namespace {

using namespace zv;

// Tall enough for every section of the inspector to be in view.
Engine& engine() { return bench::headlessEditor("zv_physics_sections_bench", 1600, 2400); }

void frame() { bench::editorFrame(engine()); }

// The scene and the open list, made once: the benchmark's runs share them.
bool openPickerAmongBodies(benchmark::State& state) {
    static bool open = false;
    if (open) return true;
    Engine& eng = engine();
    Editor& editor = *eng.editor;
    World& world = eng.world;
    world.clear();
    for (int i = 0; i < 10000; ++i) world.add<RigidBodyComponent>(world.create("Corps " + std::to_string(i)));
    const Entity car = world.create("Voiture");
    world.add<RigidBodyComponent>(car);
    world.add<ColliderComponent>(car);
    world.add<CharacterControllerComponent>(car);
    world.add<JointComponent>(car);
    world.add<VehicleComponent>(car);
    world.add<RagdollComponent>(car);
    for (const char* wheel : {"AvG", "AvD", "ArG", "ArD"}) world.setParent(world.create(wheel), car);
    editor.selected = car;
    editor.showHierarchy = editor.showAssets = false;  // the inspector alone
    frame();
    ImGui::SetWindowPos("Inspecteur", {10, 30});
    ImGui::SetWindowSize("Inspecteur", {520, 2300});
    for (int i = 0; i < 3; ++i) frame();
    // Opens the body picker: its preview is the only "(aucun : le monde)" drawn.
    const auto texts = drawnTexts();
    const auto picker = texts.find("(aucun : le monde)");
    if (picker == texts.end()) {
        state.SkipWithError("body picker not drawn");
        return false;
    }
    InputState& in = eng.window->input;
    in.mousePosition = {picker->second.first + 4, picker->second.second + 6};
    frame();
    in.mouseButtons[0] = 1;
    frame();
    in.mouseButtons[0] = 0;
    frame();
    in.mousePosition = {1500, 20};
    frame();
    if (!drawnTexts().contains("Corps 0")) {
        state.SkipWithError("body picker's list not open");
        return false;
    }
    open = true;
    return true;
}

void BM_InspectorPhysicsSectionsAmongBodies(benchmark::State& state) {
    if (!openPickerAmongBodies(state)) return;
    for (auto _ : state) frame();
    const auto texts = drawnTexts();
    for (const char* shown : {"Corps rigide", "Collision", "Personnage", "Articulation", "Véhicule", "Poupée de chiffon", "Corps 0"})
        if (!texts.contains(shown)) state.SkipWithError((std::string("not drawn: ") + shown).c_str());
}
BENCHMARK(BM_InspectorPhysicsSectionsAmongBodies)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// 5 000 boxes asleep on a ground, apart from each other.
struct Bodies {
    World world;
    Physics physics;
    Entity dragged = Entity::kNone;
    Bodies() {
        const Entity ground = world.create("Sol", {0, -0.5f, 0});
        world.add<RigidBodyComponent>(ground).type = 0;
        world.add<ColliderComponent>(ground).halfExtents = {200, 0.5f, 200};
        for (int i = 0; i < 5000; ++i) {
            const Entity e = world.create("Caisse", {float(i % 70) * 3 - 105, 0.5f, float(i / 70) * 3 - 105});
            world.add<RigidBodyComponent>(e);
            world.add<ColliderComponent>(e);
            if (i == 2500) dragged = e;
        }
        for (int i = 0; i < 120; ++i) step();
    }
    void step() {
        world.updateTransforms();
        physics.step(world, 1.0f / 60.0f);
    }
};

// The physics step alone, and with one body built again from a dragged row.
void BM_PlayStepAmongBodies(benchmark::State& state) {
    static Bodies bodies;
    const bool dragging = state.range(0) != 0;
    for (auto _ : state) {
        if (dragging) {
            RigidBodyComponent& rb = bodies.world.get<RigidBodyComponent>(bodies.dragged);
            rb.friction = rb.friction > 1.0f ? 0.5f : rb.friction + 0.01f;
            rebuildBodyAfterEdit(bodies.world, bodies.dragged, true);
        }
        bodies.step();
    }
    state.counters["corps"] = double(bodies.physics.bodyCount());
}
BENCHMARK(BM_PlayStepAmongBodies)
    ->ArgName("glisse")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

}  // namespace

// The inspector of a 1024 × 1024 terrain with every part of its section open:
// the object brush's rows over an asset folder of 10 000 files, and the four
// layers. Nothing in the section may walk the folder or the grid per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <imgui.h>

#include "core/Files.h"
#include "ecs/Components.h"
#include "ecs/TerrainComponent.h"
#include "editor/Editor.h"
#include "runtime/Engine.h"
#include "HeadlessEditor.h"

namespace {

using namespace zv;

Engine& engine() {
    static Engine* e = [] {
        const std::filesystem::path root = bench::benchFolder("zv_terrain_section_bench");
        std::filesystem::remove_all(root);
        const char* kinds[] = {".glb", ".zvprefab", ".png", ".lua"};
        for (int f = 0; f < 100; ++f)
            for (int i = 0; i < 100; ++i)
                writeTextFile(root / fmt::format("dossier{:03}", f) / fmt::format("objet{:03}{}", i, kinds[i % 4]), "x");
        std::atexit([] { std::filesystem::remove_all(bench::benchFolder("zv_terrain_section_bench")); });
        return bench::newHeadlessEditor(root, 1600, 1400);  // tall enough for the whole section
    }();
    return *e;
}

bench::DrawnPlaces g_texts;

void frame(bool read = false) { bench::inspectorFrame(engine(), read ? &g_texts : nullptr); }

void BM_TerrainSectionFrame(benchmark::State& state) {
    Engine& e = engine();
    Editor& editor = *e.editor;
    e.world.clear();
    const Entity terrain = e.world.create("Sol");
    TerrainComponent& t = e.world.add<TerrainComponent>(terrain);
    t.size = 512.0f;
    t.resolution = 1024;
    editor.selected = terrain;
    editor.showHierarchy = false;
    editor.showInspector = true;
    editor.terrainTool = 6;  // "Placer des objets"
    frame();
    ImGui::SetWindowPos("Inspecteur", {10, 10});
    ImGui::SetWindowSize("Inspecteur", {700, 1380});
    frame(true);
    if (!g_texts.contains("Couche 1 (base)")) {  // it stays open between runs
        bench::clickInspectorText(e, g_texts, "Couches (textures)");
        e.window->input.mousePosition = {1590, 1390};
        frame(true);
    }
    if (!g_texts.contains("Couche 4") || !g_texts.contains("Densité")) {
        state.SkipWithError("the section's parts are not all shown");
        return;
    }
    for (auto _ : state) frame();
    state.counters["points"] = static_cast<double>(t.heights.size());
}
BENCHMARK(BM_TerrainSectionFrame)->Unit(benchmark::kMillisecond);

// The same frame without the terrain: what the editor's frame costs around the section.
void BM_EmptyInspectorFrame(benchmark::State& state) {
    Engine& e = engine();
    e.world.clear();
    e.editor->selected = e.world.create("Vide");
    frame();
    for (auto _ : state) frame();
}
BENCHMARK(BM_EmptyInspectorFrame)->Unit(benchmark::kMillisecond);

}  // namespace

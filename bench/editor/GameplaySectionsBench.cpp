// The inspector of one entity with the sound, script, prefab, AI brain, AI
// target and streaming sections open, over an asset folder of 10 000 files,
// with the "Son" or the "Fichier" list open: those lists are kept while open
// and listed again only when a folder under the root changes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "core/Files.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "game/DrawnTexts.h"
#include "platform/Window.h"
#include "runtime/Engine.h"

namespace {

using namespace zv;
namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;  // a quarter sounds, a quarter scripts, the rest other kinds

fs::path benchRoot() {
    static const fs::path root = fs::temp_directory_path() / ("zv_gameplay_sections_bench_" + std::to_string(::getpid()));
    return root;
}

Engine& engine() {
    static Engine* e = [] {
        const fs::path root = benchRoot();
        fs::remove_all(root);
        const char* kinds[] = {".wav", ".ogg", ".lua", ".lua", ".png", ".zvscene", ".zvprefab", ".glb"};
        for (int f = 0; f < kFolders; ++f)
            for (int i = 0; i < kFilesPerFolder; ++i)
                writeTextFile(root / fmt::format("dossier{:03}", f) / fmt::format("fichier{:03}{}", i, kinds[i % 8]), "x");
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = 1600;
        config.height = 900;
        config.assetRoot = root;
        config.logFile = (root / "bench.log").string();
        auto* made = new Engine(config);
        ImGui::GetIO().IniFilename = nullptr;
        std::atexit([] { fs::remove_all(benchRoot()); });
        return made;
    }();
    return *e;
}

std::map<std::string, std::pair<float, float>> g_texts;

// One GUI frame of the inspector; read says whether to collect its texts (set-up only).
void frame(bool read = false) {
    Editor& editor = *engine().editor;
    editor.beginFrame();
    editor.drawInspector();
    if (read) g_texts = drawnTexts();
    editor.endFrame();
    engine().window->input.roll();
}

void click(const std::string& text) {
    InputState& in = engine().window->input;
    const auto it = g_texts.find(text);
    if (it == g_texts.end()) return;
    in.mousePosition = {it->second.first + 4, it->second.second + 6};
    frame();
    in.mouseButtons[0] = 1;
    frame();
    in.mouseButtons[0] = 0;
    frame(true);
}

enum List { None = 0, Sound = 1, Script = 2 };

void BM_GameplaySectionsFrame(benchmark::State& state) {
    World& world = engine().world;
    Editor& editor = *engine().editor;
    world.clear();
    const Entity e = world.create("Garde");
    world.add<AudioSourceComponent>(e).clip = "dossier000/fichier000.wav";
    world.add<ScriptComponent>(e).path = "dossier000/fichier002.lua";
    world.add<PrefabComponent>(e).path = "dossier000/fichier006.zvprefab";
    world.add<AiBrainComponent>(e).patrol = {"Passage 1", "Passage 2", "Passage 3"};
    world.add<AiTargetComponent>(e);
    world.add<StreamingVolumeComponent>(e).scene = "dossier000/fichier005.zvscene";
    editor.selected = e;
    editor.showHierarchy = false;
    frame();
    ImGui::SetWindowPos("Inspecteur", {600, 10});
    ImGui::SetWindowSize("Inspecteur", {600, 880});
    for (int i = 0; i < 3; ++i) frame(true);
    const List list = static_cast<List>(state.range(0));
    if (list == Sound) click("dossier000/fichier000.wav");
    if (list == Script) click("dossier000/fichier002.lua");
    engine().window->input.mousePosition = {1500, 850};
    frame(true);
    // The list's next entry shows only while it is open.
    const bool open = list == None || (list == Sound && g_texts.contains("dossier000/fichier001.ogg")) ||
                      (list == Script && g_texts.contains("dossier000/fichier003.lua"));
    if (!open) state.SkipWithError("the list did not open");
    for (auto _ : state) frame();
    GImGui->OpenPopupStack.resize(0);  // the next run opens its own list
    editor.showHierarchy = true;
}
BENCHMARK(BM_GameplaySectionsFrame)
    ->ArgName("fermee0_son1_fichier2")
    ->Arg(None)
    ->Arg(Sound)
    ->Arg(Script)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

}  // namespace

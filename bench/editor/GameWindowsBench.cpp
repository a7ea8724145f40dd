// The start-up window on each tab with an asset combo open over a large asset
// folder, and the project write each keystroke in the achievements window makes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "core/Files.h"
#include "core/StartupSettings.h"
#include "editor/Editor.h"
#include "game/DrawnTexts.h"
#include "HeadlessEditor.h"
#include "platform/Window.h"
#include "runtime/Engine.h"

namespace {

using namespace zv;
namespace fs = std::filesystem;

const fs::path& benchRoot() {
    static const fs::path root = bench::benchFolder("zv_bench_game_windows");
    return root;
}

Engine& benchEngine() {
    static Engine* engine = [] {
        fs::remove_all(benchRoot());
        Engine* made = bench::newHeadlessEditor(benchRoot(), 1600, 900);
        // Files in a hundred folders, of every kind the window's combos list.
        static const char* kExtensions[] = {".png", ".wav", ".zvscene", ".ttf", ".jpg", ".ogg", ".txt"};
        for (int i = 0; i < 10000; ++i)
            writeTextFile(benchRoot() / ("dossier" + std::to_string(i % 100)) / ("f" + std::to_string(i) + kExtensions[i % 7]),
                          "x");
        return made;
    }();
    return *engine;
}

std::map<std::string, std::pair<float, float>> frame(Engine& engine) {
    engine.editor->beginFrame();
    engine.editor->drawStartupEditor();
    auto texts = drawnTexts();
    engine.editor->endFrame();
    engine.window->input.roll();
    return texts;
}

// Pointer there, then pressed and released, a frame each.
void click(Engine& engine, std::pair<float, float> at) {
    InputState& in = engine.window->input;
    in.mousePosition = {at.first + 6, at.second + 7};
    frame(engine);
    in.mouseButtons[0] = 1;
    frame(engine);
    in.mouseButtons[0] = 0;
    frame(engine);
}

const char* const kTabs[] = {"Logos", "Introduction", "Menu principal", "Pause", "Chargement", "Paramètres et commandes",
                             "Apparence", "Icône et infos"};

void BM_StartupWindowTabWithComboOpen(benchmark::State& state) {
    Engine& engine = benchEngine();
    engine.frameDt = 1.0f / 60;
    engine.project.startup = defaultStartupSettings();
    engine.project.startup.splashes.resize(1);
    engine.project.startup.pauseMenu.buttons[0].action = MenuAction::OpenScene;
    engine.editor->showStartup = true;
    ImGui::SetNextWindowPos({0, 0});
    frame(engine);
    ImGui::SetWindowPos("Démarrage et menus du jeu", {0, 30});
    ImGui::SetWindowSize("Démarrage et menus du jeu", {1000, 860});
    auto texts = frame(engine);
    texts = frame(engine);
    const char* tab = kTabs[state.range(0)];
    click(engine, texts.at(tab));
    texts = frame(engine);
    // The first combo of the tab still empty, when it has one.
    const auto combo = texts.find("—");
    bool open = false;
    if (combo != texts.end()) {
        click(engine, combo->second);
        open = !ImGui::GetCurrentContext()->OpenPopupStack.empty();
    }
    for (auto _ : state) frame(engine);
    state.counters["combo_open"] = open ? 1 : 0;
    state.SetLabel(tab);
    engine.window->input = InputState{};
    if (open) ImGui::ClosePopupToLevel(0, false);
    frame(engine);
}
BENCHMARK(BM_StartupWindowTabWithComboOpen)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// One keystroke's write: the whole project file with fifty achievements and
// the ready-made start-up block, through a temporary file and a rename.
void BM_AchievementKeystrokeWrite(benchmark::State& state) {
    Engine& engine = benchEngine();
    engine.project.startup = defaultStartupSettings();
    engine.project.achievements.clear();
    for (int i = 0; i < 50; ++i) {
        AchievementDef a;
        a.id = "succes_" + std::to_string(i + 1);
        a.name = "Nouveau succès";
        a.description = "Ce qu'il faut faire pour l'obtenir.";
        engine.project.achievements.push_back(a);
    }
    int n = 0;
    for (auto _ : state) {
        engine.project.achievements[0].name += char('a' + n++ % 26);
        benchmark::DoNotOptimize(engine.saveProject());
    }
}
BENCHMARK(BM_AchievementKeystrokeWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

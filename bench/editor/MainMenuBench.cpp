// Editor frames with the "Créer" menu open, and with the project window's
// start-scene list open over a large asset folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <imgui.h>
#include <unistd.h>

#include "HeadlessEditor.h"
#include "editor/Editor.h"
#include "editor/panels/ProjectWindow.h"
#include "game/DrawnTexts.h"
#include "platform/Window.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

constexpr int kAssetFiles = 10000;

// A headless editor over an asset folder of kAssetFiles files, one in eight a scene.
Engine& engine() {
    static Engine* instance = [] {
        static const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("zv_menu_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        static const char* kExt[] = {".png", ".jpg", ".wav", ".zvscene", ".glb", ".lua", ".tga", ".json"};
        for (int i = 0; i < kAssetFiles; ++i) {
            const std::filesystem::path dir = root / ("dossier" + std::to_string(i / 100));
            std::filesystem::create_directories(dir);
            std::ofstream(dir / ("fichier_" + std::to_string(i) + kExt[i % 8])) << 'x';
        }
        std::atexit([] { std::filesystem::remove_all(root); });
        Engine* e = bench::newHeadlessEditor(root, 1600, 900);
        e->frameDt = 1.0f / 60;  // the GUI's clock runs as in a 60 Hz editor
        return e;
    }();
    return *instance;
}

// One editor frame as the loop runs it, without rendering; `during` looks
// at the GUI before the frame closes.
template <typename During>
void frame(Engine& e, During&& during) {
    e.editor->beginFrame();
    e.editor->draw();
    during();
    e.editor->endFrame();
    e.window->input.roll();
}
void frame(Engine& e) {
    frame(e, [] {});
}

// A click a little inside the text, over two frames.
void clickText(Engine& e, const std::string& text) {
    std::pair<float, float> at{-1, -1};
    frame(e, [&] {
        const auto texts = drawnTexts();
        if (const auto it = texts.find(text); it != texts.end()) at = it->second;
    });
    InputState& in = e.window->input;
    in.mousePosition = {at.first + 8, at.second + 7};
    frame(e);
    in.mouseButtons[0] = 1;
    frame(e);
    in.mouseButtons[0] = 0;
    frame(e);
}

bool popupOpen(Engine& e) {
    bool open = false;
    frame(e, [&] { open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); });
    return open;
}

void closeEverything(Engine& e) {
    e.editor->showProject = false;
    e.window->input = InputState{};
    e.window->input.mousePosition = {800, 600};
    for (int i = 0; i < 3; ++i) frame(e);
    e.window->input.mouseButtons[0] = 1;
    frame(e);
    e.window->input.mouseButtons[0] = 0;
    frame(e);
}

// The editor's frame with nothing open, for comparison.
void BM_EditorFrameIdle(benchmark::State& state) {
    Engine& e = engine();
    closeEverything(e);
    for (auto _ : state) frame(e);
}
BENCHMARK(BM_EditorFrameIdle)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_EditorFrameCreateMenuOpen(benchmark::State& state) {
    Engine& e = engine();
    closeEverything(e);
    clickText(e, "Créer");
    e.window->input.mousePosition = {1500, 800};  // off the rows: none highlighted
    if (!popupOpen(e)) state.SkipWithError("le menu ne s'est pas ouvert");
    for (auto _ : state) frame(e);
}
BENCHMARK(BM_EditorFrameCreateMenuOpen)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_EditorFrameStartScenesOpen(benchmark::State& state) {
    Engine& e = engine();
    closeEverything(e);
    e.project.startScene.clear();
    e.editor->showProject = true;
    for (int i = 0; i < 3; ++i) frame(e);
    clickText(e, "— (scène construite par le code)");
    if (!popupOpen(e)) state.SkipWithError("la liste ne s'est pas ouverte");
    for (auto _ : state) frame(e);
}
BENCHMARK(BM_EditorFrameStartScenesOpen)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// What the open list would pay every frame without keeping its listing.
void BM_ListSceneFiles(benchmark::State& state) {
    Engine& e = engine();
    for (auto _ : state) benchmark::DoNotOptimize(listSceneFiles(*e.assets));
}
BENCHMARK(BM_ListSceneFiles)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace zv

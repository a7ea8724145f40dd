// The editor's GUI frame with the "Multijoueur" window of a hosted game of
// 32 players, its player prefab list open over 10 000 prefab files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "HeadlessEditor.h"
#include "core/Files.h"
#include "editor/Editor.h"
#include "game/DrawnTexts.h"
#include "net/Network.h"
#include "platform/Window.h"
#include "runtime/Engine.h"

namespace {

using namespace zv;

constexpr int kPrefabs = 10000, kPlayers = 32;

Engine& engine() {
    static Engine* e = [] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("zv_multiplayer_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "prefabs");
        for (int i = 0; i < kPrefabs; ++i)
            zv::writeTextFile(dir / "prefabs" / ("joueur_" + std::to_string(i) + ".zvprefab"), "{}");
        auto* made = bench::newHeadlessEditor(dir, 1600, 900);
        ImGui::GetIO().IniFilename = nullptr;
        return made;
    }();
    return *e;
}

// The editor's whole GUI frame, at 60 frames a second: the window lists the
// prefab folder again every 3 s of them.
void frame() {
    Editor& editor = *engine().editor;
    engine().frameDt = 1.0f / 60.0f;
    editor.beginFrame();
    editor.draw();
    editor.endFrame();
    engine().window->input.roll();
}

void BM_MultiplayerWindowHostingWithPrefabListOpen(benchmark::State& state) {
    Engine& e = engine();
    Editor& editor = *e.editor;
    editor.showHierarchy = editor.showInspector = editor.showAssets = false;
    editor.showMultiplayer = true;
    // A hosted game as the window reads it; the network itself stays closed.
    e.playing = true;
    e.network->state = NetState::Hosting;
    e.network->players.clear();
    for (int i = 1; i <= kPlayers; ++i) e.network->players.push_back({uint32_t(i), "Joueur " + std::to_string(i), 0});
    frame();
    frame();
    // A click on the player prefab's combo, where its "(aucun)" is drawn, opens
    // its list (a click on an open one would close it).
    InputState& in = e.window->input;
    const auto texts = drawnTexts();
    if (const auto it = texts.find("(aucun)"); it != texts.end() && ImGui::GetCurrentContext()->OpenPopupStack.Size == 0) {
        in.mousePosition = {it->second.first + 10, it->second.second + 7};
        frame();
        in.mouseButtons[0] = 1;
        frame();
        in.mouseButtons[0] = 0;
        frame();
    }
    frame();
    const bool open = ImGui::GetCurrentContext()->OpenPopupStack.Size > 0;
    for (auto _ : state) frame();
    state.counters["liste_ouverte"] = open ? 1 : 0;
}
BENCHMARK(BM_MultiplayerWindowHostingWithPrefabListOpen)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

// The script debugger's source view of a 20 000-line script while paused, and
// the Lua console with 400 history entries under 500 printed lines, each as
// the editor draws it in one GUI frame over a headless Engine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>

#include <imgui.h>

#include "HeadlessEditor.h"
#include "core/Files.h"
#include "editor/Editor.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "script/ScriptSystem.h"

namespace {

using namespace zv;

constexpr int kSourceLines = 20000;

Engine& engine() {
    static Engine* e = [] {
        const std::filesystem::path dir = bench::benchFolder("zv_script_tools_bench");
        std::string source;
        for (int i = 1; i <= kSourceLines; ++i)
            source += "local v" + std::to_string(i) + " = " + std::to_string(i) + " * 2 -- ligne du banc\n";
        writeTextFile(dir / "scripts" / "long.lua", source);
        return bench::newHeadlessEditor(dir, 1600, 900);
    }();
    return *e;
}

void frame(const std::function<void()>& draw) {
    Editor& editor = *engine().editor;
    editor.beginFrame();
    draw();
    editor.endFrame();
    engine().window->input.roll();
}

// Stopped in the middle of the file, its two frames' locals on the side.
void BM_DebuggerSourceWhilePaused(benchmark::State& state) {
    Editor& editor = *engine().editor;
    ScriptSystem& scripts = *engine().scripts;
    scripts.paused = true;
    scripts.pauseReason = "Point d'arrêt : scripts/long.lua:10000";
    scripts.stack = {ScriptStackFrame{"update", "scripts/long.lua", 10000, {{"self", "{entity = 2}"}, {"dt", "0.01667"}}},
                     ScriptStackFrame{"(fichier)", "scripts/long.lua", 3, {}}};
    for (int i = 1; i <= kSourceLines; i += 500) scripts.toggleBreakpoint("scripts/long.lua", i);
    editor.debugFrame = 0;
    editor.debugFollow = true;
    const auto draw = [&] { editor.drawScriptDebugger(); };
    for (int i = 0; i < 3; ++i) frame(draw);
    for (auto _ : state) frame(draw);
    scripts.paused = false;
    scripts.stack.clear();
    scripts.clearBreakpoints();
}
BENCHMARK(BM_DebuggerSourceWhilePaused)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_ConsoleWithFullHistory(benchmark::State& state) {
    Editor& editor = *engine().editor;
    ScriptSystem& scripts = *engine().scripts;
    for (int i = 0; i < 500; ++i) scripts.appendConsoleLine("Position de Boule : 1.5, 0.5, " + std::to_string(i));
    editor.consoleHistory.clear();
    for (int i = 0; i < 200; ++i) {
        editor.consoleHistory.push_back("> zv.find(\"Joueur\"):position() + " + std::to_string(i));
        editor.consoleHistory.push_back(i % 10 == 0 ? "Erreur : console:1: attempt to index a nil value" : "ok");
    }
    const auto draw = [&] { editor.drawLuaConsole(); };
    for (int i = 0; i < 3; ++i) frame(draw);
    for (auto _ : state) frame(draw);
}
BENCHMARK(BM_ConsoleWithFullHistory)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same GUI frame with nothing drawn in it: what the frame itself costs.
void BM_EmptyGuiFrame(benchmark::State& state) {
    for (int i = 0; i < 3; ++i) frame([] {});
    for (auto _ : state) frame([] {});
}
BENCHMARK(BM_EmptyGuiFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

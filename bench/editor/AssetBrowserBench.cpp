// A headless editor frame with the asset browser open over a large asset
// folder, and a hundred files of every kind dropped at once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Files.h"
#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "platform/Window.h"
#include "runtime/Engine.h"

namespace {

using namespace zv;
namespace fs = std::filesystem;

const fs::path& benchRoot() {
    // The process id keeps two runs at the same time out of each other's files.
    static const fs::path root = fs::temp_directory_path() / ("zv_bench_assets_" + std::to_string(::getpid()));
    return root;
}

// Built on the first call, then shared by both benchmarks until the process exits, so editor
// flags, world and files carry over from one to the next.
Engine& benchEngine() {
    static Engine* engine = [] {
        fs::remove_all(benchRoot());
        fs::create_directories(benchRoot());
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = 1920;
        config.height = 1080;
        config.assetRoot = benchRoot() / "assets";
        config.logFile = (benchRoot() / "bench.log").string();
        fs::create_directories(config.assetRoot);
        return new Engine(config);
    }();
    return *engine;
}

void frame(Engine& engine) {
    engine.editor->beginFrame();
    engine.editor->draw();
    engine.editor->endFrame();
    engine.window->input.roll();
}

// Files in a hundred folders, of the browser's kinds in turn.
void fillAssets(const fs::path& root, int count) {
    static const char* kExtensions[] = {".glb", ".png", ".wav", ".lua", ".zvscene", ".txt", ".zvprefab"};
    for (int i = 0; i < count; ++i) {
        // 100 and 7 share no factor, so with 700 files or more each folder holds every kind. File
        // 205 goes to dossier5 as a .wav (205 % 7 = 2) of 305 bytes; sizes run from 100 to 999.
        const fs::path file =
            root / ("dossier" + std::to_string(i % 100)) / ("fichier" + std::to_string(i) + kExtensions[i % 7]);
        writeTextFile(file, std::string(size_t(100 + i % 900), 'x'));
    }
}

// The list is read again every 2 s of frames at 60 Hz, as in the editor.
void BM_EditorFrameWithAssetBrowser(benchmark::State& state) {
    Engine& engine = benchEngine();
    const fs::path root = engine.config.assetRoot;
    // The library may call this function several times while it looks for an iteration count;
    // emptying the folder first keeps the file count exact.
    fs::remove_all(root);
    fillAssets(root, int(state.range(0)));
    engine.editor->showAssets = state.range(1) != 0;
    // Set by hand, as frame() drives only the editor and the input; at this step 120 frames make
    // up the 2 s.
    engine.frameDt = 1.0f / 60;
    // Untimed frames, so first-time work such as window layout stays out of the measure.
    for (int i = 0; i < 3; ++i) frame(engine);
    for (auto _ : state) frame(engine);
    engine.editor->showAssets = false;
}
// The run with open = 0 is the baseline to subtract. Process CPU time also counts work done on
// other threads.
BENCHMARK(BM_EditorFrameWithAssetBrowser)
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->ArgNames({"files", "open"})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// One frame handling 100 dropped files: 25 models, images on the selected
// cube, sounds and other files; the undo history's size after it.
void BM_DropHundredFiles(benchmark::State& state) {
    Engine& engine = benchEngine();
    // Beside the asset folder, not in it, so the dropped files come from outside the project.
    const fs::path outside = benchRoot() / "dehors";
    const std::string png = readFileToString(fs::path(ZV_SOURCE_DIR) / "samples" / "demo" / "assets" / "ui" / "badge.png");
    std::vector<fs::path> files;
    for (int i = 0; i < 25; ++i) {
        const std::string n = std::to_string(i);
        files.push_back(outside / ("modele" + n + ".obj"));
        writeTextFile(files.back(), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        files.push_back(outside / ("image" + n + ".png"));
        writeTextFile(files.back(), png);
        files.push_back(outside / ("son" + n + ".wav"));
        writeTextFile(files.back(), "RIFF" + n);
        files.push_back(outside / ("note" + n + ".txt"));
        writeTextFile(files.back(), "note " + n);
    }
    Editor& editor = *engine.editor;
    editor.showAssets = false;
    size_t undoBytes = 0, undoSteps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Starts each pass without the files an earlier one may have left in these folders.
        for (const char* folder : {"import", "textures", "sons"}) fs::remove_all(engine.config.assetRoot / folder);
        engine.world.clear();
        editor.clearHistory();
        const Entity cube = engine.world.create("Cube");
        engine.world.add<MeshRendererComponent>(cube, engine.primitiveMeshes[0], engine.defaultMaterial);
        // Selected again on each pass, since clearing the world removed the previous cube.
        editor.selected = cube;
        // Assigns a copy, so the list stays whole for the next pass whatever the frame does with
        // it.
        engine.window->droppedFiles = files;
        state.ResumeTiming();
        frame(engine);
        state.PauseTiming();
        // Overwritten on each pass: the counters describe the last drop, not a sum over all of
        // them, and the bytes are those of the scene data alone.
        undoSteps = editor.undoStack.size();
        undoBytes = 0;
        for (const EditorUndoSnapshot& s : editor.undoStack) undoBytes += s.scene.size();
        state.ResumeTiming();
    }
    state.counters["undo_steps"] = double(undoSteps);
    state.counters["undo_KiB"] = double(undoBytes) / 1024.0;
}
// A fixed count bounds the run: the untimed reset before each drop would otherwise be repeated for
// as many iterations as the library chose.
BENCHMARK(BM_DropHundredFiles)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

}  // namespace

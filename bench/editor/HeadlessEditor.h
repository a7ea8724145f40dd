#pragma once
// A headless Engine with the editor for one benchmark process, over a
// temporary asset folder of its own and without a layout file.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include <imgui.h>
#include <unistd.h>

#include "editor/Editor.h"
#include "game/DrawnTexts.h"
#include "platform/Window.h"
#include "runtime/Engine.h"

namespace zv::bench {

// A folder named after the benchmark and the process.
inline std::filesystem::path benchFolder(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
}

// Made once by the caller and kept until the process ends.
inline Engine* newHeadlessEditor(const std::filesystem::path& assetRoot, int32_t width, int32_t height) {
    std::filesystem::create_directories(assetRoot);
    EngineConfig config;
    config.headless = true;
    config.audio = false;
    config.editor = true;
    config.width = width;
    config.height = height;
    config.assetRoot = assetRoot;
    config.logFile = (assetRoot / "bench.log").string();
    auto* made = new Engine(config);
    ImGui::GetIO().IniFilename = nullptr;
    return made;
}

// The process's one headless editor in its own benchmark folder, made at first use.
inline Engine& headlessEditor(const std::string& name, int32_t width, int32_t height) {
    static Engine* e = newHeadlessEditor(benchFolder(name), width, height);
    return *e;
}

// One whole editor GUI frame: its per-frame work, menu bar and windows.
inline void editorFrame(Engine& engine) {
    engine.editor->beginFrame();
    engine.editor->draw();
    engine.editor->endFrame();
    engine.window->input.roll();
}

// The texts a frame drew, each at its first place.
using DrawnPlaces = std::map<std::string, std::pair<float, float>>;

// One GUI frame drawing the inspector alone; with `texts`, what it drew.
inline void inspectorFrame(Engine& engine, DrawnPlaces* texts = nullptr) {
    engine.editor->beginFrame();
    engine.editor->drawInspector();
    if (texts) *texts = drawnTexts();
    engine.editor->endFrame();
    engine.window->input.roll();
}

// A click a little inside a drawn text over inspector frames, the texts read
// again at the release; nothing when the text was not drawn.
inline void clickInspectorText(Engine& engine, DrawnPlaces& texts, const std::string& text) {
    InputState& in = engine.window->input;
    const auto it = texts.find(text);
    if (it == texts.end()) return;
    in.mousePosition = {it->second.first + 4, it->second.second + 6};
    inspectorFrame(engine);
    in.mouseButtons[0] = 1;
    inspectorFrame(engine);
    in.mouseButtons[0] = 0;
    inspectorFrame(engine, &texts);
}

}  // namespace zv::bench

#pragma once
// A headless Engine with the editor for one benchmark process, over a
// temporary asset folder of its own and without a layout file.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "ecs/Components.h"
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

// Every node of the hierarchy open: its walk reaches every row.
inline void openHierarchy(Engine& engine) {
    ImGuiWindow* window = ImGui::FindWindowByName("Hiérarchie");
    if (!window) return;
    for (const Entity e : engine.world.pool<TransformComponent>().dense)
        window->StateStorage.SetInt(window->GetID(reinterpret_cast<const void*>(uintptr_t(e.id))), 1);
}

// Types into the hierarchy's search field over whole editor frames (empty
// text: clears it), the pointer left away from the rows.
inline void searchHierarchy(Engine& engine, const std::string& text) {
    InputState& in = engine.window->input;
    const ImGuiWindow* window = ImGui::FindWindowByName("Hiérarchie");
    if (!window) return;
    in.mousePosition = {window->Pos.x + 100, window->Pos.y + window->TitleBarHeight() + 20};
    editorFrame(engine);
    in.mouseButtons[0] = 1;
    editorFrame(engine);
    in.mouseButtons[0] = 0;
    in.keys[Key::LeftCtrl] = in.keys['A'] = 1;
    editorFrame(engine);
    in.keys[Key::LeftCtrl] = in.keys['A'] = 0;
    in.keys[Key::Delete] = 1;
    editorFrame(engine);
    in.keys[Key::Delete] = 0;
    in.typedText = text;
    editorFrame(engine);
    in.mousePosition = {1500, 800};
    for (int i = 0; i < 3; ++i) editorFrame(engine);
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

// The "Projet" window: the game's name, version, start scene and window
// wishes, saved to the project file on demand.
#include "editor/panels/ProjectWindow.h"

#include <chrono>
#include <future>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/WindowLayout.h"
#include "runtime/Engine.h"

namespace zv {

// Walking a large asset folder costs more than a frame can spare: the list
// is read once as the popup opens, then again every second on a thread of
// its own while it stays open, so a scene saved meanwhile still shows.
struct ProjectWindowState {
    bool listing = false;  // the popup was open in the previous frame
    double listedAt = 0;
    std::vector<std::string> scenes;
    std::future<std::vector<std::string>> next;  // a listing under way; the editor waits for it when it goes
};

namespace {

constexpr const char* kBuiltInStart = "— (scène construite par le code)";
constexpr double kRelistSeconds = 1.0;

const std::vector<std::string>& sceneChoices(ProjectWindowState& state, const AssetManager& assets) {
    const double now = ImGui::GetTime();
    if (!state.listing) {
        state.scenes = listSceneFiles(assets);
        state.listedAt = now;
        state.listing = true;
    }
    using namespace std::chrono_literals;
    if (state.next.valid() && state.next.wait_for(0s) == std::future_status::ready) state.scenes = state.next.get();
    if (!state.next.valid() && (now - state.listedAt >= kRelistSeconds || now < state.listedAt)) {
        state.listedAt = now;
        // The asset manager outlives the editor, which outlives this listing.
        state.next = std::async(std::launch::async, [&assets] { return listSceneFiles(assets); });
    }
    return state.scenes;
}

}  // namespace

std::vector<std::string> listSceneFiles(const AssetManager& assets) {
    std::vector<std::string> paths;
    for (const std::filesystem::path& file : assets.listFiles())
        if (file.extension() == ".zvscene") paths.push_back(assets.relativePath(file));
    return paths;
}

bool reportProjectSave(Editor& editor, const Engine& engine, bool saved, const char* savedText, float seconds) {
    if (!saved) editor.showFailure(engine.projectSaveFailure, seconds);
    else if (savedText) editor.showStatus(savedText, seconds);
    return saved;
}

bool saveProjectWithStatus(Editor& editor, Engine& engine, const char* savedText) {
    return reportProjectSave(editor, engine, engine.saveProject(), savedText, 2.0f);
}

void Editor::drawProjectWindow() {
    if (!m_projectWindow) m_projectWindow = std::make_shared<ProjectWindowState>();
    ProjectWindowState& state = *m_projectWindow;
    ProjectSettings& project = m_engine.project;
    AssetManager& assets = *m_engine.assets;
    placeToolWindow("Projet", 460, 0, 2);
    if (!ImGui::Begin("Projet", &showProject)) {
        ImGui::End();
        return;
    }
    if (propertyTable("projet")) {
        propertyText("Nom du jeu", project.name);
        propertyText("Version", project.version);
        propertyLabel("Scène de départ");
        const char* preview = project.startScene.empty() ? kBuiltInStart : project.startScene.c_str();
        if (ImGui::BeginCombo("##start", preview)) {
            if (ImGui::Selectable(kBuiltInStart, project.startScene.empty())) project.startScene.clear();
            for (const std::string& path : sceneChoices(state, assets)) {
                const bool current = path == project.startScene;
                if (ImGui::Selectable(path.c_str(), current)) project.startScene = path;
                if (current) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        } else {
            state.listing = false;
        }
        ImGui::PopID();
        propertyCheckbox("Plein écran", &project.fullscreen);
        propertyCheckbox("Souris capturée en jeu", &project.lockCursor);
        ImGui::EndTable();
    }
    if (!m_engine.scenePath.empty() && ImGui::SmallButton("Prendre la scène ouverte comme scène de départ"))
        project.startScene = assets.relativePath(m_engine.scenePath);
    ImGui::Spacing();
    WrapRow row;
    if (row.button("Enregistrer le projet")) saveProjectWithStatus(*this, m_engine);
    const bool exportable = canExport();
    ImGui::BeginDisabled(!exportable);
    if (row.button("Exporter le jeu…")) startExport();
    ImGui::EndDisabled();
    ImGui::TextDisabled("Ressources : %s", pathToUtf8(assets.root()).c_str());
    // Export needs the player beside the editor; that is what is missing when it is off.
    if (!exportable) ImGui::TextDisabled("Export indisponible : jeu déjà livré (pas de sources).");
    ImGui::End();
}

}  // namespace zv

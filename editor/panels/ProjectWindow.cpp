// The "Projet" window: the game's name, version, start scene and window
// wishes, saved to the project file on demand.
#include "editor/panels/ProjectWindow.h"

#include <imgui.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

constexpr const char* kBuiltInStart = "— (scène construite par le code)";

// Walking a large asset folder costs more than a frame can spare: while the
// popup stays open its listing is kept and read again every second, so a
// scene saved meanwhile still shows.
struct SceneListing {
    double listedAt = -1;
    bool open = false;
    std::vector<std::string> files;
};
constexpr double kRelistSeconds = 1.0;

const std::vector<std::string>& sceneChoices(SceneListing& listing, const AssetManager& assets) {
    const double now = ImGui::GetTime();
    if (!listing.open || now - listing.listedAt >= kRelistSeconds || now < listing.listedAt) {
        listing.files = listSceneFiles(assets);
        listing.listedAt = now;
    }
    listing.open = true;
    return listing.files;
}

}  // namespace

std::vector<std::string> listSceneFiles(const AssetManager& assets) {
    std::vector<std::string> paths;
    for (const std::filesystem::path& file : assets.listFiles())
        if (file.extension() == ".zvscene") paths.push_back(assets.relativePath(file));
    return paths;
}

bool saveProjectWithStatus(Editor& editor, Engine& engine) {
    const bool saved = engine.saveProject();
    editor.statusText = saved ? "Projet enregistré" : "Impossible d'enregistrer le projet";
    editor.statusTime = 2.0f;
    return saved;
}

void Editor::drawProjectWindow() {
    static SceneListing listing;
    ProjectSettings& project = m_engine.project;
    AssetManager& assets = *m_engine.assets;
    ImGui::SetNextWindowSize({460, 0}, ImGuiCond_FirstUseEver);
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
            for (const std::string& path : sceneChoices(listing, assets)) {
                const bool current = path == project.startScene;
                if (ImGui::Selectable(path.c_str(), current)) project.startScene = path;
                if (current) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        } else {
            listing.open = false;
        }
        ImGui::PopID();
        propertyCheckbox("Plein écran", &project.fullscreen);
        propertyCheckbox("Souris capturée en jeu", &project.lockCursor);
        ImGui::EndTable();
    }
    if (!m_engine.scenePath.empty() && ImGui::SmallButton("Prendre la scène ouverte comme scène de départ"))
        project.startScene = assets.relativePath(m_engine.scenePath);
    ImGui::Spacing();
    if (ImGui::Button("Enregistrer le projet")) saveProjectWithStatus(*this, m_engine);
    ImGui::SameLine();
    const bool exportable = canExport();
    ImGui::BeginDisabled(!exportable);
    if (ImGui::Button("Exporter le jeu…")) startExport();
    ImGui::EndDisabled();
    ImGui::TextDisabled("Ressources : %s", pathToUtf8(assets.root()).c_str());
    // Export needs the player beside the editor; that is what is missing when it is off.
    if (!exportable) ImGui::TextDisabled("Export indisponible : jeu déjà livré (pas de sources).");
    ImGui::End();
}

}  // namespace zv

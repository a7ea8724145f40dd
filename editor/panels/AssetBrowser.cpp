// The window "Ressources": every file of the asset folder with its kind and
// size; a double-click places, opens or plays it.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "audio/AudioSystem.h"
#include "core/Files.h"
#include "editor/Editor.h"
#include "editor/panels/WindowLayout.h"
#include "platform/Process.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Rows come from a file list kept in the editor and read again on a timer or on request, so the
// folder is not listed every frame. The classification serves twice: for the label of a row in
// view and, after a double-click, for the choice of action. A double-click only records the row's
// index; the action runs after the window is ended, as it may change the world, the selection or
// the open scene.
enum class AssetKind { Model, Scene, Sound, Script, Prefab, Image, Other };

// Tested in this order; only these image formats count as images here.
AssetKind assetKind(const fs::path& file) {
    if (isModelFile(file)) return AssetKind::Model;
    const std::string ext = lowerExtension(file);
    if (ext == ".zvscene") return AssetKind::Scene;
    if (ext == ".wav" || ext == ".ogg" || ext == ".mp3") return AssetKind::Sound;
    if (ext == ".lua") return AssetKind::Script;
    if (ext == ".zvprefab") return AssetKind::Prefab;
    // A format outside these tests, such as ".jpeg", falls through to Other: it is still listed,
    // but has no action.
    if (ext == ".png" || ext == ".jpg" || ext == ".hdr") return AssetKind::Image;
    return AssetKind::Other;
}

// Other leaves the switch and shares the final return, so the function yields a label whatever
// value it is given.
const char* kindLabel(AssetKind kind) {
    switch (kind) {
        case AssetKind::Model: return "◆ Modèle";
        case AssetKind::Scene: return "▣ Scène";
        case AssetKind::Sound: return "♪ Son";
        case AssetKind::Script: return "» Script";
        case AssetKind::Prefab: return "❖ Préfabriqué";
        case AssetKind::Image: return "▤ Image";
        case AssetKind::Other: break;
    }
    return "· Fichier";
}

constexpr float kRefreshSeconds = 2.0f;

}  // namespace

void Editor::drawAssetBrowser() {
    AssetManager* assets = m_engine.assets.get();
    placeDefaultWindow("Ressources", DefaultWindow::Assets);
    // Begin comes first in the test so that it runs even without an asset manager, and End must
    // follow it even when it returns false. A collapsed window stops here, so its refresh
    // countdown stands still.
    if (!ImGui::Begin("Ressources", &showAssets) || !assets) {
        ImGui::End();
        return;
    }
    const bool refresh = ImGui::SmallButton("Actualiser");
    m_assetRefresh -= m_engine.frameDt;
    // At 60 frames a second the 2-second countdown lasts about 120 drawn frames. The button
    // restarts it too. The list is replaced only here, before the rows, so an index recorded below
    // still fits it at the end.
    if (refresh || m_assetRefresh <= 0) {
        m_assetFiles = assets->listFiles();
        m_assetRefresh = kRefreshSeconds;
    }
    ImGui::SameLine();
    // Paths are bytes here: shown as UTF-8, anything else as U+FFFD.
    const std::string root = toUtf8(toWide(pathToUtf8(assets->root())));
    ImGui::TextDisabled("%s — double-clic : placer / ouvrir / écouter", root.c_str());

    std::optional<size_t> chosen;
    constexpr ImGuiTableFlags kTable =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("assets", 3, kTable)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Nom", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, 90);
        ImGui::TableSetupColumn("Taille", ImGuiTableColumnFlags_WidthFixed, 80);
        ImGui::TableHeadersRow();
        // Only the rows in view are drawn, so only theirs are asked for a size.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(m_assetFiles.size()));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const fs::path& file = m_assetFiles[static_cast<size_t>(row)];
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::PushID(row);
                const std::string name = assets->relativePath(file);
                // With this flag the Selectable reports both single and double clicks, so the
                // mouse test filters out the single ones.
                if (ImGui::Selectable(name.c_str(), false,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick) &&
                    ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                    chosen = static_cast<size_t>(row);
                ImGui::PopID();
                ImGui::TableSetColumnIndex(1);
                ImGui::TextDisabled("%s", kindLabel(assetKind(file)));
                ImGui::TableSetColumnIndex(2);
                // The file may have gone since the list was read.
                std::error_code ec;
                // The overload with an error code does not throw. On failure its result is no
                // size, so ec is tested first; 1536 bytes show as "1.5 Ko".
                const auto bytes = fs::file_size(file, ec);
                if (ec)
                    ImGui::TextDisabled("—");
                else
                    ImGui::TextDisabled("%.1f Ko", static_cast<double>(bytes) / 1024.0);
            }
        }
        ImGui::EndTable();
    }
    ImGui::End();
    if (!chosen) return;

    // Acted on once the window is closed, on a copy of the row's path.
    const fs::path file = m_assetFiles[*chosen];
    const std::string assetPath = assets->relativePath(file);
    const FlyCamera& camera = m_engine.camera;
    // Five units in front of the camera, whose view runs along negative Z: with yaw and pitch 0
    // this is the position plus (0, 0, -5).
    const Vec3 ahead = camera.position + rotate(quatFromEuler(camera.yaw, camera.pitch, 0), Vec3{0, 0, -5});
    switch (assetKind(file)) {
        case AssetKind::Model:
            // Called before the spawn, so the undo step precedes the change; the new entity then
            // becomes the selection.
            pushUndo();
            selected = assets->spawnModel(m_engine.world, assetPath, ahead, Quat{}, Vec3{1, 1, 1});
            break;
        case AssetKind::Prefab:
            pushUndo();
            selected = serial::instantiatePrefab(m_engine, assetPath, ahead, Entity::kNone);
            break;
        case AssetKind::Scene: m_engine.openScene(file); break;
        case AssetKind::Sound:
            // Without an audio system the double-click does nothing.
            if (m_engine.audio) m_engine.audio->play(assetPath, 1.0f, 1.0f, AudioSystem::kEffects);
            break;
        case AssetKind::Script: openWithShell(file); break;
        case AssetKind::Image:
        case AssetKind::Other: break;
    }
}

}  // namespace zv

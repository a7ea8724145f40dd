// "Couches de collision": the names of the 16 layers and which of the first
// eight meet, edited in the process-wide table that the physics reads at
// every pair test, so a change acts at once, also during play.
#include "editor/panels/CollisionLayersWindow.h"

#include <cfloat>
#include <string>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "core/CollisionLayers.h"
#include "core/ProjectSettings.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/ProjectWindow.h"
#include "editor/panels/WindowLayout.h"
#include "runtime/Engine.h"

namespace zv {
namespace {
constexpr int kMatrixLayers = 8;
constexpr float kStatusSeconds = 3.0f;
}  // namespace

bool drawCollisionLayersContents(CollisionLayers& layers) {
    wrappedText("Cochez les couches qui se touchent. Réglage du projet (enregistré avec le projet).");
    if (ImGui::BeginTable("names", 2, ImGuiTableFlags_SizingStretchProp)) {
        for (int i = 0; i < CollisionLayers::kCount; ++i) {
            ImGui::TableNextColumn();
            ImGui::PushID(i);
            ImGui::SetNextItemWidth(-FLT_MIN);
            stringField("##n", layers.names[static_cast<size_t>(i)]);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Separator();
    if (ImGui::BeginTable("matrix", kMatrixLayers + 1, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Borders)) {
        ImGui::TableSetupColumn("");
        std::string headers[kMatrixLayers];
        for (int j = 0; j < kMatrixLayers; ++j) {
            headers[j] = layers.names[static_cast<size_t>(j)].substr(0, 6);
            ImGui::TableSetupColumn(headers[j].c_str());
        }
        ImGui::TableHeadersRow();
        for (unsigned i = 0; i < kMatrixLayers; ++i) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(layers.names[i].c_str());
            for (unsigned j = i; j < kMatrixLayers; ++j) {
                ImGui::TableSetColumnIndex(static_cast<int>(j) + 1);
                ImGui::PushID(static_cast<int>(16 * i + j));
                // A hand-edited file may set one direction only: that pair does not collide.
                bool on = (layers.masks[i] >> j & 1u) && (layers.masks[j] >> i & 1u);
                if (ImGui::Checkbox("##c", &on)) layers.setCollides(i, j, on);
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    WrapRow row;
    const bool save = row.button("Enregistrer dans le projet");
    if (row.button("Tout cocher")) layers = CollisionLayers{};
    return save;
}

void Editor::drawCollisionLayers() {
    if (!uiEditor) return;
    placeToolWindow("Couches de collision", 620, 520, 0);
    if (!ImGui::Begin("Couches de collision", &uiEditor->showCollisionLayers)) {
        ImGui::End();
        return;
    }
    // The layers are the project file's: written through the one project save, title left alone.
    if (drawCollisionLayersContents(collisionLayers()))
        reportProjectSave(*this, m_engine, m_engine.writeProjectFile(), "Couches enregistrées", kStatusSeconds);
    ImGui::End();
}

}  // namespace zv

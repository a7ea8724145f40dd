// The UI document editor's properties pane: the screen's settings and every
// property of the selected element, by kind.
#include <imgui.h>

#include "editor/inspector/PropertyRows.h"
#include "editor/panels/UiDocumentEditor.h"
#include "runtime/Engine.h"
#include "ui/UiTemplates.h"

namespace zv {

void drawUiPropertiesPane(Engine& engine, UiEditorState& s) {
    (void)engine;
    UiDocument& doc = s.document;
    if (ImGui::CollapsingHeader("Écran", ImGuiTreeNodeFlags_DefaultOpen) && featureTable("doc")) {
        ImGui::EndTable();
    }
    UiNode* node = selectedUiNode(s);
    if (!node) {
        helpText("Choisissez un élément dans l'arbre ou dans l'aperçu.");
        return;
    }
    (void)doc;
}

}  // namespace zv

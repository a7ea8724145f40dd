// "Navigation des personnages": the open scene's navmesh settings, a bake on
// demand and the switch of its display in the view.
#include <cfloat>

#include <imgui.h>

#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/WindowLayout.h"
#include "navigation/Navigation.h"
#include "render/terrain/TerrainSystem.h"
#include "runtime/Engine.h"

namespace zv {

void Editor::drawNavigationPanel() {
    placeToolWindow("Navigation des personnages", 380, 420, 8);
    if (!ImGui::Begin("Navigation des personnages", &showNavigation)) {
        ImGui::End();
        return;
    }
    Navigation& navigation = *m_engine.navigation;
    helpText("Le navmesh est la carte des zones où les personnages peuvent marcher. Il est calculé depuis les "
             "objets statiques (corps rigides statiques, terrains), au lancement de la partie s'il y a des "
             "agents, ou ici. Les scripts déplacent un agent avec self:move_to(x, y, z).");
    // The sliders leave a stored value outside their range alone until moved;
    // the bake brings its own copy into range.
    NavSettings& s = navigation.settings;
    if (propertyTable("nav")) {
        bool changed = false;
        changed |= propertySlider("Rayon d'agent", &s.agentRadius, 0.1f, 2.0f, "%.2f m");
        changed |= propertySlider("Hauteur d'agent", &s.agentHeight, 0.5f, 4.0f, "%.2f m");
        changed |= propertySlider("Marche max.", &s.agentMaxClimb, 0.0f, 1.5f, "%.2f m");
        changed |= propertySlider("Pente max.", &s.agentMaxSlope, 0.0f, 80.0f, "%.0f°");
        changed |= propertySlider("Finesse", &s.cellSize, 0.05f, 1.0f, "%.2f m");
        changed |= propertySlider("Finesse verticale", &s.cellHeight, 0.05f, 0.5f, "%.2f m");
        changed |= propertySlider("Îlots ignorés", &s.regionMinSize, 0.0f, 100.0f, "%.0f");
        propertyLabel("Tuiles");
        changed |= ImGui::SliderInt("##v", &s.tileSize, 16, 256, "%d");
        ImGui::PopID();
        ImGui::EndTable();
        // The next automatic check at the start of play bakes again.
        if (changed) navigation.inputHash = 0;
    }
    if (ImGui::Button("Calculer le navmesh", {-FLT_MIN, 0})) {
        m_engine.terrain->update(m_engine.world);  // the bake reads the terrains' built surfaces
        if (navigation.bake(m_engine.world)) showNavMesh = true;
    }
    ImGui::Checkbox("Afficher le navmesh dans la vue", &showNavMesh);
    if (navigation.hasNavMesh()) {
        ImGui::TextDisabled("%u tuiles · %u polygones · %u triangles du décor · %.0f ms", navigation.tileCount,
                            navigation.polyCount, navigation.inputTriangleCount,
                            double(navigation.bakeMs));
    } else {
        ImGui::TextDisabled("Pas encore calculé.");
    }
    ImGui::End();
}

}  // namespace zv

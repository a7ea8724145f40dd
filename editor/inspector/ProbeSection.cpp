// "Sonde de reflets": the box a reflection probe covers and how its capture
// applies. Only a change of the box or the button asks for a new capture:
// the renderer captures from the entity's place when it handles the request.
#include <cfloat>

#include <imgui.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "runtime/Engine.h"

namespace zv {

void Editor::drawReflectionProbeInspector(Entity e, bool* remove) {
    World& world = m_engine.world;
    ReflectionProbeComponent* probe = world.tryGet<ReflectionProbeComponent>(e);
    if (!probe) return;
    bool keep = true;
    if (ImGui::CollapsingHeader("Sonde de reflets", &keep, ImGuiTreeNodeFlags_DefaultOpen)) {
        if (propertyTable("probe")) {
            if (propertyVec3("Zone (demi)", &probe->extents.x, 0.05f, "%.1f m")) probe->needsCapture = true;
            propertySlider("Intensité", &probe->intensity, 0.0f, 4.0f, "%.2f");
            propertySlider("Fondu au bord", &probe->blend, 0.0f, 10.0f, "%.1f m");
            propertyCheckbox("Temps réel", &probe->realtime);
            ImGui::EndTable();
        }
        if (ImGui::Button("Recalculer les reflets", {-FLT_MIN, 0})) probe->needsCapture = true;
        helpText("Placez la sonde au milieu de la pièce, la zone à la taille de ses murs.");
    }
    if (!keep && remove) *remove = true;
    if (remove && *remove) {
        pushUndo();
        world.remove<ReflectionProbeComponent>(e);
        *remove = false;
    }
}

SectionResult drawReflectionProbeSection(Editor& editor, Engine&, Entity e) {
    bool remove = false;
    editor.drawReflectionProbeInspector(e, &remove);
    return SectionResult::Keep;
}

}  // namespace zv

// "Agent de navigation": how an entity walks the navmesh, and during play
// where it is heading.
#include <imgui.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "runtime/Engine.h"

namespace zv {

// Edits the agent component in place, so a row's change needs no follow-up call, and adds a line
// with its heading while the game plays. The header's close button and the caller's flag both lead
// to the removal at the end, which comes after the rows because they write through the component's
// pointer. The drawer for the inspector's table passes in a fresh flag on each call.
void Editor::drawNavAgentInspector(Entity e, bool* remove) {
    World& world = m_engine.world;
    NavAgentComponent* agent = world.tryGet<NavAgentComponent>(e);
    if (!agent) return;
    bool keep = true;
    if (ImGui::CollapsingHeader("Agent de navigation", &keep, ImGuiTreeNodeFlags_DefaultOpen)) {
        // The table is ended only when it was begun; ImGui forbids EndTable after a BeginTable
        // that returned false.
        if (propertyTable("agent")) {
            propertyDrag("Vitesse", &agent->speed, 0.05f, 0.0f, 50.0f, "%.2f m/s");
            propertyDrag("Accélération", &agent->acceleration, 0.1f, 0.0f, 200.0f, "%.1f m/s²");
            propertyDrag("Rayon", &agent->radius, 0.01f, 0.05f, 5.0f, "%.2f m");
            propertyDrag("Hauteur", &agent->height, 0.01f, 0.1f, 10.0f, "%.2f m");
            propertyDrag("Arrêt à", &agent->stopping, 0.01f, 0.0f, 10.0f, "%.2f m");
            propertyDrag("Rotation", &agent->turnSpeed, 1.0f, 0.0f, 2000.0f, "%.0f °/s");
            propertyCheckbox("Évite les autres", &agent->avoidOthers);
            ImGui::EndTable();
        }
        if (m_engine.playing) {
            if (agent->moving) {
                const Vec3 t = agent->target;
                ImGui::TextDisabled("Va vers (%.1f, %.1f, %.1f) · %.1f m/s", double(t.x), double(t.y), double(t.z),
                                    double(length(agent->velocity)));
            } else {
                ImGui::TextDisabled("Arrivé (à l'arrêt)");
            }
        }
    }
    if (!keep && remove) *remove = true;
    if (remove && *remove) {
        // The undo step is taken while the entity still has its agent, so undoing can bring it
        // back.
        pushUndo();
        world.remove<NavAgentComponent>(e);
        *remove = false;
    }
}

SectionResult drawNavAgentSection(Editor& editor, Engine&, Entity e) {
    bool remove = false;
    editor.drawNavAgentInspector(e, &remove);
    // Keep even after a removal, since the call above already took the component away.
    return SectionResult::Keep;
}

}  // namespace zv

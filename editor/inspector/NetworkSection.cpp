// "Réseau (multijoueur)": what of an entity is shared in an online game, and
// while one runs, its network number and owner.
#include <imgui.h>

#include "ecs/NetworkComponent.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/MultiplayerPanel.h"
#include "net/Network.h"
#include "runtime/Engine.h"

namespace zv {

// Edits what an entity shares in a network game, then describes its network state through
// netEntityLine, whether or not a network exists. The close button feeds the removal at the end,
// which takes an undo step first and leaves the component pointer unusable.
void Editor::drawNetworkInspector(Entity e, bool* remove) {
    World& world = m_engine.world;
    NetworkComponent* net = world.tryGet<NetworkComponent>(e);
    if (!net) return;
    bool keep = true;
    if (ImGui::CollapsingHeader("Réseau (multijoueur)", &keep, ImGuiTreeNodeFlags_DefaultOpen)) {
        if (propertyTable("netc")) {
            propertyCheckbox("Position partagée", &net->syncTransform);
            propertyCheckbox("Mouvement lissé", &net->interpolate);
            // The format is chosen from the value before the drag: at 0 the row shows the word,
            // and a drag up to 12 shows "12 m" from the next frame.
            propertyDrag("Distance d'intérêt (m)", &net->relevance, 1.0f, 0.0f, 5000.0f,
                         net->relevance <= 0.0f ? "toujours" : "%.0f m");
            propertyDrag("Vitesse max. contrôlée", &net->maxSpeed, 0.5f, 0.0f, 500.0f,
                         net->maxSpeed <= 0.0f ? "sans contrôle" : "%.1f m/s");
            ImGui::EndTable();
        }
        helpText("Distance d'intérêt : non envoyé aux joueurs plus loin (grands niveaux).\n"
                 "Vitesse max. : l'hôte refuse les déplacements trop rapides (triche) et corrige le joueur.");
        const Network* network = m_engine.network.get();
        // Without a network the state is 0 and nothing counts as ours, so the line below can still
        // be built.
        const uint8_t state = network ? static_cast<uint8_t>(network->state) : 0;
        const bool mine = network && network->isMine(e);
        // The temporary string lives until this call ends, long enough because the text is drawn
        // at once.
        helpText(netEntityLine(state, net->netId, net->owner, mine).c_str());
    }
    if (!keep && remove) *remove = true;
    if (remove && *remove) {
        pushUndo();
        world.remove<NetworkComponent>(e);
        *remove = false;
    }
}

SectionResult drawNetworkSection(Editor& editor, Engine&, Entity e) {
    bool remove = false;
    editor.drawNetworkInspector(e, &remove);
    // The removal, if there was one, is already done, so the caller has nothing left to remove.
    return SectionResult::Keep;
}

}  // namespace zv

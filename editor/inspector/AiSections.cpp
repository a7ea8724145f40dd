// The gameplay sections of the inspector: an AI brain with its senses and
// patrol route, a target the AIs of other teams perceive, and a volume that
// streams a scene in around itself.
#include <fmt/format.h>
#include <imgui.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Draws one collapsible section for each of three gameplay components and writes the edits
// straight into the component. drawAiInspectors fetches each component, hands it to its draw
// function and removes it when that function reports a click on the header's close button. The
// draw functions never remove anything themselves, so the component stays valid for as long as
// they are using it. Values shown only during play are read from the same components.
constexpr float kWaypointSpacing = 3.0f;  // metres along x per waypoint number
constexpr float kUnloadMargin = 5.0f;     // unload never closer than load + this

// A collapsing header open at first, with a close button: true while open;
// closed is set when the button was clicked.
bool sectionHeader(const char* title, bool& closed) {
    // Passing &keep is what gives the header its close button; ImGui sets it to false on a click.
    bool keep = true;
    const bool open = ImGui::CollapsingHeader(title, &keep, ImGuiTreeNodeFlags_DefaultOpen);
    // Set for a collapsed header too, which is why callers return `closed` on their early exit: a
    // folded section can still be removed.
    closed = !keep;
    return open;
}

void drawPatrol(Editor& editor, World& world, Entity e, AiBrainComponent& brain) {
    ImGui::SeparatorText("Patrouille (entités, dans l'ordre)");
    for (size_t i = 0; i < brain.patrol.size(); ++i) {
        // The rows share the label "##wp", so the index keeps their ImGui ids apart, even for two
        // equal names.
        ImGui::PushID(static_cast<int>(i));
        // A negative width leaves 40 pixels at the right for the remove button.
        ImGui::SetNextItemWidth(-40.0f);
        stringField("##wp", brain.patrol[i]);
        ImGui::SameLine();
        // The click is only noted here, so that PopID runs before the erase and the break.
        const bool removed = ImGui::SmallButton("×");
        ImGui::PopID();
        if (removed) {
            brain.patrol.erase(brain.patrol.begin() + static_cast<std::ptrdiff_t>(i));
            break;  // the rest is drawn next frame
        }
    }
    if (ImGui::SmallButton("+ Point de passage")) {
        // Numbered from the list's length: with two waypoints the next is "Passage 3". Removing a
        // row leaves its entity in the world, so a later add can meet that name again.
        const size_t n = brain.patrol.size() + 1;
        const std::string name = fmt::format("Passage {}", n);
        // An entity of that name already there becomes the waypoint as it is.
        if (world.find(name) == Entity::kNone) {
            // Taken before the entity is created, so the undo state is the world without it.
            editor.pushUndo();
            const Mat4 at = world.worldMatrix(e);
            // Elements 12 to 14 are the entity's world translation, so the offset runs along the
            // world's x whatever its rotation. From x = 10, waypoint 2 lands at 16.
            const Vec3 position{at.m[12] + kWaypointSpacing * static_cast<float>(n), at.m[13], at.m[14]};
            world.create(name, position, Quat{0, 0, 0, 1}, Vec3{1, 1, 1});
        }
        // The route holds names, not entity handles.
        brain.patrol.push_back(name);
    }
}

bool drawBrain(Editor& editor, Engine& engine, Entity e, AiBrainComponent& brain) {
    bool closed = false;
    if (!sectionHeader("IA (cerveau)", closed)) return closed;
    // EndTable is called only when the table was opened, as ImGui requires; the same holds for the
    // other sections.
    if (featureTable("aib")) {
        propertyCheckbox("Active", &brain.enabled);
        propertyLongText("Équipe", brain.team);
        propertyAssetFile(engine, "Comportement", brain.tree, {".zvbt"});
        propertyDrag("Vue (portée)", &brain.sight, 0.5f, 0.0f, 300.0f, "%.0f m");
        propertySlider("Champ de vision", &brain.fov, 10.0f, 360.0f, "%.0f°");
        propertyDrag("Ouïe (portée)", &brain.hearing, 0.5f, 0.0f, 200.0f, "%.0f m");
        propertyDrag("Mémoire", &brain.memory, 0.1f, 0.0f, 120.0f, "%.1f s");
        propertyDrag("Hauteur des yeux", &brain.eye, 0.05f, 0.0f, 10.0f, "%.2f m");
        propertyDrag("Portée d'attaque", &brain.attack, 0.05f, 0.0f, 100.0f, "%.2f m");
        propertyDrag("Vitesse en marchant", &brain.walk, 0.05f, 0.0f, 30.0f, "%.1f m/s");
        propertyDrag("Vitesse en courant", &brain.run, 0.05f, 0.0f, 30.0f, "%.1f m/s");
        ImGui::EndTable();
    }
    drawPatrol(editor, engine.world, e, brain);
    if (engine.playing)
        ImGui::TextDisabled("En jeu : %s · %s", brain.state.empty() ? "—" : brain.state.c_str(),
                            brain.seesTarget ? "voit sa cible" : "ne voit personne");
    helpText("Sans fichier de comportement : garde (poursuit ce qu'il voit, cherche où il l'a perdu, sinon "
             "patrouille). Un agent de navigation sur l'entité lui fait suivre le navmesh. Scripts : on_ai_spotted, "
             "on_ai_lost, on_ai_attack(self, cible).");
    return closed;
}

bool drawTarget(AiTargetComponent& target) {
    bool closed = false;
    if (!sectionHeader("Cible pour l'IA", closed)) return closed;
    if (featureTable("ait")) {
        propertyLongText("Équipe", target.team);
        propertySlider("Visibilité", &target.visibility, 0.0f, 1.0f, "%.2f");
        ImGui::EndTable();
    }
    helpText("Les IA d'une autre équipe voient et poursuivent cette entité. Visibilité < 1 : vue de moins loin "
             "(furtivité).");
    return closed;
}

bool drawStreaming(Engine& engine, StreamingVolumeComponent& volume) {
    bool closed = false;
    if (!sectionHeader("Zone de streaming", closed)) return closed;
    if (featureTable("stv")) {
        propertyAssetFile(engine, "Scène", volume.scene, {".zvscene"});
        propertyDrag("Charger à", &volume.load, 1.0f, 5.0f, 5000.0f, "%.0f m");
        propertyDrag("Décharger à", &volume.unload, 1.0f, 5.0f, 6000.0f, "%.0f m");
        propertyCheckbox("Chargée au départ", &volume.startLoaded);
        ImGui::EndTable();
    }
    // Outside the table: it holds while the table is scrolled away too.
    if (volume.unload < volume.load + kUnloadMargin) volume.unload = volume.load + kUnloadMargin;
    helpText("Les objets de la scène apparaissent comme enfants de cette entité quand la caméra s'approche, et "
             "disparaissent quand elle s'éloigne (lecture du fichier en arrière-plan). Grands mondes : découpez-les "
             "en scènes de quartier.");
    // `loaded` is tested first and wins over a pending load.
    if (engine.playing)
        ImGui::TextDisabled("%s", volume.loaded ? "Chargée" : volume.pendingLoad ? "Chargement…" : "Déchargée");
    return closed;
}

}  // namespace

// Each component is looked up just before its own section, after any earlier removal, and a null
// one skips its section. The undo state is pushed before the removal, so it still holds the
// component with its values.
void Editor::drawAiInspectors(Entity e) {
    World& world = m_engine.world;
    if (AiBrainComponent* brain = world.tryGet<AiBrainComponent>(e); brain && drawBrain(*this, m_engine, e, *brain)) {
        pushUndo();
        world.remove<AiBrainComponent>(e);
    }
    if (AiTargetComponent* target = world.tryGet<AiTargetComponent>(e); target && drawTarget(*target)) {
        pushUndo();
        world.remove<AiTargetComponent>(e);
    }
    if (StreamingVolumeComponent* volume = world.tryGet<StreamingVolumeComponent>(e);
        volume && drawStreaming(m_engine, *volume)) {
        pushUndo();
        world.remove<StreamingVolumeComponent>(e);
    }
}

}  // namespace zv

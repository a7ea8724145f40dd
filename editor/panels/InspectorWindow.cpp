// The selected entity's name, identity and component sections, and the menu
// that adds components.
#include <array>

#include <imgui.h>

#include "core/Utf8.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/panels/WindowLayout.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// One item of the add menu while the entity lacks T: one undo step, then T
// with its defaults.
template <typename T>
T* offerComponent(Editor& editor, World& world, Entity e, const char* label) {
    // The presence test comes first, so a component the entity already has gives no row at all.
    // Null, then or when the row was not clicked, tells the caller there is nothing to fill in.
    if (world.has<T>(e) || !ImGui::MenuItem(label)) return nullptr;
    // Taken before the add, so undoing goes back to the entity without T.
    editor.pushUndo();
    return &world.add<T>(e);
}

}  // namespace

// ImGui wants End after Begin even when Begin returns false for a collapsed window, so each return
// below calls it first.
void Editor::drawInspector() {
    placeDefaultWindow("Inspecteur", DefaultWindow::Inspector);
    if (!ImGui::Begin("Inspecteur", &showInspector)) {
        ImGui::End();
        return;
    }
    World& world = m_engine.world;
    const Entity e = selected;
    if (!world.alive(e)) {
        ImGui::TextDisabled("Aucune sélection — cliquez un objet.");
        ImGui::End();
        return;
    }
    if (NameComponent* name = world.tryGet<NameComponent>(e)) {
        // Cut on a character boundary, so an edit never stores half a character.
        std::array<char, 128> buffer;
        // A name longer than 127 bytes is shown cut; the stored name keeps its full length until
        // the field is edited.
        copyUtf8ToBuffer(name->name, buffer.data(), buffer.size());
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ImGui::InputText("##nom", buffer.data(), buffer.size())) name->name = buffer.data();
        ImGui::TextDisabled("Entité #%u · %016llx", e.index(), static_cast<unsigned long long>(name->uid));
    }
    // False ends the panel for this frame: neither the later sections nor the add button is drawn.
    if (!drawComponentSections(e)) {
        ImGui::End();
        return;
    }
    drawFeatureInspectors(e);
    drawGenericSections(e);
    ImGui::Spacing();
    // OpenPopup here and BeginPopup in drawAddComponentMenu must use the name "add" at the same ID
    // stack level, so that menu is drawn straight from this window.
    if (ImGui::Button("Ajouter un composant", {-FLT_MIN, 0})) ImGui::OpenPopup("add");
    drawAddComponentMenu(e);
    ImGui::End();
}

void Editor::drawAddComponentMenu(Entity e) {
    if (!ImGui::BeginPopup("add")) return;
    World& world = m_engine.world;
    if (auto* mesh = offerComponent<MeshRendererComponent>(*this, world, e, "Rendu de maillage")) {
        mesh->mesh = m_engine.primitiveMeshes[0];  // the cube
        mesh->material = m_engine.defaultMaterial;
        mesh->castShadows = true;
        mesh->visible = true;
    }
    offerComponent<PointLightComponent>(*this, world, e, "Lumière ponctuelle");
    offerComponent<CameraComponent>(*this, world, e, "Caméra");
    offerComponent<ParticleEmitterComponent>(*this, world, e, "Particules");
    offerComponent<RigidBodyComponent>(*this, world, e, "Corps rigide");
    offerComponent<ColliderComponent>(*this, world, e, "Collision");
    offerComponent<CharacterControllerComponent>(*this, world, e, "Personnage");
    offerComponent<AudioSourceComponent>(*this, world, e, "Source sonore");
    offerComponent<ScriptComponent>(*this, world, e, "Script (Lua)");
    offerComponent<CinematicComponent>(*this, world, e, "Cinématique");
    // These two take no entity: their rows act on the editor's selected entity, which
    // drawInspector copied into e.
    drawAddComponentItems();
    drawAddFeatureComponentItems();
    ImGui::EndPopup();
}

}  // namespace zv

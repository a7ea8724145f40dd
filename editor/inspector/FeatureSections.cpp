// The feature components' sections, drawn in one pass after the inspector's
// own: the UI, reverb, sound, physics feature, AI and decal sections, each
// only while the entity has its component.
#include <array>
#include <string_view>

#include <imgui.h>

#include "audio/AudioSystem.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PhysicsSections.h"
#include "editor/inspector/PropertyRows.h"
#include "render/Renderer.h"
#include "runtime/Engine.h"
#include "scene/Registry.h"

namespace zv {
namespace {

// Draws the sections that are not in the inspector's table, and extra rows for sound sources and
// characters, whose main sections are. Editor::drawFeatureInspectors runs them in a fixed order; a
// drawer edits its component in place and reports a click on its close button. The caller then
// removes the component through removeComponent, once the drawer has returned and no longer uses
// it. The names listed here are the registry names that hasFeatureInspector matches, which keeps
// these components out of the generic JSON pass. A component given a section here needs its name
// in the list, or it would be shown twice.
constexpr std::array<std::string_view, 10> kFeatureComponents = {
    "UiWorld", "UiScreen", "Decal", "Joint", "Vehicle", "Ragdoll", "ReverbZone", "AiBrain", "AiTarget", "StreamingVolume"};

// A starting point for a zone: choosing one copies its four numbers, and the zone keeps no link to
// it. A lowpass of 0 is shown as no filter.
struct ReverbPreset {
    const char* name;
    float roomSize, damping, wet, lowpass;
};
constexpr ReverbPreset kReverbPresets[] = {
    {"Pièce", 0.45f, 0.6f, 0.2f, 0.0f},   {"Salle", 0.7f, 0.45f, 0.3f, 0.0f},
    {"Église", 0.95f, 0.25f, 0.45f, 0.0f}, {"Grotte", 0.9f, 0.15f, 0.5f, 0.0f},
    {"Couloir", 0.6f, 0.3f, 0.35f, 0.0f},  {"Sous l'eau", 0.6f, 0.8f, 0.35f, 700.0f},
};

// Open at first with a close button; closed is set when that button was clicked.
bool featureHeader(const char* title, bool& closed) {
    bool keep = true;
    const bool open = ImGui::CollapsingHeader(title, &keep, ImGuiTreeNodeFlags_DefaultOpen);
    // Written on both paths, folded or open, so the caller can return it without drawing the rows.
    closed = !keep;
    return open;
}

bool drawReverbZone(Engine& engine, ReverbZoneComponent& zone) {
    bool closed = false;
    if (!featureHeader("Zone de réverbération", closed)) return closed;
    if (featureTable("rz")) {
        // The names are listed by hand: a new preset needs a line here and a higher count in the
        // combo call below.
        static const char* const kNames[] = {kReverbPresets[0].name, kReverbPresets[1].name, kReverbPresets[2].name,
                                             kReverbPresets[3].name, kReverbPresets[4].name, kReverbPresets[5].name};
        // No current item: a zone's values need not be any preset's.
        int chosen = -1;
        if (propertyCombo("Préréglage", &chosen, kNames, 6) && chosen >= 0) {
            // Choosing "Grotte", index 3, sets room size 0.9, damping 0.15, wet 0.5 and lowpass 0.
            // Radius and blend are not part of a preset and stay as they are.
            const ReverbPreset& p = kReverbPresets[chosen];
            zone.roomSize = p.roomSize;
            zone.damping = p.damping;
            zone.wet = p.wet;
            zone.lowpass = p.lowpass;
        }
        propertyDrag("Rayon", &zone.radius, 0.1f, 0.5f, 500.0f, "%.1f m");
        propertyDrag("Fondu au bord", &zone.blend, 0.05f, 0.0f, 50.0f, "%.1f m");
        propertySlider("Taille de la pièce", &zone.roomSize, 0.0f, 1.0f, "%.2f");
        propertySlider("Amorti", &zone.damping, 0.0f, 1.0f, "%.2f");
        propertySlider("Mélange", &zone.wet, 0.0f, 1.0f, "%.2f");
        // At 0 the format is a plain word with no number in it, so the row reads "aucun" until it
        // is dragged above 0.
        propertyDrag("Passe-bas", &zone.lowpass, 10.0f, 0.0f, 20000.0f, zone.lowpass > 0.0f ? "%.0f Hz" : "aucun");
        ImGui::EndTable();
    }
    // What the audio system applies now, which can differ from the zone being edited. Without an
    // audio system the default parameters are shown.
    const ReverbParams applied = engine.audio ? engine.audio->reverbApplied() : ReverbParams{};
    ImGui::TextDisabled("En ce moment : taille %.2f, mélange %.2f%s", double(applied.roomSize), double(applied.wet),
                        engine.playing ? "" : " (en jeu seulement)");
    return closed;
}

// Has no close button and returns nothing: the AudioSource section in the inspector's table
// handles removal.
void drawSoundOptions(AudioSourceComponent& source) {
    if (!ImGui::TreeNode("Son : occlusion, Doppler")) return;
    if (featureTable("as060")) {
        propertyCheckbox("Assourdi derrière un mur", &source.occlusion);
        propertySlider("Effet Doppler", &source.doppler, 0.0f, 3.0f, "%.2f");
        ImGui::EndTable();
    }
    ImGui::TreePop();
}

void drawCharacterLayer(CharacterControllerComponent& character) {
    if (!ImGui::TreeNode("Couche du personnage")) return;
    if (featureTable("ccl")) {
        // Any choice, the same layer too, has the physics build the character again on it.
        if (propertyCollisionLayer("Couche", &character.layer)) character.handle = kNoHandle;
        ImGui::EndTable();
    }
    ImGui::TreePop();
}

// Edits two objects: the first table changes the decal itself, the second the Material its handle
// leads to in the renderer.
bool drawDecal(Editor& editor, Renderer* renderer, DecalComponent& decal) {
    bool closed = false;
    if (!featureHeader("Décalcomanie", closed)) return closed;
    if (featureTable("decal")) {
        propertySlider("Opacité", &decal.opacity, 0.0f, 1.0f, "%.2f");
        propertySlider("Angle limite", &decal.angleFade, -1.0f, 0.95f, "%.2f");
        propertyDrag("Durée de vie", &decal.lifetime, 0.05f, 0.0f, 600.0f, decal.lifetime > 0.0f ? "%.1f s" : "permanente");
        ImGui::EndTable();
    }
    // Without a renderer, or when it returns no material for the handle, the image rows are left
    // out and the decal's own rows remain. Edits below go straight into the renderer's material,
    // so they show wherever that material is used.
    if (Material* m = renderer ? renderer->getMaterial(decal.material) : nullptr) {
        ImGui::SeparatorText("Image projetée");
        if (featureTable("decalmat")) {
            // Passes the address of the first component; the row reads four floats in a sequence
            // from there.
            propertyColor4("Couleur", &m->baseColor.x);
            propertySlider("Rugosité", &m->roughness, 0.0f, 1.0f);
            propertySlider("Métal", &m->metallic, 0.0f, 1.0f);
            propertySlider("Relief", &m->normalScale, 0.0f, 3.0f);
            editor.propertyTexture("Texture (alpha)", &m->baseColorTexture, true);
            editor.propertyTexture("Normales", &m->normalTexture, false);
            editor.propertyTexture("Émission", &m->emissiveTexture, true);
            ImGui::EndTable();
        }
    }
    helpText("La boîte de l'objet (échelle) délimite la zone ; l'image est projetée vers le bas (-Y local).");
    return closed;
}

// A closed section's component goes in one undo step.
template <typename T>
void removeComponent(Editor& editor, World& world, Entity e) {
    // The undo step has to come first, while the entity still has the component to be restored.
    editor.pushUndo();
    world.remove<T>(e);
}

}  // namespace

bool hasFeatureInspector(const serial::ComponentCodec& entry) {
    for (const std::string_view name : kFeatureComponents)
        if (entry.name == name) return true;
    return false;
}

void Editor::drawFeatureInspectors(Entity e) {
    drawUiComponentInspector(e);
    drawReverbJointInspectors(e);
    drawAiInspectors(e);
    World& world = m_engine.world;
    // Looked up after the other inspectors have run, so the pointer is not held across the
    // removals they make.
    DecalComponent* decal = world.tryGet<DecalComponent>(e);
    if (decal && drawDecal(*this, m_engine.renderer.get(), *decal)) removeComponent<DecalComponent>(*this, world, e);
}

void Editor::drawReverbJointInspectors(Entity e) {
    World& world = m_engine.world;
    ReverbZoneComponent* zone = world.tryGet<ReverbZoneComponent>(e);
    // The zone is tested first, so an entity without one draws nothing. The removal waits until
    // the drawer has returned, as the drawer works on the component through a reference.
    if (zone && drawReverbZone(m_engine, *zone)) removeComponent<ReverbZoneComponent>(*this, world, e);
    if (AudioSourceComponent* source = world.tryGet<AudioSourceComponent>(e)) drawSoundOptions(*source);
    // The joint, vehicle and ragdoll drawers look up their own component and answer Keep when it
    // is absent, so no test is needed here.
    if (drawJointSection(*this, m_engine, e) == SectionResult::Remove)
        removeComponent<JointComponent>(*this, world, e);
    if (drawVehicleSection(*this, m_engine, e) == SectionResult::Remove)
        removeComponent<VehicleComponent>(*this, world, e);
    if (drawRagdollSection(*this, m_engine, e) == SectionResult::Remove)
        removeComponent<RagdollComponent>(*this, world, e);
    if (CharacterControllerComponent* character = world.tryGet<CharacterControllerComponent>(e))
        drawCharacterLayer(*character);
}

}  // namespace zv

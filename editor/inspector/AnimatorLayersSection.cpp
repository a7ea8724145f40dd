// "Couches, IK, événements": the animator's layers, root motion, foot
// placement and look-at, its named events and animations from other files.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "animation/Animator.h"
#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Edits the rest of an animator: its layers, root motion, foot placement, look-at, timed events
// and clips imported from another model file. drawAnimatorLayersSection needs a component with a
// model; it holds that model for the whole call and lends it to the drawing functions, which fill
// their clip and bone lists from it. The imports come last because they may give the animator
// another model. Only the path being picked for an import outlives the frame outside the
// component.
constexpr const char* kRootMotionModes[] = {"Non", "Déplace l'objet", "Cumulé (script)"};

// One for the whole editor, kept between frames and shared by every animator.
std::string& importPath() {
    static std::string path;
    return path;
}

// Forgets what was measured so far, so that motion tracked under one mode does not carry over into
// the next. The bone index and the time become negative, which no real index or time is.
void resetRootMotionTracking(AnimatorComponent& a) {
    a.rootBoneIndex = -2;
    a.rootMotionDelta = {};
    a.lastRootPosition = {};
    a.lastRootTime = -1.0f;
}

void drawLayers(AnimatorComponent& a, const Model* model) {
    ImGui::SeparatorText("Couches");
    for (size_t i = 0; i < a.layers.size(); ++i) {
        AnimLayer& layer = a.layers[i];
        ImGui::PushID(static_cast<int>(i));
        if (featureTable("layer")) {
            propertyLongText("Nom", layer.name);
            propertyClip(model, "Clip", layer.clip);
            propertyBone(model, "Masque (os)", layer.mask);
            // The slider takes effect at once: with weight and target equal there is nothing left
            // to fade.
            if (propertySlider("Poids", &layer.targetWeight, 0.0f, 1.0f, "%.2f")) layer.weight = layer.targetWeight;
            propertyCheckbox("Additive", &layer.additive);
            propertyCheckbox("Boucle", &layer.loop);
            ImGui::EndTable();
        }
        // Kept in a variable so that PopID runs before the erase and the break; leaving the loop
        // earlier would unbalance the ID stack.
        const bool removed = ImGui::SmallButton("Retirer la couche");
        ImGui::PopID();
        if (removed) {
            // The erase shifts the later layers and makes the reference layer invalid, so the loop
            // stops here; the remaining rows are back at the next drawing.
            a.layers.erase(a.layers.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (ImGui::SmallButton("+ Couche")) {
        AnimLayer layer;
        layer.name = fmt::format("couche {}", a.layers.size() + 1);
        // Without a model or clips the layer starts with no clip, as there is no first animation
        // to read.
        layer.clip = model && !model->animations.empty() ? model->animations[0].name : "";
        layer.weight = 1.0f;
        layer.targetWeight = 1.0f;
        layer.fadeTime = 0.2f;
        a.layers.push_back(layer);
    }
}

void drawMotionAndIk(AnimatorComponent& a, const Model* model) {
    ImGui::SeparatorText("Mouvement et IK");
    if (!featureTable("anim060")) return;
    propertyLabel("Root motion");
    // A stored mode above 2 is shown as "Non" and keeps the index within the list; the component
    // itself changes only when an item is picked.
    const int mode = a.rootMotion <= 2 ? a.rootMotion : 0;
    if (ImGui::BeginCombo("##v", kRootMotionModes[mode])) {
        for (int m = 0; m < 3; ++m)
            if (ImGui::Selectable(kRootMotionModes[m], m == mode)) {
                a.rootMotion = static_cast<uint8_t>(m);
                resetRootMotionTracking(a);  // also when the same mode is chosen again
            }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    // Hidden while the mode is 0, but the chosen bone stays stored and is back when root motion is
    // turned on again.
    if (a.rootMotion != 0) propertyBone(model, "Os racine", a.rootBone);
    propertyCheckbox("Pieds au sol (IK)", &a.feet);
    if (a.feet) {
        propertyBone(model, "Pied gauche", a.leftFoot);
        propertyBone(model, "Pied droit", a.rightFoot);
    }
    propertyBone(model, "Regard : os", a.lookAtBone);
    // Target and weight show only once a bone is named; clearing the bone hides them without
    // resetting them.
    if (!a.lookAtBone.empty()) {
        // The widget edits three floats in a row, so the vector goes through an array and is
        // written back only on a change.
        float target[3] = {a.lookAtTarget.x, a.lookAtTarget.y, a.lookAtTarget.z};
        if (propertyVec3("Regard : cible", target, 0.05f, "%.2f")) a.lookAtTarget = {target[0], target[1], target[2]};
        propertySlider("Regard : poids", &a.lookAtWeight, 0.0f, 1.0f, "%.2f");
    }
    ImGui::EndTable();
}

void drawEvents(AnimatorComponent& a, const Model* model) {
    ImGui::SeparatorText("Événements (on_anim_event)");
    for (size_t i = 0; i < a.events.size(); ++i) {
        AnimEvent& ev = a.events[i];
        // Starts at 1000 to stay clear of the layers' IDs, which count from 0 in the same tree
        // node.
        ImGui::PushID(1000 + static_cast<int>(i));
        if (featureTable("ev")) {
            propertyClip(model, "Clip", ev.clip);
            propertyDrag("Instant", &ev.time, 0.01f, 0.0f, 600.0f, "%.2f s");
            propertyLongText("Nom", ev.name);
            ImGui::EndTable();
        }
        const bool removed = ImGui::SmallButton("Retirer");
        ImGui::PopID();
        if (removed) {
            a.events.erase(a.events.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // Marks the moment being shown: with the animator at 0.4 s, the event is set at 0.4 in the
    // current clip, ready to be renamed.
    if (ImGui::SmallButton("+ Événement à l'instant courant")) a.events.push_back({currentClipName(a), a.time, "pas"});
}

void drawImports(Editor& editor, Engine& engine, AnimatorComponent& a) {
    ImGui::SeparatorText("Animations d'un autre fichier");
    std::string& path = importPath();
    if (featureTable("imp")) {
        propertyAssetFile(engine, "Fichier", path, {".glb", ".gltf", ".fbx"});
        ImGui::EndTable();
    }
    // The button is tested first so that it is drawn even without a path; a click then does
    // nothing.
    if (ImGui::SmallButton("Ajouter ses animations") && !path.empty()) {
        if (const std::shared_ptr<Model> source = engine.assets->getModel(path)) {
            const int n = importAnimations(a, *source);
            // Only a file that brought in at least one animation is listed; the status line
            // reports the count even when it is 0.
            if (n > 0) a.imports.push_back(path);
            editor.showStatus(fmt::format("{} animation(s) ajoutée(s)", n), 3.0f);
        }
    }
    for (const std::string& imported : a.imports) ImGui::BulletText("%s", imported.c_str());
}

}  // namespace

SectionResult drawAnimatorLayersSection(Editor& editor, Engine& engine, Entity e) {
    AnimatorComponent* a = engine.world.tryGet<AnimatorComponent>(e);
    // TreeNode is tested last: without an animator or model no node is opened, so this return
    // never owes a TreePop.
    if (!a || !a->model || !ImGui::TreeNode("Couches, IK, événements")) return SectionResult::Keep;
    const std::shared_ptr<Model> model = a->model;  // an import replaces the animator's
    drawLayers(*a, model.get());
    drawMotionAndIk(*a, model.get());
    drawEvents(*a, model.get());
    drawImports(editor, engine, *a);
    ImGui::TreePop();
    return SectionResult::Keep;
}

}  // namespace zv

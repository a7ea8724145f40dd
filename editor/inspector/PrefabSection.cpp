// The link of a prefab instance to its file: write the instance back and
// refresh its copies, or take the file's version again.
#include <fmt/format.h>
#include <imgui.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"

namespace zv {
namespace {

constexpr float kStatusSeconds = 3.0f;

void apply(Editor& editor, Engine& engine, Entity e, const std::string& prefab) {
    // The path comes from the scene: only a prefab file inside the assets is written.
    const std::filesystem::path file = sceneAssetFile(*engine.assets, prefab, ".zvprefab");
    if (!file.empty() && serial::savePrefab(engine, e, file)) {
        editor.pushUndo();
        const int n = serial::refreshPrefabInstances(engine, prefab, e);
        editor.statusText = fmt::format("Préfabriqué enregistré ; {} autre(s) instance(s) mise(s) à jour", n);
    } else {
        editor.showFailure("Impossible d'enregistrer " + prefab);
    }
    editor.statusTime = kStatusSeconds;
}

// The instance is made again from the file where it stood, under its name.
void revert(Editor& editor, Engine& engine, Entity e, const std::string& prefab) {
    editor.pushUndo();
    World& world = engine.world;
    const TransformComponent* placed = world.tryGet<TransformComponent>(e);
    const TransformComponent kept = placed ? *placed : TransformComponent{};
    const NameComponent* named = world.tryGet<NameComponent>(e);
    const bool hadName = named != nullptr;
    const std::string name = hadName ? named->name : std::string();
    world.destroy(e);
    world.flushDestroyed();
    const Entity copy = serial::instantiatePrefab(engine, prefab, kept.position, kept.parent);
    editor.selected = copy;  // none when the file could not be read: the undo step brings the instance back
    if (!world.alive(copy)) return;
    TransformComponent& t = world.get<TransformComponent>(copy);
    t.rotation = kept.rotation;
    t.scale = kept.scale;
    if (NameComponent* n = world.tryGet<NameComponent>(copy); n && hadName) n->name = name;
    world.updateTransforms();
}

}  // namespace

SectionResult drawPrefabSection(Editor& editor, Engine& engine, Entity e) {
    const PrefabComponent* link = engine.world.tryGet<PrefabComponent>(e);
    if (!link) return SectionResult::Keep;
    bool keep = true;
    if (!ImGui::CollapsingHeader("Préfabriqué", &keep, ImGuiTreeNodeFlags_DefaultOpen))
        return keep ? SectionResult::Keep : SectionResult::Remove;
    const std::string prefab = link->path;  // the component may go with the entity below
    ImGui::TextWrapped("Instance de %s", prefab.c_str());
    if (ImGui::Button("Appliquer au préfabriqué")) apply(editor, engine, e, prefab);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Enregistre cet objet dans le fichier et met à jour les autres copies de la scène");
    ImGui::SameLine();
    const bool reverting = ImGui::Button("Rétablir");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Annule les modifications de cette copie (reprend le fichier)");
    if (reverting) {
        revert(editor, engine, e, prefab);
        return SectionResult::EndWindow;
    }
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

}  // namespace zv

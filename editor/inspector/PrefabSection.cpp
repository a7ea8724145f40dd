// The link of a prefab instance to its file: write the instance back and
// refresh its copies, or take the file's version again.
#include <string_view>

#include <fmt/format.h>
#include <imgui.h>

#include "core/Files.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

constexpr float kStatusSeconds = 3.0f;
constexpr std::string_view kPrefabExtension = ".zvprefab";

// What follows "chemin refusé" for a path that names no prefab file the editor
// may write; empty for one it may try. Text only, so the section can show it
// every frame without asking the disk or logging; the write checks links too.
std::string refusalOf(const std::string& prefab) {
    // A path the scene reader refused reaches the component as nothing; its log line names it.
    if (prefab.empty()) return " à la lecture de la scène (voir le journal)";
    if (prefab.size() <= kPrefabExtension.size() || !prefab.ends_with(kPrefabExtension))
        return " : pas un fichier .zvprefab";
    if (!isSafeAssetPath(prefab)) return " : hors du dossier des ressources";
    return {};
}

void apply(Editor& editor, Engine& engine, Entity e, const std::string& prefab) {
    const std::string named = prefab.empty() ? std::string("le préfabriqué") : prefab;
    std::string refusal = refusalOf(prefab);
    // The path comes from the scene: only a prefab file inside the assets is written.
    const std::filesystem::path file =
        refusal.empty() ? sceneAssetFile(*engine.assets, prefab, kPrefabExtension) : std::filesystem::path();
    if (refusal.empty() && file.empty()) refusal = " : hors du dossier des ressources";
    if (!refusal.empty()) {
        editor.showFailure(fmt::format("Impossible d'enregistrer {} : chemin refusé{}", named, refusal), kStatusSeconds);
    } else if (!serial::savePrefab(engine, e, file)) {
        editor.showFailure(fmt::format("Impossible d'enregistrer {} : écriture impossible", named), kStatusSeconds);
    } else {
        editor.pushUndo();
        const int n = serial::refreshPrefabInstances(engine, prefab, e);
        editor.showStatus(fmt::format("Préfabriqué enregistré ; {} autre(s) instance(s) mise(s) à jour", n),
                          kStatusSeconds);
    }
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
    wrappedText(prefab.empty() ? "Instance d'un préfabriqué sans chemin" : ("Instance de " + prefab).c_str());
    const std::string refusal = refusalOf(prefab);
    if (!refusal.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(guiColor(kFailureColor), "Chemin refusé%s", refusal.c_str());
        ImGui::PopTextWrapPos();
    }
    WrapRow row;
    if (row.button("Appliquer au préfabriqué")) apply(editor, engine, e, prefab);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Enregistre cet objet dans le fichier et met à jour les autres copies de la scène");
    const bool reverting = row.button("Rétablir");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Annule les modifications de cette copie (reprend le fichier)");
    if (reverting) {
        revert(editor, engine, e, prefab);
        return SectionResult::EndWindow;
    }
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

}  // namespace zv

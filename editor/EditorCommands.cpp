// Commands that create, copy, delete and save entities of the open scene.
#include <filesystem>
#include <system_error>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "platform/FileDialog.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"
#include "scene/Prefab.h"

namespace zv {

// Copies by writing the entity to JSON and loading that text back as new entities. Returns the
// copy's root, now selected, or none for a null or dead entity.
Entity Editor::duplicateSelection(Entity e) {
    World& world = m_engine.world;
    // Checked before pushUndo, so a refused command leaves no empty step in the history.
    if (e == Entity::kNone || !world.alive(e)) return Entity::kNone;
    pushUndo();
    const TransformComponent* transform = world.tryGet<TransformComponent>(e);
    // Held by value: the component pointer isn't used again once loading has added entities to the
    // world.
    const Entity parent = transform ? transform->parent : Entity::kNone;
    const nlohmann::json copy = serial::saveEntities(m_engine, {e});
    // Fresh uids, under the original's parent: the copy lies exactly over it.
    const std::vector<Entity> created = serial::loadEntities(m_engine, copy, true, parent);
    if (created.empty()) return Entity::kNone;
    const Entity root = created.front();
    // The suffix adds up: a copy of "Lampe (copie)" is named "Lampe (copie) (copie)".
    if (NameComponent* name = world.tryGet<NameComponent>(root)) name->name += " (copie)";
    // The copy hides the original exactly, so selecting it makes the next move act on the copy and
    // uncover the other.
    selected = root;
    return root;
}

// Works on the current selection, not on an argument; the alive test covers a selection whose
// entity was destroyed elsewhere.
void Editor::deleteSelection() {
    if (selected == Entity::kNone || !m_engine.world.alive(selected)) return;
    pushUndo();
    m_engine.world.destroy(selected);
    // Cleared so that the windows don't go on with the handle of a destroyed entity.
    selected = Entity::kNone;
}

void Editor::saveSelectionAsPrefab(Entity e) {
    if (e == Entity::kNone || !m_engine.world.alive(e)) return;
    const std::filesystem::path folder = m_engine.assets->root() / "prefabs";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // the dialog then opens elsewhere
    const std::filesystem::path path =
        saveFileDialog("Préfabriqués Zorvan|*.zvprefab", "zvprefab", pathToUtf8(folder).c_str());
    // An empty path means no file was chosen; leaving here, before pushUndo, records no step.
    if (path.empty()) return;
    // The save makes e an instance of the prefab: that is a change to undo.
    pushUndo();
    if (serial::savePrefab(m_engine, e, path)) showStatus("Préfabriqué enregistré : " + m_engine.assets->relativePath(path), 3.0f);
    else showFailure("Impossible d'enregistrer le préfabriqué", 3.0f);
}

Entity Editor::createMeshEntity(const std::string& name, MeshHandle mesh, Vec3 spawnPoint) {
    pushUndo();
    World& world = m_engine.world;
    // Identity rotation and unit scale: the entity stands at the spawn point as the mesh was
    // modelled.
    const Entity e = world.create(name, spawnPoint, Quat{0, 0, 0, 1}, Vec3{1, 1, 1});
    MeshRendererComponent renderer;
    renderer.mesh = mesh;
    renderer.material = m_engine.defaultMaterial;
    renderer.castShadows = true;
    renderer.visible = true;
    world.add<MeshRendererComponent, const MeshRendererComponent&>(e, renderer);
    selected = e;
    return e;
}

// The reference leads to the component inside the world, so the caller sets up the emitter in
// place; the new entity itself is found in `selected`.
ParticleEmitterComponent& Editor::createParticleEntity(const std::string& name, Vec3 spawnPoint) {
    pushUndo();
    const Entity e = m_engine.world.create(name, spawnPoint, Quat{0, 0, 0, 1}, Vec3{1, 1, 1});
    selected = e;
    return m_engine.world.add<ParticleEmitterComponent>(e);
}

}  // namespace zv

// Commands that create, copy, delete and save entities of the open scene.
#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "runtime/Engine.h"

namespace zv {

Entity Editor::duplicateSelection(Entity) { return Entity::kNone; }
void Editor::deleteSelection() {}
void Editor::saveSelectionAsPrefab(Entity) {}
Entity Editor::createMeshEntity(const std::string&, MeshHandle, Vec3) { return Entity::kNone; }
ParticleEmitterComponent& Editor::createParticleEntity(const std::string& name, Vec3 spawnPoint) {
    const Entity e = m_engine.world.create(name, spawnPoint);
    selected = e;
    return m_engine.world.add<ParticleEmitterComponent>(e);
}

}  // namespace zv

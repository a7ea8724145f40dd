#include "runtime/EngineContexts.h"

#include "editor/Editor.h"
#include "navigation/Navigation.h"
#include "render/terrain/TerrainFile.h"
#include "render/terrain/TerrainSystem.h"
#include "runtime/Engine.h"
#include "scene/Materials.h"
#include "scene/Prefab.h"
#include "scene/SceneFile.h"

namespace zv {

serial::SceneContext sceneContext(Engine& engine) {
    return serial::SceneContext{
        .world = engine.world,
        .assets = engine.assets.get(),
        .renderer = engine.renderer.get(),
        .renderSettings = engine.renderSettings,
        .camera = engine.camera,
        .navigation = engine.navigation->settings,
        .primitiveMeshes = engine.primitiveMeshes,
        .defaultMaterial = engine.defaultMaterial,
        .resetSceneSystems = [&engine] { engine.resetSceneSystems(); },
        .navigationChanged = [&engine] { engine.navigation->inputHash = 0; },
    };
}

std::filesystem::path terrainAssetRoot(Engine& engine) {
    if (engine.terrain && engine.terrain->assetRoot) return engine.terrain->assetRoot();
    // The Engine's own rule for its asset root, until it wires the terrain system.
    return engine.config.assetRoot.empty() ? executableDirectory() / "assets" : engine.config.assetRoot;
}

bool loadTerrainFile(Engine& engine, TerrainComponent& terrain) {
    return loadTerrainFile(terrainAssetRoot(engine), terrain);
}

bool saveTerrainFile(Engine& engine, TerrainComponent& terrain, const std::string& baseName) {
    return saveTerrainFile(terrainAssetRoot(engine), terrain, baseName);
}

}  // namespace zv

namespace zv::serial {

using nlohmann::json;

json saveScene(Engine& engine) {
    SceneContext context = sceneContext(engine);
    return saveScene(context);
}

bool loadScene(Engine& engine, const json& document) {
    SceneContext context = sceneContext(engine);
    return loadScene(context, document);
}

bool saveSceneFile(Engine& engine, const std::filesystem::path& path) {
    SceneContext context = sceneContext(engine);
    return saveSceneFile(context, path);
}

bool loadSceneFile(Engine& engine, const std::filesystem::path& path) {
    SceneContext context = sceneContext(engine);
    return loadSceneFile(context, path);
}

std::vector<Entity> readEntities(Engine& engine, const json& document, bool freshIds, Entity parent) {
    SceneContext context = sceneContext(engine);
    return readEntities(context, document, freshIds, parent);
}

json writeEntities(Engine& engine, const std::vector<Entity>& entities, json& materials) {
    SceneContext context = sceneContext(engine);
    return writeEntities(context, entities, materials);
}

MaterialHandle loadMaterial(Engine& engine, const json& object) {
    SceneContext context = sceneContext(engine);
    return loadMaterial(context, object);
}

void readMaterial(Engine& engine, Material& material, const json& object) {
    SceneContext context = sceneContext(engine);
    readMaterial(context, material, object);
}

json writeMaterial(Engine& engine, MaterialHandle handle, const Material& material) {
    SceneContext context = sceneContext(engine);
    return writeMaterial(context, handle, material);
}

void readTextureRef(const json& object, Engine& engine, const char* key, rhi::TextureHandle& slot, bool srgb) {
    SceneContext context = sceneContext(engine);
    readTextureRef(object, context, key, slot, srgb);
}

json saveEntities(Engine& engine, const std::vector<Entity>& roots) {
    SceneContext context = sceneContext(engine);
    return saveEntities(context, roots);
}

std::vector<Entity> loadEntities(Engine& engine, const json& document, bool freshIds, Entity parent) {
    SceneContext context = sceneContext(engine);
    return loadEntities(context, document, freshIds, parent);
}

bool savePrefab(Engine& engine, Entity root, const std::filesystem::path& file) {
    SceneContext context = sceneContext(engine);
    return savePrefab(context, root, file);
}

const json* loadPrefabCached(Engine& engine, const std::string& assetPath) {
    SceneContext context = sceneContext(engine);
    return loadPrefabCached(context, assetPath);
}

Entity instantiatePrefab(Engine& engine, const std::string& assetPath, const Vec3& position, Entity parent) {
    SceneContext context = sceneContext(engine);
    return instantiatePrefab(context, assetPath, position, parent);
}

int refreshPrefabInstances(Engine& engine, const std::string& assetPath, Entity except) {
    SceneContext context = sceneContext(engine);
    return refreshPrefabInstances(context, assetPath, except);
}

}  // namespace zv::serial

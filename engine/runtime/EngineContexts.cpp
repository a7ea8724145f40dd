/*
 * Makes the contexts through which scenes, the network, AI and level streaming reach the engine's
 * systems, and gives the scene and prefab functions a form that takes an Engine. A context holds
 * references or pointers to members of the Engine and lambdas that capture it by reference, so the
 * Engine must outlive it. The lambdas look a system up when called, which lets a context be built
 * before some of its targets exist. In the serial functions at the end, a context is built for one
 * call and passed to the overload that does the work.
 */
#include "runtime/EngineContexts.h"

#include <lua.hpp>

#include "animation/Animator.h"
#include "assets/AssetManager.h"
#include "core/Files.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "gameplay/Ai.h"
#include "gameplay/Streaming.h"
#include "navigation/Navigation.h"
#include "net/NetworkContext.h"
#include "physics/Physics.h"
#include "render/terrain/TerrainFile.h"
#include "render/terrain/TerrainSystem.h"
#include "runtime/Engine.h"
#include "scene/Materials.h"
#include "scene/Prefab.h"
#include "scene/SceneFile.h"
#include "script/LuaJson.h"
#include "script/NetworkEvents.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"

namespace zv {

// Reads navigation->settings at once, so navigation must exist before any scene or prefab function
// is called. Assets and renderer are taken as the pointers of the moment, which is why callers
// build a new context for each call instead of keeping one.
serial::SceneContext sceneContext(Engine& engine) {
    // Designated initialisers must follow the order in which SceneContext declares its members.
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

NetworkContext networkContext(Engine& engine) {
    NetworkContext c;
    c.world = &engine.world;
    c.project = &engine.project;
    c.playing = [&engine] { return engine.playing; };
    c.sceneAssetPath = [&engine] {
        // A scene with no file yet is reported as an empty string, without asking the asset
        // manager for a relative path.
        return engine.scenePath.empty() ? std::string() : engine.assets->relativePath(engine.scenePath);
    };
    // A path counts as inside when the asset manager can resolve it, the same test that a script's
    // loadScene makes.
    c.assetInside = [&engine](const std::string& path) { return !engine.assets->resolvePath(path).empty(); };
    c.enterHostScene = [&engine](const std::string& scene) { engine.gameFlow->enterHostScene(scene); };
    c.instantiatePrefab = [&engine](const std::string& prefab, Vec3 position, Quat) {
        return serial::instantiatePrefab(engine, prefab, position, Entity::kNone);
    };
    // Goes through physics and not straight to the transform, so the body and the entity move
    // together.
    c.setPhysicsPosition = [&engine](Entity e, Vec3 position) { engine.physics->setPosition(engine.world, e, position); };
    // This and the callbacks below dereference scripts when the network raises an event, so the
    // network must be released before the scripts, as ~Engine does.
    c.raiseNetMessage = [&engine](const std::string& name, const nlohmann::json& value, uint32_t sender) {
        raiseNetMessage(*engine.scripts, name, value, sender);
    };
    c.raisePlayerJoined = [&engine](uint32_t player, const std::string& name) {
        raisePlayerJoined(*engine.scripts, player, name);
    };
    c.raisePlayerLeft = [&engine](uint32_t player) { raisePlayerLeft(*engine.scripts, player); };
    c.raiseDisconnected = [&engine] { raiseDisconnected(*engine.scripts); };
    return c;
}

// Built while gameplay is being constructed; physics, navigation and scripts already exist by
// then.
AiContext aiContext(Engine& engine) {
    return AiContext{
        .world = engine.world,
        .readAsset = [&engine](const std::string& path) {
            const std::filesystem::path file = engine.assets->resolvePath(path);
            // Keeps is_regular_file from throwing: a file that cannot be examined gives an empty
            // string, like a path that does not resolve.
            std::error_code ec;
            // A folder or a pipe is no tree file (and a pipe would block the frame).
            if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return std::string();
            return readFileToString(file);
        },
        .raycast = [&engine](Vec3 origin, Vec3 direction, float maxDistance, Entity ignored, AiRayHit& hit) {
            RaycastHit h;
            // On a miss hit is left as it was. The ignored entity is usually the one looking,
            // which would otherwise block its own ray.
            if (!engine.physics->raycast(origin, direction, maxDistance, h, ignored, 0xFFFF)) return false;
            hit = {h.entity, h.distance};
            return true;
        },
        .callScript = [&engine](Entity e, const std::string& function, Entity argument) {
            // Passes one entity to the script; what pushEntity returns serves as the count of
            // arguments.
            engine.scripts->callEntityFunction(e, function.c_str(), [argument](lua_State* L) { return pushEntity(L, argument); });
        },
        // Agents with a navigation agent follow the mesh; others move as characters or transforms.
        .navigation =
            {
                .moveTo = [&engine](Entity e, Vec3 goal) {
                    NavAgentComponent* agent = engine.world.tryGet<NavAgentComponent>(e);
                    // False both for an entity without a navigation agent and for a goal that
                    // navigation refuses, so the caller has a single case to handle.
                    return agent && engine.navigation->moveTo(e, *agent, goal);
                },
                .stopAgent = [&engine](Entity e) {
                    if (NavAgentComponent* agent = engine.world.tryGet<NavAgentComponent>(e))
                        engine.navigation->stopAgent(e, *agent);
                },
                .randomPointAround = [&engine](Vec3 centre, float radius, Vec3& point) {
                    return engine.navigation->randomPointAround(centre, radius, point);
                },
            },
        .playAnimation = [&engine](Entity e, const std::string& clip, float fade) {
            // An entity without an animator is skipped silently.
            if (AnimatorComponent* animator = engine.world.tryGet<AnimatorComponent>(e)) play(*animator, clip, fade);
        },
    };
}

StreamingContext streamingContext(Engine& engine) {
    return StreamingContext{
        .world = engine.world,
        .resolvePath = [&engine](const std::string& path) { return engine.assets->resolvePath(path); },
        // The streaming reader parsed the document through parseJsonDocument, which bounds its depth.
        .loadEntities = [&engine](const nlohmann::json& document, Entity parent) -> std::optional<std::vector<Entity>> {
            // The true is freshIds: the entities take new ids, so a level streamed in twice, or
            // beside a scene using the same ids, does not collide with what is in the world.
            return serial::loadEntities(engine, document, true, parent);
        },
        .streamed = [&engine](const std::string& scene, bool loaded) {
            // Scripts receive on_level_streamed(scene, loaded), so one function serves both
            // directions and the flag tells them apart.
            engine.scripts->broadcast("on_level_streamed", [&](lua_State* L) {
                lua_pushlstring(L, scene.data(), scene.size());
                lua_pushboolean(L, loaded);
                return 2;
            });
        },
    };
}

std::filesystem::path terrainAssetRoot(Engine& engine) {
    // Both tests are needed: the constructor makes the terrain system first and sets its assetRoot
    // a little later, and calling an empty std::function throws.
    if (engine.terrain && engine.terrain->assetRoot) return engine.terrain->assetRoot();
    // The Engine's own rule for its asset root, until it wires the terrain system.
    return engine.config.assetRoot.empty() ? executableDirectory() / "assets" : engine.config.assetRoot;
}

bool loadTerrainFile(Engine& engine, TerrainComponent& terrain) {
    // Not a recursion: the first argument is a path, which selects the overload that knows nothing
    // of the Engine. saveTerrainFile below works the same way.
    return loadTerrainFile(terrainAssetRoot(engine), terrain);
}

bool saveTerrainFile(Engine& engine, TerrainComponent& terrain, const std::string& baseName) {
    return saveTerrainFile(terrainAssetRoot(engine), terrain, baseName);
}

void broadcastJson(Engine& engine, const std::string& event, const std::vector<nlohmann::json>& args) {
    engine.scripts->broadcast(event.c_str(), [&](lua_State* L) {
        // Integers stay integers in Lua ("click" values, node ids as numbers).
        for (const nlohmann::json& value : args) jsonToLua(L, value);
        // Must equal the number of values pushed: for the arguments "play" and 3 the loop pushes a
        // string and an integer, and 2 is returned.
        return static_cast<int>(args.size());
    });
}

void guiFonts(Engine& engine, ImFont*& regular, ImFont*& title) {
    // Leaves both pointers untouched before the editor exists, so callers must initialise them.
    if (!engine.editor) return;
    regular = engine.editor->menuFont();
    title = engine.editor->menuFontLarge();
}

bool gameViewport(Engine& engine, float& x, float& y, float& width, float& height) {
    // Returns without writing the four values. With an editor they are written even when the
    // result is false, so the result has to be tested before they are used.
    if (!engine.editor) return false;
    const Editor::ViewportRect& v = engine.editor->viewportRect;
    x = v.x;
    y = v.y;
    width = v.width;
    height = v.height;
    return engine.editor->viewportValid;
}

}  // namespace zv

namespace zv::serial {

using nlohmann::json;

// The pattern of every function below: the local context lives for the one call, and passing it
// instead of the Engine selects the overload that does the work.
json saveScene(Engine& engine) {
    SceneContext context = sceneContext(engine);
    return saveScene(context);
}

bool loadScene(Engine& engine, const json& document) {
    // The context carries resetSceneSystems, through which the scene code can drop the state of
    // the old scene in the other systems.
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

// materials is filled by the callee for the caller, next to the entities that are returned.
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

// Here the JSON object comes first and the Engine second, unlike the other wrappers.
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

// Returns a pointer, null when the prefab could not be loaded: hot reload tests it before it
// touches any instance.
const json* loadPrefabCached(Engine& engine, const std::string& assetPath) {
    SceneContext context = sceneContext(engine);
    return loadPrefabCached(context, assetPath);
}

// Entity::kNone as the parent places the new prefab at the root of the scene, as scripts and the
// network do.
Entity instantiatePrefab(Engine& engine, const std::string& assetPath, const Vec3& position, Entity parent) {
    SceneContext context = sceneContext(engine);
    return instantiatePrefab(context, assetPath, position, parent);
}

// except names an instance to leave alone; hot reload passes Entity::kNone and so leaves out none.
int refreshPrefabInstances(Engine& engine, const std::string& assetPath, Entity except) {
    SceneContext context = sceneContext(engine);
    return refreshPrefabInstances(context, assetPath, except);
}

}  // namespace zv::serial

#pragma once
// The narrow views the Engine gives the libraries below it, and the Engine
// forms of their calls: each forwards to the form that takes the narrow view.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"
#include "game/GameFlow.h"
#include "rhi/vulkan/RhiTypes.h"
#include "scene/Context.h"

struct ImFont;

namespace zv {

class Engine;
struct AiContext;
struct NetworkContext;
struct Material;
struct StreamingContext;
struct TerrainComponent;

// What scene documents read and write of this engine.
serial::SceneContext sceneContext(Engine& engine);

// What the network reaches of this engine.
NetworkContext networkContext(Engine& engine);

// What the AI and level streaming reach of this engine.
AiContext aiContext(Engine& engine);
StreamingContext streamingContext(Engine& engine);

// The asset root the engine's terrain system was told.
std::filesystem::path terrainAssetRoot(Engine& engine);
bool loadTerrainFile(Engine& engine, TerrainComponent& terrain);
bool saveTerrainFile(Engine& engine, TerrainComponent& terrain, const std::string& baseName);

// Gives the dialogue system and the achievements their hooks into the engine.
void wireGameplay(Engine& engine);

// What several systems ask of the engine alike, written once.
// A script event to every instance and the global function, JSON values as Lua values.
void broadcastJson(Engine& engine, const std::string& event, const std::vector<nlohmann::json>& args);
// The game screens' menu fonts (30 and 64 px); left as they are without a GUI host.
void guiFonts(Engine& engine, ImFont*& regular, ImFont*& title);
// The editor's game view in GUI coordinates; false: the whole window serves.
bool gameViewport(Engine& engine, float& x, float& y, float& width, float& height);

}  // namespace zv

namespace zv::serial {

nlohmann::json saveScene(Engine& engine);
bool loadScene(Engine& engine, const nlohmann::json& document);
bool saveSceneFile(Engine& engine, const std::filesystem::path& path);
bool loadSceneFile(Engine& engine, const std::filesystem::path& path);
std::vector<Entity> readEntities(Engine& engine, const nlohmann::json& document, bool freshIds, Entity parent);
nlohmann::json writeEntities(Engine& engine, const std::vector<Entity>& entities, nlohmann::json& materials);

MaterialHandle loadMaterial(Engine& engine, const nlohmann::json& object);
void readMaterial(Engine& engine, Material& material, const nlohmann::json& object);
nlohmann::json writeMaterial(Engine& engine, MaterialHandle handle, const Material& material);
void readTextureRef(const nlohmann::json& object, Engine& engine, const char* key, rhi::TextureHandle& slot,
                    bool srgb);

nlohmann::json saveEntities(Engine& engine, const std::vector<Entity>& roots);
std::vector<Entity> loadEntities(Engine& engine, const nlohmann::json& document, bool freshIds, Entity parent);
bool savePrefab(Engine& engine, Entity root, const std::filesystem::path& file);
const nlohmann::json* loadPrefabCached(Engine& engine, const std::string& assetPath);
Entity instantiatePrefab(Engine& engine, const std::string& assetPath, const Vec3& position, Entity parent);
int refreshPrefabInstances(Engine& engine, const std::string& assetPath, Entity except);

}  // namespace zv::serial

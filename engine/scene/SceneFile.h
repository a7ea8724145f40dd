#pragma once
// Scene documents ("zorvan-scene") and the files that hold them, and the
// entity list reader and writer that prefabs share.

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/JsonRead.h"
#include "ecs/Entity.h"

namespace zv {
class World;
}

namespace zv {
class Engine;
}

namespace zv::serial {

// The engine's scene as a document.
nlohmann::json saveScene(Engine& engine);
// Replaces the engine's scene by the document. A document that is not a scene
// is refused before anything changes (false).
bool loadScene(Engine& engine, const nlohmann::json& document);
// Written under a temporary name and renamed over the file, so a failed save
// leaves the previous file whole. False (and logged) on failure.
bool saveSceneFile(Engine& engine, const std::filesystem::path& path);
bool loadSceneFile(Engine& engine, const std::filesystem::path& path);

// Reads "materials" and "entities" of a document into the world and returns
// the entities attached under `parent` (the read roots), in document order.
std::vector<Entity> readEntities(Engine& engine, const nlohmann::json& document, bool freshIds, Entity parent);
// The entity objects of the given entities, in order; appends each material
// they use, once, to `materials` (null or an array).
nlohmann::json writeEntities(Engine& engine, const std::vector<Entity>& entities, nlohmann::json& materials);
// The entities a save writes: each root, then its subtree depth first. A
// model's node entities are left out unless the user added to them (a
// component, or a child that is not a node): the model builds them on load.
void collectForSave(World& world, const std::vector<Entity>& roots, std::vector<Entity>& out);

inline constexpr size_t kMaxDocumentDepth = kMaxJsonDepth;
using zv::withinDepth;

}  // namespace zv::serial

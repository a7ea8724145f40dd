#pragma once
// Scene documents ("zorvan-scene") and the files that hold them, and the
// entity list reader and writer that prefabs share.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ecs/Entity.h"

namespace zv {
class World;
}

namespace zv::serial {
struct SceneContext;
}

namespace zv::serial {

// The engine's scene as a document.
nlohmann::json saveScene(SceneContext& engine);
// The same document without writing any terrain file (nor naming a new
// one): for copies held in memory, whose holder keeps the grids itself.
nlohmann::json saveSceneInMemory(SceneContext& engine);
// Replaces the engine's scene by the document. A document that is not a scene
// is refused before anything changes (false).
bool loadScene(SceneContext& engine, const nlohmann::json& document);
// Written under a temporary name and renamed over the file, so a failed save
// leaves the previous file whole; the terrain files it writes take their
// place only after it, and one that cannot be written fails the save. False
// (and logged) on failure.
bool saveSceneFile(SceneContext& engine, const std::filesystem::path& path);
// False, the scene unchanged, when the file is missing, not JSON, not a scene
// or past kSceneDocumentLimits (then with a warning naming the file and the limit).
bool loadSceneFile(SceneContext& engine, const std::filesystem::path& path);
// The file's document under kSceneDocumentLimits (core/JsonRead.h): discarded when it is not
// JSON (refusal empty) or passes a limit (the warning "<document> illisible :
// <limit>" logged and refusal set). document names the file in that warning.
nlohmann::json parseSceneText(std::string_view text, const std::string& document, std::string& refusal);

// Reads "materials" and "entities" of a document into the world and returns
// the entities attached under `parent` (the read roots), in document order.
// More entities than the world has room for are refused before any is made.
// Node elements whose node the model cannot give are kept on the model root
// as read; those whose model is not in the document are read as plain entities.
std::vector<Entity> readEntities(SceneContext& engine, const nlohmann::json& document, bool freshIds, Entity parent);
// The entity objects of the given entities, in order; appends each material
// they use, once, to `materials` (null or an array).
nlohmann::json writeEntities(SceneContext& engine, const std::vector<Entity>& entities, nlohmann::json& materials);
// The entities a save writes: each root, then its subtree depth first. A
// model's node entities are left out unless the user added to them (a
// component, or a child that is not a node): the model builds them on load.
void collectForSave(World& world, const std::vector<Entity>& roots, std::vector<Entity>& out);

}  // namespace zv::serial

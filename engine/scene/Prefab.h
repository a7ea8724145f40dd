#pragma once
// Entity subtrees as documents, prefab files (".zvprefab") and their
// instances.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv::serial {
struct SceneContext;
}

namespace zv::serial {

// {"entities", "materials"} of the given roots and their subtrees; a parent
// outside the document is written as 0, and a model's node whose model is
// not in the document is written as a plain entity (with a warning).
nlohmann::json saveEntities(SceneContext& engine, const std::vector<Entity>& roots);
// Creates the document's entities under parent and returns its roots; empty
// (and nothing changed) without "entities".
std::vector<Entity> loadEntities(SceneContext& engine, const nlohmann::json& document, bool freshIds, Entity parent);
// Saves the subtree of root as a prefab file and makes root an instance of it.
bool savePrefab(SceneContext& engine, Entity root, const std::filesystem::path& file);
// The parsed prefab, reparsed when the file's write time changes; null when
// the file is missing or unreadable.
const nlohmann::json* loadPrefabCached(SceneContext& engine, const std::string& assetPath);
// The root of a new instance (fresh uids) at position; kNone on failure.
Entity instantiatePrefab(SceneContext& engine, const std::string& assetPath, const Vec3& position, Entity parent);
// Re-creates every instance but `except`, keeping each root's pose, parent and
// name; returns how many were re-created. A prefab that cannot be loaded,
// or gives no entity, leaves every instance as it is.
int refreshPrefabInstances(SceneContext& engine, const std::string& assetPath, Entity except);

}  // namespace zv::serial

#pragma once
// What the network reaches of the engine above it: the world, the project,
// a few questions and the events it raises, as function objects the Engine
// fills in. An empty function object answers as nothing there would.

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class World;
struct ProjectSettings;

struct NetworkContext {
    World* world = nullptr;
    const ProjectSettings* project = nullptr;
    std::function<bool()> playing;
    // The open scene as an asset path ('/' separators), empty without a scene file.
    std::function<std::string()> sceneAssetPath;
    // True when the asset path names a file inside the asset root.
    std::function<bool(const std::string&)> assetInside;
    // The game flow opens the scene the host names (empty: keeps the current one).
    std::function<void(const std::string&)> enterHostScene;
    // Replication: a prefab's instance, and a body moved by a correction.
    std::function<Entity(const std::string& prefab, Vec3 position, Quat rotation)> instantiatePrefab;
    std::function<void(Entity, Vec3)> setPhysicsPosition;
    // The scripts' events: "on_net", "on_player_joined", "on_player_left", "on_disconnected".
    std::function<void(const std::string& name, const nlohmann::json& value, uint32_t sender)> raiseNetMessage;
    std::function<void(uint32_t player, const std::string& name)> raisePlayerJoined;
    std::function<void(uint32_t player)> raisePlayerLeft;
    std::function<void()> raiseDisconnected;
};

}  // namespace zv

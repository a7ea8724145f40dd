#pragma once
// What the script system reaches of the engine. The Engine fills it; later
// systems (interface, navigation, gameplay) add their references here.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class AssetManager;
class AudioSystem;
class Localization;
class Network;
class Physics;
class UiSystem;
class World;
struct ContactEvent;
struct ProjectSettings;

// What one call from the engine into Lua may spend.
struct ScriptLimits {
    // Lua instructions per call (update, callback, timer, console line),
    // counted in coroutines at once and on the main thread once the call has
    // lasted 20 ms; about a tenth of a second on a current processor. 0 or
    // less: no limit (measurements only; the Engine never runs scripts so).
    int64_t instructionBudget = 50'000'000;
    // Bytes held by the Lua state as a whole.
    size_t memoryLimit = size_t(256) << 20;
};

struct ScriptContext {
    World& world;
    AssetManager& assets;
    Physics* physics = nullptr;  // absent in tools and tests
    AudioSystem* audio = nullptr;
    // This frame's contacts, delivered as "on_contact"; none when null.
    const std::vector<ContactEvent>* contacts = nullptr;
    // The player's folder of this game (saves go to its "sauvegardes"); empty when unknown.
    std::function<std::filesystem::path()> userFolder = {};
    // Calls up into the engine; an empty one does nothing.
    std::function<bool(const std::string& scenePath, bool fade)> loadScene = {};
    std::function<void()> quit = {};
    std::function<void(bool paused)> setPaused = {};
    ScriptLimits limits = {};

    // --- Animation, physics queries, interface, translation, sound effects and network.
    // Systems made after the script system: the Engine sets them once they exist.
    UiSystem* ui = nullptr;
    const Localization* translations = nullptr;
    Network* network = nullptr;
    const ProjectSettings* project = nullptr;  // relay and player count of net_host_code
    // Switches the language (stored in the player's settings, "on_language"
    // raised) and writes the settings file.
    std::function<void(const std::string& code)> setLanguage = {};
    // Instantiates a prefab asset at a position; Entity::kNone when nothing was made.
    std::function<Entity(const std::string& prefab, Vec3 position)> spawnPrefab = {};
    // --- end
};

}  // namespace zv

#pragma once
// What the script system reaches of the engine. The Engine fills it; later
// systems (interface, navigation, gameplay) add their references here.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"

struct ImFont;

namespace zv {

class Achievements;
class AiSystem;
class AssetManager;
class AudioSystem;
class DialogueSystem;
class InputBindings;
class LevelStreaming;
class Localization;
class Navigation;
class Network;
class Physics;
class UiSystem;
class World;
struct ContactEvent;
struct InputState;
struct Material;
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
    std::function<bool()> paused = {};
    std::function<void()> goToMainMenu = {};
    std::function<void()> openSettings = {};
    // The scene being played as an asset path.
    std::function<std::string()> scenePath = {};
    // Seconds of frame time since the program started; runs on in pause and menus.
    std::function<double()> clock = {};

    // Materials of mesh renderers; null or none without a renderer.
    std::function<Material*(MaterialHandle)> material = {};
    std::function<MaterialHandle(const Material&)> createMaterial = {};
    MaterialHandle defaultMaterial = {};
    // The root of a new prefab instance at that position; kNone when it cannot be made.
    std::function<Entity(const std::string& path, Vec3 position)> instantiatePrefab = {};

    // The window's input and the game's bindings; null when there is none.
    std::function<const InputState*()> input = {};
    std::function<const InputBindings*()> bindings = {};
    // A player setting by its script key ("volume", "inverser_y"...); null when unknown.
    std::function<nlohmann::json(const std::string& key)> setting = {};

    // The camera at that aspect ratio: position and forward direction.
    std::function<bool(float aspect, Vec3& position, Vec3& forward)> camera = {};
    // The back buffer's size in pixels.
    std::function<void(int& width, int& height)> screenSize = {};
    std::function<bool()> cursorLocked = {};
    std::function<void(bool locked)> setCursorLocked = {};
    // Drawing: an image as a GUI texture (0 when none), the menus' accent colour
    // and the GUI host's main font (null: the current font).
    std::function<uint64_t(const std::string& path, uint32_t& width, uint32_t& height)> guiImage = {};
    std::function<Vec4()> menuAccent = {};
    std::function<ImFont*()> font = {};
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
    // --- end

    // --- Navigation agents and path queries, dialogues, AI noises, achievements
    // and streamed levels; a null system answers "nothing happened".
    Navigation* navigation = nullptr;
    DialogueSystem* dialogue = nullptr;
    AiSystem* ai = nullptr;
    Achievements* achievements = nullptr;
    const LevelStreaming* streaming = nullptr;
    // --- end
};

}  // namespace zv

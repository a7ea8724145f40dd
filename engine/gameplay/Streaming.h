#pragma once
// Level streaming: each streaming volume brings its scene file into the world
// when the camera comes near, read and parsed on a background task, and takes
// it out again when the camera goes away.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/JsonRead.h"
#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class World;

// A streamed scene is refused past 64 Mio of text, 4 Mi values or 1 Mio in
// one text: its entities are made on the main thread, between two frames, and
// a piece of a level holds some thousands of them at most.
inline constexpr JsonLimits kStreamedSceneLimits{size_t{64} << 20, size_t{4} << 20, size_t{1} << 20};

// The background read of one volume's file: the parsed document, or a
// discarded value when the file is missing, empty or malformed.
struct StreamingLoad {
    std::future<nlohmann::json> result;
};

// What streaming reaches of the engine, wired by the Engine.
struct StreamingContext {
    World& world;
    // The file of an asset path; empty when the path is refused.
    std::function<std::filesystem::path(const std::string& assetPath)> resolvePath;
    // Creates the document's entities with fresh ids, the top-level ones under
    // parent, and returns those; nothing when the document is refused.
    std::function<std::optional<std::vector<Entity>>(const nlohmann::json& document, Entity parent)> loadEntities;
    // "on_level_streamed" to every script: the volume's scene and whether it came in.
    std::function<void(const std::string& scene, bool loaded)> streamed;
};

class LevelStreaming {
public:
    explicit LevelStreaming(StreamingContext context);

    // Every frame while play is on: finishes loads, and checks distances every 0.25 s.
    void update(Vec3 point, float dt);
    // Every volume back to unloaded, destroying nothing (play start and stop, scene resets).
    void reset();
    // Volumes whose scene is in the world.
    int32_t loadedCount() const { return m_loadedCount; }

private:
    void finishLoad(Entity volume, nlohmann::json document);
    void unload(Entity volume);

    StreamingContext m_context;
    World& m_world;
    float m_timer = 0.0f;
    int32_t m_loadedCount = 0;
};

}  // namespace zv

#pragma once
// Scene documents ("zorvan-scene") and the files that hold them.

#include <filesystem>

#include <nlohmann/json.hpp>

namespace zv {
class Engine;
}

namespace zv::serial {

// The engine's scene as a document.
nlohmann::json saveScene(Engine& engine);
// Replaces the engine's scene by the document; false (scene unchanged) when it is not one.
bool loadScene(Engine& engine, const nlohmann::json& document);
bool saveSceneFile(Engine& engine, const std::filesystem::path& path);
bool loadSceneFile(Engine& engine, const std::filesystem::path& path);

}  // namespace zv::serial

#pragma once
// "project.zvproject": the game's identity, start scene, window wishes,
// start-up block, multiplayer defaults, achievements and collision layers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/StartupSettings.h"

namespace zv {

struct AchievementDef {
    std::string id;
    std::string name;
    std::string description;
    std::string icon;   // written only when set
    bool hidden = false;
    uint32_t goal = 0;  // progress needed; 0 = unlocked at once
};

AchievementDef parseAchievementDef(const nlohmann::json& object);
nlohmann::json writeAchievementDef(const AchievementDef& def);

struct ProjectSettings {
    std::string name = "Mon jeu";
    std::string version = "0.1.0";
    std::string startScene;
    bool fullscreen = false;
    bool lockCursor = false;
    std::string icon;
    std::string company;
    StartupSettings startup;
    std::vector<AchievementDef> achievements;
    std::string playerPrefab;
    uint32_t maxPlayers = 8;  // 2..64
    std::string relay;        // address, optional ":port"
    uint16_t port = 27960;    // 1024..65534
    uint32_t maxPerAddress = 4;  // slots one address may hold in a hosted game, 1..64
    bool present = false;     // a file was read, or the project was saved

    // Reads the file over the current values and fills collisionLayers().
    // False (values unchanged) when the file is missing or not a JSON object.
    bool load(const std::filesystem::path& path);
    // Writes the file under a temporary name and renames it over the old one.
    bool save(const std::filesystem::path& path) const;
};

}  // namespace zv

#pragma once
// The player's own choices, kept in "parametres.json" in the user's folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zv {

struct PlayerSettings {
    bool fullscreen = false;
    bool vsync = true;
    uint8_t quality = 2;            // 0..3, see qualityLevelName
    float brightness = 1.0f;        // 0.3..2.5, multiplies the scene's exposure
    float masterVolume = 1.0f;      // 0..1
    float musicVolume = 0.8f;       // 0..1
    float effectsVolume = 1.0f;     // 0..1
    float interfaceVolume = 0.8f;   // 0..1
    float mouseSensitivity = 1.0f;  // 0.1..5
    bool invertY = false;
    std::string language;           // empty: chosen from the table and the locale
    std::string nickname;
    std::string lastAddress;
    // Action name -> the player's input names; an action without an entry uses the project's keys.
    std::map<std::string, std::vector<std::string>> bindings;
    float uiScale = 1.0f;            // 0.6..2
    float subtitleScale = 1.0f;      // 0.7..2.5
    float subtitleBackground = 0.45f;  // 0..1
    uint32_t colorBlind = 0;         // 0 none, 1 protanopia, 2 deuteranopia, 3 tritanopia
    bool reduceMotion = false;
    float renderScale = 1.0f;        // 0.5..1

    // True when the file held a JSON object. Out-of-range values are brought
    // into range; a damaged file is kept beside it as "<name>.bak".
    bool load(const std::filesystem::path& path);
    // True when the whole text was written (under a temporary name, then renamed).
    bool save(const std::filesystem::path& path) const;
};

const char* qualityLevelName(int level);

// The setting a script reads by its key ("sensibilite", "inverser_y", "qualite",
// "luminosite", "plein_ecran", "volume", "volume_musique", "volume_effets");
// null for any other key.
nlohmann::json scriptSetting(const PlayerSettings& settings, std::string_view key);

}  // namespace zv

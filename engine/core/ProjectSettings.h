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
    // False (values unchanged) when the file is missing, empty or refused:
    // unreadable, past a reader limit, not JSON or not an object. For a refused
    // file, refusal (when given) says why in French; it is emptied otherwise.
    bool load(const std::filesystem::path& path, std::string* refusal = nullptr);
    // Writes the file under a temporary name and renames it over the old one.
    bool save(const std::filesystem::path& path) const;
};

// How saveProjectFile went.
enum class ProjectSave : uint8_t {
    Saved,
    Refused,      // the file is still refused: left as it is
    Reread,       // the refused file reads well now: taken into the project, nothing written
    WriteFailed,  // the write itself failed
};

// The one save of a project file that may have been refused at load.
// `refusal` is why it was (ProjectSettings::load's), empty when it was read or
// absent. While it is set, `project` holds defaults rather than the file's
// values, so the file is never written over: it is read again first. Still
// refused: Refused, `refusal` updated. Readable now: its values replace
// `project`, the refusal ends and nothing is written (Reread), since the
// values in memory were never the file's. Gone: the refusal ends and the save
// goes on. Without a refusal, ProjectSettings::save.
ProjectSave saveProjectFile(ProjectSettings& project, const std::filesystem::path& path, std::string& refusal);
// The status line for a save that did not go through (empty for Saved).
std::string projectSaveFailureText(ProjectSave result, const std::string& refusal);

}  // namespace zv

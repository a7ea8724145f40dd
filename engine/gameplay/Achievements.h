#pragma once
// The project's achievements at run time: unlocks and progress kept in
// "succes.json" in the player's folder, the "on_achievement" event, and the
// toasts shown for five seconds after each unlock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ProjectSettings.h"
#include "gameplay/GameplayHost.h"

namespace zv {

struct AchievementToast {
    std::string title;  // the translated name
    std::string text;   // the translated description
    float age = 0;      // seconds since the unlock
};

// What achievements reach beyond the common host; the Engine wires each.
struct AchievementHooks : GameplayHost {
    // The project's definition of that id; null when it declares none.
    std::function<const AchievementDef*(const std::string& id)> find;
    // The player's folder of this game; empty when the system names none.
    std::function<std::filesystem::path()> userFolder;
};

// The first definition whose id is exactly `id`; null when none.
const AchievementDef* findAchievement(const std::vector<AchievementDef>& definitions, const std::string& id);

class Achievements {
public:
    static constexpr float kToastSeconds = 5;

    // True when this call unlocked it and the unlock was stored.
    bool unlock(const std::string& id);
    // Progress towards the goal, brought into 0..goal; it never goes down and
    // unlocks at the goal. True when the progress was stored.
    bool setProgress(const std::string& id, double count);
    // Both answer from memory, without reading the file.
    bool isUnlocked(const std::string& id) const { return unlockDates.count(id) != 0; }
    uint32_t progress(const std::string& id) const;
    // Forgets every unlock and all progress; false when the empty state could not be stored.
    bool reset();
    // Reads the file; one that cannot be read is set aside as ".bak" so that
    // the next unlock does not write over what it held. One holding members
    // of the wrong kind warns once and is copied aside at the next write.
    void load();
    // False, with a warning, when the file could not be written.
    bool save();
    // Ages the toasts and drops those older than five seconds.
    void updateToasts(float dt);
    // The toasts on the GUI's foreground draw list; nothing without a GUI host.
    void drawToasts();
    // "succes.json" in the player's folder; empty when there is none.
    std::filesystem::path filePath() const;

    AchievementHooks hooks;
    std::map<std::string, uint32_t> progressById;
    std::map<std::string, std::string> unlockDates;  // "%Y-%m-%d %H:%M", local time; present = unlocked
    std::vector<AchievementToast> toasts;            // in unlock order
    bool loaded = false;                             // the file was read

private:
    // Marks it unlocked and stores that; on a failed write the state before
    // the call comes back, so memory never claims what the file lacks.
    bool complete(const AchievementDef& def, std::map<std::string, uint32_t> previousProgress,
                  std::map<std::string, std::string> previousDates);
    // Copies the file beside itself under the first free ".bak" name; false, with a warning, on failure.
    bool keepAside(const std::filesystem::path& file);

    bool keepOriginal = false;  // the file read holds members the next write drops
};

}  // namespace zv

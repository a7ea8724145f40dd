#pragma once
// How a game runs from its command line to its menus: splash screens, main
// menu, pause, loading screens, saves and the player's settings.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/ProjectSettings.h"
#include "gameplay/GameplaySystems.h"
#include "platform/InputBindings.h"

namespace zv {

// What the game flow reaches of the engine, wired by the Engine.
struct GameFlowContext {
    const ProjectSettings& project;
    // Locks the cursor to the window (true) or frees it.
    std::function<void(bool locked)> setCursorLocked;
    // Ends the game: back to the editor when it plays from there, else the process quits.
    std::function<void()> quit;
};

struct PlayerSettings {
    bool fullscreen = false;
    PlayerKeyLists keys;  // action name -> input names; an entry replaces the defaults
};

// A name usable as one file-name component: letters, digits, spaces and
// "-_." kept, anything else replaced by '_'; never empty, never "." or "..".
std::string safeFileName(const std::string& name, const std::string& fallback);

class GameFlow {
public:
    explicit GameFlow(GameFlowContext engine) : m_engine(std::move(engine)) {}

    // Reads the player's settings (defaults when absent) and applies them.
    void loadSettings();
    // The user's folder of this game; empty when the system names none.
    std::filesystem::path userDataDir() const;

    void update(float dt);
    // Gameplay time advances: in game, not paused, not loading.
    bool isGameRunning() const;
    void draw();
    void start(bool wholeGame);
    void stop();
    // The editor stops play; a game ends.
    void quit();

    PlayerSettings settings;
    CinematicPlayer cinematics;
    InputBindings bindings;

private:
    GameFlowContext m_engine;
    bool m_inGame = false;
};

}  // namespace zv

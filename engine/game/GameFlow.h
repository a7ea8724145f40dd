#pragma once
// How a game runs from its command line to its menus: splash screens, main
// menu, pause, loading screens, saves and the player's settings.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gameplay/GameplaySystems.h"
#include "platform/InputBindings.h"
#include "ui/Localization.h"
#include "ui/PlayerSettings.h"

namespace zv {

class Engine;

class GameFlow {
public:
    explicit GameFlow(Engine& engine) : m_engine(engine) {}

    // Reads the player's settings (defaults when absent) and the translations.
    void loadSettings();
    // Writes the player's settings; a failure is logged, the values stay in memory.
    void saveSettings();
    // Reads "langues/textes.csv" and chooses the language: the player's, the
    // locale's, the table's first, else French.
    void loadTranslations();
    void setLanguage(const std::string& code);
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
    Localization translations;
    CinematicPlayer cinematics;
    InputBindings bindings;

private:
    Engine& m_engine;
    bool m_inGame = false;
};

}  // namespace zv

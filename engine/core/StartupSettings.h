#pragma once
// The "startup" block of the project file: how an exported game starts
// (logos, intro, menus, loading screen, style, credits) and its input actions.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/Math.h"

namespace zv {

class JsonReader;

struct SplashScreen {
    std::string image;             // asset path
    std::string text;              // shown under the image
    float seconds = 2.5f;
    Vec3 background{0, 0, 0};
    float imageScale = 0.45f;
};

struct MenuButton {
    std::string label = "Jouer";
    uint8_t action = 0;            // 0..10, see menuActionName
    std::string target;            // scene path (action 2) or Lua function (action 8)
};

// The editor's name of a button action; "?" for any other value.
const char* menuActionName(int action);

struct InputAction {
    std::string name;              // used by scripts
    std::string label;             // shown to the player
    std::vector<std::string> keys; // input names
};

struct MainMenu {
    bool enabled = true;
    std::string title;             // empty: the game's name
    std::string subtitle;
    std::string logo;              // image replacing the title
    std::string backgroundImage;
    std::string backgroundScene;   // a live 3D scene behind the menu
    std::string music;
    std::vector<MenuButton> buttons;
    std::string footer;
};

struct StartupSettings {
    bool enabled = false;
    std::vector<SplashScreen> splashes;
    bool showZorvanSplash = true;  // the engine's splash after the game's logos
    std::string introScene;
    bool introSkippable = true;
    std::string firstLevel;        // empty: the project's start scene
    MainMenu mainMenu;
    bool pauseEnabled = true;
    std::string pauseTitle = "Pause";
    std::vector<MenuButton> pauseButtons;
    std::string loadingImage;
    std::string loadingText = "Chargement…";
    float loadingMinSeconds = 0.6f;
    std::vector<std::string> loadingTips;
    uint8_t layout = 0;            // 0 left, 1 centre, 2 right
    Vec3 accent{0.33f, 0.62f, 1.0f};
    Vec3 textColor{1, 1, 1};
    float dim = 0.35f;
    float buttonScale = 1.0f;
    std::string hoverSound;
    std::string clickSound;
    std::string font;              // .ttf or .otf
    std::string credits;           // one line per role
    bool settingsGraphics = true;
    bool settingsAudio = true;
    bool settingsControls = true;
    float fadeSeconds = 0.5f;
    std::vector<InputAction> actions;
};

// The ready-made start-up: enabled, default buttons, tips and the nine actions.
StartupSettings defaultStartupSettings();
// Reads a "startup" object over settings; absent keys take the reader defaults.
void readStartupSettings(const nlohmann::json& object, StartupSettings& settings, JsonReader& reader);
nlohmann::json writeStartupSettings(const StartupSettings& settings);

}  // namespace zv

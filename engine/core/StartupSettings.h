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

// What a menu button does when pressed.
enum class MenuAction : uint8_t {
    PlayFirstLevel = 0,  // "Jouer (premier niveau)"
    Continue = 1,        // "Continuer (sauvegarde)"
    OpenScene = 2,       // "Ouvrir une scène" (target: scene path)
    Settings = 3,
    Credits = 4,
    Resume = 5,
    MainMenu = 6,
    Quit = 7,
    LuaFunction = 8,     // target: Lua function name
    Host = 9,
    Join = 10,
};
constexpr int kMenuActionCount = 11;

struct MenuButton {
    std::string label = "Jouer";   // translated when drawn
    MenuAction action = MenuAction::PlayFirstLevel;
    std::string target;            // scene path (OpenScene) or Lua function (LuaFunction)
};

// The editor's name of a button action; "?" for any other value.
const char* menuActionName(int action);
inline const char* menuActionName(MenuAction action) { return menuActionName(static_cast<int>(action)); }

struct InputAction {
    std::string name;              // used by scripts
    std::string label;             // shown to the player
    std::vector<std::string> keys; // input names
};

struct MainMenuSettings {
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

struct PauseMenuSettings {
    bool enabled = true;
    std::string title = "Pause";
    std::vector<MenuButton> buttons;
};

struct LoadingScreenSettings {
    std::string image;
    std::string text = "Chargement…";
    float minSeconds = 0.6f;       // shortest display time
    std::vector<std::string> tips; // one shown at random
};

struct MenuStyle {
    uint8_t layout = 0;            // 0 left, 1 centre, 2 right
    Vec3 accent{0.33f, 0.62f, 1.0f};
    Vec3 text{1, 1, 1};
    float dim = 0.35f;             // darkening of the backdrop
    float buttonScale = 1.0f;
    std::string hoverSound;
    std::string clickSound;
    std::string font;              // .ttf or .otf
};

// Which pages the player's settings screen shows.
struct SettingsPages {
    bool graphics = true;
    bool audio = true;
    bool controls = true;
};

struct StartupSettings {
    bool enabled = false;
    std::vector<SplashScreen> splashes;
    bool showZorvanSplash = true;  // the engine's splash after the game's logos
    std::string introScene;
    bool introSkippable = true;
    std::string firstLevel;        // empty: the project's start scene
    MainMenuSettings mainMenu;
    PauseMenuSettings pauseMenu;
    LoadingScreenSettings loading;
    MenuStyle style;
    std::string credits;           // one line per role
    SettingsPages settings;
    float fadeSeconds = 0.5f;
    std::vector<InputAction> actions;

    // The first action with exactly this name, or nullptr.
    InputAction* findAction(const std::string& name);
    const InputAction* findAction(const std::string& name) const;
};

// The ready-made start-up: enabled, default buttons, tips and the nine actions.
StartupSettings defaultStartupSettings();
// Reads a "startup" object over settings; absent keys take the reader defaults.
// Never rejects the section: wrong kinds warn through reader and keep defaults.
void readStartupSettings(const nlohmann::json& section, StartupSettings& out, JsonReader& reader);
void readStartupSettings(const nlohmann::json& section, StartupSettings& out);
// Every field, whatever its value: nothing is left out for equalling a default.
nlohmann::json writeStartupSettings(const StartupSettings& settings);

// The buttons of a menu object's array member; the defaults when the member
// is absent or not an array (an empty array gives no buttons).
std::vector<MenuButton> readMenuButtons(const nlohmann::json& object, const char* key,
                                        const std::vector<MenuButton>& defaults, JsonReader& reader);
nlohmann::json writeMenuButtons(const std::vector<MenuButton>& buttons);

}  // namespace zv

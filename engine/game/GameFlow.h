#pragma once
// How a game runs from its command line to its menus: splash screens, main
// menu, pause, loading screens, saves and the player's settings.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/NetAddress.h"
#include "core/RenderSettings.h"
#include "gameplay/Cinematics.h"
#include "platform/InputBindings.h"
#include "ui/Localization.h"
#include "ui/PlayerSettings.h"

struct ImDrawList;
struct ImFont;

namespace zv {

struct InputState;
struct MenuButton;
struct ProjectSettings;
class UiSystem;
class World;

enum class GameFlowState : uint8_t { Off = 0, Splash, Intro, MainMenu, InGame };
enum class MenuOverlay : uint8_t { None = 0, SettingsScreen, CreditsScreen, JoinScreen };
enum class TransitionPhase : uint8_t { Idle = 0, FadingOut, Black, FadingIn };

// What the flow reaches of the engine. References are to objects that live as
// long as the flow; each function may stay empty, and the flow then does without.
struct GameFlowContext {
    GameFlowContext(ProjectSettings& p, World& w, RenderSettings& r, UiSystem* u)
        : project(p), world(w), renderSettings(r), ui(u) {}
    ProjectSettings& project;
    World& world;
    RenderSettings& renderSettings;
    UiSystem* ui = nullptr;

    std::function<std::filesystem::path(const std::string&)> resolvePath;
    // Loads a scene for the game; its screens open unless it is only the menu's backdrop.
    std::function<bool(const std::filesystem::path&, bool openScreens)> loadGameScene;
    std::function<bool()> playing;
    std::function<void()> stopPlay;
    std::function<void()> requestQuit;
    std::function<bool()> cursorLocked;
    std::function<void(bool)> setCursorLocked;
    std::function<bool()> editorMode;  // running as the editor
    std::function<bool()> guiWantsMouse;
    std::function<const InputState*()> input;
    std::function<bool()> windowFocused;
    std::function<bool()> windowHeadless;
    std::function<bool()> windowFullscreen;
    std::function<void(bool)> setWindowFullscreen;
    std::function<bool()> vsync;
    std::function<void(bool)> setVsync;
    // Sound: groups 0 effects, 1 music, 2 interface.
    std::function<void(const std::string& path, float volume, float pitch, int group)> playSound;
    std::function<void(const std::string& path, float volume, float fadeSeconds)> playMusic;
    std::function<void(bool)> setAudioPaused;
    std::function<void(float)> setMasterVolume;
    std::function<void(int group, float volume)> setGroupVolume;
    std::function<bool(const std::string&)> hasScriptFunction;
    std::function<bool(const std::string&)> callScriptFunction;
    // Multiplayer: true when the game was opened; the error text otherwise.
    std::function<bool(const std::string& nickname, std::string& error)> hostGame;
    std::function<void()> startDiscovery;
    std::function<void()> stopDiscovery;
    // What the join screen and the host's banner show of the network.
    struct NetworkStatus {
        bool connecting = false;       // a join is under way
        bool hostingViaRelay = false;  // this game hosts through the project's relay
        std::string joinCode;          // the relay's code for this game; empty until it comes
        std::string error;             // the last failure, shown on the join screen
        struct FoundGame {
            std::string name, address;
            uint16_t port = 0;
            uint32_t players = 0, maxPlayers = 0;
        };
        std::vector<FoundGame> games;  // found on the local network
    };
    std::function<NetworkStatus()> networkStatus;
    std::function<void(const std::string& playerName, const std::string& host, uint16_t port)> joinGame;
    std::function<void(const std::string& playerName, const std::string& relayHost, uint16_t relayPort,
                       const std::string& code)>
        joinGameByCode;
    std::function<void()> leaveGame;
    // Drawing: the GUI's regular and large fonts, the editor's game view when
    // it shows one, and images as GUI textures (id 0 when none).
    std::function<void(ImFont*& regular, ImFont*& title)> fonts;
    std::function<bool(float& x, float& y, float& w, float& h)> gameViewport;
    std::function<uint64_t(const std::string& path, uint32_t& width, uint32_t& height)> guiImage;
};

class GameFlow {
public:
    explicit GameFlow(GameFlowContext context);

    // Reads the player's settings (defaults when absent) and the translations.
    void loadSettings();
    // Writes the player's settings; a failure is logged, the values stay in memory.
    void saveSettings();
    void applySettings();
    // The scene's render values become the base the player's choices apply over.
    void captureSceneSettings();
    // Reads "langues/textes.csv" and chooses the language: the player's, the
    // locale's, the table's first, else French.
    void loadTranslations();
    void setLanguage(const std::string& code);
    // The user's folder of this game; empty when the system names none.
    // Under the self-test it lies in a temporary folder (gameDataFolder).
    std::filesystem::path userDataDir() const;
    // The same under the player's real data folder: crash reports go there always.
    std::filesystem::path lastingUserDataDir() const;

    void start(bool wholeGame);
    void stop();
    void update(float dt);
    void draw();
    // Gameplay time advances: in game, not paused, not loading.
    bool isGameRunning() const;
    bool isInMenu() const;
    bool menuShown() const;

    void startGame();
    void continueGame();
    void goToMainMenu();
    void loadScene(const std::string& path, bool showLoading);
    void hostGame();
    void enterHostScene(const std::string& scenePath);
    // The editor stops play; a game ends.
    void quit();
    void setPaused(bool paused);
    void openSettings();
    void runMenuAction(const MenuButton& button);
    void playUiSound(int which);
    // An image for menus and documents as a GUI texture id; 0 when none.
    uint64_t uiTexture(const std::string& path, uint32_t& width, uint32_t& height);

    PlayerSettings settings;
    InputBindings bindings;
    CinematicPlayer cinematics;
    Localization translations;

    GameFlowState state = GameFlowState::Off;
    bool paused = false;
    bool menuBackdropFrozen = false;
    MenuOverlay overlay = MenuOverlay::None;
    bool wholeGame = false;
    int32_t splashIndex = -1;
    float splashTime = 0;
    float introTime = 0;
    TransitionPhase transitionPhase = TransitionPhase::Idle;
    std::function<void()> pendingAction;
    float transitionFade = 0;
    float blackTime = 0;
    bool showLoading = false;
    std::string loadingTip;
    std::string rebindAction;
    int32_t rebindSlot = 0;
    std::string joinAddress;
    float creditsTime = 0;
    float menuTime = 0;
    int32_t menuSelection = 0;
    int32_t pauseSelection = 0;
    int32_t settingsPage = 0;
    float buttonHighlight[16] = {};
    std::string joinCode;

    // Base render values of the scene being played.
    float baseExposure = 1.0f;
    float baseShadowDistance = 120.0f;
    bool baseShadows = true;
    bool baseSsao = true;
    float baseRenderScale = 0;
    uint32_t baseColorBlind = 0;
    float baseMotionBlur = 0;
    bool baseDepthOfField = false;

private:
    std::filesystem::path userDataDirIn(const std::filesystem::path& base) const;
    struct View {
        float x, y, w, h, s;
    };
    View view() const;
    struct Fonts {
        ImFont* regular;
        ImFont* title;
    };
    // The GUI's regular and large fonts, the current font standing in for either.
    Fonts guiFonts() const;
    void drawSplash(ImDrawList* dl, const View& v);
    void drawEngineSplash(ImDrawList* dl, const View& v, float alpha);
    void drawMainMenu(ImDrawList* dl, const View& v);
    void drawPauseMenu(ImDrawList* dl, const View& v);
    void drawSettings(ImDrawList* dl, const View& v);
    void drawCredits(ImDrawList* dl, const View& v);
    void drawJoinScreen(ImDrawList* dl, const View& v);
    void drawHostBanner(ImDrawList* dl, const View& v);
    // The panel of the join and settings screens: its frame and title (returns the regular font),
    // and its "Retour" button's click.
    ImFont* drawPanel(ImDrawList* dl, float px, float py, float pw, float ph, float s, const char* title);
    bool panelBackButton(ImDrawList* dl, float px, float py, float pw, float ph, float s, const char* id);
    void drawLoadingScreen(ImDrawList* dl, const View& v);
    void drawImage(ImDrawList* dl, const std::string& path, float x, float y, float w, float h, float alpha,
                   bool contain, float scale);
    int menuButtonList(ImDrawList* dl, float x, float y, float w, float h, const std::vector<MenuButton>& buttons,
                       int32_t& selection, bool centred);
    void nextSplash();
    void enterMainMenu();
    void beginTransition(std::function<void()> action, bool withLoading);
    void openScene(const std::string& path, bool openScreens = true);
    void playFirstLevel();
    void resumeGameAudioAndCursor();
    void lockCursorIfGame();
    int splashCount() const;
    bool pressed(int key) const;
    bool padPressed(uint16_t button) const;
    bool anyConfirmPressed() const;

    GameFlowContext m_ctx;
    float m_frameDt = 0;
    double m_clock = 0;
    struct CachedImage {
        uint64_t id = 0;
        uint32_t width = 1, height = 1;
    };
    std::unordered_map<std::string, CachedImage> m_images;
    std::mt19937 m_random{std::random_device{}()};
};


// Queues the textures of the models and images a scene file names, so they
// decode while the loading screen shows.
void prefetchSceneAssets(const std::function<std::filesystem::path(const std::string&)>& resolvePath,
                         const std::string& scenePath);
// The asset paths the scan would queue, in file order: models first flagged.
struct ScannedAsset {
    std::string path;
    bool model = false;
};
std::vector<ScannedAsset> scanSceneAssets(std::string_view text);

}  // namespace zv

/*
 * Runs a play session from splash screens through intro and main menu to the game, and applies the
 * player's settings on top of each scene's own. update() is the per-frame driver: it advances the
 * fade, then handles input for the current state. A change of scene is normally handed to
 * beginTransition as an action, which update() runs once the screen is black; enterHostScene alone
 * loads at once. captureSceneSettings keeps the scene's render values as a base, and applySettings
 * combines that base with the player's choices. Host callbacks are tested before use, so a missing
 * one only loses its effect.
 */
#include "game/GameFlow.h"

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "assets/TexturePipeline.h"
#include "assets/TexturePrefetch.h"
#include "core/Files.h"
#include "core/JsonRead.h"
#include "core/Log.h"
#include "core/ProjectSettings.h"
#include "core/StartupSettings.h"
#include "platform/InputNames.h"
#include "platform/InputState.h"
#include "platform/UserFolder.h"
#include "ui/UiSystem.h"
#include "ui/UiText.h"

namespace zv {

namespace {
constexpr const char* kSettingsFile = "parametres.json";
// Shadow distance factors of the quality levels: none, half, the scene's, 1.6 times.
constexpr float kQualityShadowFactor[4] = {0.0f, 0.5f, 1.0f, 1.6f};

// True when there is a file to load: one that is there and still fails to
// load was refused by the scene reader, which said why.
bool sceneFileThere(const std::filesystem::path& file) {
    // The error_code overload keeps exists() from throwing; a path that cannot be queried counts
    // as not there, so the caller logs it as not found.
    std::error_code ec;
    return !file.empty() && std::filesystem::exists(file, ec);
}
}  // namespace

// The hooks capture this, so they hold only while this object stays at the same address. They test
// m_ctx at call time rather than here, and the two scene hooks go through the same fade as the
// menus do.
GameFlow::GameFlow(GameFlowContext context) : m_ctx(std::move(context)) {
    cinematics.hooks.playSound = [this](const std::string& p, float v, float pitch, int g) {
        if (m_ctx.playSound) m_ctx.playSound(p, v, pitch, g);
    };
    cinematics.hooks.playMusic = [this](const std::string& p, float v, float fade) {
        if (m_ctx.playMusic) m_ctx.playMusic(p, v, fade);
    };
    cinematics.hooks.callFunction = [this](const std::string& f) {
        if (m_ctx.callScriptFunction) m_ctx.callScriptFunction(f);
    };
    cinematics.hooks.loadScene = [this](const std::string& scene) { loadScene(scene, true); };
    cinematics.hooks.goToMainMenu = [this] { goToMainMenu(); };
}

// --- settings --------------------------------------------------------------

void GameFlow::loadSettings() {
    // Order matters: the defaults come first, then the file over them, and only then the bindings,
    // the language and applySettings, which all read settings. Without a readable file vsync takes
    // what the window uses now, so applySettings has nothing to switch.
    m_images.clear();
    settings = PlayerSettings{};
    settings.fullscreen = m_ctx.project.fullscreen;
    const std::filesystem::path dir = userDataDir();
    if (dir.empty() || !settings.load(dir / kSettingsFile)) settings.vsync = m_ctx.vsync ? m_ctx.vsync() : true;
    bindings.rebuild(m_ctx.project.startup.actions, settings.bindings);
    loadTranslations();
    applySettings();
}

// Without a user folder nothing is written: the bare file name then serves only to complete the
// warning.
void GameFlow::saveSettings() {
    const std::filesystem::path dir = userDataDir();
    const std::filesystem::path path = dir.empty() ? std::filesystem::path(kSettingsFile) : dir / kSettingsFile;
    if (dir.empty() || !settings.save(path)) log(LogLevel::Warn, "Paramètres non enregistrés : {}", pathToUtf8(path));
}

// Can be called at any time: volumes, window mode and vsync are set even outside play, and the
// last two only when they differ from the current state. Render settings are always computed from
// the base values, never from their own last result, so repeated calls do not accumulate.
void GameFlow::applySettings() {
    if (m_ctx.setMasterVolume) m_ctx.setMasterVolume(settings.masterVolume);
    if (m_ctx.setGroupVolume) {
        m_ctx.setGroupVolume(1, settings.musicVolume);
        m_ctx.setGroupVolume(0, settings.effectsVolume);
        m_ctx.setGroupVolume(2, settings.interfaceVolume);
    }
    const bool headless = m_ctx.windowHeadless && m_ctx.windowHeadless();
    if (!headless && m_ctx.windowFullscreen && m_ctx.setWindowFullscreen &&
        m_ctx.windowFullscreen() != settings.fullscreen)
        m_ctx.setWindowFullscreen(settings.fullscreen);
    if (m_ctx.vsync && m_ctx.setVsync && m_ctx.vsync() != settings.vsync) m_ctx.setVsync(settings.vsync);
    // Outside play the render settings stay untouched, since the base values below are those taken
    // by captureSceneSettings when play started or a scene was opened.
    if (!(m_ctx.playing && m_ctx.playing())) return;
    RenderSettings& r = m_ctx.renderSettings;
    // Clamped because it indexes a table of four. With a scene shadow distance of 60, quality 0
    // turns shadows off, 1 gives 30, 2 gives 60 and 3 gives 96; ambient occlusion needs 2 or more.
    // Quality can only switch off what the scene has on, never add shadows to a scene without
    // them.
    const unsigned q = std::min<unsigned>(settings.quality, 3);
    r.shadows = baseShadows && q >= 1;
    r.shadowDistance = kQualityShadowFactor[q] * baseShadowDistance;
    r.ssao = baseSsao && q >= 2;
    r.exposure = baseExposure * settings.brightness;
    // The lower scale wins: a scene at 0.8 stays at 0.8 for a player who chose 1.0, and drops to
    // 0.5 for one who chose 0.5.
    r.renderScale = std::min(baseRenderScale, settings.renderScale);
    // A player's colour mode replaces the scene's; 0 means no choice and keeps the scene's.
    r.colorblindMode = static_cast<int32_t>(settings.colorBlind != 0 ? settings.colorBlind : baseColorBlind);
    r.motionBlur = settings.reduceMotion ? 0.0f : baseMotionBlur;
    r.depthOfField = settings.reduceMotion ? false : baseDepthOfField;
}

// Expects the render settings to hold the scene's own values, because applySettings writes its
// results into the same struct. With exposure 1.0 and brightness 1.2 the result is 1.2; capturing
// again without a load in between would take 1.2 as the base and give 1.44.
void GameFlow::captureSceneSettings() {
    const RenderSettings& r = m_ctx.renderSettings;
    baseExposure = r.exposure;
    baseShadowDistance = r.shadowDistance;
    baseShadows = r.shadows;
    baseSsao = r.ssao;
    baseRenderScale = r.renderScale;
    // A negative mode becomes 0 before the conversion to unsigned, where -1 would turn into a huge
    // value.
    baseColorBlind = static_cast<uint32_t>(std::max(r.colorblindMode, 0));
    baseMotionBlur = r.motionBlur;
    baseDepthOfField = r.depthOfField;
    // A running cinematic belongs to the scene being left, so it ends before the new settings are
    // applied.
    cinematics.stop();
    applySettings();
}

// Picks the first code the table offers: the player's choice, then the system language, then the
// table's first code, with French when there is none. The result is not written to
// settings.language, so a player who never chose keeps following the system.
void GameFlow::loadTranslations() {
    translations.loadCsv(m_ctx.resolvePath ? m_ctx.resolvePath("langues/textes.csv") : "langues/textes.csv");
    const std::vector<std::string> offered = translations.languages();
    auto offers = [&](const std::string& code) {
        return !code.empty() && std::find(offered.begin(), offered.end(), code) != offered.end();
    };
    std::string code = settings.language;
    if (!offers(code)) code = userLocaleLanguage();
    if (!offers(code)) code = !translations.codes.empty() ? translations.codes[0] : std::string("fr");
    translations.setLanguage(code);
    log(LogLevel::Info, "Langue : {}", translations.current);
}

// Records the choice in memory only; saveSettings writes it to disk. The script is told after the
// switch, so on_language already reads the new texts.
void GameFlow::setLanguage(const std::string& code) {
    settings.language = code;
    translations.setLanguage(code);
    if (m_ctx.hasScriptFunction && m_ctx.hasScriptFunction("on_language") && m_ctx.callScriptFunction)
        m_ctx.callScriptFunction("on_language");
}

std::filesystem::path GameFlow::userDataDir() const { return userDataDirIn(gameDataFolder()); }

std::filesystem::path GameFlow::lastingUserDataDir() const { return userDataDirIn(roamingAppDataFolder()); }

// An empty base gives an empty path, which callers read as having no user folder. Otherwise the
// folder is named after the project, cleaned into a valid file name, or after a fixed name when
// there is no project.
std::filesystem::path GameFlow::userDataDirIn(const std::filesystem::path& base) const {
    if (base.empty()) return {};
    const std::string name = m_ctx.project.present ? m_ctx.project.name : "Zorvan";
    return base / pathFromUtf8(sanitizeFileName(name));
}

// --- states ----------------------------------------------------------------

void GameFlow::start(bool whole) {
    // Resets what an earlier session may have left before anything new begins. With whole false,
    // or with the startup sequence disabled, play goes straight to InGame with the scene already
    // loaded.
    paused = false;
    overlay = MenuOverlay::None;
    transitionPhase = TransitionPhase::Idle;
    transitionFade = 0;
    pendingAction = nullptr;
    wholeGame = whole;
    bindings.rebuild(m_ctx.project.startup.actions, settings.bindings);
    captureSceneSettings();
    if (wholeGame && m_ctx.project.startup.enabled) {
        state = GameFlowState::Splash;
        // One before the first, because nextSplash increments before it looks. A project without
        // splashes therefore moves on at once.
        splashIndex = -1;
        if (m_ctx.setCursorLocked) m_ctx.setCursorLocked(false);
        nextSplash();
        return;
    }
    state = GameFlowState::InGame;
    resumeGameAudioAndCursor();
}

// Dropping the pending action matters: a fade cut short here must not load its scene in a later
// session. Audio is unpaused in case play ended from the pause menu.
void GameFlow::stop() {
    state = GameFlowState::Off;
    paused = false;
    overlay = MenuOverlay::None;
    transitionPhase = TransitionPhase::Idle;
    transitionFade = 0;
    pendingAction = nullptr;
    showLoading = false;
    rebindAction.clear();
    cinematics.stop();
    if (m_ctx.setAudioPaused) m_ctx.setAudioPaused(false);
    if (m_ctx.playMusic) m_ctx.playMusic("", 1.0f, 0.2f);
}

void GameFlow::lockCursorIfGame() {
    const bool editor = m_ctx.editorMode && m_ctx.editorMode();
    if (m_ctx.project.lockCursor && !editor && m_ctx.setCursorLocked) m_ctx.setCursorLocked(true);
}

void GameFlow::resumeGameAudioAndCursor() {
    paused = false;
    overlay = MenuOverlay::None;
    if (m_ctx.setAudioPaused) m_ctx.setAudioPaused(false);
    lockCursorIfGame();
}

// The project's splashes take indices 0 to size - 1 and the engine's own, when shown, comes last:
// with two project splashes it is index 2 and the count is 3.
int GameFlow::splashCount() const {
    const StartupSettings& s = m_ctx.project.startup;
    return static_cast<int>(s.splashes.size()) + (s.showZorvanSplash ? 1 : 0);
}

// Past the last splash it starts the transition to the intro, the main menu or the first level, in
// that order of preference. The state stays Splash until that action runs; update() does not call
// this again meanwhile because it waits for Idle.
void GameFlow::nextSplash() {
    ++splashIndex;
    splashTime = 0;
    if (splashIndex < splashCount()) return;
    const StartupSettings& s = m_ctx.project.startup;
    if (!s.introScene.empty()) {
        beginTransition(
            [this] {
                openScene(m_ctx.project.startup.introScene);
                state = GameFlowState::Intro;
                introTime = 0;
            },
            false);
    } else if (s.mainMenu.enabled) {
        goToMainMenu();
    } else {
        beginTransition([this] { playFirstLevel(); }, true);
    }
}

// Accepts work in Idle and FadingIn. From FadingIn the fade climbs again from its current level,
// without a jump. A refused request is dropped silently, and since actions run during Black, a
// transition requested from inside one is refused too: actions call openScene directly instead.
void GameFlow::beginTransition(std::function<void()> action, bool withLoading) {
    // Work that has not been done yet is never replaced or stacked.
    if (transitionPhase == TransitionPhase::FadingOut || transitionPhase == TransitionPhase::Black) return;
    pendingAction = std::move(action);
    showLoading = withLoading;
    transitionPhase = TransitionPhase::FadingOut;
    blackTime = 0;
    const std::vector<std::string>& tips = m_ctx.project.startup.loading.tips;
    // The empty case is tested first because size() - 1 would wrap around to the largest size_t.
    loadingTip = tips.empty() ? std::string()
                              : tips[std::uniform_int_distribution<size_t>(0, tips.size() - 1)(m_random)];
}

// The loading screen appears only when coming from the game to a backdrop that needs a scene load;
// a plain image needs none. Without a main menu this starts the first level over.
void GameFlow::goToMainMenu() {
    const StartupSettings& s = m_ctx.project.startup;
    if (s.enabled && s.mainMenu.enabled) {
        const bool plainImage = s.mainMenu.backgroundScene.empty() && !s.mainMenu.backgroundImage.empty();
        beginTransition([this] { enterMainMenu(); }, state == GameFlowState::InGame && !plainImage);
    } else {
        beginTransition([this] { playFirstLevel(); }, true);
    }
}

// Runs as a transition action, behind the black screen. A background scene keeps running, while an
// image or the first level used as backdrop is frozen; isGameRunning reads that from
// menuBackdropFrozen.
void GameFlow::enterMainMenu() {
    const StartupSettings& s = m_ctx.project.startup;
    state = GameFlowState::MainMenu;
    paused = false;
    overlay = MenuOverlay::None;
    menuTime = 0;
    menuSelection = 0;
    if (m_ctx.setAudioPaused) m_ctx.setAudioPaused(false);
    if (m_ctx.setCursorLocked) m_ctx.setCursorLocked(false);
    // The backdrop's screens stay closed: they would draw under the menu, and
    // open when the game loads its scene.
    if (!s.mainMenu.backgroundScene.empty()) {
        openScene(s.mainMenu.backgroundScene, false);
        menuBackdropFrozen = false;
    } else if (!s.mainMenu.backgroundImage.empty()) {
        menuBackdropFrozen = true;
    } else {
        // With neither backdrop configured, the level the game would start with is loaded and
        // shown still. An empty path skips the load and the message.
        const std::string& scene = s.firstLevel.empty() ? m_ctx.project.startScene : s.firstLevel;
        const std::filesystem::path file = m_ctx.resolvePath ? m_ctx.resolvePath(scene) : pathFromUtf8(scene);
        if (!scene.empty() && (file.empty() || !m_ctx.loadGameScene || !m_ctx.loadGameScene(file, false)) &&
            !sceneFileThere(file))
            log(LogLevel::Error, "Scène introuvable : {}", scene);
        captureSceneSettings();
        menuBackdropFrozen = true;
    }
    if (m_ctx.playMusic) m_ctx.playMusic(s.mainMenu.music, 1.0f, 1.0f);
}

// Falls back to the project's start scene when no first level is set. The pause and overlay are
// cleared after the load, so the game starts with audio running.
void GameFlow::playFirstLevel() {
    if (m_ctx.playMusic) m_ctx.playMusic("", 1.0f, 0.5f);
    const StartupSettings& s = m_ctx.project.startup;
    openScene(s.firstLevel.empty() ? m_ctx.project.startScene : s.firstLevel);
    state = GameFlowState::InGame;
    resumeGameAudioAndCursor();
}

void GameFlow::startGame() {
    beginTransition([this] { playFirstLevel(); }, true);
}

// Tries three things in order: the script's on_continue, which takes over entirely when it exists,
// then the scene named in the saved game, then a new game. A missing save goes to the new game
// without a message; an unreadable one or a refused scene is logged first.
void GameFlow::continueGame() {
    if (m_ctx.hasScriptFunction && m_ctx.hasScriptFunction("on_continue")) {
        if (m_ctx.callScriptFunction) m_ctx.callScriptFunction("on_continue");
        return;
    }
    const std::filesystem::path dir = userDataDir();
    const std::filesystem::path save = dir.empty() ? std::filesystem::path() : dir / "sauvegardes" / "partie.json";
    const std::optional<std::string> text = save.empty() ? std::nullopt : readTextFile(save);
    if (text) {
        // With exceptions off, malformed text yields a discarded value instead of throwing; it is
        // not an object, so it takes the unreadable branch. The is_object test must come before
        // the iterator comparison and dereference.
        const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
        const auto scene = j.is_object() ? j.find("scene") : j.end();
        if (j.is_object() && scene != j.end() && scene->is_string()) {
            const std::string path = scene->get<std::string>();
            // A save is outside input: its scene must be an asset of this game.
            if (isSafeAssetPath(path) && (!m_ctx.resolvePath || !m_ctx.resolvePath(path).empty())) {
                if (m_ctx.playMusic) m_ctx.playMusic("", 1.0f, 0.5f);
                loadScene(path, true);
                return;
            }
            log(LogLevel::Warn, "Continuer : scène « {} » refusée, nouvelle partie", path);
        } else {
            log(LogLevel::Warn, "Continuer : sauvegarde illisible, nouvelle partie : {}", pathToUtf8(save));
        }
    }
    startGame();
}

// Warming starts before the fade so that file work overlaps it, and only from Idle, when the
// request is sure to be accepted. The path is captured by value because the action runs some
// frames later, when the caller's string may be gone.
void GameFlow::loadScene(const std::string& path, bool withLoading) {
    if (withLoading && transitionPhase == TransitionPhase::Idle) prefetchSceneAssets(m_ctx.resolvePath, path);
    beginTransition(
        [this, path] {
            openScene(path);
            if (state != GameFlowState::InGame) {
                state = GameFlowState::InGame;
                resumeGameAudioAndCursor();
            }
        },
        withLoading);
}

// Does nothing for an empty path. The not-found message is kept for files that really are absent,
// as a refused file has already been explained by the reader. It has no fade of its own, so
// callers run it inside a transition.
void GameFlow::openScene(const std::string& path, bool openScreens) {
    if (path.empty()) return;
    const std::filesystem::path file = m_ctx.resolvePath ? m_ctx.resolvePath(path) : pathFromUtf8(path);
    if ((file.empty() || !m_ctx.loadGameScene || !m_ctx.loadGameScene(file, openScreens)) && !sceneFileThere(file))
        log(LogLevel::Error, "Scène introuvable : {}", path);
    captureSceneSettings();
}

// The session must be open before the transition starts; on failure the player stays in the menu
// and only the log tells why.
void GameFlow::hostGame() {
    std::string error;
    if (m_ctx.hostGame && m_ctx.hostGame(settings.nickname.empty() ? "Hôte" : settings.nickname, error)) {
        beginTransition([this] { playFirstLevel(); }, true);
        return;
    }
    log(LogLevel::Error, "Multijoueur : {}", m_ctx.hostGame ? error : "Réseau indisponible");
}

// Loads at once, without a fade, and on success ends any transition in progress. On failure the
// state and the fade stay as they were, but the overlay is closed and discovery stopped either
// way.
void GameFlow::enterHostScene(const std::string& scenePath) {
    overlay = MenuOverlay::None;
    if (m_ctx.stopDiscovery) m_ctx.stopDiscovery();
    if (scenePath.empty()) return;
    const std::filesystem::path file = m_ctx.resolvePath ? m_ctx.resolvePath(scenePath) : pathFromUtf8(scenePath);
    if (!file.empty() && m_ctx.loadGameScene && m_ctx.loadGameScene(file, true)) {
        state = GameFlowState::InGame;
        paused = false;
        menuBackdropFrozen = false;
        transitionFade = 0;
        transitionPhase = TransitionPhase::Idle;
        return;
    }
    if (sceneFileThere(file))
        log(LogLevel::Error, "Multijoueur : scène de l'hôte illisible : {}", scenePath);
    else
        log(LogLevel::Error, "Multijoueur : scène de l'hôte introuvable dans ce jeu : {}", scenePath);
}

// In the editor this ends the play session and leaves the application open.
void GameFlow::quit() {
    if (m_ctx.editorMode && m_ctx.editorMode()) {
        if (m_ctx.stopPlay) m_ctx.stopPlay();
    } else if (m_ctx.requestQuit) {
        m_ctx.requestQuit();
    }
}

// Ignored outside the game and when nothing changes, so callers need not check. Any overlay closes
// both ways, and on resume the cursor is locked again only as lockCursorIfGame allows.
void GameFlow::setPaused(bool p) {
    if (state != GameFlowState::InGame || p == paused) return;
    paused = p;
    overlay = MenuOverlay::None;
    pauseSelection = 0;
    if (m_ctx.setAudioPaused) m_ctx.setAudioPaused(p);
    if (p) {
        if (m_ctx.setCursorLocked) m_ctx.setCursorLocked(false);
    } else {
        lockCursorIfGame();
    }
}

void GameFlow::openSettings() {
    overlay = MenuOverlay::SettingsScreen;
    settingsPage = 0;
    rebindAction.clear();
}

// 0 plays the hover sound and any other value the click sound; an empty path in the style means
// silence.
void GameFlow::playUiSound(int which) {
    const MenuStyle& style = m_ctx.project.startup.style;
    const std::string& path = which == 0 ? style.hoverSound : style.clickSound;
    if (!path.empty() && m_ctx.playSound) m_ctx.playSound(path, 1.0f, 1.0f, 2);
}

void GameFlow::runMenuAction(const MenuButton& button) {
    playUiSound(1);
    switch (button.action) {
    case MenuAction::PlayFirstLevel: startGame(); break;
    case MenuAction::Continue: continueGame(); break;
    case MenuAction::OpenScene:
        if (m_ctx.playMusic) m_ctx.playMusic("", 1.0f, 0.5f);
        loadScene(button.target, true);
        break;
    case MenuAction::Settings: openSettings(); break;
    case MenuAction::Credits:
        overlay = MenuOverlay::CreditsScreen;
        creditsTime = 0;
        break;
    case MenuAction::Resume: setPaused(false); break;
    case MenuAction::MainMenu: goToMainMenu(); break;
    case MenuAction::Quit: quit(); break;
    case MenuAction::LuaFunction:
        // A missing callback and a function the script does not have lead to the same warning.
        if (!m_ctx.callScriptFunction || !m_ctx.callScriptFunction(button.target))
            log(LogLevel::Warn, "Bouton « {} » : fonction Lua « {} » introuvable", button.label, button.target);
        break;
    case MenuAction::Host: hostGame(); break;
    case MenuAction::Join:
        overlay = MenuOverlay::JoinScreen;
        // The field starts from the last address used, or from a partial one for the player to
        // complete. Discovery runs while the screen is open; leaving it with the back key in the
        // main menu or entering the host's scene stops it.
        joinAddress = settings.lastAddress.empty() ? "192.168.1." : settings.lastAddress;
        if (m_ctx.startDiscovery) m_ctx.startDiscovery();
        break;
    }
}

// --- queries ---------------------------------------------------------------

bool GameFlow::isGameRunning() const {
    // Tells whether the simulation should advance. It stands still behind a black loading screen,
    // so a freshly loaded scene does not play unseen. Intro falls in the default case and runs, as
    // its cinematic has to progress.
    if (!(m_ctx.playing && m_ctx.playing())) return false;
    if (transitionPhase == TransitionPhase::Black && showLoading) return false;
    switch (state) {
    case GameFlowState::Splash: return false;
    case GameFlowState::MainMenu: return !menuBackdropFrozen;
    case GameFlowState::InGame: return !paused && !(m_ctx.ui && m_ctx.ui->anyPausingScreen());
    default: return true;
    }
}

// Wider than menuShown: it also counts the game's own screens that need the cursor, which are
// drawn by the UI system and not by this menu.
bool GameFlow::isInMenu() const {
    if (state == GameFlowState::Splash || state == GameFlowState::MainMenu) return true;
    return state == GameFlowState::InGame &&
           (paused || overlay != MenuOverlay::None || (m_ctx.ui && m_ctx.ui->anyCursorScreen()));
}

bool GameFlow::menuShown() const {
    if (state == GameFlowState::Splash || state == GameFlowState::MainMenu) return true;
    return state == GameFlowState::InGame && (paused || overlay != MenuOverlay::None);
}

// --- per frame -------------------------------------------------------------

bool GameFlow::pressed(int key) const {
    // True only in the frame the key goes down, so holding it does not repeat. Without input, or
    // with an index outside the key table, the answer is no.
    const InputState* in = m_ctx.input ? m_ctx.input() : nullptr;
    return in && key >= 0 && static_cast<size_t>(key) < kKeyCount && in->keys[key] && !in->prevKeys[key];
}

bool GameFlow::padPressed(uint16_t button) const {
    const InputState* in = m_ctx.input ? m_ctx.input() : nullptr;
    return in && (in->gamepad.buttons & button) && !(in->prevGamepadButtons & button);
}

bool GameFlow::anyConfirmPressed() const {
    const InputState* in = m_ctx.input ? m_ctx.input() : nullptr;
    const bool click = in && in->mouseButtons[0] && !in->prevMouseButtons[0];
    return pressed(Key::Space) || pressed(Key::Enter) || pressed(Key::Escape) || padPressed(GamepadButton::A) ||
           padPressed(GamepadButton::Start) || click;
}

// The order is fixed: the fade first, then key rebinding, which may return early, then the state's
// input, and last the cursor, which depends on the state just decided. The clocks advance even
// when nothing is playing.
void GameFlow::update(float dt) {
    m_frameDt = dt;
    m_clock += static_cast<double>(dt);
    if (!(m_ctx.playing && m_ctx.playing())) return;
    // The floor avoids a division by zero when a project sets no fade. With 0.5 s and frames of
    // 0.1 s the fade moves by 0.2 per frame and takes five frames each way.
    const float f = std::max(m_ctx.project.startup.fadeSeconds, 0.05f);
    switch (transitionPhase) {
    case TransitionPhase::FadingOut:
        transitionFade += dt / f;
        if (transitionFade >= 1) {
            transitionFade = 1;
            blackTime = 0;
            transitionPhase = TransitionPhase::Black;
        }
        break;
    case TransitionPhase::Black: {
        // blackTime is still 0 in the first black frame, so the action waits for the next one. The
        // black or loading screen is thus displayed before a load that may block.
        if (pendingAction && blackTime > 0) {
            // Waits for the warmed assets while a loading screen is shown, for about ten seconds
            // at most, so a slow file cannot hold the game there.
            const bool waiting = showLoading && prefetchPendingCount() > 0 && blackTime <= 10;
            if (!waiting) {
                // Moved to a local before the call: if the action resets pendingAction, as stop()
                // does, it must not destroy the function being executed.
                std::function<void()> action = std::move(pendingAction);
                pendingAction = nullptr;
                action();
                clearTextureMemoryCache();
            }
        }
        blackTime += dt;
        const float least = showLoading ? std::max(m_ctx.project.startup.loading.minSeconds, 0.05f) : 0.05f;
        // The minimum counts from the start of black, waiting included: with 1.5 s configured and
        // 2 s already spent, the fade in begins in the same frame as the action. The phase is
        // tested again because the action may itself have left Black.
        if (!pendingAction && blackTime >= least && transitionPhase == TransitionPhase::Black)
            transitionPhase = TransitionPhase::FadingIn;
        break;
    }
    case TransitionPhase::FadingIn:
        transitionFade -= dt / f;
        if (transitionFade <= 0) {
            transitionFade = 0;
            transitionPhase = TransitionPhase::Idle;
            showLoading = false;
        }
        break;
    case TransitionPhase::Idle:
        break;
    }

    const InputState* in = m_ctx.input ? m_ctx.input() : nullptr;
    // While a key is awaited, all other input handling is skipped, so the chosen key does not also
    // close the menu or pause. Escape cancels and can therefore not be assigned here.
    if (!rebindAction.empty()) {
        if (pressed(Key::Escape)) {
            rebindAction.clear();
            return;
        }
        const std::string name = in ? firstPressedInputName(*in) : std::string();
        if (name.empty()) return;
        std::vector<std::string> list;
        // Starts from the player's list, or from the project's keys when there is none, so the
        // other slots survive. For W and Up, slot 1 with Z gives W and Z; a slot outside the list
        // appends, giving W, Up and Z.
        if (auto it = settings.bindings.find(rebindAction); it != settings.bindings.end()) list = it->second;
        else if (const InputAction* a = m_ctx.project.startup.findAction(rebindAction)) list = a->keys;
        if (rebindSlot >= 0 && static_cast<size_t>(rebindSlot) < list.size()) list[static_cast<size_t>(rebindSlot)] = name;
        else list.push_back(name);
        settings.bindings[rebindAction] = list;
        bindings.rebuild(m_ctx.project.startup.actions, settings.bindings);
        rebindAction.clear();
        return;
    }

    const bool padB = padPressed(GamepadButton::B);
    const bool back = pressed(Key::Escape) || padB || padPressed(GamepadButton::Start);
    const bool idle = transitionPhase == TransitionPhase::Idle;
    const StartupSettings& s = m_ctx.project.startup;
    switch (state) {
    case GameFlowState::Splash: {
        splashTime += dt;
        if (!idle) break;
        // An index beyond the project's list is the engine's splash, which lasts 2 s.
        const bool engineSplash = splashIndex < 0 || static_cast<size_t>(splashIndex) >= s.splashes.size();
        const float seconds = engineSplash ? 2.0f : s.splashes[static_cast<size_t>(splashIndex)].seconds;
        // The extra 1.2 s comes on top of the configured time, so the engine's splash moves on
        // after 3.2 s. A key, pad button or click moves on at once.
        if (anyConfirmPressed() || splashTime > seconds + 1.2f) nextSplash();
        break;
    }
    case GameFlowState::Intro:
        introTime += dt;
        // The short delay leaves the scene time to start its cinematic; without it an intro could
        // be judged finished in its first frame. An intro scene with no cinematic goes on to the
        // menu right after.
        if (idle && introTime > 0.3f &&
            ((s.introSkippable && anyConfirmPressed()) || !anyCinematicPlaying(m_ctx.world)))
            goToMainMenu();
        break;
    case GameFlowState::MainMenu:
        menuTime += dt;
        if (back && overlay != MenuOverlay::None) {
            if (overlay == MenuOverlay::SettingsScreen) saveSettings();
            if (overlay == MenuOverlay::JoinScreen && m_ctx.stopDiscovery) m_ctx.stopDiscovery();
            overlay = MenuOverlay::None;
        }
        break;
    case GameFlowState::InGame: {
        // Handled before the back key and left with break, so the Escape that skips a cinematic
        // does not also open the pause.
        if (cinematics.active && cinematics.skippable && !paused &&
            (pressed(Key::Escape) || pressed(Key::Enter) || padPressed(GamepadButton::A))) {
            cinematics.skip(m_ctx.world);
            break;
        }
        if (!back || !idle) break;
        // Each press undoes one layer: first the game's top screen, then the overlay, then the
        // pause. Closing the settings opened from the pause thus returns to the pause, and a
        // second press resumes.
        if (!paused && overlay == MenuOverlay::None && m_ctx.ui && m_ctx.ui->closeTopOnEscape()) break;
        if (overlay != MenuOverlay::None) {
            if (overlay == MenuOverlay::SettingsScreen) saveSettings();
            overlay = MenuOverlay::None;
        } else if (s.enabled && s.pauseMenu.enabled) {
            // The gamepad's B button alone only closes the pause.
            const bool onlyB = padB && !pressed(Key::Escape) && !padPressed(GamepadButton::Start);
            if (!(onlyB && !paused)) setPaused(!paused);
        } else if (m_ctx.cursorLocked && m_ctx.cursorLocked() && pressed(Key::Escape) && m_ctx.setCursorLocked) {
            // Reached when the pause menu is not available: Escape frees the pointer, and with a
            // project that locks the cursor the next click captures it again below.
            m_ctx.setCursorLocked(false);
        }
        break;
    }
    case GameFlowState::Off:
        break;
    }

    // Cursor: menus own it; in game a click captures it again.
    const bool cursorScreen = m_ctx.ui && m_ctx.ui->anyCursorScreen();
    const bool locked = m_ctx.cursorLocked && m_ctx.cursorLocked();
    const bool inPlay = state == GameFlowState::InGame && !paused && overlay == MenuOverlay::None &&
                        m_ctx.project.lockCursor;
    if (!inPlay) {
        // A cursor locked in a project that does not ask for it is left alone during play; it is
        // released only when a menu or a screen needs the pointer.
        const bool menuOwns = state == GameFlowState::Splash || state == GameFlowState::MainMenu ||
                              (state == GameFlowState::InGame && (paused || overlay != MenuOverlay::None || cursorScreen));
        if (locked && menuOwns && m_ctx.setCursorLocked) m_ctx.setCursorLocked(false);
    } else if (!locked && in && in->mouseButtons[0] && !in->prevMouseButtons[0] &&
               (!m_ctx.windowFocused || m_ctx.windowFocused())) {
        const bool editor = m_ctx.editorMode && m_ctx.editorMode();
        // In the editor a click on its panels must not capture the cursor, so only clicks the GUI
        // does not claim count.
        if (!editor || !(m_ctx.guiWantsMouse && m_ctx.guiWantsMouse())) {
            if (m_ctx.setCursorLocked) m_ctx.setCursorLocked(true);
        }
    }
}

// --- prefetch scan ---------------------------------------------------------

std::vector<ScannedAsset> scanSceneAssets(std::string_view text) {
    // Searches for quoted strings instead of parsing the JSON, which is cheap and enough to warm
    // files: keys and values are read alike, and what does not end in a known extension is
    // dropped.
    std::vector<ScannedAsset> out;
    std::unordered_set<std::string> seen;  // a scene naming a file a thousand times queues it once
    size_t open = text.find('"');
    while (open != std::string_view::npos) {
        const size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos) break;
        std::string_view candidate = text.substr(open + 1, close - open - 1);
        open = text.find('"', close + 1);
        // Five characters is the shortest possible match, such as a.png. The length is measured
        // before the part after # is cut.
        if (candidate.size() < 5 || candidate.size() > 260) continue;
        // A reference may name a part inside a file: models/rock.glb#Mesh0 becomes
        // models/rock.glb. Without a # find() gives npos and the whole string is kept.
        candidate = candidate.substr(0, candidate.find('#'));
        const size_t slash = candidate.find_last_of("/\\");
        // The extension is sought in the last component only, so the dot in v1.2/rock is not taken
        // for one.
        const std::string_view last = slash == std::string_view::npos ? candidate : candidate.substr(slash + 1);
        if (last == "." || last == "..") continue;
        const size_t dot = last.rfind('.');
        if (dot == std::string_view::npos) continue;
        std::string ext(last.substr(dot));
        // Only the extension is lowered, for the comparison: Rock.PNG counts as an image and its
        // path keeps its case.
        for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const bool model = ext == ".glb" || ext == ".gltf";
        const bool image = ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga";
        if (!model && !image) continue;
        std::string path(candidate);
        // insert() copies the path before the move empties it. Two parts of one model share a path
        // after the cut and are queued once; spellings that differ in case count as two.
        if (seen.insert(path).second) out.push_back({std::move(path), model});
    }
    return out;
}

// Only a head start for the real load: any failure here returns quietly, and the load itself
// reports what is wrong.
void prefetchSceneAssets(const std::function<std::filesystem::path(const std::string&)>& resolvePath,
                         const std::string& scenePath) {
    if (!resolvePath) return;
    const std::filesystem::path file = resolvePath(scenePath);
    if (file.empty()) return;
    // A scene past its size limit will be refused: neither read it whole nor warm its assets.
    const std::optional<std::string> text = readTextFile(file, kSceneDocumentLimits.bytes);
    if (!text || text->empty() || text->size() > kSceneDocumentLimits.bytes) return;
    for (const ScannedAsset& a : scanSceneAssets(*text)) {
        const std::filesystem::path p = resolvePath(a.path);
        // A string that merely looks like a file, or names one the project cannot resolve, is
        // skipped without stopping the others.
        if (p.empty()) continue;
        if (a.model) prefetchModelFile(p);
        else prefetchTextureFile(p, true);
    }
}

}  // namespace zv

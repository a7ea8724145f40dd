#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "assets/TexturePipeline.h"
#include "assets/TexturePrefetch.h"
#include <imgui.h>

#include "core/Files.h"
#include "core/ProjectSettings.h"
#include "ecs/World.h"
#include "game/DrawnTexts.h"
#include "game/GameFlow.h"
#include "platform/InputNames.h"
#include "platform/InputState.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/Localization.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// A flow over a fake engine: scene loads, music and input are recorded.
class Flow : public testing::Test {
protected:
    void SetUp() override {
        zv::test::logPath();
        setenv("XDG_DATA_HOME", (tmp / "donnees").c_str(), 1);
        project.present = true;
        project.name = "Flux";
        project.startScene = "scenes/debut.zvscene";
        project.startup = defaultStartupSettings();
        fs::create_directories(tmp / "assets" / "scenes");
        for (const char* s : {"debut", "menu", "deux"})
            writeTextFile(tmp / "assets" / "scenes" / (std::string(s) + ".zvscene"), "{}");
    }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }
    GameFlow& make() {
        GameFlowContext c(project, world, render, nullptr);
        c.resolvePath = [this](const std::string& p) -> fs::path {
            if (!isSafeAssetPath(p) || p.empty()) return {};
            return tmp / "assets" / p;
        };
        c.loadGameScene = [this](const fs::path& p, bool openScreens) {
            loads.push_back(p.filename().string());
            screensOpened.push_back(openScreens);
            return fs::exists(p) && p.filename() != "refusee.zvscene";  // the reader refuses that one
        };
        c.playing = [this] { return playing; };
        c.input = [this] { return &input; };
        c.playMusic = [this](const std::string& p, float, float) { music.push_back(p); };
        c.requestQuit = [this] { quitRequested = true; };
        c.callScriptFunction = [this](const std::string& f) {
            calls.push_back(f);
            return f != "absente";
        };
        flow = std::make_unique<GameFlow>(std::move(c));
        return *flow;
    }
    // Runs frames of 1/60 s; a key given is pressed in the first one.
    void frames(int n, int key = -1) {
        for (int i = 0; i < n; ++i) {
            input.roll();
            if (key >= 0) input.keys[key] = i == 0 ? 1 : 0;
            flow->update(1.0f / 60);
        }
        if (key >= 0) input.keys[key] = 0;
        input.roll();
    }
    void settle() { frames(120); }

    zv::test::TempDir tmp{"zv_flow"};
    ProjectSettings project;
    World world;
    RenderSettings render;
    InputState input;
    bool playing = true, quitRequested = false;
    std::vector<std::string> loads, music, calls;
    std::vector<bool> screensOpened;  // per load: whether the scene's screens open
    std::unique_ptr<GameFlow> flow;
};

TEST_F(Flow, EngineSplashThenMenuThenGameAndBack) {
    GameFlow& f = make();
    f.start(true);
    EXPECT_EQ(f.state, GameFlowState::Splash);
    EXPECT_FALSE(f.isGameRunning()) << "no game time behind the splash";
    // The engine's own screen: 2 s + 1.2 s at 60 frames a second.
    frames(191);
    EXPECT_EQ(f.transitionPhase, TransitionPhase::Idle);
    frames(2);
    EXPECT_EQ(f.transitionPhase, TransitionPhase::FadingOut);
    settle();
    EXPECT_EQ(f.state, GameFlowState::MainMenu);
    EXPECT_EQ(loads.back(), "debut.zvscene") << "the first level stands behind the menu";
    EXPECT_FALSE(screensOpened.back()) << "its screens wait for the game";
    EXPECT_TRUE(f.menuBackdropFrozen);
    EXPECT_FALSE(f.isGameRunning());

    f.runMenuAction(project.startup.mainMenu.buttons[0]);  // "Jouer"
    settle();
    EXPECT_EQ(f.state, GameFlowState::InGame);
    EXPECT_TRUE(f.isGameRunning());
    EXPECT_EQ(loads.back(), "debut.zvscene");
    EXPECT_TRUE(screensOpened.back()) << "the game's scene shows its screens";

    frames(1, Key::Escape);
    EXPECT_TRUE(f.paused);
    EXPECT_FALSE(f.isGameRunning());
    EXPECT_TRUE(f.menuShown());
    frames(1, Key::Escape);
    EXPECT_FALSE(f.paused);

    f.runMenuAction(project.startup.pauseMenu.buttons[2]);  // "Menu principal"
    settle();
    EXPECT_EQ(f.state, GameFlowState::MainMenu);
    EXPECT_FALSE(screensOpened.back()) << "back behind the menu, the level's screens close";
    f.runMenuAction(project.startup.mainMenu.buttons[3]);  // "Quitter"
    EXPECT_TRUE(quitRequested);
}

TEST_F(Flow, ConfirmSkipsOnlyWhileIdleAndSplashesLastTheirTime) {
    project.startup.splashes = {{"logo.png", "", 1.0f, {0, 0, 0}, 0.45f}};
    GameFlow& f = make();
    f.start(true);
    frames(1, Key::Space);
    EXPECT_EQ(f.splashIndex, 1) << "a confirm skips the project's logo";
    frames(1, Key::Space);
    EXPECT_EQ(f.transitionPhase, TransitionPhase::FadingOut);
    frames(1, Key::Space);
    EXPECT_EQ(f.splashIndex, 2) << "input during the fade is not taken";
}

TEST_F(Flow, ContinueTakesOnlyASafeSave) {
    const fs::path save = tmp / "donnees" / "Flux" / "sauvegardes" / "partie.json";
    fs::create_directories(save.parent_path());
    struct Case {
        const char* text;  // nullptr: no save
        const char* loaded;
        const char* warning;
    } cases[] = {
        {R"({"scene": "scenes/deux.zvscene"})", "deux.zvscene", nullptr},
        {nullptr, "debut.zvscene", nullptr},
        {R"({"scene": 3})", "debut.zvscene", "Continuer : sauvegarde illisible, nouvelle partie"},
        {"{cassé", "debut.zvscene", "Continuer : sauvegarde illisible, nouvelle partie"},
        {R"({"scene": "/etc/passwd"})", "debut.zvscene", "Continuer : scène « /etc/passwd » refusée"},
        {R"({"scene": "../../dehors.zvscene"})", "debut.zvscene", "refusée, nouvelle partie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        fs::remove(save);
        if (c.text) writeTextFile(save, c.text);
        GameFlow& f = make();
        f.start(false);
        loads.clear();
        zv::test::LogCapture log;
        f.continueGame();
        settle();
        ASSERT_FALSE(loads.empty());
        EXPECT_EQ(loads.back(), c.loaded);
        EXPECT_EQ(f.state, GameFlowState::InGame);
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning)) << log.text();
        }
    }
}

TEST_F(Flow, ScenesRequestedDuringATransitionNeverStallIt) {
    GameFlow& f = make();
    f.start(false);
    f.loadScene("scenes/deux.zvscene", true);
    frames(5);
    f.loadScene("scenes/menu.zvscene", true);  // fading out: dropped
    frames(40);
    ASSERT_EQ(f.transitionPhase, TransitionPhase::Black);
    f.loadScene("scenes/menu.zvscene", false);  // black: dropped
    while (f.transitionPhase != TransitionPhase::FadingIn) frames(1);
    f.loadScene("scenes/menu.zvscene", false);  // fading in: starts again from there
    EXPECT_EQ(f.transitionPhase, TransitionPhase::FadingOut);
    EXPECT_GT(f.transitionFade, 0.5f);
    settle();
    EXPECT_EQ(f.transitionPhase, TransitionPhase::Idle);
    EXPECT_EQ(f.transitionFade, 0);
    EXPECT_EQ(loads, (std::vector<std::string>{"deux.zvscene", "menu.zvscene"}));
    // A missing scene is said and the flow still ends in game.
    zv::test::LogCapture log;
    f.loadScene("scenes/absente.zvscene", true);
    settle();
    EXPECT_TRUE(log.contains("ERREUR Scène introuvable : scenes/absente.zvscene")) << log.text();
    EXPECT_EQ(f.transitionPhase, TransitionPhase::Idle);
    // One that is there but refused was said by its reader: it is not called missing.
    ASSERT_TRUE(writeTextFile(tmp / "assets" / "scenes" / "refusee.zvscene", "{}"));
    const zv::test::LogCapture refused;
    f.loadScene("scenes/refusee.zvscene", true);
    settle();
    EXPECT_EQ(loads.back(), "refusee.zvscene");
    EXPECT_FALSE(refused.contains("introuvable")) << refused.text();
    EXPECT_EQ(f.transitionPhase, TransitionPhase::Idle);
    // The host's scene likewise.
    f.enterHostScene("scenes/refusee.zvscene");
    f.enterHostScene("scenes/absente.zvscene");
    EXPECT_EQ(refused.count("ERREUR Multijoueur : scène de l'hôte illisible : scenes/refusee.zvscene\n"), 1u)
        << refused.text();
    EXPECT_EQ(refused.count("ERREUR Multijoueur : scène de l'hôte introuvable dans ce jeu : scenes/absente.zvscene\n"), 1u)
        << refused.text();
    EXPECT_EQ(refused.count("introuvable"), 1u) << refused.text();
}

TEST_F(Flow, WithoutStartupTheGameStartsAtOnceAndMenusAct) {
    project.startup.enabled = false;
    GameFlow& f = make();
    f.start(true);
    EXPECT_EQ(f.state, GameFlowState::InGame);
    frames(1, Key::Escape);
    EXPECT_FALSE(f.paused) << "no pause menu without the start-up sequence";
    zv::test::LogCapture log;
    f.runMenuAction({"Mon bouton", MenuAction::LuaFunction, "absente"});
    EXPECT_TRUE(log.contains("Bouton « Mon bouton » : fonction Lua « absente » introuvable")) << log.text();
    f.runMenuAction({"Rejoindre", MenuAction::Join, ""});
    EXPECT_EQ(f.overlay, MenuOverlay::JoinScreen);
    EXPECT_EQ(f.joinAddress, "192.168.1.");
}

TEST_F(Flow, SettingsApplyOverTheSceneValues) {
    GameFlow& f = make();
    render.exposure = 2;
    render.shadowDistance = 100;
    render.renderScale = 0.8f;
    render.motionBlur = 0.5f;
    render.depthOfField = true;
    f.start(false);
    struct Case {
        uint8_t quality;
        float brightness, scale;
        bool reduceMotion;
        bool shadows, ssao;
        float distance, exposure, renderScale;
    } cases[] = {
        {0, 1.0f, 1.0f, false, false, false, 0, 2, 0.8f},
        {1, 1.5f, 1.0f, false, true, false, 50, 3, 0.8f},
        {2, 1.0f, 0.7f, false, true, true, 100, 2, 0.7f},
        {3, 1.0f, 1.0f, true, true, true, 160, 2, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.quality));
        f.settings.quality = c.quality;
        f.settings.brightness = c.brightness;
        f.settings.renderScale = c.scale;
        f.settings.reduceMotion = c.reduceMotion;
        f.applySettings();
        EXPECT_EQ(render.shadows, c.shadows);
        EXPECT_EQ(render.ssao, c.ssao);
        EXPECT_FLOAT_EQ(render.shadowDistance, c.distance);
        EXPECT_FLOAT_EQ(render.exposure, c.exposure);
        EXPECT_FLOAT_EQ(render.renderScale, c.renderScale);
        EXPECT_EQ(render.motionBlur, c.reduceMotion ? 0.0f : 0.5f);
        EXPECT_EQ(render.depthOfField, !c.reduceMotion);
    }
}

TEST_F(Flow, UserFolderIsNamedAfterTheProjectMadeSafe) {
    struct Case {
        bool present;
        const char* name;
        const char* folder;
    } cases[] = {{true, "Mon/jeu", "Mon_jeu"}, {true, " .. ", "Jeu"}, {true, "", "Jeu"}, {false, "Mon jeu", "Zorvan"}};
    for (const Case& c : cases) {
        project.present = c.present;
        project.name = c.name;
        EXPECT_EQ(make().userDataDir(), tmp / "donnees" / c.folder) << c.name;
    }
}

// The scan of a scene file warms its images before the scene opens.
TEST_F(Flow, PrefetchWarmsTheImagesASceneNames) {
    const fs::path png = fs::path(ZV_SOURCE_DIR) / "samples" / "demo" / "assets" / "ui" / "badge.png";
    fs::create_directories(tmp / "assets" / "ui");
    fs::copy_file(png, tmp / "assets" / "ui" / "badge.png");
    writeTextFile(tmp / "assets" / "scenes" / "image.zvscene", R"({"entities": [{"Decal": {"texture": "ui/badge.png"}}]})");
    clearTextureMemoryCache();
    GameFlow& f = make();
    f.start(false);
    f.loadScene("scenes/image.zvscene", true);
    for (int i = 0; i < 6000 && prefetchPendingCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(prefetchPendingCount(), 0);
    EXPECT_GT(textureMemoryCacheSize(), 0u) << "the image is decoded before the scene is opened";
    settle();
    EXPECT_EQ(loads.back(), "image.zvscene");
}

// The menus drawn in a GUI frame without a renderer, driven by keys and the mouse.
class FlowScreens : public Flow {
protected:
    void SetUp() override {
        Flow::SetUp();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->AddFontDefault();
        io.Fonts->Build();
        io.DisplaySize = {1600, 900};
        io.IniFilename = nullptr;
        project.startup.enabled = true;
        project.startup.actions = {{"sauter", "Sauter", {"space"}}};
    }
    void TearDown() override {
        ImGui::DestroyContext();
        Flow::TearDown();
    }
    // Up to the main menu, with its entry animation over.
    GameFlow& menu() {
        GameFlow& f = make();
        f.start(true);
        for (int i = 0; i < 400 && !(f.state == GameFlowState::MainMenu && f.transitionPhase == TransitionPhase::Idle);
             ++i)
            frames(1);
        frames(60);
        return f;
    }
    // One drawn frame: the key goes down in it, the mouse is at (x, y), the left button as given.
    void gui(int key = -1, float x = -1, float y = -1, bool button = false) {
        input.roll();
        if (key >= 0) input.keys[key] = 1;
        if (x >= 0) {
            input.mouseDelta = {x - input.mousePosition.x, y - input.mousePosition.y};
            input.mousePosition = {x, y};
        }
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.AddMousePosEvent(input.mousePosition.x, input.mousePosition.y);
        io.AddMouseButtonEvent(0, button);
        ImGui::NewFrame();
        flow->update(1.0f / 60);
        flow->draw();
        ImGui::EndFrame();
        if (key >= 0) input.keys[key] = 0;
    }
    // Row i of the settings page on a 1600 × 900 view: the panel 882 × 684
    // centred at scale 0.9, text of 22 × 0.9 px in frames padded 8 × 0.9 px,
    // rows 14 × 0.9 px apart, controls after 42 % of the page's width.
    struct Row {
        float x, y, width, frame;  // the control's left, its row's middle, its width and height
    };
    static Row settingsRow(int i) {
        const float s = 0.9f, pw = 882, ph = 684, px = (1600 - pw) / 2, py = (900 - ph) / 2;
        const float pageX = px + 36 * s, pageY = py + 96 * s + 56 * s, pageW = pw - 72 * s;
        const float frame = 22 * s + 2 * 8 * s;
        return {pageX + 0.42f * pageW, pageY + float(i) * (frame + 14 * s) + frame / 2, 0.58f * pageW - 8 * s, frame};
    }
    // The middle of main-menu button i on a 1600 × 900 view (left layout).
    static ImVec2 menuButton(int i) {
        const float top = 0.46f * 900, f = 0.46f * 900 / 600, bh = 1.55f * 34 * f;
        return {0.08f * 1600 + 40, top + float(i) * 1.12f * bh + 0.5f * bh};
    }
};

TEST_F(FlowScreens, MenuFollowsTheKeysAndTheMovingMouse) {
    GameFlow& f = menu();
    ASSERT_EQ(f.state, GameFlowState::MainMenu);
    EXPECT_EQ(f.menuSelection, 0);
    gui(Key::Down);
    EXPECT_EQ(f.menuSelection, 1);
    gui(Key::Up);
    gui(Key::Up);
    EXPECT_EQ(f.menuSelection, 3) << "up from the first wraps to the last";
    gui('S');
    EXPECT_EQ(f.menuSelection, 0) << "down from the last wraps to the first";

    // The mouse moving over a button selects it; a still mouse over another does not override the keys.
    const ImVec2 third = menuButton(2);
    gui(-1, third.x, third.y);
    EXPECT_EQ(f.menuSelection, 2);
    gui(Key::Down);
    gui();
    EXPECT_EQ(f.menuSelection, 3);

    // A click on "Paramètres" opens the settings.
    const ImVec2 second = menuButton(1);
    gui(-1, second.x, second.y, true);
    gui(-1, second.x, second.y, false);
    EXPECT_EQ(f.overlay, MenuOverlay::SettingsScreen);

    gui(Key::Escape);
    EXPECT_EQ(f.overlay, MenuOverlay::None);
    EXPECT_EQ(f.menuSelection, 1) << "the clicked button stays selected";
    gui(Key::Up);
    gui(Key::Up);
    gui(Key::Enter);  // "Quitter" is the last
    EXPECT_EQ(f.menuSelection, 3);
    EXPECT_TRUE(quitRequested);
}

TEST_F(FlowScreens, SettingsOfferOnlyTheProjectsPagesAndCaptureABinding) {
    project.startup.settings.graphics = false;
    GameFlow& f = menu();
    f.openSettings();
    gui();
    EXPECT_EQ(f.settingsPage, 1) << "graphics switched off: the first page offered is sound";
    project.startup.settings.audio = project.startup.settings.controls = false;
    gui();
    EXPECT_EQ(f.settingsPage, 3) << "accessibility is always there";

    // A capture takes the next input into the slot; Escape cancels one.
    f.rebindAction = "sauter";
    f.rebindSlot = 0;
    gui('J');
    EXPECT_TRUE(f.rebindAction.empty());
    ASSERT_NE(f.bindings.find("sauter"), nullptr);
    EXPECT_EQ(*f.bindings.find("sauter"), std::vector<std::string>{firstPressedInputName([] {
                  InputState in;
                  in.keys['J'] = 1;
                  return in;
              }())});
    f.rebindAction = "sauter";
    f.rebindSlot = 1;
    gui(Key::Escape);
    EXPECT_TRUE(f.rebindAction.empty());
    EXPECT_EQ(f.overlay, MenuOverlay::SettingsScreen) << "the Escape that cancels a capture keeps the screen";
    EXPECT_EQ(f.bindings.find("sauter")->size(), 1u);
}

TEST_F(FlowScreens, SettingsBackButtonWritesTheChangedValues) {
    GameFlow& f = menu();
    f.openSettings();
    gui();
    f.settings.mouseSensitivity = 2.5f;  // as the screen's slider leaves it
    // "Retour" at the panel's bottom right: 882 × 684 centred on 1600 × 900, scale 0.9.
    const float right = (1600 + 882) / 2.0f - 70 * 0.9f, bottom = (900 + 684) / 2.0f - 40 * 0.9f;
    gui(-1, right - 5, bottom - 5, true);
    gui(-1, right - 5, bottom - 5, false);
    EXPECT_EQ(f.overlay, MenuOverlay::None);
    const fs::path file = f.userDataDir() / "parametres.json";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(readFileToString(file).find("2.5"), std::string::npos) << readFileToString(file);
}

// The graphics page driven by the pointer, from an even and an odd frame: the
// page keeps its layout from frame to frame, a checkbox clicked turns over and a
// slider dragged past its end gives its max.
TEST_F(FlowScreens, SettingsWidgetsFollowThePointerInEveryFrame) {
    for (int wait : {1, 2}) {
        SCOPED_TRACE(wait);
        GameFlow& f = menu();
        f.openSettings();
        for (int i = 0; i < wait; ++i) gui();
        const int first = f.translations.languages().size() >= 2 ? 1 : 0;  // the language row when offered
        const Row fullscreen = settingsRow(first), brightness = settingsRow(first + 3);
        const bool before = f.settings.fullscreen;
        gui(-1, fullscreen.x + fullscreen.frame / 2, fullscreen.y, true);
        gui(-1, fullscreen.x + fullscreen.frame / 2, fullscreen.y, false);
        EXPECT_NE(f.settings.fullscreen, before);
        gui(-1, brightness.x + brightness.width / 2, brightness.y, true);
        gui(-1, brightness.x + brightness.width + 80, brightness.y, true);
        gui(-1, brightness.x + brightness.width + 80, brightness.y, false);
        EXPECT_FLOAT_EQ(f.settings.brightness, 1.8f);
        EXPECT_FLOAT_EQ(f.settings.renderScale, 1.0f) << "the row below is left alone";
    }
}

// Every page of the settings, a key capture under way, the main menu and the
// join screen, drawn in French, English and German with the engine's font: in
// French the engine's texts are read back from the screen, in the others none
// of them is left in French.
TEST_F(FlowScreens, ScreensShowNoFrenchTextOfTheEngine) {
    constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(kFont)) GTEST_SKIP() << "font not found at " << kFont;
    ImGuiIO& io = ImGui::GetIO();
    static const ImWchar ranges[] = {0x20, 0x24F, 0x2000, 0x206F, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0};
    io.Fonts->Clear();
    io.Fonts->AddFontFromFileTTF(kFont, 18.0f, nullptr, ranges);
    io.Fonts->Build();
    project.startup.actions = defaultStartupSettings().actions;
    project.relay = "relais.exemple:27970";
    for (const std::string code : {"fr", "en", "de"}) {
        SCOPED_TRACE(code);
        GameFlow& f = menu();
        f.setLanguage(code);
        f.openSettings();
        std::set<std::string> shown;
        for (int page = 0; page < 4; ++page) {
            f.settingsPage = page;
            if (page == 2) {
                f.rebindAction = "viser";
                f.rebindSlot = 1;
            }
            // Each page twice: as it opens, then scrolled to its end by the wheel.
            for (float wheel : {0.0f, -40.0f}) {
                ImGui::GetIO().AddMouseWheelEvent(0, wheel);
                gui(-1, 800, 450);
                gui(-1, 800, 450);
                for (const auto& [text, at] : drawnTexts()) shown.insert(text);
            }
            f.rebindAction.clear();
        }
        // The main menu behind, then the join screen with the relay's code row.
        for (MenuOverlay overlay : {MenuOverlay::None, MenuOverlay::JoinScreen}) {
            f.overlay = overlay;
            gui();
            gui();
            for (const auto& [text, at] : drawnTexts()) shown.insert(text);
        }
        const int lang = builtinLanguageIndex(code);
        if (lang == 0) {
            for (const char* text : {"Accessibilité", "Résolution de rendu", "Aller à gauche", "Tirer / action",
                                     "Clic gauche", "Maj", "Manette A", "Appuyez…", "Daltonisme", "Retour",
                                     "Rétablir les commandes", "Quitter", "Rejoindre par code", "Recherche…"})
                EXPECT_TRUE(shown.contains(text)) << text << " is read back from the screen";
            continue;
        }
        for (const auto& row : kBuiltinTexts) {
            if (std::string(row[0]) != row[lang]) {
                EXPECT_FALSE(shown.contains(row[0])) << row[0];
            }
        }
        EXPECT_TRUE(shown.contains(kBuiltinTexts[builtinKeyIndex().at("Accessibilité")][lang]));
    }
}

// The engine's default commands, tips and input names are keys of its table.
TEST(EngineTexts, DefaultsAndInputNamesHaveBuiltinTranslations) {
    const StartupSettings defaults = defaultStartupSettings();
    std::vector<std::string> texts = defaults.loading.tips;
    for (const InputAction& a : defaults.actions) texts.push_back(a.label);
    for (const char* name : {"space", "enter", "escape", "backspace", "delete", "shift", "rshift", "ctrl", "rctrl",
                             "home", "end", "pageup", "pagedown", "mouse0", "mouse1", "mouse2", "pad_a", "pad_b",
                             "pad_x", "pad_y", "pad_lb", "pad_rb", "pad_start", "pad_back", "pad_ls", "pad_rs",
                             "pad_up", "pad_down", "pad_left", "pad_right", "pad_lt", "pad_rt"})
        texts.push_back(inputDisplayName(name));
    for (const std::string& text : texts) EXPECT_TRUE(builtinKeyIndex().contains(text)) << text;
}

TEST_F(FlowScreens, HostBannerShowsTheCodeOnceTheRelayGivesIt) {
    GameFlowContext::NetworkStatus status;
    status.hostingViaRelay = true;
    project.startup.enabled = false;
    GameFlowContext c(project, world, render, nullptr);
    c.playing = [] { return true; };
    c.input = [this] { return &input; };
    c.loadGameScene = [](const fs::path&, bool) { return true; };
    c.resolvePath = [this](const std::string& p) { return tmp / "assets" / p; };
    c.networkStatus = [&] { return status; };
    flow = std::make_unique<GameFlow>(std::move(c));
    flow->start(true);
    frames(120);
    ASSERT_EQ(flow->state, GameFlowState::InGame);
    auto bannerVertices = [&] {
        ImGui::NewFrame();
        flow->draw();
        ImGui::Render();  // the foreground list is filled by the frame
        const int n = ImGui::GetForegroundDrawList()->VtxBuffer.Size;
        return n;
    };
    const int opening = bannerVertices();
    EXPECT_GT(opening, 0);
    status.joinCode = "ABCD-1234";
    EXPECT_GT(bannerVertices(), opening) << "the code line is longer than the opening one";
    status.hostingViaRelay = false;
    EXPECT_EQ(bannerVertices(), 0);
}

TEST(JoinAddress, SplitsAtTheLastColonAndKeepsTheDefaultPortForBadOnes) {
    struct Case {
        const char* text;
        const char* host;
        uint16_t port;
    } cases[] = {{"10.0.0.5:4000", "10.0.0.5", 4000}, {"hote.local", "hote.local", 27960}, {"h:", "h", 27960},
                 {"h:abc", "h", 27960},  {"h:12x", "h", 27960}, {"h:0", "h", 27960}, {"h:70000", "h", 27960},
                 {"h:-1", "h", 27960},   {"a:b:65535", "a:b", 65535}};
    for (const Case& c : cases) {
        std::string host;
        uint16_t port = 0;
        splitHostPort(c.text, 27960, host, port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(PrefetchScan, PicksModelAndImagePathsOnce) {
    std::string text = R"({"a": "textures/sol.PNG", "m": "modeles/arbre.glb#2", "x": "a.png", "y": "b.pn",
        "h": "ciel.hdr", "k": "t.ktx", "f": "m.fbx", "dots": "dir/..", "j": "c.JPEG")";
    for (int i = 0; i < 3000; ++i) text += R"(, "r": "textures/sol.PNG")";
    text += "}";
    const std::vector<ScannedAsset> found = scanSceneAssets(text);
    std::vector<std::string> paths;
    for (const ScannedAsset& a : found) paths.push_back(a.path + (a.model ? " (modèle)" : ""));
    EXPECT_EQ(paths, (std::vector<std::string>{"textures/sol.PNG", "modeles/arbre.glb (modèle)", "a.png", "c.JPEG"}));
    // An escaped quote ends the candidate there: "x\" is no path.
    EXPECT_TRUE(scanSceneAssets(R"({"e": "x\"y.png"})").empty());
}

}  // namespace
}  // namespace zv

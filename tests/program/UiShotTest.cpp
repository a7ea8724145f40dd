// The interface in headless screenshots: the sample's HUD where its layout
// puts it, and text drawn with the real font, not boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The menu face of a project that names none: the bold interface face.
constexpr const char* kMenuFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

bool near(std::array<int, 3> p, std::array<int, 3> q, int tolerance) {
    return std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance && std::abs(p[2] - q[2]) <= tolerance;
}

TEST_F(EngineRun, SampleHudShowsWhereItsLayoutPutsIt) {
    for (const auto& [w, h] : {std::pair{1600, 900}, std::pair{800, 450}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Shot shot;
        const fs::path file = m_dir / ("hud" + std::to_string(w) + ".png");
        shot.run = run({"--project", kSample.string(), "--headless", "--frames", "3", "--size",
                        std::to_string(w) + "x" + std::to_string(h), "--screenshot", file.string()});
        shot.load(file);
        ASSERT_TRUE(shot.ok) << shot.run.log;
        EXPECT_FALSE(contains(shot.run.log, "Interface introuvable")) << shot.run.log;
        // Reference 1920 x 1080 following the height: one reference pixel is h / 1080.
        const float s = float(h) / 1080.0f;
        auto px = [&](float x, float y) { return shot.at(int(x * s), int(y * s)); };
        // The panel (40, 40)-(640, 380), right of its column of children.
        EXPECT_TRUE(near(px(600, 200), {20, 41, 140}, 14)) << px(600, 200)[0] << " " << px(600, 200)[1];
        EXPECT_FALSE(near(px(700, 200), {20, 41, 140}, 40)) << "nothing of the panel beyond its right edge";
        // The badge image (64, 132)-(136, 204): orange off its white diagonal.
        const auto badge = px(118, 150);
        EXPECT_GT(badge[0], 200);
        EXPECT_TRUE(badge[1] > 90 && badge[1] < 190) << badge[1];
        EXPECT_LT(badge[2], 50);
        // The score text (64, 64)-(424, 120): white ink on the panel.
        int ink = 0;
        for (float y = 64; y < 120; y += 1 / s)
            for (float x = 64; x < 424; x += 1 / s) ink += luma(shot, int(x * s), int(y * s)) > 180 ? 1 : 0;
        EXPECT_GT(ink, int(150 * s * s)) << "the text has ink";
        // "Score : {score} ★" with the sample's starting score: no gap wider
        // than a space and the glyphs' bearings (two spaces are 0.64 of the size).
        int firstInk = -1, lastInk = -1, widestGap = 0, gap = 0;
        for (int x = int(64 * s); x < int(424 * s); ++x) {
            bool column = false;
            for (int y = int(64 * s); y < int(120 * s) && !column; ++y) column = luma(shot, x, y) > 180;
            if (!column) {
                ++gap;
                continue;
            }
            if (firstInk < 0) firstInk = x;
            else widestGap = std::max(widestGap, gap);
            lastInk = x;
            gap = 0;
        }
        ASSERT_GT(lastInk, firstInk);
        EXPECT_LT(float(widestGap), 0.55f * 40 * s) << "nothing missing between \"Score :\" and the star";
        // The health bar (64, 292)-(424, 320), filled to 70 % in green.
        const auto fill = px(120, 306), empty = px(400, 306);
        EXPECT_GT(fill[1], fill[0] + 80);
        EXPECT_LT(luma(shot, int(400 * s), int(306 * s)), 20) << empty[0];
    }
}

// Text drawn at 40 px with the menu font: its ink spans what the font's
// own metrics say, and the accented letter and the symbols are real glyphs.
TEST_F(EngineRun, TextIsDrawnWithTheMenuFont) {
    if (!fs::exists(kMenuFont)) GTEST_SKIP() << "font not found at " << kMenuFont;
    const std::string text = "Hé★▶";
    const fs::path project = m_dir / "glyphes";
    fs::create_directories(project / "assets" / "ui");
    ASSERT_TRUE(zv::writeTextFile(project / "assets" / "project.zvproject",
                                  R"({"name": "Glyphes", "startScene": "glyphes.zvscene"})"));
    ASSERT_TRUE(zv::writeTextFile(project / "assets" / "glyphes.zvscene", R"({"format": "zorvan-scene", "version": 1,
        "entities": [{"uid": 1, "name": "UI", "parent": 0, "components": {"UiScreen": {"path": "ui/texte.zvui"}}}]})"));
    ASSERT_TRUE(zv::writeTextFile(project / "assets" / "ui" / "texte.zvui", R"({"reference": [1600, 900], "root": {
        "anchorMax": [1, 1], "offsetMax": [0, 0], "color": [0, 0, 0, 1], "children": [{"type": 1,
        "offsetMin": [100, 100], "offsetMax": [1500, 200], "text": "Hé★▶", "fontSize": 40,
        "alignH": 0, "alignV": 0, "textShadow": false}]}})"));
    Shot shot;
    const fs::path file = m_dir / "glyphes.png";
    shot.run = run({"--project", (project).string(), "--headless", "--frames", "2", "--screenshot", file.string()});
    shot.load(file);
    ASSERT_TRUE(shot.ok) << shot.run.log;

    // The same font as the engine's menu font: 30 px, drawn at 40.
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    static const ImWchar ranges[] = {0x20, 0xFF, 0x2500, 0x26FF, 0};
    ImFont* font = io.Fonts->AddFontFromFileTTF(kMenuFont, 30.0f, nullptr, ranges);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(io.Fonts->Build());
    const float k = 40.0f / 30.0f;
    const float width = font->CalcTextSizeA(40.0f, FLT_MAX, 0, text.c_str()).x;
    struct Glyph {
        float x0, x1;
    };
    std::vector<Glyph> glyphs;
    float pen = 100;
    for (ImWchar c : {ImWchar('H'), ImWchar(0xE9), ImWchar(0x2605), ImWchar(0x25B6)}) {
        const ImFontGlyph* g = font->FindGlyphNoFallback(c);
        ASSERT_NE(g, nullptr) << "the font has U+" << std::hex << int(c);
        glyphs.push_back({pen + g->X0 * k, pen + g->X1 * k});
        pen += g->AdvanceX * k;
    }
    ImGui::DestroyContext();
    EXPECT_NEAR(pen - 100, width, 0.01f);

    auto inkIn = [&](int x0, int x1, int& first, int& last) {
        int count = 0;
        first = INT32_MAX;
        last = -1;
        for (int y = 95; y < 160; ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, shot.w - 1); ++x)
                if (luma(shot, x, y) > 80) {
                    ++count;
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return count;
    };
    int first = 0, last = 0;
    ASSERT_GT(inkIn(90, 400, first, last), 0);
    EXPECT_NEAR(first, glyphs.front().x0, 2.0f);
    EXPECT_NEAR(last + 1, glyphs.back().x1, 2.0f);
    // Ink spans the string's width less the first and last glyphs' side bearings.
    EXPECT_NEAR(float(last + 1 - first), width - (glyphs.front().x0 - 100) - (pen - glyphs.back().x1), 2.0f);
    for (size_t i = 1; i < glyphs.size(); ++i) {
        int a = 0, b = 0;
        const int count = inkIn(int(glyphs[i].x0) + 1, int(glyphs[i].x1) - 1, a, b);
        EXPECT_GT(count, 20) << "glyph " << i << " has ink";
    }
}

// A game with the start-up sequence on: the engine's screen for its 3.2 s,
// then the fade, then the main menu and its buttons.
TEST_F(EngineRun, StartupSequenceShowsSplashFadeAndMenu) {
    const fs::path project = m_dir / "jeu";
    fs::create_directories(project / "assets");
    fs::copy_file(kSample / "assets" / "scenes" / "demo.zvscene", project / "assets" / "demo.zvscene");
    ASSERT_TRUE(zv::writeTextFile(project / "assets" / "project.zvproject",
                                  R"({"name": "Jeu", "startScene": "demo.zvscene", "startup": {"enabled": true}})"));
    auto shotAt = [&](int frames) {
        Shot shot;
        const fs::path file = m_dir / ("flux" + std::to_string(frames) + ".png");
        shot.run = run({"--project", project.string(), "--headless", "--frames", std::to_string(frames), "--size",
                        "800x450", "--screenshot", file.string()});
        shot.load(file);
        return shot;
    };
    // Bright pixels in the box of the first menu button's label.
    auto labelInk = [](const Shot& s) {
        int ink = 0;
        for (int y = 207; y < 225; ++y)
            for (int x = 67; x < 130; ++x) ink += luma(s, x, y) > 200 ? 1 : 0;
        return ink;
    };
    auto meanLuma = [](const Shot& s) {
        double sum = 0;
        for (int y = 0; y < s.h; y += 8)
            for (int x = 0; x < s.w; x += 8) sum += double(luma(s, x, y));
        return sum / double((s.h / 8) * (s.w / 8));
    };
    const Shot splash = shotAt(150), lateSplash = shotAt(188), fade = shotAt(212), menu = shotAt(300);
    for (const Shot* s : {&splash, &lateSplash, &fade, &menu}) ASSERT_TRUE(s->ok) << s->run.log;
    // The engine's sphere in the middle of a dark screen, fading out but still
    // there just before 192 frames.
    const auto centre = splash.at(400, 198), late = lateSplash.at(400, 198);
    EXPECT_GT(centre[2], 150);
    EXPECT_LT(centre[0], 120);
    EXPECT_LT(luma(splash, 20, 20), 30);
    EXPECT_GT(late[2], late[0] + 10);
    EXPECT_LT(luma(lateSplash, 20, 20), 30);
    EXPECT_LT(meanLuma(fade), meanLuma(menu) * 0.8) << "the fade to the menu is darker";
    EXPECT_GT(labelInk(menu), 15) << "the first button's label";
    EXPECT_LT(labelInk(splash), 5);
}

// A copy of the sample with extra entities added to its scene.
fs::path sampleWith(const fs::path& dir, const std::string& entitiesJson, const std::string& projectExtra = "") {
    fs::copy(kSample, dir, fs::copy_options::recursive);
    const fs::path scene = dir / "assets" / "scenes" / "demo.zvscene";
    std::string text = zv::readFileToString(scene);
    const size_t at = text.find("\"entities\": [");
    text.insert(at + 13, entitiesJson + ",");
    zv::writeTextFile(scene, text);
    if (!projectExtra.empty()) {
        const fs::path project = dir / "assets" / "project.zvproject";
        std::string p = zv::readFileToString(project);
        p.insert(p.find('{') + 1, projectExtra + ",");
        zv::writeTextFile(project, p);
    }
    return dir;
}

// A cinematic that starts with the scene: its Lua event at t = 0 runs in the
// first frame, its camera follows the keys, and its end action runs once.
TEST_F(EngineRun, CinematicEventsCameraAndEndAction) {
    const fs::path game = sampleWith(m_dir / "cine", R"({"uid": 9001, "name": "Plan", "parent": 0, "components": {
        "Script": {"path": "scripts/cine.lua"},
        "Cinematic": {"keys": [{"t": 0, "p": [0, 1.5, 12], "r": [0, 0, 0, 1], "fov": 60},
                               {"t": 1.5, "p": [0, 1.5, 3], "r": [0, 0, 0, 1], "fov": 60}],
                      "events": [{"t": 0, "type": 5, "value": "f"}], "onEnd": 3, "onEndTarget": "fin",
                      "letterbox": false, "playOnStart": true}}})");
    zv::writeTextFile(game / "assets" / "scripts" / "cine.lua",
                      "function f() zv.log(\"f appelée\") end\nfunction fin() zv.log(\"fin appelée\") end\n");
    auto shotAt = [&](int frames) {
        Shot shot;
        const fs::path file = m_dir / ("cine" + std::to_string(frames) + ".png");
        shot.run = run({"--project", game.string(), "--headless", "--frames", std::to_string(frames), "--size",
                        "320x180", "--screenshot", file.string()});
        shot.load(file);
        return shot;
    };
    const Shot first = shotAt(1), later = shotAt(60), done = shotAt(150);
    for (const Shot* s : {&first, &later, &done}) ASSERT_TRUE(s->ok) << s->run.log;
    EXPECT_TRUE(contains(first.run.log, "f appelée")) << first.run.log;
    EXPECT_FALSE(contains(first.run.log, "fin appelée"));
    size_t differing = 0;
    for (int y = 0; y < first.h; y += 2)
        for (int x = 0; x < first.w; x += 2) differing += std::abs(luma(first, x, y) - luma(later, x, y)) > 12 ? 1 : 0;
    EXPECT_GT(differing, 500u) << "the camera moved between the two pictures";
    size_t ends = 0;
    for (size_t at = done.run.log.find("fin appelée"); at != std::string::npos;
         at = done.run.log.find("fin appelée", at + 1))
        ++ends;
    EXPECT_EQ(ends, 1u) << done.run.log;
}

// A start-up whose first level loads behind the loading screen: the screen
// shows over the black, and the scanned textures are warm when the scene opens.
TEST_F(EngineRun, LoadingScreenShowsWhileTheFirstLevelLoads) {
    const fs::path game = sampleWith(m_dir / "charge", R"({"uid": 9002, "name": "Panneau", "parent": 0,
        "components": {"Transform": {"position": [0, 1, 0]}, "Decal": {"texture": "ui/badge.png"}}})",
                                     R"("startup": {"enabled": true, "showZorvanSplash": false,
        "mainMenu": {"enabled": false}, "loading": {"text": "Chargement du niveau", "minSeconds": 2.0},
        "fadeSeconds": 0.5})");
    Shot shot;
    const fs::path file = m_dir / "chargement.png";
    shot.run = run({"--project", game.string(), "--headless", "--frames", "70", "--size", "800x450", "--screenshot",
                    file.string()});
    shot.load(file);
    ASSERT_TRUE(shot.ok) << shot.run.log;
    // Black all over but for the loading text and spinner at the bottom right.
    EXPECT_LT(luma(shot, 200, 200), 8);
    EXPECT_LT(luma(shot, 20, 20), 8);
    int ink = 0;
    for (int y = 450 - 80; y < 450 - 20; ++y)
        for (int x = 800 - 400; x < 800 - 20; ++x) ink += luma(shot, x, y) > 120 ? 1 : 0;
    EXPECT_GT(ink, 40) << "the loading text and spinner";
}

// Where the flow's screens put their controls on a view of w × h pixels, with
// the default style (buttons on the left at scale 1). Sizes follow the view's
// height: s = h / 1000 within 0.6..2.
struct FlowLayout {
    float w, h;
    struct Point {
        float x, y;
    };
    float s() const { return std::clamp(h / 1000, 0.6f, 2.0f); }
    // The middle of main-menu button i: a column from 46 % of the height, 8 % in
    // from the left, buttons 1.55 × 34 px high (at the column's own scale) 1.12 apart.
    Point menuButton(int i) const {
        const float f = std::clamp(0.46f * h / 600, 0.6f, 2.0f), bw = std::min(w - 0.16f * w, 420 * f),
                    bh = 1.55f * 34 * f;
        return {0.08f * w + bw / 2, 0.46f * h + float(i) * 1.12f * bh + bh / 2};
    }
    // The settings panel: 980 × 760 px centred (at most 86 % × 84 % of the view).
    float panelW() const { return std::min(980 * s(), 0.86f * w); }
    float panelH() const { return std::min(760 * s(), 0.84f * h); }
    // Row i of a settings page: text of 22 px in frames padded 8 px, rows 14 px
    // apart, the controls after 42 % of the page's width. The control's left
    // edge and its row's middle, its width and height.
    struct Row {
        float x, y, width, frame;
    };
    Row settingsRow(int i) const {
        const float px = (w - panelW()) / 2, py = (h - panelH()) / 2;
        const float pageX = px + 36 * s(), pageY = py + 96 * s() + 56 * s(), pageW = panelW() - 72 * s();
        const float frame = 22 * s() + 2 * 8 * s();
        return {pageX + 0.42f * pageW, pageY + float(i) * (frame + 14 * s()) + frame / 2, 0.58f * pageW - 8 * s(),
                frame};
    }
    // Inside "Retour", 5 px in from the bottom-right corner it keeps whatever its text's width.
    Point backButton() const {
        return {(w + panelW()) / 2 - 50 * s() - 5, (h + panelH()) / 2 - 30 * s() - 5};
    }
};

std::string pointer(const char* what, int frame, float x, float y) {
    return fmt::format("{}:{}:{:.1f}:{:.1f}", frame, what, x, y);
}

// A game whose main menu's first button is "Nouvelle partie"; without the
// engine's screen its menu is up and still from about frame 80.
fs::path menuGame(const fs::path& dir) {
    const fs::path project = dir / "jeu";
    fs::create_directories(project / "assets");
    fs::copy_file(kSample / "assets" / "scenes" / "demo.zvscene", project / "assets" / "demo.zvscene");
    zv::writeTextFile(project / "assets" / "project.zvproject",
                      R"({"name": "Jeu", "startScene": "demo.zvscene", "startup": {"enabled": true,
        "showZorvanSplash": false, "mainMenu": {"buttons": [
        {"label": "Nouvelle partie", "action": 0}, {"label": "Paramètres", "action": 3},
        {"label": "Quitter", "action": 7}]}}})");
    return project;
}

// Enter in the main menu, or a click on its first button, "Nouvelle partie":
// the game starts at the first level behind a fade and the menu is gone.
TEST_F(EngineRun, EnterOrAClickOnNouvellePartieStartsTheGame) {
    const fs::path project = menuGame(m_dir);
    auto shotAt = [&](int frames, const std::string& name, const std::string& keys) {
        Shot shot;
        const fs::path file = m_dir / ("jeu" + std::to_string(frames) + name + ".png");
        shot.run = run({"--project", project.string(), "--headless", "--frames", std::to_string(frames), "--size",
                        "800x450", "--screenshot", file.string()},
                       "XDG_DATA_HOME=" + quote((m_dir / "user").string()) +
                           (keys.empty() ? "" : " ZV_TEST_KEYS=" + quote(keys)));
        shot.load(file);
        return shot;
    };
    // The menu darkens its backdrop towards the left, where the buttons stand.
    auto leftLuma = [](const Shot& s) {
        double sum = 0;
        for (int y = 0; y < s.h; y += 4)
            for (int x = 0; x < s.w / 3; x += 4) sum += double(luma(s, x, y));
        return sum;
    };
    const Shot menu = shotAt(240, "menu", "");
    ASSERT_TRUE(menu.ok) << menu.run.log;
    EXPECT_EQ(countOf(menu.run.log, "Scène ouverte : "), 1u) << "the project's scene, as the menu's backdrop";
    const FlowLayout::Point first = FlowLayout{800, 450}.menuButton(0);
    const std::pair<const char*, std::string> cases[] = {
        {"entree", "100:enter"},
        {"clic", pointer("move", 90, first.x, first.y) + "," + pointer("click", 100, first.x, first.y)},
    };
    for (const auto& [name, keys] : cases) {
        SCOPED_TRACE(name);
        const Shot game = shotAt(240, name, keys);
        ASSERT_TRUE(game.ok) << game.run.log;
        EXPECT_FALSE(contains(game.run.log, "Entrée de test ignorée")) << game.run.log;
        EXPECT_EQ(countOf(game.run.log, "Scène ouverte : "), 2u) << "then the first level" << game.run.log;
        EXPECT_GT(leftLuma(game), leftLuma(menu) * 1.15) << "the menu's dimming is gone";
    }
}

// The pointer replayed through the window's input state reaches the game's own
// screens: a button clicked and a slider dragged past its end tell the scripts.
TEST_F(EngineRun, PointerClicksAndDragsTheGamesScreens) {
    const fs::path project = m_dir / "ecrans";
    const fs::path assets = project / "assets";
    fs::create_directories(assets / "ui");
    ASSERT_TRUE(zv::writeTextFile(assets / "project.zvproject",
                                  R"({"name": "Écrans", "startScene": "ecrans.zvscene"})"));
    ASSERT_TRUE(zv::writeTextFile(assets / "ecrans.zvscene", R"({"format": "zorvan-scene", "version": 1,
        "entities": [{"uid": 1, "name": "UI", "parent": 0, "components": {"UiScreen": {"path": "ui/boutons.zvui"},
                      "Script": {"path": "ecoute.lua"}}}]})"));
    ASSERT_TRUE(zv::writeTextFile(assets / "ecoute.lua",
                                  "function on_ui(self, screen, id, event, value) zv.log('ui', id, event, value) end\n"));
    // Reference 800 × 450 on an 800 × 450 view: the rectangles are the pixels.
    ASSERT_TRUE(zv::writeTextFile(assets / "ui" / "boutons.zvui", R"({"reference": [800, 450], "root": {
        "anchorMax": [1, 1], "offsetMax": [0, 0], "children": [
        {"id": "ok", "type": 3, "offsetMin": [100, 100], "offsetMax": [300, 160], "text": "OK"},
        {"id": "vol", "type": 4, "offsetMin": [100, 250], "offsetMax": [500, 290], "min": 0, "max": 10}]}})"));
    const std::string keys = "5:move:200:130,10:click:200:130,20:move:300:270,21:down:mouse0,25:move:700:270,"
                             "30:up:mouse0,35:click:600:400";
    const RunResult r = run({"--project", project.string(), "--headless", "--frames", "40", "--size", "800x450"},
                            "XDG_DATA_HOME=" + quote((m_dir / "user").string()) + " ZV_TEST_KEYS=" + quote(keys));
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(countOf(r.log, "[lua] ui  ok  click"), 1u) << "one click, away from the button nothing" << r.log;
    const size_t last = r.log.rfind("[lua] ui  vol  change  ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(r.log.substr(last, r.log.find('\n', last) - last), "[lua] ui  vol  change  10.0") << "ends at its max" << r.log;
}

// The settings screen driven by the pointer as a player would: "Paramètres"
// clicked in the main menu, a checkbox clicked, a slider dragged past its end,
// then "Retour", which writes the player's settings file in the user folder.
TEST_F(EngineRun, PointerOnTheSettingsScreenChangesParametresJson) {
    const fs::path project = menuGame(m_dir);
    const FlowLayout layout{800, 450};
    const FlowLayout::Point settings = layout.menuButton(1), back = layout.backButton();
    // No translation file: the engine's own languages are offered, so the
    // language row comes first, then full screen, sync, quality, brightness.
    const FlowLayout::Row fullscreen = layout.settingsRow(1), brightness = layout.settingsRow(4);
    const float tick = fullscreen.x + fullscreen.frame / 2, end = brightness.x + brightness.width + 40;
    // Each step waits a few frames for the screen it needs.
    const std::string keys = pointer("move", 95, settings.x, settings.y) + "," +
                             pointer("click", 100, settings.x, settings.y) + "," +
                             pointer("click", 120, tick, fullscreen.y) + "," +
                             pointer("move", 130, brightness.x + brightness.width / 2, brightness.y) +
                             ",131:down:mouse0," + pointer("move", 135, end, brightness.y) + ",140:up:mouse0," +
                             pointer("click", 150, back.x, back.y);
    const fs::path user = m_dir / "user";
    const RunResult r = run({"--project", project.string(), "--headless", "--frames", "170", "--size", "800x450"},
                            "XDG_DATA_HOME=" + quote(user.string()) + " ZV_TEST_KEYS=" + quote(keys));
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_FALSE(contains(r.log, "Entrée de test ignorée")) << r.log;
    // Only the back button (or Escape, not pressed here) saves the settings.
    const fs::path file = user / "Jeu" / "parametres.json";
    ASSERT_TRUE(fs::exists(file)) << r.log;
    const nlohmann::json saved = nlohmann::json::parse(zv::readFileToString(file), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << zv::readFileToString(file);
    EXPECT_EQ(saved.value("fullscreen", false), true);
    EXPECT_NEAR(saved.value("brightness", 0.0), 1.8, 1e-5) << "the slider's max";
    EXPECT_NEAR(saved.value("renderScale", 0.0), 1.0, 1e-5) << "the row below is left alone";
    EXPECT_EQ(saved.value("quality", -1), 2) << "and the one above";
}

// The sample with a start-up section: its first level stands behind the menu.
fs::path sampleGame(const fs::path& dir) {
    fs::copy(kSample, dir, fs::copy_options::recursive);
    const fs::path file = dir / "assets" / "project.zvproject";
    nlohmann::json project = nlohmann::json::parse(zv::readFileToString(file));
    project["startup"] = {{"enabled", true}, {"showZorvanSplash", false}};
    zv::writeTextFile(file, project.dump(2));
    return dir;
}

class SampleScreens : public EngineRun {
protected:
    Shot shotAt(const fs::path& game, int frames, const std::string& name, const std::string& keys, int w = 800,
                int h = 450) {
        Shot shot;
        const fs::path file = m_dir / (name + ".png");
        shot.run = run({"--project", game.string(), "--headless", "--frames", std::to_string(frames), "--size",
                        std::to_string(w) + "x" + std::to_string(h), "--screenshot", file.string()},
                       "XDG_DATA_HOME=" + quote((m_dir / "user").string()) +
                           (keys.empty() ? "" : " ZV_TEST_KEYS=" + quote(keys)));
        shot.load(file);
        return shot;
    }
};

// The menu over the sample's first level: none of the level's HUD behind it,
// which shows once the game starts; the pause and credits veils darken the
// picture under them by their alphas (0.6 and 0.85), and the gamepad's entries
// move the menu's selection ("Crédits" is two down) and pick.
TEST_F(SampleScreens, MenuOverTheFirstLevelAndVeilsDarkenByTheirAlpha) {
    const fs::path game = sampleGame(m_dir / "demo");
    const Shot menu = shotAt(game, 110, "menu", ""), credits = shotAt(game, 110, "credits", "90:pad_down,92:pad_down,94:pad_a");
    const Shot play = shotAt(game, 240, "jeu", "90:enter"), pause = shotAt(game, 240, "pause", "90:enter,200:escape");
    for (const Shot* s : {&menu, &credits, &play, &pause}) {
        ASSERT_TRUE(s->ok) << s->run.log;
        EXPECT_FALSE(contains(s->run.log, "Entrée de test ignorée")) << s->run.log;
    }
    // The HUD's panel (40, 40)-(640, 380) at 1920 x 1080: inside it the menu's
    // backdrop matches the sky just right of it; in game it is the panel's blue.
    const float k = 450.0f / 1080.0f;
    auto px = [&](const Shot& s, float x, float y) { return s.at(int(x * k), int(y * k)); };
    for (const float y : {100.0f, 350.0f}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(near(px(menu, 560, y), px(menu, 700, y), 10))
            << px(menu, 560, y)[0] << " " << px(menu, 560, y)[2] << " against " << px(menu, 700, y)[0] << " "
            << px(menu, 700, y)[2];
        EXPECT_TRUE(near(px(play, 560, y), {20, 41, 140}, 14)) << px(play, 560, y)[0] << " " << px(play, 560, y)[2];
    }
    EXPECT_EQ(countOf(credits.run.log, "Scène ouverte : "), 1u) << "the pad chose the credits, not the game";
    // A sky pixel at the top right, clear of every title, button and hint.
    const int x = 720, y = 45;
    struct Veil {
        const char* name;
        const Shot& over;
        const Shot& under;
        float alpha;
    } veils[] = {{"pause", pause, play, 0.6f}, {"crédits", credits, menu, 0.85f}};
    for (const Veil& v : veils) {
        SCOPED_TRACE(v.name);
        ASSERT_GT(luma(v.under, x, y), 60.0f);
        EXPECT_NEAR(luma(v.over, x, y) / luma(v.under, x, y), 1 - v.alpha, 0.05f);
    }
}

// The commands page: the third input of "Avancer" ("up") is shown and
// rebound, the last row ("Viser") is on screen and takes a pad button, and
// "Rétablir les commandes" stands inside the panel; "Retour" writes the file.
// The page's frames and buttons are the menu style's colours as given.
TEST_F(SampleScreens, CommandsPageShowsAndChangesEveryInput) {
    if (!fs::exists(kMenuFont)) GTEST_SKIP() << "font not found at " << kMenuFont;
    const fs::path game = sampleGame(m_dir / "demo");
    for (const auto& [w, h] : {std::pair{1600, 900}, std::pair{800, 450}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const FlowLayout layout{float(w), float(h)};
        const float s = layout.s(), pw = layout.panelW(), ph = layout.panelH();
        const float px = (float(w) - pw) / 2, py = (float(h) - ph) / 2, tabY = py + 96 * s;
        // Tabs of 24 px text 40 px apart in the menu font (30 px), from 36 px in.
        ImGui::CreateContext();
        ImFont* font = ImGui::GetIO().Fonts->AddFontFromFileTTF(kMenuFont, 30.0f);
        ASSERT_NE(font, nullptr);
        ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
        float tabX = px + 36 * s;
        for (const char* name : {"Graphismes", "Son"}) tabX += font->CalcTextSizeA(24 * s, FLT_MAX, 0, name).x + 40 * s;
        const ImVec2 commandsTab = font->CalcTextSizeA(24 * s, FLT_MAX, 0, "Commandes");
        ImGui::DestroyContext();
        // Twelve rows of 22 px text in frames padded 5 px, 8 px apart, both less
        // where the page is short of room; inputs in three columns 12 px apart
        // across the control column.
        const float pageX = px + 36 * s, pageY = tabY + 56 * s, pageW = pw - 72 * s;
        const float pageH = py + ph - 90 * s - pageY, room = std::clamp((pageH / 12 - 22 * s) / (18 * s), 0.25f, 1.0f);
        const float labelW = 0.42f * pageW, controlW = pageW - labelW - 8 * s, frame = 22 * s + 10 * s * room;
        const float slotW = (controlW - 2 * 12 * s) / 3;
        auto rowY = [&](int i) { return pageY + float(i) * (frame + 8 * s * room) + frame / 2; };
        auto slotX = [&](int k) { return pageX + labelW + float(k) * (slotW + 12 * s) + slotW / 2; };
        const FlowLayout::Point settings = layout.menuButton(1), back = layout.backButton();
        // Rows: sensitivity, inversion, then the nine commands from "Avancer" (2)
        // to "Viser" (10), then the reset button.
        const std::string keys = pointer("move", 95, settings.x, settings.y) + "," +
                                 pointer("click", 100, settings.x, settings.y) + "," +
                                 pointer("click", 110, tabX + commandsTab.x / 2, tabY + commandsTab.y / 2) + "," +
                                 pointer("click", 120, slotX(2), rowY(2)) + ",125:i," +
                                 pointer("click", 130, slotX(0), rowY(10)) + ",135:pad_y," +
                                 pointer("click", 145, back.x, back.y);
        const fs::path file = m_dir / "user" / "Démo Zorvan" / "parametres.json";
        fs::remove(file);
        const Shot shot = shotAt(game, 147, "commandes" + std::to_string(w), keys, w, h);
        ASSERT_TRUE(shot.ok) << shot.run.log;
        EXPECT_FALSE(contains(shot.run.log, "Entrée de test ignorée")) << shot.run.log;
        ASSERT_TRUE(fs::exists(file)) << shot.run.log;
        const nlohmann::json saved = nlohmann::json::parse(zv::readFileToString(file), nullptr, false);
        ASSERT_TRUE(saved.is_object());
        EXPECT_EQ(saved["bindings"].value("avancer", std::vector<std::string>{}),
                  (std::vector<std::string>{"z", "w", "i"})) << saved.dump();
        EXPECT_EQ(saved["bindings"].value("viser", std::vector<std::string>{}),
                  (std::vector<std::string>{"pad_y", "pad_lt"})) << saved.dump();
        // The last frame still shows the page: the slider's frame (0.14, 0.15, 0.18)
        // and the reset button (0.16, 0.17, 0.21), inside the panel.
        ASSERT_LT(rowY(11) + frame / 2, py + ph - 90 * s) << "the reset row stands above the back button";
        const auto slider = shot.at(int(pageX + labelW + 6), int(rowY(0)));
        EXPECT_TRUE(near(slider, {36, 38, 46}, 3)) << slider[0] << " " << slider[1] << " " << slider[2];
        const auto reset = shot.at(int(pageX + 4), int(rowY(11)));
        EXPECT_TRUE(near(reset, {41, 43, 54}, 3)) << reset[0] << " " << reset[1] << " " << reset[2];
    }
}

// Gamepad entries replayed headless pick a dialogue's second choice and skip
// a cinematic.
TEST_F(SampleScreens, PadPicksADialogueChoiceAndSkipsACinematic) {
    const fs::path project = m_dir / "manette";
    const fs::path assets = project / "assets";
    ASSERT_TRUE(zv::writeTextFile(assets / "project.zvproject",
                                  R"({"name": "Manette", "startScene": "scene.zvscene"})"));
    ASSERT_TRUE(zv::writeTextFile(assets / "question.zvdialog", R"({"start": "q", "lines": [
        {"id": "q", "speaker": "Garde", "text": "?", "choices": [{"text": "Un", "next": ""}, {"text": "Deux", "next": ""}]}]})"));
    ASSERT_TRUE(zv::writeTextFile(assets / "parle.lua", R"(function start(self) zv.dialogue('question.zvdialog') end
function on_dialogue_choice(self, line, index, text) zv.log('choix', index, text) end
)"));
    ASSERT_TRUE(zv::writeTextFile(assets / "cine.lua",
                                  "function f() zv.log('f appelée') end\nfunction fin() zv.log('fin appelée') end\n"));
    auto scene = [&](const std::string& entity) {
        return zv::writeTextFile(assets / "scene.zvscene",
                                 R"({"format": "zorvan-scene", "version": 1, "entities": [)" + entity + "]}");
    };
    struct Case {
        const char* name;
        std::string entity, keys;
        const char* expected;
        const char* absent;
    } cases[] = {
        {"dialogue", R"({"uid": 1, "name": "Garde", "parent": 0, "components": {"Script": {"path": "parle.lua"}}})",
         "30:pad_down,32:pad_a", "[lua] choix  2  Deux", "[lua] choix  1"},
        {"cinématique", R"({"uid": 1, "name": "Plan", "parent": 0, "components": {"Script": {"path": "cine.lua"},
            "Cinematic": {"keys": [{"t": 0, "p": [0, 1.5, 12], "r": [0, 0, 0, 1], "fov": 60},
                                   {"t": 10, "p": [0, 1.5, 3], "r": [0, 0, 0, 1], "fov": 60}],
                          "events": [{"t": 5, "type": 5, "value": "f"}], "onEnd": 3, "onEndTarget": "fin",
                          "playOnStart": true}}})",
         "20:pad_a", "fin appelée", "f appelée"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(scene(c.entity));
        const RunResult r = run({"--project", project.string(), "--headless", "--frames", "40", "--size", "320x180"},
                                "XDG_DATA_HOME=" + quote((m_dir / "user").string()) + " ZV_TEST_KEYS=" + quote(c.keys));
        ASSERT_EQ(r.exitCode, 0) << r.log;
        EXPECT_FALSE(contains(r.log, "Entrée de test ignorée")) << r.log;
        EXPECT_TRUE(contains(r.log, c.expected)) << r.log;
        EXPECT_FALSE(contains(r.log, c.absent)) << r.log;
    }
}

}  // namespace

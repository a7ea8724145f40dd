// The editor's play toolbar and scene shortcuts in the real executable,
// driven by replayed keys and clicks, read back from the log, screenshots and
// the files it writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

class EditorToolbarRun : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        m_scene = m_project / "assets" / "scenes" / "demo.zvscene";
    }
    // An editor run of the sample project (1600 x 900 unless told), screenshot at the end.
    Shot runEditor(const std::string& keys, int frames, const std::string& env = "", bool project = true,
                   const std::string& size = "1600x900") {
        Shot s;
        const fs::path file = m_dir / "shot.png";
        fs::remove(file);
        std::vector<std::string> args = {"--headless", "--editor", "--mute", "--frames", std::to_string(frames),
                                          "--size", size, "--screenshot", file.string()};
        if (project) args.insert(args.begin(), {"--project", m_project.string()});
        s.run = run(args, env + " ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys));
        s.load(file);
        return s;
    }
    // Pixels of the play button's face (left of its label) that are mostly red, and mostly green.
    static std::pair<int, int> playButtonColours(const Shot& s, int x0) {
        int red = 0, green = 0;
        for (int y = 4; y < 18; ++y)
            for (int x = x0 + 1; x < x0 + 6; ++x) {
                const auto p = s.at(x, y);
                red += p[0] > 150 && p[1] < 100 && p[2] < 100;
                green += p[1] > 90 && p[0] < 80 && p[2] < 100;
            }
        return {red, green};
    }
    static std::pair<int, int> textAt(const RunResult& r, const std::string& text) {
        return zv::testing::textAt(r.log, text);
    }
    // A stand-in dialog program first on PATH, printing `answer`.
    std::string standInDialog(const std::string& answer) { return standInZenity(m_dir / "bin", answer); }
    // A 1280 x 720 run, where the sample's HUD lies under the hierarchy's place.
    Shot runSmall(const std::string& keys, int frames) { return runEditor(keys, frames, "", true, "1280x720"); }
    // The share of the hierarchy's body, below its title at (x, y), showing the
    // colour of the sample HUD's panel ("panneau" in ui/hud.zvui, drawn as its bytes).
    static float panelShare(const Shot& s, int x, int y) {
        int panel = 0, all = 0;
        for (int py = y + 24; py < y + 200; py += 2)
            for (int px = x - 30; px < x + 250; px += 2) {
                const auto p = s.at(px, py);
                panel += std::abs(p[0] - 20) < 24 && std::abs(p[1] - 41) < 24 && std::abs(p[2] - 140) < 24;
                ++all;
            }
        return float(panel) / float(all);
    }

    fs::path m_project, m_scene;
};

TEST_F(EditorToolbarRun, CtrlPPlaysAndStopsWithoutTouchingTheScene) {
    const std::string before = zv::readFileToString(m_scene);
    Shot idle = runEditor("", 6);
    ASSERT_TRUE(idle.ok) << idle.run.log;
    const auto [x, y] = textAt(idle.run, "▶ Jouer");
    ASSERT_GE(x, 0) << idle.run.log;
    EXPECT_LT(y, 12) << "in the main menu bar";
    // The button's face starts a frame padding left of its label.
    const int face = x - 7;
    EXPECT_GT(playButtonColours(idle, face).second, 40) << "green while stopped";
    EXPECT_GE(textAt(idle.run, "demo.zvscene").first, 1400) << "the scene's name, right-aligned";

    Shot playing = runEditor("3:ctrl+p", 8);
    ASSERT_TRUE(playing.ok) << playing.run.log;
    EXPECT_TRUE(contains(playing.run.log, "▶ Lecture")) << playing.run.log;
    EXPECT_GE(textAt(playing.run, "■ Arrêter").first, 0) << playing.run.log;
    const auto [red, green] = playButtonColours(playing, face);
    EXPECT_GT(red, 40) << "red while playing";
    EXPECT_EQ(green, 0);

    Shot stopped = runEditor("3:ctrl+p,6:rctrl+p", 9);
    ASSERT_TRUE(stopped.ok) << stopped.run.log;
    EXPECT_TRUE(contains(stopped.run.log, "■ Arrêt de la lecture")) << stopped.run.log;
    EXPECT_GT(playButtonColours(stopped, face).second, 40) << "green again";
    EXPECT_EQ(zv::readFileToString(m_scene), before) << "playing never writes the scene file";
}

TEST_F(EditorToolbarRun, WholeGameButtonOnlyWithTheStartUpEnabled) {
    Shot off = runEditor("", 4);
    ASSERT_TRUE(off.ok) << off.run.log;
    EXPECT_EQ(textAt(off.run, "▶ Tout le jeu").first, -1);

    const fs::path projectFile = m_project / "assets" / "project.zvproject";
    std::string text = zv::readFileToString(projectFile);
    text.insert(text.find('{') + 1, "\n  \"startup\": {\"enabled\": true},");
    ASSERT_TRUE(zv::writeTextFile(projectFile, text));
    Shot on = runEditor("", 4);
    ASSERT_TRUE(on.ok) << on.run.log;
    const auto [x, y] = textAt(on.run, "▶ Tout le jeu");
    ASSERT_GE(x, 0) << on.run.log;
    Shot clicked = runEditor("4:click:" + std::to_string(x + 20) + ":" + std::to_string(y + 6), 8);
    ASSERT_TRUE(clicked.ok) << clicked.run.log;
    EXPECT_TRUE(contains(clicked.run.log, "▶ Lecture (tout le jeu)")) << clicked.run.log;
}

TEST_F(EditorToolbarRun, CtrlSOnAnUntitledSceneAsksWhereAndSaves) {
    const fs::path target = m_dir / "neuve.zvscene";
    Shot cancelled = runEditor("3:ctrl+s", 6, standInDialog(""), false);
    ASSERT_TRUE(cancelled.ok) << cancelled.run.log;
    EXPECT_GE(textAt(cancelled.run, "Scène sans titre").first, 0) << cancelled.run.log;
    EXPECT_EQ(textAt(cancelled.run, "Scène enregistrée").first, -1);
    EXPECT_FALSE(fs::exists(target));

    Shot saved = runEditor("3:ctrl+s", 6, standInDialog(target.string()), false);
    ASSERT_TRUE(saved.ok) << saved.run.log;
    EXPECT_TRUE(fs::exists(target)) << saved.run.log;
    EXPECT_GE(textAt(saved.run, "Scène enregistrée").first, 0) << saved.run.log;
    EXPECT_GE(textAt(saved.run, "neuve.zvscene").first, 1400) << "the toolbar names the saved scene";
}

// Playing folds the editor's windows aside, so that the game's screens can be
// seen and clicked under the menu bar; they come back when play stops, and over
// the game on F1 or when a window is opened in play.
TEST_F(EditorToolbarRun, WindowsFoldInPlayAndComeBackAtStopOrOnDemand) {
    const Shot idle = runSmall("", 5);
    ASSERT_TRUE(idle.ok) << idle.run.log;
    const auto [x, y] = textAt(idle.run, "Hiérarchie");
    ASSERT_GE(x, 30) << idle.run.log;
    ASSERT_LT(y + 200, idle.h);
    EXPECT_LT(panelShare(idle, x, y), 0.01f) << "out of play the hierarchy is drawn there";

    struct Case {
        const char* keys;
        bool folded;
        const char* what;
    };
    const Case cases[] = {
        {"3:ctrl+p", true, "in play the HUD shows where the hierarchy was"},
        {"3:ctrl+p,6:ctrl+p", false, "stopping play brings the windows back"},
        {"3:ctrl+p,6:f1", false, "F1 in play brings them over the game"},
        {"3:ctrl+p,6:f1,8:f1", true, "a second F1 folds them again"},
        {"3:ctrl+p,6:ctrl+shift+p", false, "a window opened in play brings them all"},
    };
    for (const Case& c : cases) {
        const Shot shot = runSmall(c.keys, 11);
        ASSERT_TRUE(shot.ok) << c.keys << "\n" << shot.run.log;
        ASSERT_TRUE(contains(shot.run.log, "▶ Lecture")) << c.keys;
        const float share = panelShare(shot, x, y);
        if (c.folded)
            EXPECT_GT(share, 0.25f) << c.what << " (" << c.keys << ")";
        else
            EXPECT_LT(share, 0.01f) << c.what << " (" << c.keys << ")";
    }

    // Played from the command line, the first frame is folded already.
    const RunResult started = run({"--project", m_project.string(), "--headless", "--editor", "--play", "--mute",
                                   "--frames", "4", "--size", "1280x720"},
                                  "ZV_TEST_TEXTS=1");
    ASSERT_EQ(started.exitCode, 0) << started.log;
    EXPECT_GE(textAt(started, "■ Arrêter").first, 0) << started.log;
    EXPECT_EQ(textAt(started, "Hiérarchie").first, -1) << started.log;
}

TEST_F(EditorToolbarRun, TheGamesButtonTakesAClickInPlay) {
    const Shot playing = runSmall("3:ctrl+p", 8);
    ASSERT_TRUE(playing.ok) << playing.run.log;
    const auto [x, y] = textAt(playing.run, "Jouer ▶");
    ASSERT_GE(x, 0) << "the sample's HUD button\n" << playing.run.log;
    EXPECT_GE(textAt(playing.run, "Score : 0 ★").first, 0) << playing.run.log;
    EXPECT_EQ(textAt(playing.run, "Score : 10 ★").first, -1);

    // Its action "var:score=10" sets the score the HUD shows.
    const std::string click = "8:click:" + std::to_string(x + 20) + ":" + std::to_string(y + 8);
    const Shot clicked = runSmall("3:ctrl+p," + click, 12);
    ASSERT_TRUE(clicked.ok) << clicked.run.log;
    EXPECT_GE(textAt(clicked.run, "Score : 10 ★").first, 0) << "the click reached the game\n" << clicked.run.log;
}

}  // namespace

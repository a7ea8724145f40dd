// The editor's play toolbar and scene shortcuts in the real executable,
// driven by replayed keys and clicks, read back from the log, screenshots and
// the files it writes.
#include <gtest/gtest.h>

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
    // A 1600 x 900 editor run of the sample project, screenshot at the end.
    Shot runEditor(const std::string& keys, int frames, const std::string& env = "", bool project = true) {
        Shot s;
        const fs::path file = m_dir / "shot.png";
        fs::remove(file);
        std::vector<std::string> args = {"--headless", "--editor", "--mute", "--frames", std::to_string(frames),
                                          "--size", "1600x900", "--screenshot", file.string()};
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

}  // namespace

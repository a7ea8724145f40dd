// The editor in the real executable: its layout file and the F1 switch of
// its windows, read back from files and screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

constexpr const char* kIni = "zorvan_editor.ini";

TEST_F(EngineRun, LayoutFileIsTheEditorsOnly) {
    RunResult fresh = run({"--headless", "--frames", "5", "--size", "320x180"});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.log;
    EXPECT_FALSE(fs::exists(m_dir / kIni)) << "the player writes no layout";

    RunResult editor = run({"--headless", "--editor", "--frames", "5", "--size", "320x180"});
    ASSERT_EQ(editor.exitCode, 0) << editor.log;
    const std::string written = zv::readFileToString(m_dir / kIni);
    EXPECT_TRUE(contains(written, "[Window][Hiérarchie]")) << written;

    // The player neither writes nor reads it: a file put there stays as it was.
    const std::string before = "[Window][Console Lua]\nPos=1,2\nSize=3,4\n; mis là par le test\n";
    ASSERT_TRUE(zv::writeTextFile(m_dir / kIni, before));
    RunResult player = run({"--headless", "--frames", "5", "--size", "320x180"});
    ASSERT_EQ(player.exitCode, 0) << player.log;
    EXPECT_EQ(zv::readFileToString(m_dir / kIni), before);
}

// The inspector put by the layout file at (40, 40), 400 x 250 over the bright
// sky: below its first line the style's window background, opaque, hides the
// scene, until F1 hides the window.
TEST_F(EngineRun, EditorWindowsShowTheirBackgroundUntilF1) {
    // The hierarchy and the asset browser stand clear of the region read.
    const std::string layout =
        "[Window][Inspecteur]\nPos=40,40\nSize=400,250\nCollapsed=0\n"
        "[Window][Hiérarchie]\nPos=460,40\nSize=150,120\nCollapsed=0\n"
        "[Window][Ressources]\nPos=460,300\nSize=170,50\nCollapsed=0\n"
        "[Window][Rendu]\nPos=460,320\nSize=170,20\nCollapsed=1\n"
        "[Window][Statistiques]\nPos=460,340\nSize=170,20\nCollapsed=1\n";
    auto take = [&](Shot& s, bool editor, const char* keys, const char* name) {
        // Each run starts from the same layout; the editor's rewrites it.
        zv::writeTextFile(m_dir / kIni, layout);
        const fs::path file = m_dir / name;
        std::vector<std::string> args = {"--headless", "--frames", "5", "--size", "640x360", "--screenshot",
                                          file.string()};
        if (editor) args.push_back("--editor");
        s.run = run(args, keys[0] ? std::string("ZV_TEST_KEYS=") + keys : "");
        s.load(file);
    };
    Shot shown, hidden, player, playerF1;
    take(shown, true, "", "montre.png");
    take(hidden, true, "2:f1", "cache.png");
    take(player, false, "", "joueur.png");
    take(playerF1, false, "2:f1", "joueur_f1.png");
    for (const Shot* s : {&shown, &hidden, &player, &playerF1}) ASSERT_TRUE(s->ok) << s->run.log;

    const float background[3] = {0.085f, 0.09f, 0.1f};
    int opaque = 0, bright = 0, bare = 0, points = 0;
    for (int y = 130; y <= 230; y += 10)
        for (int x = 150; x <= 400; x += 25) {
            ++points;
            const auto ui = shown.at(x, y), scene = player.at(x, y), after = hidden.at(x, y);
            bool match = true, same = true;
            for (int c = 0; c < 3; ++c) {
                match = match && std::abs(float(ui[c]) - background[c] * 255.0f) <= 2.0f;
                same = same && std::abs(after[c] - scene[c]) <= 1;
            }
            opaque += match;
            // Bright enough that even 3 % of the scene through the window passes the tolerance.
            bright += luma(player, x, y) > 120;
            bare += same;
        }
    EXPECT_EQ(bright, points) << "the sky under the window";
    EXPECT_EQ(opaque, points) << "the window background (0.085, 0.09, 0.1), nothing of the scene through it";
    EXPECT_EQ(bare, points) << "after F1 the scene shows where the window was";
    EXPECT_EQ(player.rgb, playerF1.rgb) << "F1 changes nothing in the player";
}

}  // namespace

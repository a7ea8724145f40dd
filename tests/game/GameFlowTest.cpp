// The game flow on its own, with the context an Engine would wire.
#include <gtest/gtest.h>

#include "game/GameFlow.h"

namespace zv {
namespace {

TEST(GameFlow, StartLocksTheCursorOnlyWhenTheProjectAsksAndQuitGoesThroughTheWiring) {
    for (const bool lock : {false, true}) {
        ProjectSettings project;
        project.lockCursor = lock;
        int locks = 0, quits = 0;
        GameFlow flow({project, [&](bool locked) { locks += locked ? 1 : 0; }, [&] { ++quits; }});
        flow.start(true);
        EXPECT_TRUE(flow.isGameRunning());
        EXPECT_EQ(locks, lock ? 1 : 0);
        flow.quit();
        EXPECT_EQ(quits, 1);
        flow.stop();
        EXPECT_FALSE(flow.isGameRunning());
    }
    ProjectSettings project;
    GameFlow unwired({project, {}, {}});
    unwired.start(false);
    unwired.quit();  // nothing wired: nothing to call, no crash
}

TEST(GameFlow, UserFolderIsNamedAfterTheProjectMadeSafe) {
    ProjectSettings project;
    project.present = true;
    project.name = "Mon/jeu";
    GameFlow flow({project, {}, {}});
    const std::filesystem::path dir = flow.userDataDir();
    if (dir.empty()) GTEST_SKIP() << "no user folder on this system";
    EXPECT_EQ(dir.filename(), "Mon_jeu");
    project.present = false;
    EXPECT_EQ(flow.userDataDir().filename(), "Zorvan");
}

TEST(GameFlow, SafeFileNameKeepsOneComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"Mon jeu", "Mon jeu"}, {"a/b\\c", "a_b_c"}, {"", "x"}, {".", "x"}, {"..", "x"}, {"Été-1_v.2", "Été-1_v.2"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(safeFileName(in, "x"), out) << in;
}

}  // namespace
}  // namespace zv

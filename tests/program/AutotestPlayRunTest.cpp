// The self-test's play-mode checks in the real executable on the sample
// project: physics, AI, streaming, scripts, the scene coming back after play
// and, late in the run, the navigation mesh.
#include <gtest/gtest.h>

#include <string>

#include "program/AutotestPlayRun.h"

namespace {

using namespace zv::testing;

TEST_F(AutotestPlayRun, EditorRunPassesEveryPlayCheckInOrderAndLeavesNoScratchFile) {
    const RunResult r = autotest(881);
    size_t previous = 0;
    for (const std::string& name : kPlayChecks) {
        const size_t at = passedAt(r.log, name);
        ASSERT_NE(at, std::string::npos) << name << "\n" << r.log;
        EXPECT_GT(at, previous) << name << " out of order";
        previous = at;
    }
    // Play stops before the scene is compared with what it was.
    EXPECT_LT(r.log.find("■ Arrêt de la lecture"), passedAt(r.log, "lecture → arrêt : scène rétablie"));
    EXPECT_NE(passedAt(r.log, "navmesh : calcul et chemin"), std::string::npos) << r.log;
    EXPECT_TRUE(contains(r.log, "streaming : zone chargée à l'approche 1 racine(s)")) << r.log;
    EXPECT_TRUE(contains(r.log, "physique : lancer de rayon distance 9.0")) << r.log;
    EXPECT_FALSE(contains(r.log, "poupée de chiffon")) << "no skinned model, no ragdoll line";
    EXPECT_FALSE(fs::exists(streamFile()));
}

}  // namespace

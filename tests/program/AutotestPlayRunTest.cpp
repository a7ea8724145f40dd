// The self-test's play-mode checks in the real executable on the sample
// project with every sample there: physics, AI, streaming, scripts, the
// ragdoll, the scene coming back after play and, late in the run, the
// navigation mesh.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "program/AutotestPlayRun.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;

TEST_F(AutotestPlayRun, EditorRunPassesEveryPlayCheckInOrder) {
    ZV_NEED_TESTDATA();
    std::vector<std::string> expected = kPlayChecks;
    expected.insert(expected.begin() + 10, kRagdollCheck);
    expected.push_back("navmesh : calcul et chemin");
    const RunResult r = play(881);
    size_t previous = 0;
    for (const std::string& name : expected) {
        const size_t at = passedAt(r.log, name);
        ASSERT_NE(at, std::string::npos) << name << "\n" << r.log;
        EXPECT_GT(at, previous) << name << " out of order";
        previous = at;
    }
    // Play stops before the scene is compared with what it was.
    EXPECT_LT(r.log.find("■ Arrêt de la lecture"), passedAt(r.log, "lecture → arrêt : scène rétablie"));
    EXPECT_TRUE(contains(r.log, "streaming : zone chargée à l'approche 1 racine(s)")) << r.log;
    EXPECT_TRUE(contains(r.log, "physique : lancer de rayon distance 9.0")) << r.log;
    EXPECT_TRUE(contains(r.log, ", animation coupée, ")) << r.log;
    // The ragdoll falls onto the scene's ground and stays there: its top bone
    // ends lower than it started and above the ground, not in a free fall
    // through it while the debris has its layer turned away from the ground.
    std::smatch m;
    const std::regex ragdoll(
        R"(physique : poupée de chiffon os : (-?[0-9.]+) → (-?[0-9.]+) m, .*, sol à (-?[0-9.]+) m\n)");
    ASSERT_TRUE(std::regex_search(r.log, m, ragdoll)) << r.log;
    const float start = std::stof(m[1]), end = std::stof(m[2]), ground = std::stof(m[3]);
    EXPECT_LT(end, start - 0.2f);
    EXPECT_GT(end, ground);
    EXPECT_NEAR(ground, 0.0f, 0.01f) << "the top of the sample scene's ground";
    EXPECT_TRUE(contains(r.log, "physique : couches de collision débris à y = -")) << r.log;
}

}  // namespace

// The self-test's play-mode checks in the real executable on the sample
// project with every sample there: physics, AI, streaming, scripts, the
// ragdoll, the scene coming back after play and, late in the run, the
// navigation mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/AutotestPlayRun.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;

TEST_F(AutotestPlayRun, EditorRunPassesEveryPlayCheckInOrder) {
    ZV_NEED_TESTDATA();
    std::vector<std::string> expected = kPlayChecks;
    expected.insert(expected.begin() + 10, kRagdollCheck);
    expected.push_back("navmesh : calcul et chemin");
    // The navigation mesh is baked from static bodies: the start scene's
    // ground gets one, so that the check does not wait on the terrain the
    // render checks lay down at frame 870.
    const fs::path scene = assets() / "scenes" / "depart.zvscene";
    nlohmann::json document = nlohmann::json::parse(zv::readFileToString(scene));
    for (nlohmann::json& entity : document["entities"])
        if (entity["name"] == "Sol") {
            entity["components"]["RigidBody"] = {{"type", "static"}};
            entity["components"]["Collider"] = {{"offset", {0, -0.5, 0}}};
        }
    ASSERT_TRUE(zv::writeTextFile(scene, document.dump(2)));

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
    EXPECT_TRUE(contains(r.log, "physique : poupée de chiffon os : ")) << r.log;
    EXPECT_TRUE(contains(r.log, ", animation coupée, ")) << r.log;
}

}  // namespace

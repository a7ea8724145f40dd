// The self-test's play-mode checks outside the editor and with one thing
// missing or broken in the project: each costs only its own check, and what
// the project holds of its own stays as it was (the fixture compares it).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/AutotestPlayRun.h"

namespace {

using namespace zv::testing;

TEST_F(AutotestPlayRun, GameRunSkipsTheSceneRestoreItHasNoSnapshotFor) {
    const RunResult r = play(171, false);
    EXPECT_TRUE(contains(r.log, "AUTOTEST IGNORÉ lecture → arrêt : scène rétablie (sans éditeur)")) << r.log;
    EXPECT_FALSE(contains(r.log, kCheckFailed + std::string("lecture → arrêt"))) << r.log;
    // The other play checks do not depend on the editor.
    for (size_t i = 0; i + 1 < kPlayChecks.size(); ++i)
        EXPECT_NE(passedAt(r.log, kPlayChecks[i]), std::string::npos) << kPlayChecks[i] << "\n" << r.log;
}

struct BrokenCase {
    const char* name;
    std::function<void(AutotestPlayRun& run)> breakIt;
    std::vector<std::string> present;  // texts the log must hold
    std::vector<std::string> absent;   // texts it must not
    bool fails;                        // the run exits 1
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

const std::vector<BrokenCase> kBrokenCases = {
    {"SansScript",
     [](AutotestPlayRun& run) { fs::remove(run.assets() / "scripts" / "tourne.lua"); },
     {kCheckOk + std::string("lecture → arrêt : scène rétablie ")},
     {"script Lua"},
     false},
    {"SansCesiumMan",
     [](AutotestPlayRun& run) {
         fs::remove(run.assets() / "CesiumMan.glb");
         run.changedModel("CesiumMan.glb");
     },
     {kCheckOk + std::string("physique : couches de collision "), kCheckOk + std::string("lecture → arrêt")},
     {kRagdollCheck},
     false},
    // Layer 0 ignores itself: the ground lets the ball through.
    {"BalleQuiSEnfonce",
     [](AutotestPlayRun& run) {
         const fs::path file = run.assets() / "project.zvproject";
         nlohmann::json project = nlohmann::json::parse(zv::readFileToString(file));
         project["collisionLayers"] = nlohmann::json::array({{{"name", "Défaut"}, {"mask", 0xFFFE}}});
         ASSERT_TRUE(zv::writeTextFile(file, project.dump(2)));
     },
     {kCheckFailed + std::string("physique : la balle tombe et se pose y = -"),
      kCheckOk + std::string("physique : personnage au sol ")},
     {kCheckOk + std::string("physique : la balle")},
     true},
    // The project's own file under the scratch name, with an entity that must
    // never reach the world.
    {"FichierDeStreamingExistant",
     [](AutotestPlayRun& run) {
         run.placeOwn(run.streamFile(), R"({"materials": [], "entities": [{"name": "Objet du projet", "uid": 7,)"
                                        R"( "parent": 0, "components": {}}]})");
     },
     {kCheckFailed + std::string("streaming : zone chargée à l'approche fichier existant : "),
      kCheckFailed + std::string("streaming : déchargée en s'éloignant fichier existant : "),
      kCheckOk + std::string("physique : la balle tombe et se pose ")},
     {"Objet du projet", "autotest_stream.zvscene chargée"},
     true},
};

class AutotestPlayBrokenRun : public AutotestPlayRun, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(AutotestPlayBrokenRun, CostsOnlyItsOwnCheck) {
    const BrokenCase& c = GetParam();
    c.breakIt(*this);
    const RunResult r = play();
    for (const std::string& text : c.present) EXPECT_TRUE(contains(r.log, text)) << text << "\n" << r.log;
    for (const std::string& text : c.absent) EXPECT_FALSE(contains(r.log, text)) << text << "\n" << r.log;
    if (c.fails) {
        EXPECT_EQ(r.exitCode, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AutotestPlayBrokenRun, ::testing::ValuesIn(kBrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace

// The self-test's play-mode checks with one thing missing or broken in the
// project, and outside the editor: each costs only its own check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Files.h"
#include "program/AutotestPlayRun.h"

namespace {

using namespace zv::testing;

TEST_F(AutotestPlayRun, GameRunSkipsTheSceneRestoreItHasNoSnapshotFor) {
    const RunResult r = autotest(171, false);
    EXPECT_TRUE(contains(r.log, "AUTOTEST IGNORÉ lecture → arrêt : scène rétablie (sans éditeur)")) << r.log;
    EXPECT_FALSE(contains(r.log, kFailed + std::string("lecture → arrêt"))) << r.log;
    // The rest of the play checks do not depend on the editor.
    for (size_t i = 0; i + 1 < kPlayChecks.size(); ++i)
        EXPECT_NE(passedAt(r.log, kPlayChecks[i]), std::string::npos) << kPlayChecks[i] << "\n" << r.log;
    EXPECT_FALSE(fs::exists(streamFile()));
}

struct BrokenCase {
    const char* label;
    std::function<void(const fs::path& project)> breakIt;
    std::vector<std::string> present;  // lines that must be in the log
    std::vector<std::string> absent;   // texts that must not be
};

// A project's own file under the scratch name, with an entity that must never
// reach the world.
constexpr const char* kProjectStream =
    R"({"materials": [], "entities": [{"name": "Objet du projet", "uid": 7, "parent": 0, "components": {}}]})";

TEST_F(AutotestPlayRun, OneThingMissingOrBrokenFailsOnlyItsOwnCheck) {
    const std::vector<BrokenCase> cases = {
        {"sans script",
         [](const fs::path& p) { fs::remove(p / "scripts" / "tourne.lua"); },
         {kOk + std::string("lecture → arrêt : scène rétablie ")},
         {"script Lua"}},
        // Layer 0 ignores itself: the ground lets every body of that layer through.
        {"balle qui s'enfonce",
         [](const fs::path& p) {
             ASSERT_TRUE(zv::writeTextFile(p / "project.zvproject",
                                           R"({"name": "Démo", "startScene": "scenes/demo.zvscene",
                                               "collisionLayers": [{"name": "Défaut", "mask": 65534}]})"));
         },
         {kFailed + std::string("physique : la balle tombe et se pose y = -"),
          kOk + std::string("physique : personnage au sol ")},
         {kOk + std::string("physique : la balle")}},
        {"fichier de streaming existant",
         [](const fs::path& p) { ASSERT_TRUE(zv::writeTextFile(p / "autotest_stream.zvscene", kProjectStream)); },
         {kFailed + std::string("streaming : zone chargée à l'approche fichier existant : "),
          kFailed + std::string("streaming : déchargée en s'éloignant fichier existant : "),
          kOk + std::string("physique : la balle tombe et se pose ")},
         {"autotest_stream.zvscene chargée"}},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(project());
        fs::copy(kSample / "assets", project(), fs::copy_options::recursive);
        c.breakIt(project());
        const std::string streamBefore = fs::exists(streamFile()) ? zv::readFileToString(streamFile()) : "";

        const RunResult r = autotest(171);
        EXPECT_TRUE(contains(r.log, kOk + std::string("physique : couches de collision"))) << r.log;
        for (const std::string& line : c.present) EXPECT_TRUE(contains(r.log, line)) << line << "\n" << r.log;
        for (const std::string& text : c.absent) EXPECT_FALSE(contains(r.log, text)) << text << "\n" << r.log;
        if (c.present.front().starts_with(kFailed)) {
            EXPECT_EQ(r.exitCode, 1);
        }
        if (streamBefore.empty()) {
            EXPECT_FALSE(fs::exists(streamFile()));
        } else {
            EXPECT_EQ(zv::readFileToString(streamFile()), streamBefore) << "the project's file was changed";
            EXPECT_FALSE(contains(r.log, "Objet du projet"));
        }
    }
}

}  // namespace

// Level streaming and AI brains in the real executable: a volume loads and
// unloads around the camera as a script moves it, a missing scene is
// reported once, and a guard's script hears of its target.
#include <gtest/gtest.h>

#include <string>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

// One run covers three things at once: the forest level coming and going, the lake level whose
// file is never written, and the guard noticing its target. The scripts report through zv.log, so
// the run's log is the evidence for all of them.
TEST_F(EngineRun, StreamingVolumesFollowTheCameraAndGuardsSeeTheirTarget) {
    // The walk waits for the loaded call because leaving at once could carry the camera out of
    // range before the forest came in. The flag stays on self, so each later update moves the
    // camera on by -10 in x.
    const fs::path assets = m_dir / "monde" / "assets";
    // The camera's script walks away once the forest is in, 10 m a frame.
    ASSERT_TRUE(zv::writeTextFile(assets / "scripts" / "joueur.lua", R"(
function on_level_streamed(self, scene, loaded)
    zv.log("niveau", scene, loaded)
    if loaded then self.partir = true end
end
function update(self, dt)
    if self.partir then self:translate(-10, 0, 0) end
end
)"));
    // Attack calls may repeat, so self.vu lets one line through. The spotted handler has no such
    // guard: its count of 1 below checks that the engine itself calls it once.
    ASSERT_TRUE(zv::writeTextFile(assets / "scripts" / "garde.lua", R"(
function on_ai_spotted(self, target)
    zv.log("repéré", zv.name(target))
end
function on_ai_attack(self, target)
    if not self.vu then zv.log("attaque", zv.name(target)) end
    self.vu = true
end
)"));
    // One value of the wrong type must not drop the level.
    ASSERT_TRUE(zv::writeTextFile(assets / "zones" / "foret.zvscene", R"({"format": "zorvan-scene", "version": 1,
        "entities": [
            {"name": "arbre", "uid": 1, "parent": 0, "components": {"Transform": {"position": [1, 0, 0]}}},
            {"name": "branche", "uid": 2, "parent": 1, "components": {}},
            {"name": "gardien", "uid": 3, "parent": 0, "components": {"AiBrain": {"sight": "loin", "enabled": false}}}
        ]})"));
    // The forest stands at x = 100 and the camera leaves towards negative x, so ten steps take the
    // distance from 100 to 200. Guard and target are 6 apart. Uids 1 to 3 occur both here and in
    // the forest file.
    ASSERT_TRUE(zv::writeTextFile(assets / "scenes" / "monde.zvscene", R"({"format": "zorvan-scene", "version": 1,
        "entities": [
            {"name": "Joueur", "uid": 1, "parent": 0, "components": {"Camera": {"primary": true},
                "Script": {"path": "scripts/joueur.lua"}}},
            {"name": "Forêt", "uid": 2, "parent": 0, "components": {"Transform": {"position": [100, 0, 0]},
                "StreamingVolume": {"scene": "zones/foret.zvscene"}}},
            {"name": "Lac", "uid": 3, "parent": 0, "components": {"Transform": {"position": [0, 0, 20]},
                "StreamingVolume": {"scene": "zones/lac.zvscene"}}},
            {"name": "Garde", "uid": 4, "parent": 0, "components": {"Transform": {"position": [0, 0, -30]},
                "AiBrain": {}, "Script": {"path": "scripts/garde.lua"}}},
            {"name": "Cible", "uid": 5, "parent": 0, "components": {"Transform": {"position": [0, 0, -36]},
                "AiTarget": {}}}
        ]})"));
    ASSERT_TRUE(zv::writeTextFile(assets / "project.zvproject",
                                  R"({"name": "Monde", "startScene": "scenes/monde.zvscene"})"));

    // No --scene is given, so the world comes from the project's startScene. The 120 frames must
    // cover the load, the walk and the unload.
    const RunResult r = run({"--project", (m_dir / "monde").string(), "--headless", "--frames", "120", "--size",
                             "160x90"},
                            "XDG_DATA_HOME=" + quote((m_dir / "user").string()));
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(countOf(r.log, "Streaming : zones/foret.zvscene chargée (2 objets)"), 1u) << r.log;
    EXPECT_TRUE(contains(r.log, "[lua] niveau  zones/foret.zvscene  true")) << r.log;
    EXPECT_EQ(countOf(r.log, "Streaming : zones/foret.zvscene déchargée"), 1u) << r.log;
    EXPECT_TRUE(contains(r.log, "[lua] niveau  zones/foret.zvscene  false")) << r.log;
    // The "(2 objets)" part is needed: "chargée" alone also matches inside "déchargée".
    EXPECT_LT(r.log.find("chargée (2 objets)"), r.log.find("déchargée"));
    // A volume that reported its missing file again on every frame would push this count above 1.
    EXPECT_EQ(countOf(r.log, "Streaming : scène illisible zones/lac.zvscene"), 1u) << r.log;
    EXPECT_EQ(countOf(r.log, "[lua] repéré  Cible"), 1u) << r.log;
    EXPECT_EQ(countOf(r.log, "[lua] attaque  Cible"), 1u) << r.log;
    EXPECT_TRUE(contains(r.log, "Arrêt propre."));
}

}  // namespace

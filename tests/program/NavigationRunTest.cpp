// Whole runs of scenes with a navigation agent: the bake at play start, an
// agent walking to its target, and the two ways a bake finds no mesh.

#include <cstdio>
#include <string>

#include "RunSupport.h"

namespace zv::testing {
namespace {

// Writes a small scene to the fixture's directory, runs the engine on it headless, and leaves the
// tests to judge the run by its exit code and log text.
class NavigationRun : public EngineRun {
protected:
    // The agent is appended after a comma, so entities must hold at least one object, with no
    // trailing comma and no uid 9. A non-empty topLevel must end with its own comma, since
    // "entities" follows it directly.
    RunResult play(const std::string& entities, const char* env = "", const std::string& topLevel = "") {
        const std::string scene =
            R"({"format": "zorvan-scene", "version": 1, )" + topLevel + R"("entities": [)" + entities + R"(,
            {"uid": 9, "name": "Agent", "components": {"Transform": {"position": [-4, 0, -4]}, "NavAgent": {}}}]})";
        const fs::path file = m_dir / "nav.zvscene";
        // Mode "wb" truncates, so a second play in one test replaces the first scene.
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return {};
        std::fwrite(scene.data(), 1, scene.size(), f);
        std::fclose(f);
        return run({"--project", kSample.string(), "--headless", "--mute", "--play", "--frames", "240", "--scene",
                    file.string()},
                   env);
    }
};

TEST_F(NavigationRun, BakesAtPlayStartAndTheAgentArrives) {
    // The box's top lies at -0.5 + 0.5 = 0 and spans -7 to 7 in x and z, so the start (-4, 0, -4)
    // and the target (4, 0, 3) both stand on it.
    const RunResult r = play(R"({"uid": 1, "name": "Sol", "components": {
            "Transform": {"position": [0, -0.5, 0]},
            "RigidBody": {"type": "static"},
            "Collider": {"shape": "box", "halfExtents": [7, 0.5, 7]}}})",
                             "ZV_NAVIGATION_MOVE=Agent:4,0,3");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Navigation : 1 tuile(s), ")) << r.log;
    // A box has 6 faces of 2 triangles each, hence 12.
    EXPECT_TRUE(contains(r.log, " ms (12 triangles du décor)")) << r.log;
    EXPECT_TRUE(contains(r.log, "Navigation : Agent arrivé à (")) << r.log;
    EXPECT_FALSE(contains(r.log, "ERREUR")) << r.log;
}

TEST_F(NavigationRun, NoStaticBodyOrOnlySteepSlopesLeaveNoMesh) {
    RunResult r = play(R"({"uid": 1, "name": "Caisse", "components": {
            "Transform": {"position": [0, 3, 0]}, "RigidBody": {"type": "dynamic"}, "Collider": {}}})");
    // Finding no mesh is only logged; the run must still exit with 0.
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Navigation : aucun objet statique (corps rigide statique, terrain) pour le navmesh"))
        << r.log;
    EXPECT_FALSE(contains(r.log, "tuile(s)")) << r.log;

    // A box turned 45° about z: every face slopes by 45°, steeper than the 30° allowed.
    r = play(R"({"uid": 1, "name": "Toit", "components": {
            "Transform": {"position": [0, 0, 0], "rotation": [0, 0, 0.38268343, 0.92387953]},
            "RigidBody": {"type": "static"},
            "Collider": {"shape": "box", "halfExtents": [3, 3, 3]}}})",
             "", R"("navigation": {"agentMaxSlope": 30}, )");
    // The quaternion is (0, 0, sin 22.5°, cos 22.5°), which gives the 45° turn.
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Navigation : aucune zone praticable (pente, hauteur libre ?)")) << r.log;
}

}  // namespace
}  // namespace zv::testing

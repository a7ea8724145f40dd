// Whole runs of a scene with bodies: what the physics step does to the saved
// scene's entities, read from the pose lines the run is asked to log.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "RunSupport.h"
#include "core/Math.h"

namespace zv::testing {
namespace {

// Height of each traced entity at each physics step.
std::map<std::string, std::map<int, float>> tracedHeights(const std::string& log) {
    // Both maps are ordered, so rbegin() of an inner map is the last step logged and size() counts
    // distinct steps. Should a name be logged twice at one step, the later height replaces the
    // earlier one.
    std::map<std::string, std::map<int, float>> out;
    for (const std::string& line : lines(log)) {
        int step = 0;
        char name[64] = {};
        float x = 0, y = 0, z = 0;
        // sscanf returns how many values it stored, so 5 means the line matched up to the third
        // coordinate; other log lines stop earlier and are skipped. %63s leaves room for the
        // terminator in name[64] and ends at white space, so a traced entity needs a name without
        // spaces.
        if (std::sscanf(line.c_str(), "info  Physique : pas %d : %63s à (%f, %f, %f)", &step, name, &x, &y, &z) == 5)
            out[name][step] = y;
    }
    return out;
}

TEST_F(EngineRun, BoxRestsOnTheGroundAndAFreeBodyFallsAsGravitySays) {
    // The ground's top is at -0.5 + 0.5 = 0, the height the box must come to rest on. 0.2588 and
    // 0.9659 are the sine and cosine of 15°, a turn of 30°, so the box lands on an edge and has to
    // tip flat first. "Chute" has no collider and stands at x = 40, well past the ground's edge at
    // x = 10, so nothing interrupts its fall.
    const std::string scene = R"({"format": "zorvan-scene", "version": 1, "entities": [
        {"uid": 1, "name": "Sol", "components": {
            "Transform": {"position": [0, -0.5, 0]},
            "RigidBody": {"type": "static"},
            "Collider": {"shape": "box", "halfExtents": [10, 0.5, 10]}}},
        {"uid": 2, "name": "Caisse", "components": {
            "Transform": {"position": [0, 3, 0], "rotation": [0, 0, 0.2588, 0.9659]},
            "RigidBody": {"type": "dynamic"},
            "Collider": {"shape": "box"}}},
        {"uid": 3, "name": "Chute", "components": {
            "Transform": {"position": [40, 10, 0]},
            "RigidBody": {}}}]})";
    const fs::path file = m_dir / "chute.zvscene";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(scene.data(), 1, scene.size(), f);
    // Closing flushes the buffered text, which must be on disk before the run opens the file.
    std::fclose(f);

    // The names in ZV_PHYSICS_TRACE are the ones the log gives poses for; tracedHeights finds
    // nothing for an entity left out of it.
    const RunResult r = run({"--project", kSample.string(), "--headless", "--validation", "--mute", "--play", "--frames", "240",
                             "--scene", file.string()},
                            "ZV_PHYSICS_TRACE=Caisse,Chute");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Physique : Bullet 3.24, 1 threads")) << r.log;
    EXPECT_FALSE(contains(r.log, "ERREUR")) << r.log;
    EXPECT_FALSE(contains(r.log, "[Vulkan]")) << r.log;

    const auto heights = tracedHeights(r.log);
    // Checked first because at() throws on a missing key, which would hide the log that this
    // assertion prints.
    ASSERT_TRUE(heights.count("Caisse") && heights.count("Chute")) << r.log;
    const std::map<int, float>& box = heights.at("Caisse");
    // 240 frames are asked for, so up to 40 of them may pass without a step before this fails.
    ASSERT_GE(box.size(), 200u) << "one step per headless frame";
    EXPECT_NEAR(box.rbegin()->second, 0.5f, 0.02f) << "the box lies on the ground's top";

    const std::map<int, float>& fall = heights.at("Chute");
    for (int k = 1; k <= 60; ++k) {
        ASSERT_TRUE(fall.count(k)) << k;
        // Free fall from 10 m with half of 9.81 as the factor. At k = 30, t is 0.5 s and the
        // expected height 10 - 1.226 = 8.774 m; at k = 60 it is 5.095 m. The tolerance is one
        // percent of that height, so it narrows from about 0.1 m to 0.05 m as the body falls.
        const float t = float(k) / 60.0f, expected = 10.0f - 4.905f * t * t;
        EXPECT_NEAR(fall.at(k), expected, 0.01f * expected) << "step " << k;
    }
}

// A scene whose every physics component holds a value no simulation can use,
// beside a box resting 19 m from the worst of them: the run ends well, the
// log names each entity and field once, every traced pose stays finite, and
// the witness never moves.
TEST_F(EngineRun, HostileSceneWarnsOnceForEachValueAndTheWitnessRests) {
    // 1e30 still fits in a float, but its square does not, so one such value let into the
    // simulation could turn poses infinite or NaN. The uids run from 1 to 16, which leaves the
    // joint target 999 without an entity. The witness starts with its centre 0.5 above the
    // ground's top, already at rest, so a move of its own would come from a disturbance.
    const std::string scene = R"({"format": "zorvan-scene", "version": 1, "entities": [
        {"uid": 1, "name": "Sol", "components": {
            "Transform": {"position": [0, -0.5, 0]},
            "RigidBody": {"type": "static"},
            "Collider": {"shape": "box", "halfExtents": [30, 0.5, 30]}}},
        {"uid": 2, "name": "Témoin", "components": {
            "Transform": {"position": [19, 0.5, 0]}, "RigidBody": {}, "Collider": {"shape": "box"}}},
        {"uid": 3, "name": "Géant", "components": {
            "Transform": {"position": [0, 2, 0]}, "RigidBody": {},
            "Collider": {"shape": "box", "halfExtents": [1e30, 1e30, 1e30]}}},
        {"uid": 4, "name": "Rebond", "components": {
            "Transform": {"position": [-10, 2, 0]}, "RigidBody": {"restitution": 1e30}}},
        {"uid": 5, "name": "Lourd", "components": {
            "Transform": {"position": [-5, 2, 5]}, "RigidBody": {"mass": 1e30}}},
        {"uid": 6, "name": "Loin", "components": {
            "Transform": {"position": [1e30, 2, 0]}, "RigidBody": {}}},
        {"uid": 7, "name": "Décalé", "components": {
            "Transform": {"position": [5, 2, 10]}, "RigidBody": {},
            "Collider": {"shape": "box", "offset": [1e30, 0, 0]}}},
        {"uid": 8, "name": "Fusée", "components": {
            "Transform": {"position": [0, 2, -10]}, "RigidBody": {"initialVelocity": [0, 0, -1e30]}}},
        {"uid": 9, "name": "Pesant", "components": {
            "Transform": {"position": [5, 2, -5]}, "RigidBody": {"gravityFactor": 1e30}}},
        {"uid": 10, "name": "Pendule", "components": {
            "Transform": {"position": [10, 5, 10]}, "RigidBody": {}, "Joint": {"type": 4, "target": 999}}},
        {"uid": 11, "name": "Moteur", "components": {
            "Transform": {"position": [10, 5, -10]}, "RigidBody": {},
            "Joint": {"type": 1, "motor": true, "motorSpeed": 1e30, "anchor": [1e30, 0, 0]}}},
        {"uid": 12, "name": "Voiture", "components": {
            "Transform": {"position": [-15, 1, -15]}, "RigidBody": {},
            "Collider": {"shape": "box", "halfExtents": [0.5, 0.25, 1]},
            "Vehicle": {"wheelRadius": -0.36, "engineTorque": 1e30}}},
        {"uid": 13, "name": "Garée", "components": {
            "Transform": {"position": [-15, 1, 15]}, "RigidBody": {"type": "static"}, "Vehicle": {}}},
        {"uid": 14, "name": "Perso", "components": {
            "Transform": {"position": [-22, 0, 22]}, "CharacterController": {"radius": 1e30, "jumpSpeed": 1e30}}},
        {"uid": 15, "name": "Agent", "components": {
            "Transform": {"position": [-20, 0, -3]}, "NavAgent": {"speed": 1e30}}},
        {"uid": 16, "name": "Poupée", "components": {
            "Transform": {"position": [20, 0, 20]}, "Ragdoll": {"active": true, "mass": 1e30}}}]})";
    const fs::path file = m_dir / "hostile.zvscene";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(scene.data(), 1, scene.size(), f);
    std::fclose(f);

    // Keep this list in step with the names looped over below: one that is looped over but not
    // traced has no poses and fails the size check.
    const std::string traced = "Témoin,Géant,Rebond,Lourd,Loin,Décalé,Fusée,Pesant,Pendule,Moteur,Voiture";
    const RunResult r = run({"--project", kSample.string(), "--headless", "--mute", "--play", "--frames", "240",
                             "--scene", file.string()},
                            "ZV_PHYSICS_TRACE=" + traced + " ZV_NAVIGATION_MOVE=Agent:-20,0,3");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_FALSE(contains(r.log, "ERREUR")) << r.log;

    // Each text holds the entity, the component, the field and the value used instead. Fields
    // corrected together share a line, as for Moteur and Voiture, while Perso gets two separate
    // ones. Géant's extents are refused outright instead of being brought into range, and Fusée's
    // velocity keeps its direction: -1e30 becomes -500.
    const char* warnings[] = {
        "pour Géant (Collider) : halfExtents 1e+30 refusé",
        "pour Rebond (RigidBody) : restitution 1e+30 → 1",
        "pour Lourd (RigidBody) : mass 1e+30 → 1e+06",
        "pour Loin (RigidBody) : position (1e+30, 2, 0) → (1e+06, 2, 0)",
        "pour Décalé (Collider) : offset (1e+30, 0, 0) → (10000, 0, 0)",
        "pour Fusée (RigidBody) : initialVelocity (0, 0, -1e+30) → (0, 0, -500)",
        "pour Pesant (RigidBody) : gravityFactor 1e+30 → 10",
        "la cible de l'articulation de Pendule n'existe pas",
        "pour Moteur (Joint) : anchor (1e+30, 0, 0) → (10000, 0, 0), motorSpeed 1e+30 → 47.1239",
        "pour Voiture (Vehicle) : wheelRadius -0.36 → 0.05, engineTorque 1e+30 → 100000",
        "le véhicule de Garée n'a pas de corps dynamique",
        "pour Perso (CharacterController) : radius 1e+30 → 5",
        "pour Perso (CharacterController) : jumpSpeed 1e+30 → 50",
        "pour Agent (NavAgent) : speed 1e+30 → 50",
        "poupée de chiffon de Poupée sans squelette animé",
    };
    // Exactly one match is wanted: zero means a value went in unnoticed, and more means the
    // warning is repeated, for instance at every step.
    for (const char* w : warnings) EXPECT_EQ(countOf(r.log, w), 1u) << w << "\n" << r.log;

    // Every traced pose of every step is finite; the witness ends where it rested.
    std::map<std::string, std::map<int, Vec3>> poses;
    for (const std::string& line : lines(r.log)) {
        int step = 0;
        char name[64] = {};
        Vec3 p;
        // %f also reads "inf" and "nan", so a pose gone bad still gives five values and reaches
        // the isfinite check below instead of being dropped as an unknown line.
        if (std::sscanf(line.c_str(), "info  Physique : pas %d : %63s à (%f, %f, %f)", &step, name, &p.x, &p.y, &p.z) == 5)
            poses[name][step] = p;
    }
    for (const char* name : {"Témoin", "Géant", "Rebond", "Lourd", "Loin", "Décalé", "Fusée", "Pesant", "Pendule",
                             "Moteur", "Voiture"}) {
        // operator[] creates an empty map for a name that was never logged, and the loop below
        // would then pass without checking anything; the size check rules that out.
        ASSERT_GE(poses[name].size(), 200u) << name;
        for (const auto& [step, p] : poses[name])
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << name << " step " << step;
    }
    // The last logged step, compared with the position written in the scene: the witness may drift
    // by at most 1 cm on each axis.
    const Vec3 rest = poses["Témoin"].rbegin()->second;
    EXPECT_NEAR(rest.x, 19.0f, 0.01f);
    EXPECT_NEAR(rest.y, 0.5f, 0.01f);
    EXPECT_NEAR(rest.z, 0.0f, 0.01f);
    // Pendule starts at y = 5. A joint made in spite of the missing target would have kept it up
    // there.
    EXPECT_LT(poses["Pendule"].rbegin()->second.y, 1.0f) << "no joint held it in the air";
}

}  // namespace
}  // namespace zv::testing

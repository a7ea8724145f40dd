// Whole runs of a scene with bodies: what the physics step does to the saved
// scene's entities, read from the pose lines the run is asked to log.

#include <cstdio>
#include <map>
#include <string>

#include "RunSupport.h"

namespace zv::testing {
namespace {

// Height of each traced entity at each physics step.
std::map<std::string, std::map<int, float>> tracedHeights(const std::string& log) {
    std::map<std::string, std::map<int, float>> out;
    for (const std::string& line : lines(log)) {
        int step = 0;
        char name[64] = {};
        float x = 0, y = 0, z = 0;
        if (std::sscanf(line.c_str(), "info  Physique : pas %d : %63s à (%f, %f, %f)", &step, name, &x, &y, &z) == 5)
            out[name][step] = y;
    }
    return out;
}

TEST_F(EngineRun, BoxRestsOnTheGroundAndAFreeBodyFallsAsGravitySays) {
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
    std::fclose(f);

    const RunResult r = run({"--project", kSample.string(), "--headless", "--validation", "--mute", "--play", "--frames", "240",
                             "--scene", file.string()},
                            "ZV_PHYSICS_TRACE=Caisse,Chute");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Physique : Bullet 3.24, 1 threads")) << r.log;
    EXPECT_FALSE(contains(r.log, "ERREUR")) << r.log;
    EXPECT_FALSE(contains(r.log, "[Vulkan]")) << r.log;

    const auto heights = tracedHeights(r.log);
    ASSERT_TRUE(heights.count("Caisse") && heights.count("Chute")) << r.log;
    const std::map<int, float>& box = heights.at("Caisse");
    ASSERT_GE(box.size(), 200u) << "one step per headless frame";
    EXPECT_NEAR(box.rbegin()->second, 0.5f, 0.02f) << "the box lies on the ground's top";

    const std::map<int, float>& fall = heights.at("Chute");
    for (int k = 1; k <= 60; ++k) {
        ASSERT_TRUE(fall.count(k)) << k;
        const float t = float(k) / 60.0f, expected = 10.0f - 4.905f * t * t;
        EXPECT_NEAR(fall.at(k), expected, 0.01f * expected) << "step " << k;
    }
}

}  // namespace
}  // namespace zv::testing

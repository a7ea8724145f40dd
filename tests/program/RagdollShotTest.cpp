// A skinned model from the test data turned into a ragdoll in the real
// executable: it falls, comes to rest on the ground, and the screenshot shows
// it lying there instead of standing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/RunSupport.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;
using nlohmann::json;

// One traced step of the ragdoll. The gap between the two centre heights tells standing from
// lying, and bottom is compared with the ground's top at 0.
struct PartsLine {
    int step = 0, parts = 0;
    float lowCentre = 0, highCentre = 0, bottom = 0;
    bool finite = false;
};

std::vector<PartsLine> ragdollLines(const std::string& log) {
    std::vector<PartsLine> out;
    for (const std::string& line : lines(log)) {
        PartsLine p;
        char poses[16] = {};
        // All six values must be read for the line to count. %15s fits poses[16] with its
        // terminator.
        if (std::sscanf(line.c_str(),
                        "info  Physique : pas %d : Squelette poupée de %d parties, centres de %f à %f, bas %f, poses %15s",
                        &p.step, &p.parts, &p.lowCentre, &p.highCentre, &p.bottom, poses) == 6) {
            // Any word other than "finies" leaves the line in the list with finite false, so the
            // test fails on that step instead of never seeing it.
            p.finite = std::string(poses) == "finies";
            out.push_back(p);
        }
    }
    return out;
}

// A test builds a scene with scene(), has shoot() play it and load the picture, then compares two
// pictures with changed(). Poses come from the same run's log through ragdollLines().
class RagdollShot : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        // Stands before the copy below, since copy_file throws when its source is missing.
        ZV_NEED_TESTDATA();
        m_project = m_dir / "jeu";
        fs::create_directories(m_project / "assets" / "models");
        fs::create_directories(m_project / "assets" / "scenes");
        const std::string project = R"({"name": "Essai de poupée"})";
        ASSERT_TRUE(zv::writeFileAtomically(m_project / "assets" / "project.zvproject", project.data(), project.size()));
        fs::copy_file(zv::test::testDataDir() / "models" / "FBX" / "huesitos.fbx",
                      m_project / "assets" / "models" / "huesitos.fbx");
    }

    // The ground, and the skinned model standing on it unless left out.
    static json scene(bool model, bool ragdoll) {
        json entities = json::array();
        // The collider's top is at -0.5 + 0.5 = 0, the height the test measures the ragdoll's
        // bottom from.
        entities.push_back({{"uid", 1}, {"name", "Sol"}, {"components", {
            {"Transform", {{"position", {0, -0.5, 0}}, {"scale", {40, 1, 40}}}},
            {"MeshRenderer", {{"mesh", "Cube"}, {"material", 1}}},
            {"RigidBody", {{"type", "static"}}},
            {"Collider", {{"shape", "box"}, {"halfExtents", {20, 0.5, 20}}}}}}});
        if (model)
            entities.push_back({{"uid", 2}, {"name", "Squelette"}, {"components", {
                {"Transform", {{"position", {0, 1, 0}}}},
                {"Model", {{"path", "models/huesitos.fbx"}}},
                {"Animator", {{"clip", ""}, {"playing", false}}},
                {"Ragdoll", {{"active", ragdoll}}}}}});
        // Camera and material are the same for every variant, so pictures differ only by the
        // model. json::array is spelled out because nlohmann reads a braced list of pairs that
        // start with a string as an object.
        return {{"format", "zorvan-scene"}, {"version", 1},
                {"camera", {{"position", {0, 2.5, 10}}, {"pitch", -10.0}, {"yaw", 0.0}, {"fov", 60.0}}},
                {"entities", entities},
                {"materials", json::array({{{"id", 1}, {"name", "Sombre"}, {"baseColor", {0.15, 0.2, 0.15, 1.0}}}})}};
    }

    Shot shoot(const std::string& name, const json& document, int frames) {
        // The name goes into both the scene file and the picture, so shots of one test need
        // different names to keep from overwriting each other.
        const fs::path file = m_project / "assets" / "scenes" / (name + ".zvscene");
        const std::string text = document.dump();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a Shot cannot do. Callers check ok instead.
        EXPECT_TRUE(zv::writeFileAtomically(file, text.data(), text.size()));
        const fs::path picture = m_dir / (name + ".png");
        Shot shot;
        // The rows given to changed() hold for this 320x180 size and the camera in scene();
        // changing either means working them out again.
        shot.run = run({"--project", m_project.string(), "--headless", "--play", "--mute", "--frames",
                        std::to_string(frames), "--size", "320x180", "--scene", file.string(), "--screenshot",
                        picture.string()},
                       "ZV_PHYSICS_TRACE=Squelette");
        shot.load(picture);
        return shot;
    }

    // Pixels of a band of rows that differ between two shots.
    static int changed(const Shot& a, const Shot& b, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < a.w; ++x) {
                const auto p = a.at(x, y), q = b.at(x, y);
                // The comparison yields 0 or 1 for each pixel. Channel differences of 20, 15 and 5
                // add up to 40 and do not count; 41 does. Row y1 itself is left out.
                n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 40;
            }
        return n;
    }

    fs::path m_project;
};

TEST_F(RagdollShot, SkinnedModelFallsAsARagdollAndLiesWhereItFell) {
    const Shot fallen = shoot("poupee", scene(true, true), 200);
    ASSERT_TRUE(fallen.ok) << fallen.run.log;
    EXPECT_TRUE(contains(fallen.run.log, "Arrêt propre.")) << fallen.run.log;
    EXPECT_FALSE(contains(fallen.run.log, "ERREUR")) << fallen.run.log;

    const std::vector<PartsLine> steps = ragdollLines(fallen.run.log);
    ASSERT_GE(steps.size(), 190u) << fallen.run.log;
    const PartsLine& first = steps.front();
    const PartsLine& last = steps.back();
    EXPECT_EQ(first.parts, 9) << "one capsule per bone of the skin that spans something";
    for (const PartsLine& p : steps) {
        ASSERT_TRUE(p.finite) << "step " << p.step;
        // Discrete steps let a fast part dip in for a step on impact, never through.
        EXPECT_GT(p.bottom, -0.2f) << "step " << p.step << ": through the ground";
    }
    EXPECT_GT(first.highCentre - first.lowCentre, 3.0f) << "it starts standing";
    EXPECT_LT(last.highCentre - last.lowCentre, 0.3f) << "and ends lying down";
    EXPECT_NEAR(last.bottom, 0.0f, 0.03f) << "on the ground's top";
    // Ten steps before the last: with 200 steps, index 189 against 199. The size check above keeps
    // this unsigned subtraction from wrapping.
    const PartsLine& before = steps[steps.size() - 11];
    EXPECT_NEAR(last.highCentre, before.highCentre, 0.01f) << "at rest";
    EXPECT_NEAR(last.lowCentre, before.lowCentre, 0.01f) << "at rest";

    // Same model and number of frames with the ragdoll inactive, to show what standing looks like.
    // The scene without a model is the background both are compared with.
    const Shot standing = shoot("debout", scene(true, false), 200);
    const Shot empty = shoot("vide", scene(false, false), 3);
    ASSERT_TRUE(standing.ok) << standing.run.log;
    ASSERT_TRUE(empty.ok) << empty.run.log;
    // The standing model reaches row 11, its feet row 100; lying, it covers
    // rows of the ground near 100.
    EXPECT_GT(changed(standing, empty, 15, 70), 500) << "the standing model rises above the horizon";
    // The camera looks 10° down from 2.5 m, so the ground's far edge, 30 m away, falls near row
    // 76. Rows 15 to 69 therefore lie above the ground, and rows 80 to 129 on it.
    EXPECT_LT(changed(fallen, empty, 15, 70), 20) << "nothing of the ragdoll stands";
    EXPECT_GT(changed(fallen, empty, 80, 130), 300) << "it lies on the ground";
}

}  // namespace

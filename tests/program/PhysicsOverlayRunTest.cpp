// "Afficher les corps physiques" in the real executable, while playing: a
// kinematic box's bound edges and the anchors of a working and a broken joint
// read from the screenshot at the places the camera puts them, then the same
// places once the display is turned off again.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Math.h"
#include "program/EditorMenuRun.h"

namespace zv::testing {
namespace {

using nlohmann::json;

constexpr int kW = 1600, kH = 900;
constexpr Vec3 kEye{0, 2.5f, 6};
constexpr float kPitch = -15;

// The fixture's fly camera, projected the pinhole way: 60° high, no roll.
struct View {
    Quat turn = quatFromEuler(0, radians(kPitch), 0);
    Vec3 forward = rotate(turn, {0, 0, -1});
    Mat4 view = lookAt(kEye, kEye + forward, rotate(turn, {0, 1, 0}));
    float tanHalf = std::tan(radians(60.0f) / 2);

    std::array<int, 2> screen(Vec3 p) const {
        const Vec3 v = transformPoint(view, p);
        const float depth = -v.z;
        const float nx = v.x / (tanHalf * float(kW) / float(kH)) / depth, ny = v.y / tanHalf / depth;
        return {int(std::lround((nx * 0.5f + 0.5f) * kW)), int(std::lround((0.5f - ny * 0.5f) * kH))};
    }
};

using Colour = std::array<int, 3>;
constexpr Colour kKinematic{64, 176, 255};  // the physics' colour of a kinematic body's bounds
constexpr Colour kWorking{255, 208, 64}, kBroken{255, 64, 64};

bool near(const std::array<int, 3>& a, Colour b, int tolerance) {
    return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
           std::abs(a[2] - b[2]) <= tolerance;
}
// Pixels within `radius` of p in the colour.
int pixelsNear(const Shot& s, std::array<int, 2> p, Colour colour, int radius) {
    int found = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int x = p[0] + dx, y = p[1] + dy;
            if (x >= 0 && y >= 0 && x < s.w && y < s.h) found += near(s.at(x, y), colour, 6);
        }
    return found;
}
// The largest channel difference between two shots within `radius` of p.
int largestDifference(const Shot& a, const Shot& b, std::array<int, 2> p, int radius) {
    int worst = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const auto ca = a.at(p[0] + dx, p[1] + dy), cb = b.at(p[0] + dx, p[1] + dy);
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(ca[c] - cb[c]));
        }
    return worst;
}

class PhysicsOverlayRun : public EditorMenuRun {
protected:
    // A floor; a kinematic cube at (0, 1, 0); two small boxes tied to the world
    // by fixed joints with their anchors 0.5 m above them: the left one holds,
    // the right one breaks at its first step and its box falls onto the floor.
    void SetUp() override {
        EditorMenuRun::SetUp();
        json scene = sampleScene();
        setCamera(scene, {kEye.x, kEye.y, kEye.z}, 0, kPitch);
        auto box = [](uint64_t uid, const char* name, std::vector<float> at, const char* type, float half) {
            return json{{"uid", uid},
                        {"name", name},
                        {"components",
                         {{"Transform", {{"position", at}}},
                          {"RigidBody", {{"type", type}}},
                          {"Collider", {{"shape", "box"}, {"halfExtents", {half, half, half}}}}}}};
        };
        json floor = box(1, "Sol", {0, -0.5f, 0}, "static", 0.5f);
        floor["components"]["Collider"]["halfExtents"] = {8, 0.5f, 8};
        json held = box(3, "Tenue", {-1.8f, 1.2f, 0}, "dynamic", 0.15f);
        held["components"]["Joint"] = {{"type", 0}, {"anchor", {0, 0.5f, 0}}};
        json broken = box(4, "Rompue", {1.8f, 1.2f, 0}, "dynamic", 0.15f);
        broken["components"]["Joint"] = {{"type", 0}, {"anchor", {0, 0.5f, 0}}, {"breakForce", 0.01f}};
        json crate = box(2, "Caisse", {0, 1, 0}, "kinematic", 0.5f);
        crate["components"]["MeshRenderer"] = {{"mesh", "Cube"}};
        scene["entities"] = {floor, crate, held, broken};
        ASSERT_TRUE(zv::writeTextFile(m_scene, scene.dump(2)));

        const RunResult bar = runEditor("", 3);
        m_fileMenu = textAt(bar.log, "Fichier");
        ASSERT_GE(m_fileMenu.first, 0) << bar.log;
        const RunResult open = runEditor(eventAt(2, "click", m_fileMenu), 5);
        m_item = textAt(open.log, "Afficher les corps physiques");
        ASSERT_GE(m_item.first, 0) << open.log;
    }
    // Keys turning the display over from `frame`, two frames a step.
    std::string toggle(int frame) const {
        return eventAt(frame, "click", m_fileMenu) + "," + eventAt(frame + 2, "click", m_item);
    }
    Shot play(const std::string& keys, const char* name) {
        Shot s;
        const fs::path file = m_dir / name;
        s.run = runEditor(keys, 70, "", file);
        s.load(file);
        return s;
    }

    Place m_fileMenu, m_item;
};

TEST_F(PhysicsOverlayRun, ShowsBoundsAndAnchorsInTheirColoursAndNothingOnceOff) {
    const View v;
    const Shot scene = play("6:ctrl+p", "scene.png");
    const Shot shown = play(toggle(2) + ",6:ctrl+p", "affiche.png");
    const Shot hidden = play(toggle(2) + ",6:ctrl+p," + toggle(40), "cache.png");
    for (const Shot* s : {&scene, &shown, &hidden}) {
        ASSERT_TRUE(s->ok) << s->run.log;
        ASSERT_EQ(s->w, kW);
        EXPECT_FALSE(contains(s->run.log, "ERREUR")) << s->run.log;
    }

    // The middle of each of the box's twelve edges.
    std::vector<std::pair<std::string, std::array<int, 2>>> edges;
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 4; ++k) {
            Vec3 p{0, 1, 0};
            const float a = k & 1 ? 0.5f : -0.5f, b = k & 2 ? 0.5f : -0.5f;
            if (axis == 0) p = p + Vec3{0, a, b};
            if (axis == 1) p = p + Vec3{a, 0, b};
            if (axis == 2) p = p + Vec3{a, b, 0};
            edges.push_back({"edge " + std::to_string(axis) + "." + std::to_string(k), v.screen(p)});
        }
    for (const auto& [name, at] : edges) {
        SCOPED_TRACE(name);
        EXPECT_GT(pixelsNear(shown, at, kKinematic, 2), 0) << "the bound's edge in the body's colour";
        EXPECT_EQ(pixelsNear(scene, at, kKinematic, 2), 0) << "not a colour of the scene there";
        EXPECT_LE(largestDifference(hidden, scene, at, 3), 8) << "only the scene once off";
    }

    // The held box hangs where it was; the broken one lies on the floor.
    const struct {
        const char* name;
        Vec3 anchor;
        Colour colour, other;
    } dots[] = {{"tenue", {-1.8f, 1.7f, 0}, kWorking, kBroken}, {"rompue", {1.8f, 0.65f, 0}, kBroken, kWorking}};
    for (const auto& d : dots) {
        SCOPED_TRACE(d.name);
        const auto at = v.screen(d.anchor);
        // A disc of radius 4 (about 50 pixels) in the 11 x 11 round its place, allowing for where the box settled.
        EXPECT_GE(pixelsNear(shown, at, d.colour, 5), 20) << "the anchor's dot";
        EXPECT_EQ(pixelsNear(shown, at, d.other, 5), 0) << "in its joint's colour only";
        EXPECT_EQ(pixelsNear(scene, at, d.colour, 5), 0);
        EXPECT_LE(largestDifference(hidden, scene, at, 5), 8) << "only the scene once off";
    }
}

}  // namespace
}  // namespace zv::testing

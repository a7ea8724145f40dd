// The transform gizmo in the real executable: a cube clicked and dragged by
// replayed mouse input, read back from the saved scene and screenshots, and
// a box dragged while playing, read back from its physics trace and a
// script's count of the bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunSupport.h"
#include "core/Math.h"

namespace zv::testing {
namespace {

constexpr int kW = 1600, kH = 900;
constexpr float kYaw = 30.0f, kPitch = -20.0f, kDistance = 7.0f, kFovDegrees = 60.0f, kNear = 0.05f;

struct Pixel {
    float x = 0, y = 0;
};

// The fixture's editor camera: 7 m from the origin, turned 30 degrees right
// and looking 20 degrees down; the gizmo's own projection of it.
struct View {
    Quat turn = quatFromEuler(radians(kYaw), radians(kPitch), 0);
    Vec3 forward = rotate(turn, {0, 0, -1});
    Vec3 eye = forward * -kDistance;
    Mat4 view = lookAt(eye, eye + forward, rotate(turn, {0, 1, 0}));
    float tanHalf = std::tan(radians(kFovDegrees) / 2);

    Pixel screen(Vec3 p) const {
        const Vec3 v = transformPoint(view, p);
        const float depth = -v.z;
        const float nx = v.x / (tanHalf * float(kW) / float(kH)) / depth, ny = v.y / tanHalf / depth;
        return {(nx * 0.5f + 0.5f) * kW, (0.5f - ny * 0.5f) * kH};
    }
    // The world length of an arrow (110 px on the screen) at p.
    float arrowLength(Vec3 p) const { return 110.0f * 2.0f * -transformPoint(view, p).z * tanHalf / float(kH); }
    // The x of the point of the line (o + t·X) closest to the ray under a pixel.
    float alongX(Vec3 o, Pixel px) const {
        const float nx = 2.0f * px.x / kW - 1.0f, ny = 1.0f - 2.0f * px.y / kH;
        const Mat4 toWorld = inverse(view);
        const Vec3 d = normalize(
            transformDirection(toWorld, {nx * tanHalf * float(kW) / float(kH), ny * tanHalf, -1.0f}));
        const Vec3 a{1, 0, 0}, w = o - eye;
        const float b = dot(a, d);
        return o.x + (b * dot(d, w) - dot(a, w)) / (1.0f - b * b);
    }
};

std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(v));
    return text;
}

std::string cameraJson(const View& v) {
    return R"("camera": {"position": [)" + number(v.eye.x) + ", " + number(v.eye.y) + ", " + number(v.eye.z) +
           R"(], "yaw": )" + number(kYaw) + R"(, "pitch": )" + number(kPitch) + R"(, "fov": 60})";
}

std::string keyList(const std::vector<std::string>& entries) {
    std::string out;
    for (const std::string& e : entries) out += (out.empty() ? "" : ",") + e;
    return out;
}

std::string at(int frame, const char* what, Pixel p) {
    return std::to_string(frame) + ":" + what + ":" + std::to_string(int(std::lround(p.x))) + ":" +
           std::to_string(int(std::lround(p.y)));
}

// Pixels near p (within 2) whose colour is mostly the one channel.
int dominantNear(const Shot& s, Pixel p, int channel) {
    int found = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = int(std::lround(p.x)) + dx, y = int(std::lround(p.y)) + dy;
            if (x < 0 || y < 0 || x >= s.w || y >= s.h) continue;
            const auto c = s.at(x, y);
            const int others = std::max(c[(channel + 1) % 3], c[(channel + 2) % 3]);
            found += c[channel] > 140 && c[channel] > others + 80;
        }
    return found;
}

class GizmoRun : public EngineRun {
protected:
    const View v;
    const Vec3 o{0, 0, 0};

    // The cube at the origin as the engine saves it once it has read its
    // own file: the file every run starts from. (Saved from this text, the
    // file names the engine's default material; read back, that material is
    // one of the scene's and is saved under the scene's own id from then on.)
    void SetUp() override {
        EngineRun::SetUp();
        const std::string raw = R"({"format": "zorvan-scene", "version": 1, )" + cameraJson(v) +
                                R"(, "entities": [{"uid": 1, "name": "Cube", "components": {)"
                                R"("Transform": {"position": [0, 0, 0]}, "MeshRenderer": {"mesh": "Cube"}}}]})";
        ASSERT_TRUE(zv::writeTextFile(m_dir / "cube.zvscene", raw));
        for (int i = 0; i < 2; ++i) {
            const RunResult r = editor({"5:ctrl+s"}, 10, "cube.zvscene");
            ASSERT_EQ(r.exitCode, 0) << r.log;
        }
        m_fixture = zv::readFileToString(m_dir / "cube.zvscene");
        ASSERT_NE(m_fixture, raw) << "written by the engine";
    }

    // An editor run over a copy of the fixture; the copy as it ends.
    RunResult editor(const std::vector<std::string>& keys, int frames, const std::string& scene,
                     const std::string& shot = "") {
        std::vector<std::string> args = {"--headless", "--editor", "--size", "1600x900", "--frames",
                                         std::to_string(frames), "--scene", (m_dir / scene).string()};
        if (!shot.empty()) args.insert(args.end(), {"--screenshot", (m_dir / shot).string()});
        return run(args, "ZV_TEST_KEYS=" + quote(keyList(keys)));
    }
    // A click on the cube's top face, away from every handle.
    Pixel onCube() const { return v.screen({-0.35f, 0.5f, -0.35f}); }

    std::string m_fixture;
};

TEST_F(GizmoRun, ClickedCubeShowsItsArrowsAndTheOtherModesHandles) {
    const float s = v.arrowLength(o);
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    struct Case {
        const char* name;
        const char* key;  // pressed once the cube is selected
        bool gizmo;
    };
    for (const Case c : {Case{"fleches", "", true}, Case{"anneaux", "14:e", true}, Case{"echelle", "14:r", true},
                         Case{"cache", "14:f1", false}}) {
        SCOPED_TRACE(c.name);
        zv::writeTextFile(m_dir / "travail.zvscene", m_fixture);
        std::vector<std::string> keys = {at(10, "click", onCube())};
        if (c.key[0]) keys.push_back(c.key);
        Shot shot;
        shot.run = editor(keys, 20, "travail.zvscene", std::string(c.name) + ".png");
        shot.load(m_dir / (std::string(c.name) + ".png"));
        ASSERT_TRUE(shot.ok) << shot.run.log;
        ASSERT_EQ(shot.w, kW);
        const std::string name = c.name;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("axis " + std::to_string(i));
            if (name == "anneaux") {
                // The ring about axis i, at the two points of its front half that
                // lie in the plane of the axis and the eye.
                const Vec3 a = axes[i], toEye = normalize(v.eye - o);
                const Vec3 side = normalize(toEye - a * dot(toEye, a));
                const Vec3 across = cross(a, side);
                int lit = 0;
                for (const Vec3 d : {side * 0.7071f + across * 0.7071f, side * 0.7071f - across * 0.7071f})
                    lit += dominantNear(shot, v.screen(o + d * s), i) > 0;
                EXPECT_EQ(lit, 2);
            } else if (name == "echelle") {
                EXPECT_GE(dominantNear(shot, v.screen(o + axes[i] * s), i), 12) << "the box at the handle's end";
            } else {
                EXPECT_EQ(dominantNear(shot, v.screen(o + axes[i] * (0.6f * s)), i) > 0, c.gizmo);
            }
        }
        if (name == "anneaux") {
            // The grey ring about the view axis, 124 px round the cube's centre.
            const Pixel centre = v.screen(o);
            int grey = 0;
            for (int k = 0; k < 16; ++k) {
                const float angle = 2.0f * kPi * float(k) / 16.0f;
                const auto p = shot.at(int(centre.x + 124.0f * std::cos(angle)), int(centre.y + 124.0f * std::sin(angle)));
                grey += p[0] > 150 && std::abs(p[0] - p[1]) < 20 && std::abs(p[1] - p[2]) < 20;
            }
            EXPECT_GE(grey, 12);
        }
    }
}

// Press on the X arrow's tip, drag, release, save; then undo and redo.
TEST_F(GizmoRun, DragAlongXSavesTheMoveAndUndoRedoRestoreTheFiles) {
    const float s = v.arrowLength(o);
    const Pixel tip = v.screen(o + Vec3{s, 0, 0});
    const Pixel end{tip.x + 160, tip.y + 30};
    const float expected = v.alongX(o, end) - v.alongX(o, tip);
    ASSERT_GT(expected, 0.5f);
    std::vector<std::string> drag = {at(10, "click", onCube()), at(14, "move", tip), "16:down:mouse0"};
    for (int k = 1; k <= 4; ++k)
        drag.push_back(at(17 + k, "move", {tip.x + (end.x - tip.x) * k / 4, tip.y + (end.y - tip.y) * k / 4}));
    drag.insert(drag.end(), {"24:up:mouse0", "26:ctrl+s"});

    struct Step {
        const char* name;
        std::vector<std::string> more;
    };
    std::string moved;
    for (const Step& step : {Step{"glisse", {}}, Step{"annule", {"30:ctrl+z", "34:ctrl+s"}},
                             Step{"retabli", {"30:ctrl+z", "34:ctrl+s", "38:ctrl+y", "42:ctrl+s"}}}) {
        SCOPED_TRACE(step.name);
        zv::writeTextFile(m_dir / "travail.zvscene", m_fixture);
        std::vector<std::string> keys = drag;
        keys.insert(keys.end(), step.more.begin(), step.more.end());
        Shot shot;
        shot.run = editor(keys, 46, "travail.zvscene", std::string(step.name) + ".png");
        shot.load(m_dir / (std::string(step.name) + ".png"));
        ASSERT_TRUE(shot.ok) << shot.run.log;
        const std::string saved = zv::readFileToString(m_dir / "travail.zvscene");
        const std::string name = step.name;
        if (name == "annule") {
            EXPECT_EQ(saved, m_fixture) << "undone to the byte";
            continue;
        }
        if (name == "retabli") {
            EXPECT_EQ(saved, moved) << "redone to the byte";
            continue;
        }
        moved = saved;
        const nlohmann::json scene = nlohmann::json::parse(saved, nullptr, false);
        ASSERT_TRUE(scene.is_object()) << saved;
        const nlohmann::json& position = scene["entities"][0]["components"]["Transform"]["position"];
        ASSERT_TRUE(position.is_array()) << saved;
        EXPECT_NEAR(position[0].get<float>(), expected, 0.03f);
        EXPECT_NEAR(position[1].get<float>(), 0.0f, 1e-5f);
        EXPECT_NEAR(position[2].get<float>(), 0.0f, 1e-5f);
        // Still selected: its arrows stand at its new place.
        const Vec3 now{position[0].get<float>(), 0, 0};
        EXPECT_GT(dominantNear(shot, v.screen(now + Vec3{0, 0.6f * v.arrowLength(now), 0}), 1), 0);
        EXPECT_GT(dominantNear(shot, v.screen(now + Vec3{0.6f * v.arrowLength(now), 0, 0}), 0), 0);
    }
}

// A box resting on a small platform, dragged off its edge over 60 frames
// while playing: the script sees the same bodies throughout and none where
// the box was; the trace shows it held at its new place, then falling.
TEST_F(GizmoRun, BoxDraggedWhilePlayingKeepsItsOneBodyAndFallsFromTheNewPlace) {
    const fs::path project = m_dir / "jeu";
    ASSERT_TRUE(zv::writeTextFile(project / "assets" / "project.zvproject", R"({"name": "Jeu"})"));
    ASSERT_TRUE(zv::writeTextFile(project / "assets" / "scripts" / "compte.lua",
                                  "function update(self) n = (n or 0) + 1 zv.log('corps', n, "
                                  "#zv.overlap(0, 0.5, 0, 0.3), #zv.overlap(0, 0, 0, 50)) end"));
    const Vec3 box{0, 0.5f, 0};
    const std::string scene =
        R"({"format": "zorvan-scene", "version": 1, )" + cameraJson(v) + R"(, "entities": [
        {"uid": 1, "name": "Socle", "components": {"Transform": {"position": [0, -0.25, 0]},
            "RigidBody": {"type": "static"}, "Collider": {"shape": "box", "halfExtents": [1, 0.25, 1]}}},
        {"uid": 2, "name": "Caisse", "components": {"Transform": {"position": [0, 0.5, 0]},
            "MeshRenderer": {"mesh": "Cube"}, "RigidBody": {"type": "dynamic"}, "Collider": {"shape": "box"}}},
        {"uid": 3, "name": "Compteur", "components": {"Script": {"path": "scripts/compte.lua"}}}]})";
    ASSERT_TRUE(zv::writeTextFile(project / "assets" / "scenes" / "caisse.zvscene", scene));

    const float s = v.arrowLength(box);
    const Pixel tip = v.screen(box + Vec3{s, 0, 0});
    const Pixel end = v.screen(box + Vec3{s + 3.0f, 0, 0});
    // F1 brings the editor's windows and the gizmo, folded in play, over the game.
    std::vector<std::string> keys = {at(10, "click", v.screen({-0.3f, 1.0f, -0.3f})), "16:ctrl+p", "18:f1",
                                     at(30, "move", tip), "32:down:mouse0"};
    for (int k = 1; k <= 60; ++k)
        keys.push_back(at(32 + k, "move", {tip.x + (end.x - tip.x) * k / 60, tip.y + (end.y - tip.y) * k / 60}));
    keys.push_back("94:up:mouse0");
    const RunResult r = run({"--project", project.string(), "--headless", "--editor", "--size", "1600x900", "--frames",
                             "140", "--scene", (project / "assets" / "scenes" / "caisse.zvscene").string()},
                            "ZV_PHYSICS_TRACE=Caisse XDG_DATA_HOME=" + quote((m_dir / "user").string()) +
                                " ZV_TEST_KEYS=" + quote(keyList(keys)));
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_FALSE(contains(r.log, "ERREUR")) << r.log;

    // Bodies the script counts, by update: near where the box was, and in the whole scene.
    std::map<int, std::pair<int, int>> counted;
    std::map<int, Vec3> traced;
    for (const std::string& line : lines(r.log)) {
        int n = 0, here = 0, all = 0;
        float x = 0, y = 0, z = 0;
        if (std::sscanf(line.c_str(), "info  [lua] corps  %d  %d  %d", &n, &here, &all) == 3) counted[n] = {here, all};
        if (std::sscanf(line.c_str(), "info  Physique : pas %d : Caisse à (%f, %f, %f)", &n, &x, &y, &z) == 4)
            traced[n] = {x, y, z};
    }
    ASSERT_GE(counted.size(), 100u) << r.log;
    for (const auto& [n, c] : counted) EXPECT_EQ(c.second, 2) << "update " << n << ": the platform and the box";
    EXPECT_EQ(counted.begin()->second.first, 1) << "the box at its place before the drag";
    EXPECT_EQ(counted.rbegin()->second.first, 0) << "no body left where the box was";

    ASSERT_GE(traced.size(), 100u) << r.log;
    // Held, the box is made again every frame where the drag puts it; let go, it falls.
    Vec3 held{};
    for (const auto& [n, p] : traced)
        if (p.y > 0.45f) held = p;
    const Vec3 last = traced.rbegin()->second;
    EXPECT_NEAR(held.x, 3.0f, 0.1f) << "held where the drag took it";
    EXPECT_NEAR(held.y, 0.5f, 0.05f);
    EXPECT_NEAR(last.x, held.x, 0.05f) << "falls straight down from there";
    EXPECT_LT(last.y, -1.0f);
}

}  // namespace
}  // namespace zv::testing

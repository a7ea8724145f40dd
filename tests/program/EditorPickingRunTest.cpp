// Clicks in the editor's viewport, the selection outline and framing in the
// real executable, read back from F12 captures of one replayed run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

constexpr int kWidth = 1600, kHeight = 900;

// The editor camera as the engine flies it: yaw 0, looking down -z, pitched
// about x; pitch and field of view in degrees as scene files give them.
struct EditorCamera {
    std::array<double, 3> position;
    double pitch = 0, fov = 60;

    std::array<double, 3> forward() const {
        const double p = pitch * M_PI / 180;
        return {0, std::sin(p), -std::cos(p)};
    }
    // Window pixels of a world point in front of the camera.
    std::array<double, 2> project(const std::array<double, 3>& point) const {
        const double p = pitch * M_PI / 180;
        const std::array<double, 3> d = {point[0] - position[0], point[1] - position[1], point[2] - position[2]};
        const std::array<double, 3> f = forward(), up = {0, std::cos(p), std::sin(p)};
        const double depth = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
        const double y = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
        const double t = std::tan(fov * M_PI / 360);
        return {kWidth / 2.0 * (1 + d[0] / (depth * t * kWidth / kHeight)), kHeight / 2.0 * (1 - y / (depth * t))};
    }
};

// The captures of one editor run, in the order they were written.
struct EditorShots {
    RunResult run;
    std::vector<Shot> shots;
};

// A copy of the sample project with a small scene the engine saved itself: a
// unit cube at the origin with a named child above it, and a known camera.
class EditorSceneRun : public EngineRun {
protected:
    static constexpr EditorCamera kCamera{{0, 1.5, 5}, -15, 60};

    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        m_scene = m_project / "assets" / "scenes" / "essai.zvscene";
        const std::string written = R"({"format": "zorvan-scene", "version": 1,
            "camera": {"position": [0, 1.5, 5], "yaw": 0, "pitch": -15, "fov": 60},
            "entities": [
              {"name": "Cube", "uid": 11, "parent": 0, "components": {
                  "Transform": {"position": [0, 0, 0]}, "MeshRenderer": {"mesh": "Cube"}}},
              {"name": "Poignée", "uid": 12, "parent": 11, "components": {
                  "Transform": {"position": [0, 1, 0]}}}]})";
        ASSERT_TRUE(zv::writeTextFile(m_scene, written));
        // The outline lies under every window: the asset browser folded in a corner, clear of the cube.
        ASSERT_TRUE(zv::writeTextFile(m_dir / "zorvan_editor.ini", "[Window][Ressources]\nPos=0,30\nSize=300,100\nCollapsed=1\n"));
        // Saved twice: a scene read back keeps its own copy of the materials it
        // names, so the file settles in the form every later save writes.
        for (int i = 0; i < 2; ++i) {
            const RunResult saved = editorRun("2:ctrl+s", 4).run;
            ASSERT_EQ(saved.exitCode, 0) << saved.log;
        }
        m_fixture = zv::readFileToString(m_scene);
        ASSERT_NE(m_fixture, written) << "the engine writes the scene in its own form";
        ASSERT_TRUE(contains(m_fixture, "\"Poignée\"")) << m_fixture;
    }

    // A headless 1600 x 900 editor run of the fixture scene; "f12" in the keys takes a capture.
    EditorShots editorRun(const std::string& keys, int frames) {
        EditorShots out;
        out.run = run({"--project", m_project.string(), "--editor", "--headless", "--mute", "--frames",
                       std::to_string(frames), "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                       "--scene", m_scene.string()},
                      "ZV_TEST_KEYS=" + quote(keys));
        const std::string mark = "Capture enregistrée : ";
        for (const std::string& line : lines(out.run.log)) {
            const size_t at = line.find(mark);
            if (at == std::string::npos) continue;
            Shot shot;
            shot.run = out.run;
            shot.load(line.substr(at + mark.size()));
            out.shots.push_back(std::move(shot));
        }
        return out;
    }
    static std::string click(int frame, const std::array<double, 2>& at) {
        return std::to_string(frame) + ":click:" + std::to_string(int(std::lround(at[0]))) + ":" +
               std::to_string(int(std::lround(at[1])));
    }

    fs::path m_project, m_scene;
    std::string m_fixture;  // the scene file as the engine saved it
};

// The outline, RGBA (255, 170, 40, 160), blends over the scene in the stored
// colour values: how far a pixel went from the scene towards it (0.63 for a
// pixel the line covers), -1 when the change is not towards the outline.
double outlineCover(const std::array<int, 3>& shot, const std::array<int, 3>& scene) {
    static constexpr double kOrange[3] = {255, 170, 40};
    double along = 0, span = 0;
    for (int c = 0; c < 3; ++c) {
        along += (shot[c] - scene[c]) * (kOrange[c] - scene[c]);
        span += (kOrange[c] - scene[c]) * (kOrange[c] - scene[c]);
    }
    if (span < 900) return -1;  // the scene itself is near the outline's colour
    const double k = along / span;
    for (int c = 0; c < 3; ++c)
        if (std::abs(scene[c] + k * (kOrange[c] - scene[c]) - shot[c]) > 10) return -1;
    return k;
}

struct Segment {
    std::array<double, 2> a, b;
};

// The 12 edges of the unit cube at the origin, on the screen.
std::vector<Segment> cubeEdges(const EditorCamera& camera) {
    std::array<std::array<double, 2>, 8> corner;
    for (int i = 0; i < 8; ++i)
        corner[size_t(i)] = camera.project({i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5});
    std::vector<Segment> edges;
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) edges.push_back({corner[size_t(i)], corner[size_t(i | bit)]});
    return edges;
}

double distanceTo(const Segment& s, double x, double y) {
    const double dx = s.b[0] - s.a[0], dy = s.b[1] - s.a[1];
    const double t = std::clamp(((x - s.a[0]) * dx + (y - s.a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(s.a[0] + t * dx - x, s.a[1] + t * dy - y);
}

// Every edge carries the outline along its length, at the outline's opacity
// where a line covers a whole pixel, and no pixel away from the edges took its colour.
void expectOutline(const Shot& shot, const Shot& scene, const EditorCamera& camera, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(shot.ok && scene.ok);
    const std::vector<Segment> edges = cubeEdges(camera);
    int edgesDrawn = 0;
    for (const Segment& e : edges) {
        int covered = 0, samples = 0;
        for (double t = 0.2; t <= 0.81; t += 0.1, ++samples) {
            const int cx = int(std::lround(e.a[0] + t * (e.b[0] - e.a[0])));
            const int cy = int(std::lround(e.a[1] + t * (e.b[1] - e.a[1])));
            bool found = false;
            for (int y = cy - 2; y <= cy + 2 && !found; ++y)
                for (int x = cx - 2; x <= cx + 2 && !found; ++x)
                    found = outlineCover(shot.at(x, y), scene.at(x, y)) > 0.25;
            covered += found;
        }
        edgesDrawn += covered == samples;
    }
    EXPECT_EQ(edgesDrawn, 12) << "each edge drawn along its projected line";
    int stray = 0;
    double strongest = 0;
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) {
            double nearest = 1e9;
            int near = 0;  // where lines meet they blend over each other
            for (const Segment& e : edges) {
                const double d = distanceTo(e, x, y);
                nearest = std::min(nearest, d);
                near += d < 4;
            }
            const double cover = outlineCover(shot.at(x, y), scene.at(x, y));
            if (nearest > 4) stray += cover > 0.1;
            else if (near == 1) strongest = std::max(strongest, cover);
        }
    EXPECT_EQ(stray, 0) << "outline-coloured pixels away from the edges";
    EXPECT_NEAR(strongest, 160.0 / 255.0, 0.06) << "the outline's alpha";
}

// One run: a click on the cube's projected centre outlines it, "f" frames it,
// a click on the sky with the windows hidden clears the selection and one on
// the cube selects it again.
TEST_F(EditorSceneRun, ClickOutlinesTheCubeFKeyFramesItAndClicksPickWithTheUiHidden) {
    EditorCamera framed = kCamera;
    const double distance = 2.8 * std::sqrt(0.75);  // the unit box's half diagonal, times 2.8
    for (int i = 0; i < 3; ++i) framed.position[size_t(i)] = -framed.forward()[size_t(i)] * distance;
    const std::string keys = "4:f12," + click(6, kCamera.project({0, 0, 0})) +
                             ",8:f12,10:f,12:f12,14:f1,16:click:800:60,18:f1,20:f12,22:f1,24:click:800:450,26:f1,28:f12";
    const EditorShots r = editorRun(keys, 31);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.log;
    ASSERT_EQ(r.shots.size(), 5u) << r.run.log;
    const Shot &before = r.shots[0], &selected = r.shots[1], &framedShot = r.shots[2], &cleared = r.shots[3],
               &again = r.shots[4];

    expectOutline(selected, before, kCamera, "the click");
    // The framed camera looks at the cube's centre; each shot is compared with
    // the same view after the sky was clicked, which shows no outline.
    expectOutline(framedShot, cleared, framed, "framed: the cube's centre at the image centre");
    expectOutline(again, cleared, framed, "picked while the windows were hidden");
}

}  // namespace

namespace {

// Pixels of the menu bar, right of the toolbar's controls, in the status text's green.
int statusGreen(const Shot& s) {
    int n = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 1080; x < 1450; ++x) {
            const auto p = s.at(x, y);
            n += std::abs(p[0] - 140) < 30 && std::abs(p[1] - 217) < 30 && std::abs(p[2] - 153) < 30;
        }
    return n;
}

size_t entitiesNamed(const std::string& scene, const std::string& name) {
    return countOf(scene, "\"name\": \"" + name + "\"");
}

// Delete, undo, redo, undo, duplicate, undo: the file saved at the end is the
// fixture byte for byte, and the toolbar showed the undo's status on the way.
TEST_F(EditorSceneRun, UndoAndRedoOfDeleteAndDuplicateGiveTheFixtureBack) {
    const std::string cube = click(4, kCamera.project({0, 0, 0}));
    const std::string again = click(20, kCamera.project({0, 0, 0}));
    const EditorShots r = editorRun(cube + ",6:f12,8:delete,10:ctrl+z,12:f12,14:ctrl+y,16:ctrl+z," + again +
                                        ",22:ctrl+d,24:ctrl+z,26:ctrl+s",
                                    29);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.log;
    ASSERT_EQ(r.shots.size(), 2u) << r.run.log;
    EXPECT_EQ(statusGreen(r.shots[0]), 0) << "no status before the undo";
    EXPECT_GT(statusGreen(r.shots[1]), 20) << "« Annulé » in the toolbar";
    EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
}

// Ctrl+D copies the cube with its child beside it; with the windows hidden a
// click still selects, so a second Ctrl+D saves one more copy.
TEST_F(EditorSceneRun, DuplicateCopiesTheSubtreeAlsoWithTheUiHidden) {
    const std::string cube = click(4, kCamera.project({0, 0, 0}));
    RunResult r = editorRun(cube + ",6:ctrl+d,8:ctrl+s", 11).run;
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::string saved = zv::readFileToString(m_scene);
    EXPECT_EQ(entitiesNamed(saved, "Cube"), 1u) << saved;
    EXPECT_EQ(entitiesNamed(saved, "Cube (copie)"), 1u) << saved;
    EXPECT_EQ(entitiesNamed(saved, "Poignée"), 2u) << "the copy's child keeps its name\n" << saved;

    r = editorRun("3:f1," + click(5, kCamera.project({0, 0, 0})) + ",7:ctrl+d,9:ctrl+s", 12).run;
    ASSERT_EQ(r.exitCode, 0) << r.log;
    saved = zv::readFileToString(m_scene);
    EXPECT_EQ(entitiesNamed(saved, "Poignée"), 3u) << saved;
    EXPECT_EQ(countOf(saved, "\"name\": \"Cube"), 3u) << saved;
}

}  // namespace

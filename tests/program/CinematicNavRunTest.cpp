// The cinematic and reflection probe sections and the navigation window in the
// real executable: clicks and typing replayed at the places the run drew, read
// back from the saved scene, the log and screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "program/EditorAssetsRun.h"

namespace {

using namespace zv::testing;
using nlohmann::json;
using Place = std::pair<int, int>;

// A floor that is a static body, a crate, a cinematic without keys, a
// navigation agent and a reflection probe, seen from 10 m up at 45 degrees.
constexpr const char* kFixture = R"({"format": "zorvan-scene", "version": 1,
 "camera": {"fov": 60.0, "pitch": -45.0, "position": [0.0, 10.0, 10.0], "yaw": 0.0},
 "materials": [{"id": 4294967297, "name": "Herbe", "baseColor": [0.32, 0.5, 0.22, 1.0], "roughness": 0.9},
               {"id": 4294967298, "name": "Bois", "baseColor": [0.55, 0.38, 0.2, 1.0], "roughness": 0.7}],
 "entities": [
  {"name": "Sol", "uid": 1001, "parent": 0, "components": {"Transform": {"position": [0.0, 0.0, 0.0], "scale": [30.0, 1.0, 30.0]},
   "MeshRenderer": {"mesh": "Plan", "material": 4294967297},
   "RigidBody": {"type": "static", "mass": 0.0},
   "Collider": {"shape": "box", "halfExtents": [15.0, 0.05, 15.0], "offset": [0.0, -0.05, 0.0]}}},
  {"name": "Caisse", "uid": 1005, "parent": 0, "components": {"Transform": {"position": [0.0, 0.5, 0.0]},
   "MeshRenderer": {"mesh": "Cube", "material": 4294967298}}},
  {"name": "Intro", "uid": 1002, "parent": 0, "components": {"Transform": {"position": [0.0, 0.0, 0.0]},
   "Cinematic": {"playOnStart": false}}},
  {"name": "Garde", "uid": 1003, "parent": 0, "components": {"Transform": {"position": [3.0, 0.0, 3.0]}, "NavAgent": {}}},
  {"name": "Sonde", "uid": 1004, "parent": 0, "components": {"Transform": {"position": [0.0, 2.0, 0.0]},
   "ReflectionProbe": {}}}]})";

class CinematicNavRun : public EditorAssetsRun {
protected:
    void SetUp() override {
        EditorAssetsRun::SetUp();
        // The inspector tall beside the hierarchy, the navigation window on the
        // right and wide enough for its figures; the other panels folded away.
        ASSERT_TRUE(zv::writeTextFile(m_dir / "zorvan_editor.ini",
                                      "[Window][Hiérarchie]\nPos=10,30\nSize=280,300\n"
                                      "[Window][Inspecteur]\nPos=620,30\nSize=560,860\n"
                                      "[Window][Navigation des personnages]\nPos=1040,30\nSize=550,520\n" +
                                          foldedWindows({"Ressources", "Rendu", "Statistiques"})));
        m_fixture = settle(kFixture);
        ASSERT_FALSE(m_fixture.empty());
    }
    // The scene file as the engine writes it, from a fixture text.
    std::string settle(const std::string& scene) {
        if (!zv::writeTextFile(m_scene, scene)) return {};
        return settleScene();
    }
    json saved() const { return readJson(m_scene); }
    static const json& component(const json& scene, const char* entityName, const char* name) {
        static const json none;
        const json* e = entity(scene, entityName);
        if (!e || !(*e)["components"].contains(name)) return none;
        return (*e)["components"][name];
    }
    // The hierarchy's row of an entity (its icon comes first).
    static Place rowOf(const RunResult& r, const std::string& name) {
        for (const DrawnText& d : drawnTextLines(r.log))
            if (d.x < 300 && (d.text == name || d.text.ends_with(" " + name))) return {d.x, d.y};
        return {-1, -1};
    }
    static std::string at(int frame, const char* what, Place p, int dx = 8, int dy = 7) {
        return fmt::format("{}:{}:{}:{}", frame, what, p.first + dx, p.second + dy);
    }
    // Ctrl + click on a slider or drag field, then its new value typed.
    static std::string typedInto(int frame, Place p, const std::string& value, int dx = 8) {
        return fmt::format("{}:down:ctrl,", frame) + at(frame + 1, "click", p, dx) +
               fmt::format(",{}:up:ctrl,{}:text:{},{}:enter", frame + 3, frame + 4, value, frame + 6);
    }
    // The run's places of these texts, with the keys that first select `name`.
    struct Layout {
        std::string select;
        RunResult run;
        Place of(const std::string& text) const { return textAt(run.log, text); }
    };
    Layout selected(const std::string& name) {
        Layout l;
        const Shot listed = runEditor("", 4);
        const Place row = rowOf(listed.run, name);
        EXPECT_GE(row.second, 0) << listed.run.log;
        l.select = at(2, "click", row, 20);
        l.run = runEditor(l.select, 8).run;
        return l;
    }
    std::string m_fixture;
};

std::vector<float> floats(const json& array) {
    std::vector<float> out;
    if (array.is_array())
        for (const json& v : array) out.push_back(v.get<float>());
    return out;
}

TEST_F(CinematicNavRun, KeysTakeTheViewAtTheirTimesAndUndoGivesTheFileBack) {
    const Layout l = selected("Intro");
    const Place addKey = l.of("+ Clé ici (caméra de la vue)");
    const Place slider = l.of("0.00 s");
    ASSERT_GE(addKey.second, 0) << l.run.log;
    ASSERT_GE(slider.second, 0) << l.run.log;
    EXPECT_FALSE(textAt(l.run.log, "Cinematic").first >= 0) << "no JSON stand-in";
    // Held right button and a key over the view between the presses.
    const auto fly = [](int frame, const char* key) {
        return fmt::format("{}:move:450:600,{}:down:mouse1,{}:down:{},{}:up:{},{}:up:mouse1", frame, frame + 1,
                           frame + 2, key, frame + 32, key, frame + 33);
    };
    const std::string keys = l.select + "," + at(8, "click", addKey) + "," + fly(12, "z") + "," +
                             at(50, "click", addKey) + "," + fly(54, "d") + "," + at(92, "click", addKey) + "," +
                             typedInto(96, slider, "1.5", 10) + "," + at(106, "click", addKey) + "," +
                             typedInto(110, slider, "6", 10) + "," + at(120, "click", addKey);

    ASSERT_TRUE(runEditor(keys + ",126:ctrl+s", 130).ok);
    const json scene = saved();
    const json& track = component(scene, "Intro", "Cinematic");
    ASSERT_TRUE(track.is_object()) << scene.dump(1);
    const json& k = track["keys"];
    ASSERT_EQ(k.size(), 5u) << track.dump(1);
    const float times[] = {0, 1.5f, 3, 6, 9};
    for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(k[i]["t"].get<float>(), times[i]) << i;
    const std::vector<float> first = floats(k[0]["p"]), second = floats(k[2]["p"]), third = floats(k[3]["p"]);
    EXPECT_EQ(first, (std::vector<float>{0, 10, 10})) << "the view of the fixture";
    EXPECT_NE(second, first) << "the view flew forward before the second press";
    EXPECT_NE(third, second) << "and sideways before the third";
    const std::vector<float> view = floats(scene["camera"]["position"]);
    EXPECT_EQ(third, view) << "the view did not move after the third press";
    // Scrubbing placed the view on the track, between the first two places,
    // and scrubbing to 6 s back on the third key.
    const std::vector<float> scrubbed = floats(k[1]["p"]);
    ASSERT_EQ(scrubbed.size(), 3u);
    EXPECT_LT(scrubbed[1], first[1]);
    EXPECT_GT(scrubbed[1], second[1]);
    EXPECT_EQ(floats(k[4]["p"]), view);
    const std::vector<float> turned = floats(k[0]["r"]);
    ASSERT_EQ(turned.size(), 4u);
    EXPECT_NEAR(turned[0], -0.3826834f, 1e-4f) << "45 degrees down";
    EXPECT_NEAR(turned[3], 0.9238795f, 1e-4f);
    EXPECT_NEAR(k[0]["fov"].get<float>(), 60.0f, 1e-3f);
    EXPECT_TRUE(k[0]["easeIn"].get<bool>() && k[0]["easeOut"].get<bool>());

    std::string undo;
    for (int i = 0; i < 8; ++i) undo += fmt::format(",{}:ctrl+z", 126 + 2 * i);
    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    ASSERT_TRUE(runEditor(keys + undo + ",146:ctrl+s", 150).ok);
    const std::string text = zv::readFileToString(m_scene);
    // Undo never moves the view, so the view's block alone may differ; it
    // comes first in the file.
    const size_t from = m_fixture.find("\"entities\"");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(text.find("\"entities\""), std::string::npos);
    EXPECT_EQ(text.substr(text.find("\"entities\"")), m_fixture.substr(from));
    EXPECT_NE(readJson(m_scene)["camera"], json::parse(m_fixture)["camera"]);
}

// The cinematic of the fixture: two keys 2 s and 8 m apart along x, the
// second turned a quarter round, so that the pictures change along the track.
class CinematicTrackRun : public CinematicNavRun {
protected:
    void SetUp() override {
        CinematicNavRun::SetUp();
        json scene = json::parse(kFixture);
        for (json& e : scene["entities"])
            if (e["name"] == "Intro")
                e["components"]["Cinematic"]["keys"] = json::array(
                    {{{"t", 0.0}, {"p", {-4.0, 3.0, 8.0}}, {"r", {0.0, 0.0, 0.0, 1.0}}, {"fov", 60.0}},
                     {{"t", 2.0}, {"p", {4.0, 3.0, 8.0}}, {"r", {0.0, 0.7071068, 0.0, 0.7071068}}, {"fov", 60.0}}});
        m_fixture = settle(scene.dump());
        ASSERT_FALSE(m_fixture.empty());
        m_layout = selected("Intro");
        m_preview = m_layout.of("▶ Aperçu");
        ASSERT_GE(m_preview.second, 0) << m_layout.run.log;
    }
    // The saved view lies on the track: x between the keys, y and z theirs.
    static float onTrack(const json& scene) {
        const std::vector<float> p = floats(scene["camera"]["position"]);
        EXPECT_EQ(p.size(), 3u);
        if (p.size() != 3) return 0;
        EXPECT_NEAR(p[1], 3.0f, 1e-4f);
        EXPECT_NEAR(p[2], 8.0f, 1e-4f);
        EXPECT_GE(p[0], -4.0f);
        EXPECT_LE(p[0], 4.0f);
        return p[0];
    }
    Layout m_layout;
    Place m_preview;
};

TEST_F(CinematicTrackRun, PreviewFliesTheViewAlongTheKeys) {
    // The preview starts in frame 9: the pictures are taken 1/3 s and 4/3 s
    // in, the scene saved at 1.1 s.
    const Shot run = runEditor(m_layout.select + "," + at(8, "click", m_preview) + ",29:f12,89:f12,75:ctrl+s", 95);
    ASSERT_TRUE(run.ok) << run.run.log;
    const float along = onTrack(saved());
    EXPECT_GT(along, -3.5f) << "the view left the first key";
    EXPECT_LT(along, 3.5f) << "and has not reached the last";
    const std::vector<fs::path> files = capturesOf(run.run.log);  // the two, then the last frame's
    ASSERT_EQ(files.size(), 3u) << run.run.log;
    Shot a, b;
    a.run = b.run = run.run;
    a.load(files[0]);
    b.load(files[1]);
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    EXPECT_GT(meanDifference(a, b), 2.0f) << "the view moved and turned between the two pictures";

    // Run to the end, pressed again (from 0), then play stops the preview a
    // quarter second in; a preview still running would end at the last key.
    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    const std::string again = m_layout.select + "," + at(8, "click", m_preview) + "," + at(140, "click", m_preview) +
                              ",155:ctrl+p,165:ctrl+p,290:ctrl+s";
    ASSERT_TRUE(runEditor(again, 295).ok);
    const float stopped = onTrack(saved());
    EXPECT_LT(stopped, -2.0f) << "a quarter second into a 2 s track, not its end";
    EXPECT_GT(stopped, -4.0f) << "restarted from 0, not left at the end";
}

TEST_F(CinematicTrackRun, NewEventLandsAtTheScrubTime) {
    const Place slider = m_layout.of("0.00 s");
    const Place add = m_layout.of("+ Événement");
    ASSERT_GE(slider.second, 0) << m_layout.run.log;
    ASSERT_GE(add.second, 0) << m_layout.run.log;
    ASSERT_TRUE(runEditor(m_layout.select + "," + typedInto(8, slider, "2", 10) + "," + at(18, "click", add) +
                              ",24:ctrl+s",
                          28)
                    .ok);
    const json scene = saved();
    const json& events = component(scene, "Intro", "Cinematic")["events"];
    ASSERT_EQ(events.size(), 1u) << scene.dump(1);
    EXPECT_FLOAT_EQ(events[0]["t"].get<float>(), 2.0f);
    EXPECT_EQ(events[0]["type"], 0);
    EXPECT_EQ(events[0]["value"], "Texte du sous-titre");
    EXPECT_FLOAT_EQ(events[0]["duration"].get<float>(), 3.0f);
}

TEST_F(CinematicNavRun, ProbeKeepsANegativeHalfExtentAsTyped) {
    const Layout l = selected("Sonde");
    const Place x = l.of("8.0 m");  // the first of the three fields
    ASSERT_GE(x.second, 0) << l.run.log;
    EXPECT_FALSE(textAt(l.run.log, "ReflectionProbe").first >= 0) << "no JSON stand-in";
    ASSERT_TRUE(runEditor(l.select + "," + typedInto(8, x, "-3") + ",18:ctrl+s", 22).ok);
    const json scene = saved();
    EXPECT_EQ(floats(component(scene, "Sonde", "ReflectionProbe")["extents"]), (std::vector<float>{-3, 4, 8}));
}

// The navigation window opened from "Fichier", with its rows' places.
class NavigationWindowRun : public CinematicNavRun {
protected:
    void SetUp() override {
        CinematicNavRun::SetUp();
        openWindow();
    }
    void openWindow() {
        const RunResult bar = runEditor("", 4).run;
        const Place file = textAt(bar.log, "Fichier");
        ASSERT_GE(file.second, 0) << bar.log;
        const RunResult menu = runEditor(at(2, "click", file), 6).run;
        const Place item = textAt(menu.log, "Navigation des personnages…", TextMatch::Label);
        ASSERT_GE(item.second, 0) << menu.log;
        m_open = at(2, "click", file) + "," + at(5, "click", item);
        m_window = runEditor(m_open, 10).run;
        ASSERT_GE(place("Calculer le navmesh").second, 0) << m_window.log;
    }
    Place place(const std::string& text) const { return textAt(m_window.log, text); }
    std::string m_open;
    RunResult m_window;
};

TEST_F(NavigationWindowRun, SettingsAreTheScenesAndMovingThemBakesNothing) {
    // The sliders' values, right of the labels: the radius moved right, the tiles left.
    const Place radius = place("0.40 m"), tiles = place("64");
    ASSERT_GE(radius.second, 0) << m_window.log;
    ASSERT_GE(tiles.second, 0) << m_window.log;
    const std::string moved = m_open + "," + at(12, "click", radius, 70) + "," + at(16, "click", tiles, -180) + ",22:ctrl+s";
    const RunResult run = runEditor(moved, 26).run;
    EXPECT_FALSE(contains(run.log, "Navigation : ")) << "no bake, no warning\n" << run.log;
    const json nav = saved()["navigation"];
    const json before = json::parse(m_fixture)["navigation"];
    const float r = nav["agentRadius"].get<float>();
    const int t = nav["tileSize"].get<int>();
    EXPECT_GT(r, 0.4f);
    EXPECT_LE(r, 2.0f);
    EXPECT_LT(t, 64);
    EXPECT_GE(t, 16);
    json rest = nav;
    rest["agentRadius"] = before["agentRadius"];
    rest["tileSize"] = before["tileSize"];
    EXPECT_EQ(rest, before) << "the other settings kept";

    // Opened again, the window shows the scene's values on their rows.
    const RunResult reopened = runEditor(m_open, 10).run;
    const Place radiusShown = textAt(reopened.log, fmt::format("{:.2f} m", r));
    const Place tilesShown = textAt(reopened.log, std::to_string(t));
    EXPECT_EQ(radiusShown.second, radius.second) << reopened.log;
    EXPECT_EQ(tilesShown.second, tiles.second) << reopened.log;
}

std::string textsHolding(const std::string& log, const char* part) {
    std::string out;
    for (const DrawnText& d : drawnTextLines(log))
        if (contains(d.text, part)) out += d.text + "\n";
    return out;
}

// Any drawn text holding every part.
bool drewAll(const std::string& log, std::initializer_list<const char*> parts) {
    for (const DrawnText& d : drawnTextLines(log)) {
        bool all = true;
        for (const char* p : parts) all = all && contains(d.text, p);
        if (all) return true;
    }
    return false;
}

TEST_F(NavigationWindowRun, BakeShowsItsFiguresAndTheMeshOverTheFloor) {
    const std::string bake = m_open + "," + at(12, "click", place("Calculer le navmesh"));
    const Shot plain = runEditor(m_open, 20);
    const Shot baked = runEditor(bake, 20);
    ASSERT_TRUE(plain.ok && baked.ok) << baked.run.log;
    EXPECT_TRUE(contains(baked.run.log, "tuile(s),")) << baked.run.log;
    EXPECT_TRUE(drewAll(baked.run.log, {" tuiles · ", " polygones · ", " triangles du décor · ", " ms"}))
        << textsHolding(baked.run.log, "tuiles");
    EXPECT_FALSE(drewAll(plain.run.log, {" tuiles · "}));
    // The floor left of the inspector, below the hierarchy: bluer once the mesh shows.
    double gain = 0;
    int n = 0;
    for (int y = 450; y < 850; y += 20)
        for (int x = 330; x < 600; x += 20, ++n) gain += double(baked.at(x, y)[2] - plain.at(x, y)[2]);
    EXPECT_GT(gain / n, 8.0) << "the navmesh drawn in blue over the floor";
}

TEST_F(NavigationWindowRun, NoStaticBodyKeepsNoMesh) {
    json scene = json::parse(m_fixture);
    for (json& e : scene["entities"])
        if (e["name"] == "Sol") {
            e["components"].erase("RigidBody");
            e["components"].erase("Collider");
        }
    ASSERT_FALSE(settle(scene.dump()).empty());
    const RunResult run = runEditor(m_open + "," + at(12, "click", place("Calculer le navmesh")), 20).run;
    EXPECT_TRUE(contains(run.log, "Navigation : aucun objet statique (corps rigide statique, terrain) pour le navmesh"))
        << run.log;
    EXPECT_TRUE(textAt(run.log, "Pas encore calculé.").first >= 0);
    EXPECT_FALSE(drewAll(run.log, {" tuiles · "}));
}

}  // namespace

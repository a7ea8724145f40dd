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
        // right; the other panels folded into the corner.
        ASSERT_TRUE(zv::writeTextFile(m_dir / "zorvan_editor.ini",
                                      "[Window][Hiérarchie]\nPos=10,30\nSize=280,300\n"
                                      "[Window][Inspecteur]\nPos=620,30\nSize=560,860\n"
                                      "[Window][Navigation des personnages]\nPos=1190,30\nSize=400,520\n" +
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

TEST_F(CinematicNavRun, Probe) {
    const Layout l = selected("Intro");
    for (const auto& [t, p] : drawnTexts(l.run.log)) std::printf("%d,%d %s\n", p.first, p.second, t.c_str());
}

}  // namespace

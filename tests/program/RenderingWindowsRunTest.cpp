// The rendering sections and the "Rendu", "Statistiques" and "Profileur"
// windows in the real editor: replayed clicks and drags at the places the run
// drew, read back from the saved scene, the layout file and the screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "program/EditorAssetsRun.h"

namespace {

using namespace zv::testing;
using nlohmann::json;

// Two cubes sharing one material, a point light, a camera, a stopped emitter
// and three rigid bodies (the cubes and a ground without a mesh).
constexpr const char* kFixture = R"({"format": "zorvan-scene", "version": 1,
 "camera": {"fov": 60.0, "pitch": -45.0, "position": [0.0, 10.0, 10.0], "yaw": 0.0},
 "settings": {"tint": 0.2, "brightness": 1.3},
 "materials": [{"id": 4294967297, "name": "Bois", "baseColor": [0.55, 0.38, 0.2, 1.0], "roughness": 0.7}],
 "entities": [
  {"name": "Cube", "uid": 1001, "parent": 0, "components": {"Transform": {"position": [0.0, 0.5, 0.0]},
   "MeshRenderer": {"mesh": "Cube", "material": 4294967297},
   "RigidBody": {"type": "dynamic"}, "Collider": {"shape": "box"}}},
  {"name": "Caisse", "uid": 1002, "parent": 0, "components": {"Transform": {"position": [4.0, 0.5, -4.0]},
   "MeshRenderer": {"mesh": "Cube", "material": 4294967297},
   "RigidBody": {"type": "dynamic"}, "Collider": {"shape": "box"}}},
  {"name": "Sol", "uid": 1003, "parent": 0, "components": {"Transform": {"position": [0.0, -0.5, 0.0]},
   "RigidBody": {"type": "static"}, "Collider": {"shape": "box", "halfExtents": [20.0, 0.5, 20.0]}}},
  {"name": "Lampe", "uid": 1004, "parent": 0, "components": {"Transform": {"position": [2.0, 3.0, 2.0]},
   "PointLight": {"intensity": 30.0}}},
  {"name": "Vue", "uid": 1005, "parent": 0, "components": {"Transform": {"position": [0.0, 4.0, 12.0]},
   "Camera": {"primary": false}}},
  {"name": "Feu", "uid": 1006, "parent": 0, "components": {"Transform": {"position": [-3.0, 0.5, 0.0]},
   "ParticleEmitter": {"rate": 0.0}}}]})";

// The fifteen headers of "Rendu", in window order.
const std::vector<std::string> kHeaders = {
    "Soleil et ciel", "Brouillard", "Ombres", "Niveaux de détail", "Occlusion ambiante",
    "Post-traitement", "Reflets en espace écran", "Résolution", "Effets de caméra", "Couleurs (étalonnage)",
    "Vent", "Jour et nuit", "Débogage", "Caméra de l'éditeur", "Son"};

class RenderingWindowsRun : public EditorAssetsRun {
protected:
    void SetUp() override {
        EditorAssetsRun::SetUp();
        ASSERT_TRUE(zv::writeTextFile(m_scene, kFixture));
        m_fixture = settleScene();
        ASSERT_FALSE(m_fixture.empty());
    }
    json savedScene() const { return json::parse(zv::readFileToString(m_scene), nullptr, false); }
    static json entityNamed(const json& scene, const std::string& name) {
        const json* e = entity(scene, name);
        return e ? *e : json();
    }
    // A layout with a tall "Rendu", the statistics folded away, and a tall
    // inspector beside a folded hierarchy.
    void tallLayout() {
        ASSERT_TRUE(zv::writeTextFile(m_dir / "zorvan_editor.ini",
                                      "[Window][Rendu]\nPos=1270,30\nSize=320,860\n"
                                      "[Window][Statistiques]\nPos=900,860\nSize=300,30\nCollapsed=1\n"
                                      "[Window][Hiérarchie]\nPos=350,30\nSize=200,30\nCollapsed=1\n"
                                      "[Window][Inspecteur]\nPos=10,30\nSize=330,860\n"
                                      "[Window][Ressources]\nPos=350,860\nSize=300,30\nCollapsed=1\n"));
    }
    static std::string click(int frame, std::pair<int, int> text, int dx = 10, int dy = 8) {
        return fmt::format("{}:click:{}:{}", frame, text.first + dx, text.second + dy);
    }
    // Pressed at from in that frame, moved over four frames, let go.
    static std::string drag(int frame, int x, int y, int distance) {
        std::string keys = fmt::format("{}:move:{}:{},{}:down:mouse0", frame, x, y, frame + 1);
        for (int step = 1; step <= 4; ++step)
            keys += fmt::format(",{}:move:{}:{}", frame + 1 + step, x + distance * step / 4, y);
        return keys + fmt::format(",{}:up:mouse0", frame + 7);
    }
    // The keys that fold the three headers open at first, from the bottom up
    // so that the ones still to click stay where they were drawn, then open
    // header k, which then stands k header heights below the first. Ends
    // before frame 10.
    std::string openOnly(size_t k) {
        const Shot first = runEditor("", 3);
        EXPECT_TRUE(first.ok) << first.run.log;
        const auto top = drawnAt(first.run, kHeaders[0]);
        const int pitch = drawnAt(first.run, kHeaders[4]).second - drawnAt(first.run, kHeaders[3]).second;
        EXPECT_GT(pitch, 10) << first.run.log;
        const std::string keys = click(2, drawnAt(first.run, kHeaders[5])) + "," + click(4, drawnAt(first.run, kHeaders[2])) +
                                 "," + click(6, top);
        return keys + "," + click(8, {top.first, top.second + static_cast<int>(k) * pitch});
    }
    // The x of the value column of a table under the headers of "Rendu" (labels at x).
    static int valueColumn(int labelX) { return labelX + 120 + 8; }

    std::string m_fixture;
};

// On 1600 x 900 the two share the right column's height, 10 pixels apart.
TEST_F(RenderingWindowsRun, RenderAndStatisticsFirstStandAtTheRightOfTheDisplay) {
    const Shot shot = runEditor("", 3);
    ASSERT_TRUE(shot.ok) << shot.run.log;
    const std::string layout = zv::readFileToString(m_dir / "zorvan_editor.ini");
    EXPECT_TRUE(contains(layout, "[Window][Rendu]\nPos=1270,40\nSize=320,534\n")) << layout;
    EXPECT_TRUE(contains(layout, "[Window][Statistiques]\nPos=1270,584\nSize=320,306\n")) << layout;
    // The title bars in the picture: one colour from the left edge to the right
    // one, something else just outside.
    for (const auto& [title, top] : {std::pair<std::string, int>{"Soleil et ciel", 40}, {"Statistiques", 584}}) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(drawn(shot.run, title));
        const int y = top + 8;
        const auto bar = shot.at(1272, y);
        EXPECT_EQ(shot.at(1587, y), bar);
        EXPECT_EQ(shot.at(1430, y + 4), bar);
        EXPECT_NE(shot.at(1266, y), bar);
    }
    EXPECT_EQ(drawnAt(shot.run, "Appels de dessin").first, 1280);
    EXPECT_FALSE(drawn(shot.run, "Processeur, image précédente (moyenne)")) << "the profiler is off at first";
}

TEST_F(RenderingWindowsRun, TheCopiedMaterialTakesTheWaterAloneAndOneUndoGivesTheFileBack) {
    tallLayout();
    const std::string select = fmt::format("2:click:{}", kMiddle);
    const Shot shown = runEditor(select, 6);
    ASSERT_TRUE(shown.ok) << shown.run.log;
    EXPECT_TRUE(drawn(shown.run, "Rendu de maillage"));
    EXPECT_FALSE(drawn(shown.run, "MeshRenderer")) << "no JSON stand-in";
    const auto copy = drawnAt(shown.run, "Matériau unique (copie)");
    const auto tree = drawnAt(shown.run, "Eau et végétation");
    ASSERT_GE(copy.second, 0) << shown.run.log;
    ASSERT_GE(tree.second, 0) << shown.run.log;
    const std::string opened = select + "," + click(5, copy) + "," + click(7, tree);
    const Shot open = runEditor(opened, 10);
    ASSERT_TRUE(open.ok) << open.run.log;
    EXPECT_TRUE(drawn(open.run, "Bois (copie)"));
    const auto water = drawnAt(open.run, "Eau");
    ASSERT_GE(water.second, tree.second) << open.run.log;
    const std::string toggled = opened + "," + click(10, water, 136 + 8 + 10, 10);

    const Shot saved = runEditor(toggled + ",13:ctrl+s", 16);
    ASSERT_TRUE(saved.ok) << saved.run.log;
    const json scene = savedScene();
    const json fixture = json::parse(m_fixture);
    const json cube = entityNamed(scene, "Cube"), crate = entityNamed(scene, "Caisse");
    ASSERT_TRUE(cube.is_object() && crate.is_object()) << scene.dump(1);
    const json& own = cube["components"]["MeshRenderer"]["material"];
    const json& shared = crate["components"]["MeshRenderer"]["material"];
    EXPECT_NE(own, shared);
    EXPECT_EQ(crate, entityNamed(fixture, "Caisse")) << "the other cube keeps the first material";
    const json* copied = material(scene, own);
    const json* first = material(scene, shared);
    ASSERT_TRUE(copied && first) << scene.dump(1);
    EXPECT_EQ((*copied)["name"], "Bois (copie)");
    EXPECT_TRUE(copied->contains("water")) << copied->dump(1);
    EXPECT_EQ((*copied)["transparent"], true);
    EXPECT_EQ(*first, *material(fixture, shared)) << "the original unchanged";

    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    const Shot undone = runEditor(toggled + ",13:ctrl+z,15:ctrl+z,17:ctrl+s", 20);
    ASSERT_TRUE(undone.ok) << undone.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
}

TEST_F(RenderingWindowsRun, RowsOfTheRenderWindowReachTheSavedSettingsButNotTheVolume) {
    tallLayout();
    struct Case {
        const char* name;
        size_t header;      // opened alone
        const char* label;  // the row acted on, or the button clicked
        // The keys of the action from frame 10, given the label's place.
        std::function<std::string(std::pair<int, int>)> act;
        std::function<void(const json& settings)> expect;
    };
    const Case cases[] = {
        {"fog density dragged past the left end of its logarithmic slider", 1, "Densité",
         [](std::pair<int, int> at) { return drag(10, valueColumn(at.first) + 60, at.second + 10, -200); },
         [](const json& s) { EXPECT_EQ(s["fogDensity"], 0.0); }},
        {"the render scale typed as 60 into its slider", 7, "Netteté",
         [](std::pair<int, int> at) {
             // The "Rendu" row, one row above; a Ctrl+click makes the slider a field.
             const int y = at.second - 28 + 10, x = valueColumn(at.first) + 60;
             return fmt::format("10:move:{}:{},11:down:ctrl,12:click:{}:{},14:up:ctrl,15:ctrl+a,16:text:60,17:enter", x, y,
                                x, y);
         },
         [](const json& s) { EXPECT_NEAR(s["renderScale"].get<double>(), 0.6, 1e-6); }},
        {"the \"Cinéma\" grading leaves tint and brightness", 9, "Cinéma",
         [](std::pair<int, int> at) { return click(10, at, 10, 4); },
         [](const json& s) {
             EXPECT_NEAR(s["contrast"].get<double>(), 1.15, 1e-6);
             EXPECT_NEAR(s["saturation"].get<double>(), 0.9, 1e-6);
             EXPECT_NEAR(s["temperature"].get<double>(), 0.15, 1e-6);
             EXPECT_NEAR(s["vignette"].get<double>(), 0.5, 1e-6);
             EXPECT_NEAR(s["grain"].get<double>(), 0.15, 1e-6);
             EXPECT_NEAR(s["tint"].get<double>(), 0.2, 1e-6);
             EXPECT_NEAR(s["brightness"].get<double>(), 1.3, 1e-6);
         }},
        {"the master volume moved: the scene does not hold it", 14, "Volume général",
         [](std::pair<int, int> at) { return drag(10, valueColumn(at.first) + 100, at.second + 10, -80); },
         [](const json& s) {
             for (const auto& [key, value] : s.items()) EXPECT_FALSE(contains(key, "olume")) << key;
         }},
    };
    const json fixture = json::parse(m_fixture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
        const std::string open = openOnly(c.header);
        const Shot shown = runEditor(open, 10);
        ASSERT_TRUE(shown.ok) << shown.run.log;
        const auto at = drawnAt(shown.run, c.label);
        ASSERT_GE(at.second, drawnAt(shown.run, kHeaders[0]).second) << shown.run.log;
        const Shot saved = runEditor(open + "," + c.act(at) + ",22:ctrl+s", 25);
        ASSERT_TRUE(saved.ok) << saved.run.log;
        const json scene = savedScene();
        ASSERT_TRUE(scene.contains("settings")) << zv::readFileToString(m_scene);
        c.expect(scene["settings"]);
        json others = scene, before = fixture;
        others.erase("settings");
        before.erase("settings");
        EXPECT_EQ(others, before) << "only the settings changed";
    }
}

TEST_F(RenderingWindowsRun, CascadesThenTheFinalViewGiveTheFirstPictureBack) {
    tallLayout();
    const std::string open = openOnly(12);
    const Shot first = runEditor(open, 30);
    ASSERT_TRUE(first.ok) << first.run.log;
    const auto view = drawnAt(first.run, "Vue");
    ASSERT_GE(view.second, 0) << first.run.log;
    const std::string combo = fmt::format("{}:click:{}:{}", 10, valueColumn(view.first) + 40, view.second + 10);
    const Shot listed = runEditor(open + "," + combo, 13);
    const auto cascades = drawnAt(listed.run, "Cascades");
    const auto normals = drawnAt(listed.run, "Normales");
    const auto occlusion = drawnAt(listed.run, "Occlusion");
    ASSERT_GT(cascades.second, view.second) << listed.run.log;
    ASSERT_GT(occlusion.second, cascades.second) << listed.run.log;
    const std::pair<int, int> finale{normals.first, normals.second - (occlusion.second - cascades.second)};
    const std::string toCascades = open + "," + combo + "," + click(13, cascades, 10, 6);
    const Shot middle = runEditor(toCascades, 30);
    const std::string back = toCascades + "," +
                             fmt::format("{}:click:{}:{}", 16, valueColumn(view.first) + 40, view.second + 10) + "," +
                             click(19, finale, 10, 6);
    const Shot last = runEditor(back, 30);
    ASSERT_TRUE(middle.ok && last.ok) << last.run.log;
    ASSERT_EQ(first.rgb.size(), last.rgb.size());
    // Pixels of the scene's part of the picture, left of the tall "Rendu",
    // that differ clearly: the cubes take a small part of it.
    auto differing = [](const Shot& a, const Shot& b) {
        int n = 0;
        for (int y = 40; y < 850; ++y)
            for (int x = 350; x < 1260; ++x) {
                const auto p = a.at(x, y), q = b.at(x, y);
                for (int k = 0; k < 3; ++k)
                    if (std::abs(p[k] - q[k]) > 24) {
                        ++n;
                        break;
                    }
            }
        return n;
    };
    EXPECT_GT(differing(first, middle), 2000) << "the cascades view shows something else";
    EXPECT_LT(differing(first, last), 20) << "the final view is back";
}

TEST_F(RenderingWindowsRun, TheProfilerListsTheFrameStagesAndTheStatisticsCountTheBodies) {
    // Both windows tall enough for every row, the others folded away.
    ASSERT_TRUE(zv::writeTextFile(m_dir / "zorvan_editor.ini",
                                  "[Window][Statistiques]\nPos=1270,30\nSize=320,860\n"
                                  "[Window][Profileur]\nPos=350,30\nSize=460,860\n"
                                  "[Window][Rendu]\nPos=900,860\nSize=300,30\nCollapsed=1\n"
                                  "[Window][Ressources]\nPos=350,860\nSize=300,30\nCollapsed=1\n"));
    // F1 brings the windows, folded in play, over the game.
    const Shot shot = runEditor("2:ctrl+shift+p,5:ctrl+p,7:f1", 14);
    ASSERT_TRUE(shot.ok) << shot.run.log;
    ASSERT_TRUE(drawn(shot.run, "Processeur, image précédente (moyenne)")) << shot.run.log;
    EXPECT_TRUE(drawn(shot.run, "Carte graphique"));
    // Stages drawn before play, top to bottom in the order the frame runs them.
    int above = -1;
    for (const char* stage :
         {"Événements", "Animations", "Transformations", "Éditeur et interface", "Attente GPU", "Envoi et présentation"}) {
        const auto at = drawnAt(shot.run, stage);
        EXPECT_GT(at.second, above) << stage;
        above = at.second;
    }
    for (const char* stage : {"Jeu : pas fixe", "Physique", "Jeu : onUpdate", "Scripts", "IA", "Navigation",
                              "Cinématiques", "Réseau", "Streaming et dialogues", "Rendu : commandes GPU"})
        EXPECT_TRUE(drawn(shot.run, stage)) << stage;
    // The three bodies exist once play has stepped the physics.
    const auto label = drawnAt(shot.run, "Corps physiques");
    ASSERT_GE(label.second, 30) << shot.run.log;
    bool three = false;
    for (const DrawnText& d : drawnTextLines(shot.run.log))
        if (d.y == label.second && d.x > label.first + 100 && d.text == "3") three = true;
    EXPECT_TRUE(three) << shot.run.log;
}

}  // namespace

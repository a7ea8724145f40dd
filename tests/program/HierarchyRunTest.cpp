// The hierarchy and the inspector in the real executable: clicks and drags
// replayed at the rows the run drew (ZV_TEST_TEXTS logs each distinct text
// once with its place), read back from screenshots and the saved scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;
using nlohmann::json;

// "Porte" (a light, its child "Poignée") and "Mur" before the camera, and an
// entity without a name; the engine writes it once, and that file is the fixture.
constexpr const char* kScene = R"({
  "format": "zorvan-scene",
  "camera": {"fov": 60.0, "pitch": -10.0, "position": [0.0, 2.0, 8.0], "yaw": 0.0},
  "entities": [
    {"uid": 101, "name": "Porte", "parent": 0, "components": {
      "Transform": {"position": [2.0, 1.0, 0.0], "rotation": [0, 0, 0, 1], "scale": [1, 2, 0.3]},
      "MeshRenderer": {"mesh": "Cube"},
      "PointLight": {"color": [1, 0.8, 0.6], "intensity": 10, "radius": 5}}},
    {"uid": 102, "name": "Poignée", "parent": 101, "components": {
      "Transform": {"position": [0.3, 0.0, 0.6], "rotation": [0, 0, 0, 1], "scale": [0.1, 0.1, 0.1]}}},
    {"uid": 103, "name": "Mur", "parent": 0, "components": {
      "Transform": {"position": [-3.0, 1.0, -2.0], "rotation": [0, 0, 0, 1], "scale": [2, 2, 0.2]},
      "MeshRenderer": {"mesh": "Cube"}}},
    {"uid": 104, "name": "", "parent": 0, "components": {
      "Transform": {"position": [0.0, 0.0, 0.0], "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]}}}
  ]
})";

struct Point {
    int x = -1, y = -1;
};

class HierarchyRun : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        m_scene = m_dir / "porte.zvscene";
        ASSERT_TRUE(zv::writeTextFile(m_scene, kScene));
        // Twice: the first save gives the default material an entry of the
        // file's own, which the second keeps; from then on a save changes nothing.
        ASSERT_TRUE(editor("2:ctrl+s", 4).ok);
        const Shot saved = editor("2:ctrl+s", 4);
        ASSERT_TRUE(saved.ok) << saved.run.log;
        m_fixture = zv::readFileToString(m_scene);
        ASSERT_NE(m_fixture, kScene) << "written by the engine";
        ASSERT_TRUE(contains(m_fixture, "Poignée")) << m_fixture;
        // Rows of the tree as the first frame drew them.
        const auto texts = drawnTexts(saved.run);
        ASSERT_TRUE(texts.contains("☀ Porte") && texts.contains("Mur")) << saved.run.log;
        m_rowX = texts.at("Mur").x;
        m_row0 = texts.at("☀ Porte").y;
        m_pitch = texts.at("Mur").y - m_row0;
        ASSERT_GT(m_pitch, 10);
        m_search = {texts.at("Rechercher…").x + 40, texts.at("Rechercher…").y + 8};
    }
    // A 1600 x 900 editor run of the scene file, screenshot at its end; each
    // run starts from the first-use layout, or from the given layout file. The
    // asset browser stays folded in the bottom right corner, clear of both panels.
    Shot editor(const std::string& keys, int frames, const std::string& layout = "") {
        zv::writeTextFile(m_dir / "zorvan_editor.ini",
                          "[Window][Ressources]\nPos=1380,860\nSize=200,30\nCollapsed=1\n" + layout);
        Shot s;
        const fs::path file = m_dir / "shot.png";
        fs::remove(file);
        s.run = run({"--headless", "--editor", "--mute", "--frames", std::to_string(frames), "--size", "1600x900",
                     "--scene", m_scene.string(), "--screenshot", file.string()},
                    "ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys));
        s.load(file);
        return s;
    }
    // The texts a run drew, each where it first stood (its left and its line's top).
    static std::map<std::string, Point> drawnTexts(const RunResult& r) {
        std::map<std::string, Point> texts;
        for (const auto& [text, at] : zv::testing::drawnTexts(r.log)) texts.emplace(text, Point{at.first, at.second});
        return texts;
    }
    // A point on a text's line, a little past its start; (-1, -1) when it was never drawn.
    static Point on(const std::map<std::string, Point>& texts, const std::string& text) {
        const auto it = texts.find(text);
        return it == texts.end() ? Point{} : Point{it->second.x + 6, it->second.y + 8};
    }
    // The middle of row r of the tree or of the search list, on its text.
    Point row(int r) const { return {m_rowX + 10, m_row0 + r * m_pitch + 8}; }
    Point arrow(int r) const { return {m_rowX - 19, m_row0 + r * m_pitch + 8}; }
    static std::string click(int frame, Point p) { return fmt::format("{}:click:{}:{}", frame, p.x, p.y); }
    // Pressed on from in that frame, moved over four frames, let go on to.
    static std::string drag(int frame, Point from, Point to) {
        std::string keys = fmt::format("{}:move:{}:{},{}:down:mouse0", frame, from.x, from.y, frame + 1);
        for (int step = 1; step <= 4; ++step)
            keys += fmt::format(",{}:move:{}:{}", frame + 1 + step, from.x + (to.x - from.x) * step / 4,
                                from.y + (to.y - from.y) * step / 4);
        return keys + fmt::format(",{}:up:mouse0", frame + 7);
    }
    json saved() const { return json::parse(zv::readFileToString(m_scene), nullptr, false); }
    static const json* entity(const json& scene, const std::string& name) {
        if (!scene.is_object() || !scene.contains("entities")) return nullptr;
        for (const json& e : scene["entities"])
            if (e.value("name", "") == name) return &e;
        return nullptr;
    }
    // Pixels of a region showing the window background: the style's opaque
    // (0.085, 0.09, 0.1), whatever lies under it.
    static int backgroundPixels(const Shot& s, int x0, int y0, int x1, int y1) {
        int n = 0;
        const float bg[3] = {0.085f, 0.09f, 0.1f};
        for (int y = y0; y < y1; y += 4)
            for (int x = x0; x < x1; x += 4) {
                const auto p = s.at(x, y);
                bool match = true;
                for (int c = 0; c < 3; ++c)
                    match = match && std::abs(float(p[c]) - bg[c] * 255) <= 2;
                n += match;
            }
        return n;
    }
    // Light pixels in a band: a text's ink.
    static int ink(const Shot& s, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += luma(s, x, y) > 150;
        return n;
    }
    // Orange pixels (the selection outline) over the scene around "Porte".
    static int orange(const Shot& s) {
        int n = 0;
        for (int y = 250; y < 560; ++y)
            for (int x = 880; x < 1120; ++x) {
                const auto p = s.at(x, y);
                n += p[0] > 180 && p[0] > p[1] + 50 && p[1] > p[2] + 30;
            }
        return n;
    }

    fs::path m_scene;
    std::string m_fixture;
    int m_rowX = 0, m_row0 = 0, m_pitch = 0;
    Point m_search;
};

TEST_F(HierarchyRun, FirstShotShowsBothWindowsAtTheirFirstUsePlaces) {
    const Shot s = editor("", 4);
    ASSERT_TRUE(s.ok) << s.run.log;
    // On 1600 x 900 hierarchy (10, 40) 300 x 400 and inspector (10, 450)
    // 330 x 440 share the left column; under their title bars, empty parts of each.
    EXPECT_EQ(backgroundPixels(s, 20, 200, 300, 432), 70 * 58);
    EXPECT_EQ(backgroundPixels(s, 20, 560, 330, 780), 78 * 55);
    EXPECT_EQ(backgroundPixels(s, 314, 200, 400, 432), 0) << "the scene right of the hierarchy";
    EXPECT_EQ(backgroundPixels(s, 344, 560, 420, 780), 0) << "the scene right of the inspector";
    EXPECT_GT(ink(s, 30, 42, 130, 62), 40) << "\"Hiérarchie\" in its title bar";
    EXPECT_GT(ink(s, 30, 452, 130, 472), 40) << "\"Inspecteur\" in its title bar";
    EXPECT_EQ(ink(s, 150, 42, 280, 62), 0) << "the rest of the title bar";
    EXPECT_EQ(orange(s), 0) << "nothing selected";
}

TEST_F(HierarchyRun, ClickSelectsDragReparentsAndUndoGivesTheFileBack) {
    const Shot selected = editor(click(3, row(0)), 8);
    ASSERT_TRUE(selected.ok) << selected.run.log;
    const auto texts = drawnTexts(selected.run);
    EXPECT_TRUE(texts.contains("Entité #0 · 0000000000000065")) << selected.run.log;
    EXPECT_TRUE(texts.contains("Transformation") && texts.contains("Rendu de maillage")) << "its sections";
    EXPECT_GT(orange(selected), 30) << "the selection outline around \"Porte\"";

    // "Mur" (row 1) onto "Porte" (row 0).
    const Shot moved = editor(drag(3, row(1), row(0)) + ",14:ctrl+s", 18);
    ASSERT_TRUE(moved.ok) << moved.run.log;
    const json scene = saved();
    const json* mur = entity(scene, "Mur");
    ASSERT_NE(mur, nullptr);
    EXPECT_EQ((*mur)["parent"], 101) << zv::readFileToString(m_scene);

    // Again from the fixture, then opened: "Poignée" and "Mur" under "Porte";
    // "Mur" dropped under the tree is a root again with its local pose, which
    // gives the fixture's bytes; one undo takes the drop back, two the drag too.
    const Point below{m_rowX + 40, m_row0 + 9 * m_pitch};
    const std::string both = drag(3, row(1), row(0)) + "," + click(13, arrow(0)) + "," + drag(17, row(2), below);
    struct Case {
        const char* name;
        std::string keys;
        int murParent;
    };
    for (const Case& c : {Case{"detached", both + ",28:ctrl+s", 0}, Case{"one undo", both + ",28:ctrl+z,30:ctrl+s", 101},
                          Case{"two undos", both + ",28:ctrl+z,30:ctrl+z,32:ctrl+s", 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
        const Shot run = editor(c.keys, 36);
        ASSERT_TRUE(run.ok) << run.run.log;
        const json after = saved();
        const json* wall = entity(after, "Mur");
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ((*wall)["parent"], c.murParent);
        if (c.murParent == 0) {
            EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
        }
    }
}

TEST_F(HierarchyRun, SearchListsMatchingNamesAndSelectsByClick) {
    // "o" is in "Porte" and "Poignée" only.
    const Shot s = editor(click(3, m_search) + ",6:text:o," + click(10, row(1)), 14);
    ASSERT_TRUE(s.ok) << s.run.log;
    const auto texts = drawnTexts(s.run);
    ASSERT_TRUE(texts.contains("Poignée")) << s.run.log;
    EXPECT_EQ(texts.at("Poignée").y, m_row0 + m_pitch) << "the second row";
    EXPECT_TRUE(texts.contains("Entité #1 · 0000000000000066")) << "the row's click selected it";
    EXPECT_GT(ink(s, 14, m_row0, 200, m_row0 + 16), 40) << "\"Porte\"";
    EXPECT_GT(ink(s, 14, m_row0 + m_pitch, 200, m_row0 + m_pitch + 16), 40) << "\"Poignée\"";
    EXPECT_EQ(ink(s, 14, m_row0 + 2 * m_pitch, 200, m_row0 + 6 * m_pitch), 0) << "nothing else";
}

TEST_F(HierarchyRun, RenamingStoresTheNameAndOneUndoTakesItBack) {
    const Shot shown = editor(click(3, row(0)), 6);
    ASSERT_TRUE(shown.ok) << shown.run.log;
    const Point identity = on(drawnTexts(shown.run), "Entité #0 · 0000000000000065");
    ASSERT_GE(identity.x, 0) << shown.run.log;
    const Point field{identity.x + 60, identity.y - 25};  // the name field right above it
    const std::string rename = click(3, row(0)) + "," + click(6, field) + ",9:ctrl+a,11:text:Portail,13:enter";

    const Shot renamed = editor(rename + ",16:ctrl+s", 20);
    ASSERT_TRUE(renamed.ok) << renamed.run.log;
    const json scene = saved();
    EXPECT_NE(entity(scene, "Portail"), nullptr) << zv::readFileToString(m_scene);
    EXPECT_EQ(entity(scene, "Porte"), nullptr);

    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    const Shot undone = editor(rename + ",16:ctrl+z,18:ctrl+s", 22);
    ASSERT_TRUE(undone.ok) << undone.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
}

// An inspector tall enough for every section of these entities and the add button.
constexpr const char* kTallInspector = "[Window][Inspecteur]\nPos=330,30\nSize=700,860\nCollapsed=0\n";

TEST_F(HierarchyRun, SectionCloseBoxRemovesAndUndoGivesTheFileBack) {
    const Shot shown = editor(click(3, row(0)), 6, kTallInspector);
    ASSERT_TRUE(shown.ok) << shown.run.log;
    const Point light = on(drawnTexts(shown.run), "Lumière ponctuelle");
    ASSERT_GE(light.y, 0) << shown.run.log;
    const Point closeBox{330 + 700 - 37, light.y};  // left of the scroll bar: the sections are taller than the window
    const std::string close = click(3, row(0)) + "," + click(6, closeBox);

    const Shot removed = editor(close + ",10:ctrl+s", 14, kTallInspector);
    ASSERT_TRUE(removed.ok) << removed.run.log;
    const json scene = saved();
    const json* porte = entity(scene, "Porte");
    ASSERT_NE(porte, nullptr);
    EXPECT_FALSE((*porte)["components"].contains("PointLight")) << porte->dump(1);
    EXPECT_TRUE((*porte)["components"].contains("MeshRenderer"));

    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    const Shot undone = editor(close + ",10:ctrl+z,12:ctrl+s", 16, kTallInspector);
    ASSERT_TRUE(undone.ok) << undone.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
}

TEST_F(HierarchyRun, AddMenuAddsALightWithItsDefaultsAndOffersItNoMore) {
    // Where the add button and then the light's item stand for "Mur" (row 1).
    const auto place = [&](const std::string& keys, const std::string& text) {
        const Shot s = editor(keys, 12, kTallInspector);
        EXPECT_TRUE(s.ok) << s.run.log;
        const Point p = on(drawnTexts(s.run), text);
        EXPECT_GE(p.x, 0) << text << s.run.log;
        return p;
    };
    const Point add = place(click(3, row(1)), "Ajouter un composant");
    const Point light = place(click(3, row(1)) + "," + click(6, add), "Lumière ponctuelle");
    const int pitch = place(click(3, row(1)) + "," + click(6, add), "Caméra").y - light.y;
    ASSERT_GT(pitch, 10) << "the camera's item follows the light's";
    const Shot added =
        editor(click(3, row(1)) + "," + click(6, add) + "," + click(10, light) + ",14:ctrl+s", 18, kTallInspector);
    ASSERT_TRUE(added.ok) << added.run.log;
    const json scene = saved();
    const json* mur = entity(scene, "Mur");
    ASSERT_NE(mur, nullptr);
    const json& components = (*mur)["components"];
    ASSERT_TRUE(components.contains("PointLight")) << mur->dump(1);
    EXPECT_EQ(components["PointLight"]["intensity"], 20.0);
    EXPECT_EQ(components["PointLight"]["radius"], 12.0);
    EXPECT_EQ(components["PointLight"]["color"], json::parse("[1.0, 0.8500000238418579, 0.699999988079071]"));

    // With the light: the menu offers the others, not it. The light's section
    // pushes the button under the window's edge (the wheel brings it up), and
    // shows the light's name itself: so the place above the camera's item,
    // where the light's would stand, is read in the picture, the same with the
    // menu open as with the pointer on the closed button.
    const std::string scrolled = click(3, row(1)) + ",5:move:600:500,6:wheel:-20";
    const Point addAfter = place(scrolled, "Ajouter un composant");
    const Shot menu = editor(scrolled + "," + click(8, addAfter), 12, kTallInspector);
    const Shot closed = editor(scrolled + fmt::format(",8:move:{}:{}", addAfter.x, addAfter.y), 12, kTallInspector);
    ASSERT_TRUE(menu.ok && closed.ok) << menu.run.log;
    const auto texts = drawnTexts(menu.run);
    ASSERT_TRUE(texts.contains("Caméra")) << menu.run.log;
    const Point camera = texts.at("Caméra");
    ASSERT_LT(camera.y, addAfter.y - 4 * pitch) << "the list opened above the button";
    int changed = 0;
    for (int y = camera.y - pitch + 2; y < camera.y - 10; ++y)
        for (int x = camera.x; x < camera.x + 140; ++x) changed += menu.at(x, y) != closed.at(x, y);
    EXPECT_EQ(changed, 0) << "nothing drawn above the camera's item";
}

}  // namespace

// The inspector's own sections in the real executable: drags replayed at the
// rows the run drew, read back from the saved scene.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "program/EditorAssetsRun.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;
using nlohmann::json;

// The scene as the engine itself saves it is the reference here: a test edits, saves and reads
// JSON, then replays the edit with one undo and expects the file to equal m_fixture byte for byte.
// A fixture in any other formatting would fail that comparison even when the undo worked.
class InspectorSectionsRun : public EditorAssetsRun {
protected:
    void SetUp() override {
        EditorAssetsRun::SetUp();
        // Twice: the first save writes the scene the engine's way, the second keeps it.
        ASSERT_TRUE(runEditor("2:ctrl+s", 4).ok);
        const Shot saved = runEditor("2:ctrl+s", 4);
        ASSERT_TRUE(saved.ok) << saved.run.log;
        // Read only once the second save has succeeded, so these are the bytes that saving an
        // unedited scene gives.
        m_fixture = zv::readFileToString(m_scene);
    }
    // With exceptions off, a malformed or empty file gives a discarded value instead of a throw;
    // entityNamed then finds no object in it and returns null.
    json savedScene() const { return json::parse(zv::readFileToString(m_scene), nullptr, false); }
    // Returns a copy, so a caller may pass a temporary such as savedScene() and keep the result.
    // The first entity of that name wins; null means there was none, which callers catch with
    // is_object().
    static json entityNamed(const json& scene, const std::string& name) {
        if (scene.is_object() && scene.contains("entities"))
            for (const json& e : scene["entities"])
                if (e.value("name", "") == name) return e;
        return {};
    }
    // Pressed at from in that frame, moved right over four frames, let go.
    static std::string dragRight(int frame, int x, int y, int distance) {
        // The pointer is placed one frame before the button goes down, so the press lands on the
        // field. From frame 5 at x 310 over 60 pixels: move at 5, press at 6, moves to 325, 340,
        // 355 and 370 at frames 7 to 10, release at 12. Keys added after the drag must come later
        // than frame + 7.
        std::string keys = fmt::format("{}:move:{}:{},{}:down:mouse0", frame, x, y, frame + 1);
        // Multiplying before dividing keeps the integer steps even and makes the last one land
        // exactly on the full distance.
        for (int step = 1; step <= 4; ++step) keys += fmt::format(",{}:move:{}:{}", frame + 1 + step, x + distance * step / 4, y);
        return keys + fmt::format(",{}:up:mouse0", frame + 7);
    }
    std::string m_fixture;
};

TEST_F(InspectorSectionsRun, ScaleDragChangesOnlyTheScaleAndOneUndoGivesTheFileBack) {
    const std::string select = fmt::format("2:click:{}", kMiddle);
    const Shot shown = runEditor(select, 6);
    ASSERT_TRUE(shown.ok) << shown.run.log;
    // The toolbar drew "Échelle" first, and a text is logged once: the row
    // after "Rotation" by the pitch of the rows.
    const int position = drawnAt(shown.run, "Position").second;
    const int rotation = drawnAt(shown.run, "Rotation").second;
    ASSERT_GE(position, 0) << shown.run.log;
    ASSERT_GT(rotation, position) << shown.run.log;
    // One row pitch below "Rotation": rows at 500 and 526 would give 552.
    const int labelY = 2 * rotation - position;
    EXPECT_TRUE(drawn(shown.run, "Transformation"));
    EXPECT_FALSE(drawn(shown.run, "Transform")) << "no JSON stand-in";
    // The inspector's first-use place is x 10 to 340: the third field ends the row.
    const std::string drag = select + "," + dragRight(5, 340 - 30, labelY + 8, 60);

    const Shot dragged = runEditor(drag + ",16:ctrl+s", 20);
    ASSERT_TRUE(dragged.ok) << dragged.run.log;
    // Taken from the fixture rather than from the file, which the run has just overwritten.
    const json before = entityNamed(json::parse(m_fixture), "Cube");
    const json after = entityNamed(savedScene(), "Cube");
    ASSERT_TRUE(after.is_object()) << zv::readFileToString(m_scene);
    const json& scale = after["components"]["Transform"]["scale"];
    ASSERT_TRUE(scale.is_array() && scale.size() == 3) << after.dump(1);
    EXPECT_EQ(scale[0], 1.0);
    EXPECT_EQ(scale[1], 1.0);
    // Only a lower bound, since the value gained per pixel dragged is not what is tested; the two
    // untouched axes are compared exactly.
    EXPECT_GT(scale[2].get<double>(), 1.2) << "dragged to the right";
    // Putting the old scale back into a copy lets one comparison cover every other field and
    // component of the cube.
    json restored = after;
    restored["components"]["Transform"]["scale"] = before["components"]["Transform"]["scale"];
    EXPECT_EQ(restored, before) << "nothing but the scale changed";
    EXPECT_EQ(entityNamed(savedScene(), "Caisse"), entityNamed(json::parse(m_fixture), "Caisse"));

    // The run above saved its edit into this file, so the fixture must be written back before the
    // undo run loads it.
    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    // A single ctrl+z has to take back all four moves of the drag; were each move an undo step of
    // its own, the saved scale would still differ.
    const Shot undone = runEditor(drag + ",16:ctrl+z,18:ctrl+s", 22);
    ASSERT_TRUE(undone.ok) << undone.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
}

// The cube and a skinned model of the shared test content.
class ModelSectionsRun : public InspectorSectionsRun {
protected:
    // Calls the grandparent's SetUp and skips InspectorSectionsRun's, because the two saves that
    // make the fixture have to come after the scene is replaced here.
    void SetUp() override {
        ZV_NEED_TESTDATA();
        EditorAssetsRun::SetUp();
        fs::create_directories(m_assets / "models");
        fs::copy_file(zv::test::testDataDir() / "models" / "FBX" / "huesitos.fbx", m_assets / "models" / "huesitos.fbx");
        // The animator starts without a graph, which is why the tests find the button that creates
        // the machine. The model's path is relative to the assets folder the file was just copied
        // into.
        ASSERT_TRUE(zv::writeTextFile(m_scene, R"({"format": "zorvan-scene", "version": 1,
 "camera": {"fov": 60.0, "pitch": -45.0, "position": [0.0, 10.0, 10.0], "yaw": 0.0},
 "entities": [
  {"name": "Cube", "uid": 1001, "parent": 0, "components": {"Transform": {"position": [4.0, 0.5, -4.0]},
   "MeshRenderer": {"mesh": "Cube"}}},
  {"name": "Squelette", "uid": 1002, "parent": 0, "components": {"Transform": {"position": [0.0, 0.0, 0.0]},
   "Model": {"path": "models/huesitos.fbx"}, "Animator": {"clip": "", "playing": false}}}]})"));
        ASSERT_TRUE(runEditor("2:ctrl+s", 4).ok);
        const Shot saved = runEditor("2:ctrl+s", 4);
        ASSERT_TRUE(saved.ok) << saved.run.log;
        m_fixture = zv::readFileToString(m_scene);
        const auto row = drawnAt(saved.run, "◆ Squelette");
        ASSERT_GE(row.second, 0) << saved.run.log;
        m_select = fmt::format("2:click:{}:{}", row.first + 10, row.second + 8);
    }
    // The inspector beside the hierarchy and as tall as the window, so that
    // every section shows without scrolling; the asset list folded away.
    void tallInspector() {
        // Spans x 620 to 1180 and y 30 to 890, clear of the asset list at x 1300. Positions
        // measured under this layout hold only for runs that use it too.
        ASSERT_TRUE(zv::writeTextFile(m_dir / "zorvan_editor.ini", "[Window][Inspecteur]\nPos=620,30\nSize=560,860\n"
                                                                   "[Window][Ressources]\nPos=1300,860\nSize=280,100\nCollapsed=1\n"));
    }
    // Starts with a comma, unlike dragRight, so it can only be appended to keys that already
    // exist. The default offsets move the point from the text's corner onto its letters.
    static std::string clickOn(int frame, std::pair<int, int> at, int dx = 10, int dy = 8) {
        return fmt::format(",{}:click:{}:{}", frame, at.first + dx, at.second + dy);
    }
    // The keys that select the model in a tall inspector and click that
    // header once it shows; empty when it never does.
    std::string openedInTallInspector(const std::string& header) {
        // The layout must be in place before the run that measures the header. The click comes at
        // frame 4, after the selection at frame 2, so callers add their own keys from frame 8.
        tallInspector();
        const Shot first = runEditor(m_select, 5);
        const auto at = drawnAt(first.run, header);
        // EXPECT and not ASSERT, as gtest's fatal assertions need a function returning void; the
        // empty string is what lets the caller stop.
        EXPECT_GE(at.second, 0) << first.run.log;
        return at.second < 0 ? "" : m_select + clickOn(4, at);
    }
    std::string m_select;
};

// Each place is known only once a run has drawn it, so every run replays the keys so far and adds
// one step: scroll, open the header, click the button, save. Changing an earlier frame number or
// offset shifts all the later ones.
TEST_F(ModelSectionsRun, CreatingTheMachineSavesItAndOneUndoTakesItBack) {
    // The first-use inspector ends at the window's bottom: the wheel brings
    // the state machine's header into view, a click opens it, the wheel again
    // shows its button.
    const std::string scrolled = m_select + ",3:move:150:700,4:wheel:-10";
    const Shot first = runEditor(scrolled, 6);
    const auto header = drawnAt(first.run, "États d'animation");
    // The first-use inspector starts at y 450, so 470 or more means the header lies below its
    // title bar, where a click reaches it. A header that was never drawn fails here as well.
    ASSERT_GE(header.second, 470) << first.run.log;
    const std::string open = scrolled + fmt::format(",6:click:{}:{},7:wheel:-10", header.first + 10, header.second + 8);
    const Shot shown = runEditor(open, 10);
    ASSERT_TRUE(shown.ok) << shown.run.log;
    EXPECT_FALSE(drawn(shown.run, "Animator")) << "no JSON stand-in";
    const auto button = drawnAt(shown.run, "Créer la machine à états");
    ASSERT_GE(button.second, 0) << shown.run.log;
    const std::string create = open + fmt::format(",10:click:{}:{}", button.first + 10, button.second + 4);

    const Shot created = runEditor(create + ",13:ctrl+s", 16);
    ASSERT_TRUE(created.ok) << created.run.log;
    // A copy, because the temporary entity dies with this statement. If the entity is missing, []
    // on the null temporary yields null again, and the next line reports it with the file's text.
    const json animator = entityNamed(savedScene(), "Squelette")["components"]["Animator"];
    ASSERT_TRUE(animator.is_object()) << zv::readFileToString(m_scene);
    ASSERT_TRUE(animator.contains("graph") && animator["graph"].contains("params")) << animator.dump(1);
    const json& machine = animator["graph"];
    // The machine built from the model's one clip, its parameters at their defaults.
    std::vector<std::tuple<std::string, int, double>> params;
    // The -1 and empty fallbacks turn a missing field into a visible mismatch in the comparison
    // below, which also fixes the order of the parameters.
    for (const json& p : machine["params"]) params.push_back({p.value("name", ""), p.value("type", -1), p.value("default", -1.0)});
    EXPECT_EQ(params, (std::vector<std::tuple<std::string, int, double>>{{"vitesse", 0, 0.0}, {"au_sol", 1, 1.0}, {"action", 2, 0.0}}));
    ASSERT_EQ(machine["states"].size(), 1u) << machine.dump(1);
    EXPECT_EQ(machine["states"][0].value("name", ""), "Déplacement");
    EXPECT_EQ(machine["states"][0].value("clip", ""), "Action") << "the take \"Armature|Action\" imports as \"Action\"";
    // A missing list and an empty one both pass.
    EXPECT_EQ(machine.value("transitions", json::array()), json::array()) << "no jump or action clip";
    EXPECT_EQ(machine.value("entry", -1), 0);

    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    const Shot undone = runEditor(create + ",13:ctrl+z,15:ctrl+s", 18);
    ASSERT_TRUE(undone.ok) << undone.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
}

TEST_F(ModelSectionsRun, ModelCountsAreThoseOfTheImportsOwnLogLine) {
    const Shot shown = runEditor(m_select, 5);
    ASSERT_TRUE(shown.ok) << shown.run.log;
    // Captures nodes, meshes and animations; materials and skeletons are matched without a group
    // because the inspector's line leaves them out. A log saying 5, 2 and 1 expects "5 nœuds · 2
    // maillages · 1 animations".
    const std::regex line(R"(Modèle importé : [^\n]*huesitos\.fbx \((\d+) nœuds, (\d+) maillages, \d+ matériaux, \d+ squelettes, (\d+) animations\))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(shown.run.log, m, line)) << shown.run.log;
    const std::string counts = fmt::format("{} nœuds · {} maillages · {} animations", m[1].str(), m[2].str(), m[3].str());
    EXPECT_TRUE(drawn(shown.run, counts)) << counts << "\n" << shown.run.log;
}

TEST_F(ModelSectionsRun, TheNewMachinesGraphShowsItsNodeAndTheSelectedOutline) {
    const std::string open = openedInTallInspector("États d'animation");
    ASSERT_FALSE(open.empty());
    const Shot shown = runEditor(open, 8);
    const auto button = drawnAt(shown.run, "Créer la machine à états");
    ASSERT_GE(button.second, 0) << shown.run.log;
    const Shot created = runEditor(open + clickOn(8, button, 10, 4), 12);
    ASSERT_TRUE(created.ok) << created.run.log;
    // The graph's region ends over its legend.
    const auto legend = drawnAt(created.run, "Orange : état de départ.", false);
    // The scan below starts 175 pixels above the legend, so a smaller value would read rows above
    // the picture.
    ASSERT_GE(legend.second, 175) << created.run.log;
    const auto near = [](std::array<int, 3> p, std::array<int, 3> c) {
        return std::abs(p[0] - c[0]) <= 2 && std::abs(p[1] - c[1]) <= 2 && std::abs(p[2] - c[2]) <= 2;
    };
    int fill = 0, outline = 0;
    for (int y = legend.second - 175; y < legend.second; ++y)
        for (int x = legend.first; x < legend.first + 300; ++x) {
            fill += near(created.at(x, y), {45, 48, 58});
            outline += near(created.at(x, y), {90, 170, 255});
        }
    // 110 x 30 is 3300 pixels; asking for under half leaves room for the name and the outline.
    EXPECT_GT(fill, 1500) << "the 110 x 30 node, its name aside";
    // The top and bottom edges alone, one pixel thick, come to about 220.
    EXPECT_GT(outline, 2 * 100) << "the selected node's outline";
}

TEST_F(ModelSectionsRun, AddingTheAnimationsOfACopyCountsThemAndListsTheCopy) {
    // Same content under a second name: the list gets two entries, and the copy is sure to hold as
    // many animations as the model.
    fs::copy_file(m_assets / "models" / "huesitos.fbx", m_assets / "models" / "huesitos_copie.fbx");
    const std::string open = openedInTallInspector("Couches, IK, événements");
    ASSERT_FALSE(open.empty());
    const Shot opened = runEditor(open, 8);
    // The file row under its separator shows "—": nothing chosen yet.
    const auto file = textAt(opened.run.log, "—", TextMatch::Whole, drawnAt(opened.run, "Animations d'un autre fichier").second);
    const auto mode = drawnAt(opened.run, "Non");  // the root motion mode, in the value column
    const auto add = drawnAt(opened.run, "Ajouter ses animations");
    ASSERT_TRUE(file.second >= 0 && mode.second >= 0 && add.second >= 0) << opened.run.log;
    EXPECT_FALSE(drawn(opened.run, "models/huesitos_copie.fbx")) << "the list is closed";
    // The row's height comes from the dash and its x from the mode above, which stands in the same
    // value column.
    const std::string list = open + fmt::format(",8:click:{}:{}", mode.first + 10, file.second + 8);
    const Shot listed = runEditor(list, 11);
    const auto copy = drawnAt(listed.run, "models/huesitos_copie.fbx");
    ASSERT_GE(copy.second, 0) << listed.run.log;
    // '.' is 0x2E and '_' is 0x5F, so the original sorts before its copy.
    EXPECT_LT(drawnAt(listed.run, "models/huesitos.fbx").second, copy.second) << "byte order";

    // Opens the list at 8, picks the copy at 11, adds at 14 and saves at 17. The button's place
    // was read with the list closed, so the pick has to close it before frame 14.
    const std::string added = list + clickOn(11, copy) + clickOn(14, add, 10, 4) + ",17:ctrl+s";
    const Shot saved = runEditor(added, 20);
    ASSERT_TRUE(saved.ok) << saved.run.log;
    // The greedy [^)]* runs over the other counts, leaving only the animation count captured.
    const std::regex line(R"(Modèle importé : [^\n]*huesitos_copie\.fbx \([^)]* (\d+) animations\))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(saved.run.log, m, line)) << saved.run.log;
    EXPECT_NE(m[1].str(), "0");
    EXPECT_TRUE(drawnAt(saved.run, m[1].str() + " animation(s) ajoutée(s)", false).second >= 0) << saved.run.log;
    const json animator = entityNamed(savedScene(), "Squelette")["components"]["Animator"];
    EXPECT_EQ(animator.value("imports", json::array()), json::array({"models/huesitos_copie.fbx"})) << animator.dump(1);
}

}  // namespace

// The collision layers window and the physics sections in the real
// executable: clicks replayed at the places the run's text log and the
// editor font's metrics give, read back from the project and scene files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "core/CollisionLayers.h"
#include "core/ProjectSettings.h"
#include "program/EditorAssetsRun.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;
using nlohmann::json;
using Place = std::pair<int, int>;

// The editor's face and size, and the sizes its style gives a table.
constexpr const char* kEditorFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A framed widget is the font size plus a padding of 4 above and below: 16 + 2 * 4 = 24.
// Matrix::box() rebuilds the table from these numbers, so they must follow the editor's style.
constexpr float kFontSize = 16, kFrameHeight = kFontSize + 2 * 4, kCellPadding = 4, kCellPaddingY = 2;

// Measures text as the editor draws it, in an ImGui context made on the first call and kept for
// the later ones. When the font cannot be loaded the width is 0, and the places computed from it
// are then wrong.
float textWidth(const std::string& text) {
    static ImFont* font = [] {
        ImGui::CreateContext();
        // Pairs of first and last character, ended by 0. Going up to 0x17F takes in accented
        // letters such as the é of "Défau", which would otherwise be measured as the fallback
        // glyph.
        static const ImWchar ranges[] = {0x20, 0x17F, 0};
        ImFont* f = ImGui::GetIO().Fonts->AddFontFromFileTTF(kEditorFont, kFontSize, nullptr, ranges);
        // Glyph widths exist only once the atlas is built, so this comes before any measuring.
        ImGui::GetIO().Fonts->Build();
        return f;
    }();
    return font ? font->CalcTextSizeA(kFontSize, FLT_MAX, 0, text.c_str()).x : 0;
}

// A text's place is its top left corner; the default offset moves the pointer inside it. at(2,
// "click", {40, 10}) gives "2:click:48:18".
std::string at(int frame, const char* what, Place p, int dx = 8, int dy = 8) {
    return fmt::format("{}:{}:{}:{}", frame, what, p.first + dx, p.second + dy);
}

// Each runEditor() starts the editor afresh, so a test goes in rounds: one run shows where a text
// stands, and the next replays all the keys from the start with a click added there. This works
// only because the layout is the same in every run.
class PhysicsEditorRun : public EditorAssetsRun {
protected:
    void SetUp() override {
        EditorAssetsRun::SetUp();
        m_projectFile = m_assets / "project.zvproject";
        ASSERT_TRUE(fs::is_regular_file(m_projectFile));
        // The original bytes, against which the failed saves are compared.
        m_projectText = zv::readFileToString(m_projectFile);
        // Panels out of the way, the layers window tall enough for its buttons,
        // the inspector tall enough for the physics sections.
        std::string layout = foldedWindows({"Hiérarchie", "Ressources", "Rendu", "Statistiques"});
        layout += "[Window][Couches de collision]\nPos=60,60\nSize=620,820\n";
        layout += "[Window][Inspecteur]\nPos=1100,30\nSize=480,860\n";
        zv::writeTextFile(m_dir / "zorvan_editor.ini", layout);
    }
    // A text that was not drawn gives a negative first coordinate; the tests check for that before
    // clicking, or to prove a message absent.
    Place textAt(const RunResult& r, const std::string& text, TextMatch match = TextMatch::Whole, int minY = INT_MIN) {
        return zv::testing::textAt(r.log, text, match, minY);
    }
    // Keys that open "Fichier" › "Couches de collision…" from frame 2; the window is there from frame 6.
    std::string openLayers() {
        // Finding the two places costs two runs of the editor, so the keys are kept for the rest
        // of the test.
        if (m_open.empty()) {
            const Shot bar = runEditor("", 3);
            const Place file = textAt(bar.run, "Fichier");
            EXPECT_GE(file.first, 0) << bar.run.log;
            // The entry is drawn only while the menu is open, so its place needs a second run with
            // the first click in it.
            const Shot menu = runEditor(at(2, "click", file), 5);
            const Place item = textAt(menu.run, "Couches de collision…", TextMatch::Label);
            EXPECT_GE(item.first, 0) << menu.run.log;
            m_open = at(2, "click", file) + "," + at(4, "click", item);
        }
        return m_open;
    }
    // The matrix's box of row i, column j: the header row from its first
    // header, the columns as wide as their headers, the rows as the style makes them.
    struct Matrix {
        Place header{-1, -1};  // where "Défau" stands
        Place save{-1, -1};    // "Enregistrer dans le projet"
        // Gives the middle of a box. With the header at (hx, hy), rows start at hy - 2 + 16 + 4 =
        // hy + 18 and are 28 high, so box(1, 2) has y = hy + 18 + 28 + 2 + 12 = hy + 60. Its x is
        // hx, plus the widths of columns 0 and 1, plus 12.
        Place box(unsigned i, unsigned j) const {
            const zv::CollisionLayers defaults;
            float x = float(header.first);
            // A header is the first 6 bytes of the layer's name, not 6 letters: é takes two bytes
            // in UTF-8, which is why "Défau" has five letters. A column is never narrower than its
            // box, and adds a padding on each side and one pixel between columns.
            for (unsigned k = 0; k < j; ++k)
                x += std::max(textWidth(defaults.names[k].substr(0, 6)), kFrameHeight) + 2 * kCellPadding + 1;
            const float rowTop = float(header.second) - kCellPaddingY + kFontSize + 2 * kCellPaddingY;
            const float y = rowTop + float(i) * (kFrameHeight + 2 * kCellPaddingY) + kCellPaddingY + kFrameHeight / 2;
            return {int(x + kFrameHeight / 2), int(y)};
        }
    };
    Matrix matrix() {
        const Shot shown = runEditor(openLayers(), 8);
        Matrix m;
        m.header = textAt(shown.run, "Défau", TextMatch::Label);
        m.save = textAt(shown.run, "Enregistrer dans le projet", TextMatch::Label);
        EXPECT_GE(m.header.first, 0) << shown.run.log;
        EXPECT_GE(m.save.first, 0) << shown.run.log;
        return m;
    }
    // Clicks the exact pixel, without the offset at() adds, since box() already gives a middle.
    static std::string click(int frame, Place p) { return fmt::format("{}:click:{}:{}", frame, p.first, p.second); }

    // The project file the engine would write for the sample's settings, without the layers.
    json expectedProject() {
        // Needs the original project text in the ".orig" file beforehand. Passing it through load
        // and save gives it the same defaults and layout as the editor's own save, so the
        // comparison shows only real changes.
        zv::ProjectSettings settings;
        EXPECT_TRUE(settings.load(m_projectFile.string() + ".orig"));
        EXPECT_TRUE(settings.save(m_dir / "expected.zvproject"));
        json expected = readJson(m_dir / "expected.zvproject");
        expected.erase("collisionLayers");
        return expected;
    }

    fs::path m_projectFile;
    std::string m_projectText;
    std::string m_open;
};

TEST_F(PhysicsEditorRun, UntickedPairIsSavedIntoTheProjectAndNothingElse) {
    const Matrix m = matrix();
    // The window is up from frame 6, so the box is clicked at 8 and the button at 11, which leaves
    // frames between them for the first click to take effect.
    const std::string keys = openLayers() + "," + click(8, m.box(1, 2)) + "," + at(11, "click", m.save, 10, 8);
    const Shot saved = runEditor(keys, 14);
    ASSERT_TRUE(saved.ok) << saved.run.log;
    EXPECT_GE(textAt(saved.run, "Couches enregistrées", TextMatch::Prefix).first, 0) << saved.run.log;

    const json project = readJson(m_projectFile);
    ASSERT_TRUE(project.contains("collisionLayers")) << project.dump(1);
    const json& layers = project["collisionLayers"];
    ASSERT_EQ(layers.size(), 16u);
    const zv::CollisionLayers defaults;
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(layers[i].value("name", ""), defaults.names[i]) << i;
        // A pair is stored on both sides, so one click clears one bit in each of two masks: layer
        // 1 loses bit 2 (0xFFFB) and layer 2 loses bit 1 (0xFFFD). The other layers keep 0xFFFF.
        const unsigned expected = i == 1 ? 0xFFFF & ~(1u << 2) : i == 2 ? 0xFFFF & ~(1u << 1) : 0xFFFF;
        EXPECT_EQ(layers[i].value("mask", 0u), expected) << i;
    }
    // The save has replaced the project by now, so the text kept in SetUp is written out again for
    // expectedProject().
    ASSERT_TRUE(zv::writeTextFile(m_projectFile.string() + ".orig", m_projectText));
    json rest = project;
    rest.erase("collisionLayers");
    EXPECT_EQ(rest, expectedProject()) << "only the layers changed";
}

TEST_F(PhysicsEditorRun, SaveIntoAReadOnlyProjectSaysSoAndLeavesTheFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root; a unit test fails the save instead";
    const Matrix m = matrix();
    // The folder loses its write permission, not the file: no entry can then be created or renamed
    // in it. The places were measured before this, while the folder was still writable.
    fs::permissions(m_assets, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string keys = openLayers() + "," + click(8, m.box(1, 2)) + "," + at(11, "click", m.save, 10, 8);
    const Shot failed = runEditor(keys, 14);
    // Given back before the first assertion that can leave the test, so that the folder is not
    // left locked for whatever has to delete it.
    fs::permissions(m_assets, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(failed.ok) << failed.run.log;
    EXPECT_GE(textAt(failed.run, "Impossible d'enregistrer le projet", TextMatch::Prefix).first, 0) << failed.run.log;
    EXPECT_LT(textAt(failed.run, "Couches enregistrées", TextMatch::Prefix).first, 0);
    EXPECT_EQ(zv::readFileToString(m_projectFile), m_projectText);
}

// A project file set read-only was replaced by the save all the same (root
// or not) and came back writable, the status saying the layers were saved.
TEST_F(PhysicsEditorRun, SaveOverAReadOnlyProjectFileSaysSoAndLeavesIt) {
    const Matrix m = matrix();
    // Only the file is locked here. Renaming another file over it needs no more than a writable
    // folder, so the system alone would not stop such a save.
    fs::permissions(m_projectFile, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Read back after the change, to compare with the mode once the save has been refused.
    const fs::perms mode = fs::status(m_projectFile).permissions();
    const std::string keys = openLayers() + "," + click(8, m.box(1, 2)) + "," + at(11, "click", m.save, 10, 8);
    const Shot failed = runEditor(keys, 14);
    ASSERT_TRUE(failed.ok) << failed.run.log;
    EXPECT_GE(textAt(failed.run, "Impossible d'enregistrer le projet", TextMatch::Prefix).first, 0) << failed.run.log;
    EXPECT_LT(textAt(failed.run, "Couches enregistrées", TextMatch::Prefix).first, 0);
    EXPECT_TRUE(contains(failed.run.log, "ERREUR Impossible d'enregistrer le projet")) << failed.run.log;
    EXPECT_EQ(zv::readFileToString(m_projectFile), m_projectText);
    EXPECT_EQ(fs::status(m_projectFile).permissions(), mode);
}

// The trace lines of an entity's height, one per physics step.
std::vector<float> heights(const std::string& log, const std::string& name) {
    std::vector<float> out;
    const std::string mark = "Physique : pas ";
    for (const std::string& line : lines(log)) {
        const size_t p = line.find(mark);
        // Both marks must be on the line: the step prefix, and the name with its separators, so
        // that an entity whose name merely ends in the same letters is not taken.
        if (p == std::string::npos || line.find(" : " + name + " à (") == std::string::npos) continue;
        float x = 0, y = 0, z = 0;
        // The test above guarantees that " à (" is found. Coordinates "0.0, 0.5, 0.0" add 0.5 to
        // the list; a line whose three numbers cannot all be read is skipped.
        if (std::sscanf(line.c_str() + line.find(" à (") + std::string(" à (").size(), "%f, %f, %f", &x, &y, &z) == 3)
            out.push_back(y);
    }
    return out;
}

TEST_F(PhysicsEditorRun, InPlayTheBoxFallsThroughTheFloorOnceTheirPairIsUnticked) {
    // The floor's centre is at -0.5 with a half height of 0.5, so its top is at 0 and a box
    // resting on it has its centre at 0.5. The box is on layer 1 and the floor on layer 2, the
    // pair that box(1, 2) unticks.
    ASSERT_TRUE(zv::writeTextFile(m_scene, R"({"format": "zorvan-scene", "version": 1,
 "camera": {"fov": 60.0, "pitch": -45.0, "position": [0.0, 10.0, 10.0], "yaw": 0.0},
 "entities": [
  {"name": "Sol", "uid": 1001, "parent": 0, "components": {"Transform": {"position": [0.0, -0.5, 0.0]},
   "RigidBody": {"type": "static", "layer": 2}, "Collider": {"halfExtents": [5.0, 0.5, 5.0]}}},
  {"name": "Caisse", "uid": 1002, "parent": 0, "components": {"Transform": {"position": [0.0, 0.5, 0.0]},
   "RigidBody": {"type": "dynamic", "layer": 1}, "Collider": {}}}]})"));
    const Matrix m = matrix();
    // Play from frame 1; the box rests until frame 40 unticks "Joueur" × "Ennemis".
    const std::string keys = "1:ctrl+p," + openLayers() + "," + click(40, m.box(1, 2));
    const Shot run = runEditor(keys, 90, "ZV_PHYSICS_TRACE=Caisse");
    ASSERT_TRUE(run.ok) << run.run.log;
    EXPECT_EQ(countOf(run.run.log, "▶ Lecture"), 1u) << "play never restarts";
    const std::vector<float> y = heights(run.run.log, "Caisse");
    // Makes the index 30 below valid and leaves enough steps after it for the fall.
    ASSERT_GT(y.size(), 60u) << run.run.log;
    EXPECT_NEAR(y[30], 0.5f, 0.03f) << "rests on the floor";
    // The floor's underside is at -0.5 - 0.5 = -1, so a centre below that has gone right through
    // and not merely sunk in.
    EXPECT_LT(y.back(), -1.0f) << "fell through it";
}

// The cube of the fixture with a rigid body and a collider that fits nothing.
class BodySectionsRun : public PhysicsEditorRun {
protected:
    // The base SetUp comes first, as it makes the project and the layout that writeScene() needs
    // for its editor runs.
    void SetUp() override {
        PhysicsEditorRun::SetUp();
        writeScene(R"("MeshRenderer": {"mesh": "Cube"})");
    }
    // The argument is the text of one component, pasted before a comma, so it must be a non-empty
    // member without a comma of its own. The collider's sizes, offset and radius all differ from
    // the cube's, so a fit has to change each of them.
    void writeScene(const std::string& mesh) {
        ASSERT_TRUE(zv::writeTextFile(m_scene, R"({"format": "zorvan-scene", "version": 1,
 "camera": {"fov": 60.0, "pitch": -45.0, "position": [0.0, 10.0, 10.0], "yaw": 0.0},
 "entities": [
  {"name": "Cube", "uid": 1001, "parent": 0, "components": {"Transform": {"position": [0.0, 0.5, 0.0]},
   )" + mesh + R"(, "RigidBody": {"type": "static"},
   "Collider": {"halfExtents": [2.0, 3.0, 4.0], "offset": [1.0, 0.0, 0.0], "radius": 0.25, "halfHeight": 0.75}}}]})"));
        // Twice: the first save writes the scene the engine's way, the second keeps it.
        ASSERT_TRUE(runEditor("2:ctrl+s", 4).ok);
        ASSERT_TRUE(runEditor("2:ctrl+s", 4).ok);
        // Taken after the second save, so a later save without changes can be compared byte for
        // byte.
        m_fixture = zv::readFileToString(m_scene);
    }
    json savedCollider() {
        // entity() gives a pointer into this document, so the document must be a named local that
        // outlives its use. With no "Cube" in the scene the result is a null value.
        const json scene = readJson(m_scene);
        const json* e = entity(scene, "Cube");
        return e ? (*e)["components"]["Collider"] : json();
    }
    const std::string m_select = fmt::format("2:click:{}", kMiddle);
    // Selected, then the inspector scrolled past the mesh renderer's rows to the collider's.
    const std::string m_scrolled = m_select + ",3:move:1300:500,4:wheel:-10";
    // The scene file as the editor itself writes it, set by writeScene().
    std::string m_fixture;
};

TEST_F(BodySectionsRun, FrictionDragIsSavedAndOneUndoGivesTheFileBack) {
    // A first run with the cube selected gives the height of the friction row, from which the drag
    // is built.
    const Shot shown = runEditor(m_select, 6);
    ASSERT_TRUE(shown.ok) << shown.run.log;
    EXPECT_TRUE(drawn(shown.run, "Corps rigide"));
    EXPECT_FALSE(drawn(shown.run, "RigidBody")) << "no JSON stand-in";
    EXPECT_FALSE(drawn(shown.run, "Collider"));
    const Place row = textAt(shown.run, "Frottement");
    ASSERT_GE(row.first, 0) << shown.run.log;
    // Pressed at the slider's middle, dragged right over four frames.
    std::string drag = m_select + fmt::format(",5:move:{}:{},6:down:mouse0", 1100 + 300, row.second + 8);
    // Frames 7 to 10 move the pointer to x = 1415, 1430, 1445 and 1460, so the value changes over
    // several frames before the button is released at 11.
    for (int step = 1; step <= 4; ++step) drag += fmt::format(",{}:move:{}:{}", 6 + step, 1400 + 15 * step, row.second + 8);
    drag += ",11:up:mouse0";

    const Shot dragged = runEditor(drag + ",13:ctrl+s", 16);
    ASSERT_TRUE(dragged.ok) << dragged.run.log;
    const json scene = readJson(m_scene);
    const json* cube = entity(scene, "Cube");
    ASSERT_TRUE(cube) << scene.dump(1);
    const float friction = (*cube)["components"]["RigidBody"].value("friction", 0.0f);
    EXPECT_GT(friction, 0.6f) << "dragged right of the middle";
    json restored = *cube;
    // With the one changed value put back to 0.5, equality with the fixture shows that the drag
    // touched nothing else in the entity.
    restored["components"]["RigidBody"]["friction"] = 0.5;
    EXPECT_EQ(restored, *entity(json::parse(m_fixture), "Cube")) << "nothing but the friction changed";

    // The run before saved the new friction into the scene, so the fixture is restored before the
    // same drag is replayed.
    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    // A single ctrl+z must take back all four moves; were each frame its own undo step, the saved
    // file would still differ from the fixture.
    const Shot undone = runEditor(drag + ",13:ctrl+z,15:ctrl+s", 18);
    ASSERT_TRUE(undone.ok) << undone.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
}

TEST_F(BodySectionsRun, FitToTheBuiltInCubeTakesItsBounds) {
    const Shot shown = runEditor(m_scrolled, 7);
    const Place button = textAt(shown.run, "Ajuster au maillage");
    ASSERT_GE(button.first, 0) << shown.run.log;
    // The button is clicked at frame 7, after the wheel of frame 4, at the place it had in the run
    // scrolled the same way.
    const Shot fitted = runEditor(m_scrolled + "," + at(7, "click", button, 10, 6) + ",10:ctrl+s", 13);
    ASSERT_TRUE(fitted.ok) << fitted.run.log;
    const json c = savedCollider();
    // The cube reaches from -0.5 to 0.5 on each axis: half extents of 0.5 around a centre of 0.
    // These replace the 2, 3, 4 and the offset of 1 written by writeScene().
    EXPECT_EQ(c["halfExtents"], json::array({0.5, 0.5, 0.5})) << c.dump();
    EXPECT_EQ(c["offset"], json::array({0.0, 0.0, 0.0}));
    EXPECT_EQ(c["radius"], 0.5);
    EXPECT_EQ(c["halfHeight"], 0.75) << "the half height stays";
    EXPECT_EQ(c["shape"], "box");
}

TEST_F(BodySectionsRun, FitToAModelMeshTakesItsPositionBounds) {
    ZV_NEED_TESTDATA();
    const fs::path source = zv::test::testDataDir() / "models" / "glTF2" / "BoxTextured-glTF";
    fs::create_directories(m_assets / "models");
    for (const char* file : {"BoxTextured.gltf", "BoxTextured0.bin", "CesiumLogoFlat.png"})
        fs::copy_file(source / file, m_assets / "models" / file);
    // Replaces the cube scene that SetUp wrote, once the model's files are in place for the editor
    // to load.
    writeScene(R"("MeshRenderer": {"mesh": "models/BoxTextured.gltf#Mesh.0", "source": "models/BoxTextured.gltf#Mesh.0"})");
    // The bounds of the first primitive's positions, as the file gives them.
    const json gltf = readJson(m_assets / "models" / "BoxTextured.gltf");
    // The POSITION attribute holds an index into accessors, and glTF requires min and max on that
    // accessor, so the bounds are known without reading the binary file.
    const json& accessor = gltf["accessors"][gltf["meshes"][0]["primitives"][0]["attributes"]["POSITION"].get<size_t>()];
    const Shot shown = runEditor(m_scrolled, 7);
    const Place button = textAt(shown.run, "Ajuster au maillage");
    ASSERT_GE(button.first, 0) << shown.run.log;
    const Shot fitted = runEditor(m_scrolled + "," + at(7, "click", button, 10, 6) + ",10:ctrl+s", 13);
    ASSERT_TRUE(fitted.ok) << fitted.run.log;
    const json c = savedCollider();
    float largest = 0;
    for (size_t k = 0; k < 3; ++k) {
        const float lo = accessor["min"][k].get<float>(), hi = accessor["max"][k].get<float>();
        // Half the span is the size and the midpoint is the offset: bounds of 0 and 2 would give 1
        // and 1. The tolerance allows for rounding on the way through the scene file.
        EXPECT_NEAR(c["halfExtents"][k].get<float>(), (hi - lo) / 2, 1e-6f) << k << " " << c.dump();
        EXPECT_NEAR(c["offset"][k].get<float>(), (hi + lo) / 2, 1e-6f) << k;
        // The radius follows the longest axis, so half extents of 1, 2 and 3 would give 3.
        largest = std::max(largest, (hi - lo) / 2);
    }
    EXPECT_NEAR(c["radius"].get<float>(), largest, 1e-6f);
}

}  // namespace

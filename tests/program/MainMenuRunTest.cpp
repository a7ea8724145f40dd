// The editor's main menu bar and project window in the real executable:
// menus opened and rows chosen by replayed clicks at the places the run's own
// text log gives, read back from screenshots, the log and the files written.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <sys/stat.h>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/RunSupport.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;
using json = nlohmann::json;

using Place = std::pair<int, int>;

// Where each text was first drawn in a run; (-1, -1) when never. A row's
// shortcut may follow its label in the same logged text.
Place textAt(const RunResult& r, const std::string& text) { return zv::testing::textAt(r.log, text, TextMatch::Label); }

// A replayed click a little inside a text's first letters.
std::string clickOn(int frame, Place p) {
    // A place of (100, 4) at frame 2 gives "2:click:108:11". A text that was never drawn still
    // gives an event, since (-1, -1) becomes 7:6, so the place has to be checked before the run is
    // trusted.
    return std::to_string(frame) + ":click:" + std::to_string(p.first + 8) + ":" + std::to_string(p.second + 7);
}
// The pointer goes to the same point clickOn() would press, without a press. It is used to switch
// from one open menu to the next and to open the "Particules" submenu.
std::string moveTo(int frame, Place p) {
    return std::to_string(frame) + ":move:" + std::to_string(p.first + 8) + ":" + std::to_string(p.second + 7);
}

// The brightest ink in a text's first 60 x 14 pixels.
int brightest(const Shot& s, Place p) {
    int best = 0;
    // The scan is clipped at the right and bottom edges of the picture, so the place itself needs
    // coordinates of zero or more.
    for (int y = p.second; y < p.second + 14 && y < s.h; ++y)
        for (int x = p.first; x < p.first + 60 && x < s.w; ++x) best = std::max(best, int(luma(s, x, y)));
    return best;
}

// Rows of text in an open menu: runs of pixel lines holding ink in the
// label column, from its first row down to the end of the menu's dark face.
int menuRows(const Shot& s, Place first) {
    const int x0 = first.first, x1 = first.first + 120, top = first.second - 2;
    // The walk goes down the strip 5 pixels left of the labels, where no letters stand. The menu's
    // face ends at the first pixel of luma 45 or more, or at the bottom of the picture.
    int bottom = first.second;
    while (bottom < s.h && luma(s, first.first - 5, bottom) < 45) ++bottom;
    int rows = 0;
    bool inRow = false;
    for (int y = top; y < bottom && y < s.h; ++y) {
        // One pixel above luma 90 among the 120 of the line is enough to call the whole line
        // inked, and the inner loop stops at the first it meets.
        bool ink = false;
        for (int x = x0; x < x1 && !ink; ++x) ink = luma(s, x, y) > 90;
        // A row counts once, where ink follows a blank line: blank, ink, ink, blank, ink makes two
        // rows. Two rows with no blank pixel line between them would count as one.
        if (ink && !inRow) ++rows;
        inRow = ink;
    }
    return rows;
}

// Exceptions are off, so text that does not parse comes back as a discarded value instead of
// ending the test. Such a value is not an object and contains no key, which callers can test for.
json readJson(const fs::path& file) { return json::parse(zv::readFileToString(file), nullptr, false); }

// The entities of a saved scene by name.
std::map<std::string, json> entitiesByName(const json& scene) {
    // The name is the key, so of two entities with the same name the later one replaces the
    // earlier, and nameless ones share the empty key. A test that must tell namesakes apart has to
    // walk the array itself.
    std::map<std::string, json> out;
    if (scene.contains("entities"))
        for (const json& e : scene["entities"]) out[e.value("name", "")] = e;
    return out;
}

// The size check guards the indexing below it. A failed ASSERT leaves this helper only, and the
// calling test goes on to its next line.
void expectVec3(const json& v, float x, float y, float z, const char* what) {
    ASSERT_TRUE(v.is_array() && v.size() == 3) << what;
    EXPECT_NEAR(v[0].get<float>(), x, 1e-3f) << what;
    EXPECT_NEAR(v[1].get<float>(), y, 1e-3f) << what;
    EXPECT_NEAR(v[2].get<float>(), z, 1e-3f) << what;
}

// Fixture giving each test its own copy of the sample project and a scene with a known camera.
// runEditor() runs the executable on it, layout() finds out once where the menus' texts stand, and
// create() and file() turn those places into replayed keys.
class MainMenuRun : public EngineRun {
protected:
    static constexpr float kYaw = 30, kPitch = -10;  // the fixture's camera, degrees

    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        // The tests save scenes and project files, so they work on a copy and the sample stays as
        // it was.
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        m_scene = m_project / "assets" / "scenes" / "fixture.zvscene";
        // The demo scene is only the source: the altered camera goes into fixture.zvscene beside
        // it, and demo.zvscene in the copy is left alone.
        json scene = readJson(m_project / "assets" / "scenes" / "demo.zvscene");
        scene["camera"]["position"] = {1.0, 2.0, 3.0};
        scene["camera"]["yaw"] = kYaw;
        scene["camera"]["pitch"] = kPitch;
        ASSERT_TRUE(zv::writeTextFile(m_scene, scene.dump(2)));
    }
    // A 1600 x 900 editor run of the project on the fixture scene, screenshot at the end.
    Shot runEditor(const std::string& keys, int frames, const std::string& env = "") {
        Shot s;
        const fs::path file = m_dir / "shot.png";
        // Runs of one test share this file name. Without the removal, a run that wrote no picture
        // could be judged on the one left by the run before.
        fs::remove(file);
        // The panels fold into the bottom right corner, clear of the menus whose rows are read.
        std::string layout;
        for (const char* window : {"Hiérarchie", "Inspecteur", "Ressources", "Rendu", "Statistiques"})
            layout += std::string("[Window][") + window + "]\nPos=1380,860\nSize=200,30\nCollapsed=1\n";
        // Written again before each run, so that each starts from the same window layout whatever
        // the previous one left in the file.
        zv::writeTextFile(m_dir / "zorvan_editor.ini", layout);
        // The size is fixed because clicks are in pixels: places found in one run hold in the next
        // only at the same size. The keys are quoted for the shell, as typed text may hold spaces.
        s.run = run({"--project", m_project.string(), "--scene", m_scene.string(), "--headless", "--editor", "--mute",
                     "--frames", std::to_string(frames), "--size", "1600x900", "--screenshot", file.string()},
                    env + " ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys));
        s.load(file);
        return s;
    }
    // A stand-in dialog program first on PATH, printing `answer`.
    std::string standInDialog(const std::string& answer) { return standInZenity(m_dir / "bin", answer); }

    // Places of the bar, the menus' rows and the project window, from runs that only open them.
    struct Layout {
        RunResult bar, file, create, particles, project;
        // The check is an EXPECT because a googletest ASSERT cannot be used in a function that
        // returns a value. A missing text therefore marks the test as failed, and the caller still
        // goes on with (-1, -1).
        Place at(const RunResult& r, const std::string& text) const {
            const Place p = textAt(r, text);
            EXPECT_GE(p.first, 0) << text << " never drawn";
            return p;
        }
        Place menu(const std::string& name) const { return at(bar, name); }
        Place fileRow(const std::string& name) const { return at(file, name); }
        Place createRow(const std::string& name) const { return at(create, name); }
        Place particle(const std::string& name) const { return at(particles, name); }
    };
    // The result is static, so the runs are made by the first test of the process that asks and
    // shared by those after it. The places must therefore not depend on what a single test changes
    // in its own project copy.
    const Layout& layout() {
        static Layout l;
        static bool made = false;
        if (made) return l;
        made = true;
        // The order of the runs matters: the bar gives the places to click for the menus, and the
        // file run gives the rows that the last two runs point at.
        l.bar = runEditor("", 3).run;
        // The click opens "Fichier" at frame 2 and the move at frame 6 passes the open menu on to
        // "Créer", so one log holds the rows of both. That is why the same result serves as the
        // create layout.
        l.file = runEditor(clickOn(2, textAt(l.bar, "Fichier")) + "," + moveTo(6, textAt(l.bar, "Créer")), 10).run;
        l.create = l.file;
        // The place of "Particules" comes from the file run, the one in which the rows of "Créer"
        // were first drawn.
        l.particles = runEditor(clickOn(2, textAt(l.bar, "Créer")) + "," + moveTo(4, textAt(l.file, "Particules")), 10).run;
        l.project = runEditor(clickOn(2, textAt(l.bar, "Fichier")) + "," + clickOn(4, textAt(l.file, "Paramètres du projet…")), 8).run;
        return l;
    }
    // Keys that choose "Créer" › row, starting at `frame`; the next free frame comes back in it.
    std::string create(int& frame, const std::string& row) {
        // The first call in a process also makes the layout runs, which rewrite the window layout
        // and the screenshot but replay no save.
        const Layout& l = layout();
        std::string keys = clickOn(frame, l.menu("Créer")) + ",";
        if (row == "Feu" || row == "Fumée" || row == "Étincelles") {
            // The hover gets four frames to open the submenu before the click. From frame 2,
            // "Fumée" clicks the menu at 2, moves at 4, clicks the row at 8 and leaves 11 as the
            // next free frame.
            keys += moveTo(frame + 2, l.createRow("Particules")) + "," + clickOn(frame + 6, l.particle(row));
            frame += 9;
        } else {
            // A plain row needs no hover: from frame 2, "Cube" clicks at 2 and 4 and leaves 7.
            keys += clickOn(frame + 2, l.createRow(row));
            frame += 5;
        }
        return keys;
    }
    // The counterpart of create() for the "Fichier" menu, with the timing of a plain row. Since
    // the call moves `frame` on, callers add later events in a separate statement, as the operands
    // of one + may be evaluated in either order.
    std::string file(int& frame, const std::string& row) {
        const Layout& l = layout();
        const std::string keys = clickOn(frame, l.menu("Fichier")) + "," + clickOn(frame + 2, l.fileRow(row));
        frame += 5;
        return keys;
    }
    // The fixture's camera position plus 5 m along its view.
    static std::array<float, 3> spawnPoint() {
        // Yaw 0 and pitch 0 look along -Z. With yaw 30 and pitch -10 the point is x = 1 - 5 x 0.5
        // x 0.985 = -1.46, y = 2 - 5 x 0.174 = 1.13, z = 3 - 5 x 0.866 x 0.985 = -1.26.
        const float yaw = kYaw * 3.14159265f / 180, pitch = kPitch * 3.14159265f / 180;
        return {1 - 5 * std::sin(yaw) * std::cos(pitch), 2 + 5 * std::sin(pitch), 3 - 5 * std::cos(yaw) * std::cos(pitch)};
    }

    // Ctrl+S writes to m_scene as long as that scene is the open one, so tests read their results
    // back from it, and must restore it themselves between two runs that need the same start.
    fs::path m_project, m_scene;
};

TEST_F(MainMenuRun, BarShowsTheMarkTheMenusThePlayButtonAndTheScene) {
    const Layout& l = layout();
    // The layout keeps logs but no pictures, so the pixels need a run of their own, made with the
    // same empty keys and frame count as the bar run.
    Shot s = runEditor("", 3);
    ASSERT_TRUE(s.ok) << s.run.log;
    const Place mark = l.menu("Z₁");
    ASSERT_GE(mark.first, 0);
    int markBlue = 0;
    for (int y = mark.second; y < mark.second + 14; ++y)
        for (int x = mark.first; x < mark.first + 14; ++x) {
            const auto p = s.at(x, y);
            // Each pixel within the blue range adds one. Ranges are used rather than one exact
            // colour because the edges of drawn glyphs blend with the background.
            markBlue += p[2] > 200 && p[1] > 140 && p[1] < 215 && p[0] > 80 && p[0] < 150;
        }
    EXPECT_GT(markBlue, 3) << "the mark in its light blue";
    EXPECT_LT(brightest(s, l.menu("Zorvan")), 170) << "the name in grey";
    for (const char* name : {"Fichier", "Édition", "Créer", "Affichage", "Rendu", "▶ Jouer", "fixture.zvscene"}) {
        SCOPED_TRACE(name);
        const Place p = l.menu(name);
        EXPECT_LT(p.second, 12) << "in the bar";
        EXPECT_GT(brightest(s, p), 120) << "ink there";
    }
    // Left to right: mark, name, the five menus, then the toolbar.
    int x = -1;
    for (const char* name : {"Z₁", "Zorvan", "Fichier", "Édition", "Créer", "Affichage", "Rendu", "▶ Jouer"}) {
        // The start value -1 is also the x of a text never drawn, so a missing name fails this
        // strict comparison as well as a misplaced one.
        EXPECT_GT(l.menu(name).first, x) << name;
        x = l.menu(name).first;
    }
}

TEST_F(MainMenuRun, EachMenuShowsOneRowPerItemAndGreysTheDisabledOnes) {
    const Layout& l = layout();
    struct Case {
        const char* menu;
        int rows;  // rows of text: items, headings and submenus
        std::vector<const char*> enabled, disabled;
    };
    const Case cases[] = {
        {"Fichier", 21, {"Nouvelle scène", "Enregistrer", "Importer un modèle…", "Quitter"}, {"Exporter le jeu…"}},
        {"Édition", 10, {}, {"Annuler", "Rétablir", "Dupliquer", "Supprimer", "Cadrer la sélection"}},
        {"Créer", 27, {"Entité vide", "Cube", "Caméra de jeu"}, {}},
        {"Affichage", 9, {"Hiérarchie", "Statistiques", "Démo ImGui", "Plein écran"}, {}},
        {"Rendu", 4, {"Recharger les shaders", "Synchro verticale", "Fil de fer"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        // The menu is clicked at frame 2 and stays open, so the picture taken at the end of the
        // five frames shows it.
        Shot s = runEditor(clickOn(2, l.menu(c.menu)), 5);
        ASSERT_TRUE(s.ok) << s.run.log;
        // The first row stands right under the bar, where the file menu's does; the
        // rows end where no ink follows. The column comes from the menu's last listed
        // row, as its first may share its text with a panel's title ("Hiérarchie").
        const Place column = textAt(s.run, c.enabled.empty() ? c.disabled[0] : c.enabled.back());
        ASSERT_GE(column.first, 0) << s.run.log;
        // The x is this menu's own, while the y is borrowed from the first row of "Fichier", since
        // both menus open at the same height.
        const Place first{column.first, l.at(l.file, "Nouvelle scène").second};
        EXPECT_EQ(menuRows(s, first), c.rows);
        for (const char* row : c.enabled) EXPECT_GT(brightest(s, textAt(s.run, row)), 200) << row;
        for (const char* row : c.disabled) {
            // Disabled ink must lie between two bounds: above 80 shows that the text is there at
            // all, and below 170 keeps it apart from enabled rows, which must exceed 200.
            const int ink = brightest(s, textAt(s.run, row));
            EXPECT_GT(ink, 80) << row;
            EXPECT_LT(ink, 170) << row << " in the disabled colour";
        }
    }
    // A new scene has no path to save to.
    int frame = 2;
    std::string keys = file(frame, "Nouvelle scène");
    // file() left `frame` at 7, so the menu is opened a second time at frame 7 and the run ends
    // after 10 frames with it still open.
    keys += "," + clickOn(frame, l.menu("Fichier"));
    Shot fresh = runEditor(keys, frame + 3);
    ASSERT_TRUE(fresh.ok) << fresh.run.log;
    EXPECT_LT(brightest(fresh, l.fileRow("Enregistrer")), 170);
    EXPECT_GT(brightest(fresh, l.fileRow("Enregistrer sous…")), 200);
}

TEST_F(MainMenuRun, CreatedCubeIsSavedAheadOfTheCameraAndUndoneToTheSameBytes) {
    // SetUp wrote the scene with the JSON library, whose layout need not match the engine's.
    // Saving it once unchanged gives the bytes that the undone scene is compared with at the end.
    Shot asIs = runEditor("3:ctrl+s", 6);
    ASSERT_TRUE(asIs.ok) << asIs.run.log;
    const std::string fixture = zv::readFileToString(m_scene);

    int frame = 2;
    std::string keys = create(frame, "Cube");
    // Duplicating copies the selection: the new cube must be it.
    keys += "," + std::to_string(frame) + ":ctrl+d," + std::to_string(frame + 2) + ":ctrl+s";
    // With `frame` at 7 after the creation, the copy is asked for at 7 and the save at 9, within a
    // run of 12 frames.
    Shot made = runEditor(keys, frame + 5);
    ASSERT_TRUE(made.ok) << made.run.log;
    const auto entities = entitiesByName(readJson(m_scene));
    ASSERT_TRUE(entities.count("Cube")) << zv::readFileToString(m_scene);
    const auto [x, y, z] = spawnPoint();
    expectVec3(entities.at("Cube")["components"]["Transform"]["position"], x, y, z, "5 m ahead of the camera");
    EXPECT_TRUE(entities.at("Cube")["components"].contains("MeshRenderer"));
    EXPECT_TRUE(entities.count("Cube (copie)")) << "the new cube was selected";

    // The run above saved its cubes into this file, so the reference scene is put back before the
    // second half.
    ASSERT_TRUE(zv::writeTextFile(m_scene, fixture));
    frame = 2;
    keys = create(frame, "Cube");
    keys += "," + std::to_string(frame) + ":ctrl+z," + std::to_string(frame + 2) + ":ctrl+s";
    Shot undone = runEditor(keys, frame + 5);
    ASSERT_TRUE(undone.ok) << undone.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), fixture);
}

TEST_F(MainMenuRun, ParticlePresetsAndStaticGroundAreSavedWithTheirValues) {
    int frame = 2;
    std::string keys = create(frame, "Fumée");
    keys += "," + create(frame, "Étincelles");
    keys += "," + create(frame, "Sol statique");
    // The three creations take frames 2 to 10, 11 to 19 and 20 to 24, so the save falls on frame
    // 25. All are then read back from one saved file.
    keys += "," + std::to_string(frame) + ":ctrl+s";
    Shot s = runEditor(keys, frame + 3);
    ASSERT_TRUE(s.ok) << s.run.log;
    const auto entities = entitiesByName(readJson(m_scene));
    // at() throws on a missing name, so the presence of both entities is settled before they are
    // read.
    ASSERT_TRUE(entities.count("Fumée") && entities.count("Étincelles")) << zv::readFileToString(m_scene);
    const json smoke = entities.at("Fumée")["components"]["ParticleEmitter"];
    EXPECT_FLOAT_EQ(smoke["rate"].get<float>(), 12);
    EXPECT_FLOAT_EQ(smoke["lifetime"].get<float>(), 4);
    expectVec3(smoke["velocity"], 0, 0.8f, 0, "smoke velocity");
    expectVec3(smoke["gravity"], 0.15f, 0.25f, 0, "smoke gravity");
    EXPECT_FLOAT_EQ(smoke["sizeStart"].get<float>(), 0.4f);
    EXPECT_FLOAT_EQ(smoke["sizeEnd"].get<float>(), 2.2f);
    expectVec3(smoke["colorStart"], 0.35f, 0.34f, 0.33f, "smoke start colour");
    expectVec3(smoke["colorEnd"], 0.5f, 0.5f, 0.5f, "smoke end colour");
    EXPECT_FLOAT_EQ(smoke["alphaStart"].get<float>(), 0.55f);
    EXPECT_FALSE(smoke["additive"].get<bool>());
    EXPECT_EQ(smoke["shape"].get<int>(), 0);
    const json sparks = entities.at("Étincelles")["components"]["ParticleEmitter"];
    EXPECT_FLOAT_EQ(sparks["rate"].get<float>(), 60);
    EXPECT_FLOAT_EQ(sparks["lifetime"].get<float>(), 0.8f);
    expectVec3(sparks["velocity"], 0, 4, 0, "sparks velocity");
    EXPECT_FLOAT_EQ(sparks["spread"].get<float>(), 0.6f);
    expectVec3(sparks["gravity"], 0, -9.81f, 0, "sparks gravity");
    EXPECT_FLOAT_EQ(sparks["drag"].get<float>(), 0.2f);
    EXPECT_FLOAT_EQ(sparks["sizeEnd"].get<float>(), 0.02f);
    expectVec3(sparks["colorStart"], 12, 6, 2, "sparks start colour");
    EXPECT_TRUE(sparks["additive"].get<bool>());
    EXPECT_EQ(sparks["shape"].get<int>(), 1);
    // These values are common to both presets, so one loop checks them on each.
    for (const json* p : {&smoke, &sparks}) {
        EXPECT_FLOAT_EQ((*p)["lifetimeJitter"].get<float>(), 0.3f);
        expectVec3((*p)["emitBox"], 0.1f, 0.05f, 0.1f, "emission zone");
        EXPECT_FLOAT_EQ((*p)["alphaEnd"].get<float>(), 0);
        EXPECT_TRUE((*p)["emitting"].get<bool>());
        EXPECT_EQ((*p)["maxParticles"].get<int>(), 1000);
    }

    // The sample has a "Sol" of its own: the new one is the one with a cube.
    json ground;
    const json scene = readJson(m_scene);
    // The name alone does not single out the new ground, so the array is walked directly;
    // entitiesByName() would keep just one of the namesakes.
    for (const json& e : scene["entities"])
        if (e.value("name", "") == "Sol" && e["components"]["MeshRenderer"].value("mesh", "") == "Cube") ground = e;
    ASSERT_FALSE(ground.is_null()) << "a static ground made of the cube";
    const json& c = ground["components"];
    expectVec3(c["Transform"]["scale"], 20, 0.2f, 20, "ground scale");
    // The height alone is compared here; x and z are left unchecked.
    EXPECT_FLOAT_EQ(c["Transform"]["position"][1].get<float>(), 0);
    const json& body = c["RigidBody"];
    EXPECT_EQ(body["type"], "static");
    EXPECT_FLOAT_EQ(body["mass"].get<float>(), 0);
    EXPECT_FLOAT_EQ(body["friction"].get<float>(), 0.5f);
    EXPECT_FLOAT_EQ(body["restitution"].get<float>(), 0.1f);
    EXPECT_FLOAT_EQ(body["linearDamping"].get<float>(), 0.05f);
    EXPECT_FLOAT_EQ(body["angularDamping"].get<float>(), 0.05f);
    EXPECT_FLOAT_EQ(body["gravityFactor"].get<float>(), 1);
    EXPECT_FALSE(body["continuous"].get<bool>());
    EXPECT_FALSE(body["sensor"].get<bool>());
    EXPECT_FALSE(body.contains("layer"));
}

TEST_F(MainMenuRun, NewSceneDuringPlayStopsPlayAndLeavesNothingToUndo) {
    const fs::path target = m_dir / "vide.zvscene";
    int frame = 2;
    std::string keys = create(frame, "Entité vide");
    keys += "," + std::to_string(frame) + ":ctrl+p,";
    frame += 2;
    keys += file(frame, "Nouvelle scène");
    // The entity takes frames 2 to 6, play starts at 7 and the new scene is chosen from 9, which
    // puts the undo at 14 and the save at 16. The undo comes after the new scene, so it would show
    // any step left over from the old one.
    keys += "," + std::to_string(frame) + ":ctrl+z," + std::to_string(frame + 2) + ":ctrl+s";
    Shot s = runEditor(keys, frame + 5, standInDialog(target.string()));
    ASSERT_TRUE(s.ok) << s.run.log;
    EXPECT_TRUE(contains(s.run.log, "▶ Lecture")) << s.run.log;
    EXPECT_TRUE(contains(s.run.log, "■ Arrêt de la lecture")) << s.run.log;
    EXPECT_EQ(textAt(s.run, "Annulé").first, -1) << "no undo step survives";
    const json saved = readJson(target);
    // Text that does not parse is not an object, so the test stops here before looking for the
    // entities.
    ASSERT_TRUE(saved.is_object()) << s.run.log;
    EXPECT_TRUE(saved["entities"].empty()) << zv::readFileToString(target);
}

TEST_F(MainMenuRun, ScreenshotIsWrittenBesideTheExecutableOnTheNextFrame) {
    int frame = 2;
    const std::string keys = file(frame, "Capture d'écran");
    Shot s = runEditor(keys, frame + 6);
    ASSERT_TRUE(s.ok) << s.run.log;
    const fs::path capture = m_dir / "captures" / "capture.png";
    EXPECT_EQ(pngSize(capture), (std::pair<uint32_t, uint32_t>{1600, 900}));
    // Written in the frame it was asked in, well before the run's last one.
    const size_t written = s.run.log.find("Capture enregistrée : " + capture.string());
    ASSERT_NE(written, std::string::npos) << s.run.log;
    // Positions in the log stand for time. `frame` is 7 here, so the capture must be logged ahead
    // of the line "Image 13 :", that of the run's last frame.
    EXPECT_LT(written, s.run.log.find("Image " + std::to_string(frame + 6) + " :"));
}

TEST_F(MainMenuRun, ImportedModelIsCopiedIntoTheAssetsAndNamedByItsAssetPath) {
    ZV_NEED_TESTDATA();
    const fs::path source = zv::test::testDataDir() / "models" / "glTF2" / "BoxTextured-glTF" / "BoxTextured.gltf";
    int frame = 2;
    std::string keys = file(frame, "Importer un modèle…");
    keys += "," + std::to_string(frame) + ":ctrl+s";
    Shot s = runEditor(keys, frame + 3, standInDialog(source.string()));
    ASSERT_TRUE(s.ok) << s.run.log;
    const fs::path copied = m_project / "assets" / "import" / "BoxTextured";
    EXPECT_TRUE(fs::exists(copied / "BoxTextured.gltf")) << s.run.log;
    EXPECT_TRUE(fs::exists(copied / "BoxTextured0.bin")) << "side files come along";
    EXPECT_TRUE(fs::exists(copied / "CesiumLogoFlat.png"));
    const std::string scene = zv::readFileToString(m_scene);
    EXPECT_TRUE(contains(scene, "\"import/BoxTextured/BoxTextured.gltf\"")) << scene;
    // A quote followed by a slash is how a JSON string holding an absolute path would begin.
    EXPECT_FALSE(contains(scene, "\"/")) << "no absolute path";
    EXPECT_FALSE(contains(scene, zv::test::testDataDir().string()));

    // A model already among the assets is used where it lies.
    const fs::path inside = m_project / "assets" / "modeles";
    fs::create_directories(inside);
    for (const char* name : {"BoxTextured.gltf", "BoxTextured0.bin", "CesiumLogoFlat.png"})
        fs::copy_file(source.parent_path() / name, inside / name);
    // The first import is removed so that the folder's absence at the end tells about the second
    // run alone.
    fs::remove_all(m_project / "assets" / "import");
    frame = 2;
    keys = file(frame, "Importer un modèle…");
    keys += "," + std::to_string(frame) + ":ctrl+s";
    Shot again = runEditor(keys, frame + 3, standInDialog((inside / "BoxTextured.gltf").string()));
    ASSERT_TRUE(again.ok) << again.run.log;
    EXPECT_TRUE(contains(zv::readFileToString(m_scene), "\"modeles/BoxTextured.gltf\""));
    EXPECT_FALSE(fs::exists(m_project / "assets" / "import")) << "nothing copied";
}

TEST_F(MainMenuRun, ProjectWindowSavesANewNameAndNothingElse) {
    const Layout& l = layout();
    const fs::path projectFile = m_project / "assets" / "project.zvproject";
    const json original = readJson(projectFile);
    EXPECT_GE(textAt(l.project, "Prendre la scène ouverte comme scène de départ").first, 0) << "a scene is open";
    EXPECT_GE(textAt(l.project, "Export indisponible : jeu déjà livré (pas de sources).").first, 0)
        << "no player beside this editor";
    // The project's name is drawn as the content of its field, so the place of that text is also
    // where to click to edit it.
    const Place name = l.at(l.project, "Démo Zorvan");
    const Place save = l.at(l.project, "Enregistrer le projet");

    int frame = 2;
    std::string open = file(frame, "Paramètres du projet…");
    // Saving with nothing edited shows what the engine itself writes. Later comparisons use that
    // as the baseline, so keys it adds on its own are not taken for changes.
    Shot unchanged = runEditor(open + "," + clickOn(frame + 1, save), frame + 4);
    ASSERT_TRUE(unchanged.ok) << unchanged.run.log;
    EXPECT_GE(textAt(unchanged.run, "Projet enregistré").first, 0) << unchanged.run.log;
    const json baseline = readJson(projectFile);
    // The loop goes over the original's keys, so the saved file may hold more of them but must not
    // lose or alter one.
    for (const auto& [key, value] : original.items()) EXPECT_EQ(baseline[key], value) << key;

    // `frame` is still 7: the field is clicked at 8, its text selected at 10 and replaced at 12,
    // and the save clicked at 14. Without Ctrl+A the typing would not be sure to replace the old
    // name.
    std::string keys = open + "," + clickOn(frame + 1, name) + "," + std::to_string(frame + 3) + ":ctrl+a," +
                       std::to_string(frame + 5) + ":text:Nouveau nom," + clickOn(frame + 7, save);
    Shot renamed = runEditor(keys, frame + 10);
    ASSERT_TRUE(renamed.ok) << renamed.run.log;
    json after = readJson(projectFile);
    EXPECT_EQ(after["name"], "Nouveau nom");
    // With the old name put back, a single comparison of the whole documents covers all the other
    // keys.
    after["name"] = baseline["name"];
    EXPECT_EQ(after, baseline) << "only the name changed";

    // A never-saved scene has nothing to take as the start scene.
    frame = 2;
    keys = file(frame, "Nouvelle scène");
    keys += "," + file(frame, "Paramètres du projet…");
    Shot fresh = runEditor(keys, frame + 3);
    ASSERT_TRUE(fresh.ok) << fresh.run.log;
    EXPECT_GE(textAt(fresh.run, "Enregistrer le projet").first, 0) << fresh.run.log;
    EXPECT_EQ(textAt(fresh.run, "Prendre la scène ouverte comme scène de départ").first, -1);
}

TEST_F(MainMenuRun, ExportLineShowsOnlyWithoutThePlayer) {
    const Layout& l = layout();
    ASSERT_GE(textAt(l.project, "Export indisponible : jeu déjà livré (pas de sources).").first, 0);
    // The copy comes after layout(), whose project run needs a folder without this file to show
    // the export notice. The run below differs from it in having a file of this name beside the
    // editor.
    fs::copy_file(m_dir / "zorvan", m_dir / "ZorvanPlayer");
    int frame = 2;
    const std::string keys = file(frame, "Paramètres du projet…");
    Shot s = runEditor(keys, frame + 3);
    ASSERT_TRUE(s.ok) << s.run.log;
    EXPECT_GE(textAt(s.run, "Enregistrer le projet").first, 0) << s.run.log;
    EXPECT_EQ(textAt(s.run, "Export indisponible : jeu déjà livré (pas de sources).").first, -1);
}

// The home row in a copy of the executable under another name, beside a stand-in editor.
class HomeRun : public MainMenuRun {
protected:
    // Runs `name` copied into `folder`, beside a "zorvan" that writes its argument count and folder.
    RunResult runAs(const fs::path& folder, const std::string& name, const std::string& keys, int frames) {
        fs::create_directories(folder);
        // Overwriting lets the same folder serve for more than one run.
        fs::copy_file(m_dir / "zorvan", folder / name, fs::copy_options::overwrite_existing);
        fs::copy(m_dir / "shaders", folder / "shaders", fs::copy_options::recursive | fs::copy_options::skip_existing);
        // The script writes to a temporary name and renames it when done, so a test waiting for
        // lance.txt does not find it half written.
        zv::writeTextFile(folder / "zorvan", "#!/bin/sh\n{ echo \"$#\"; pwd; } > lance.tmp && mv lance.tmp lance.txt\n");
        ::chmod((folder / "zorvan").c_str(), 0755);
        // The program runs from its own folder, and the paths are quoted because one test's folder
        // name holds spaces and an apostrophe.
        std::string cmd = "cd " + quote(folder.string()) + " && ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys) + " ./" +
                          quote(name);
        for (const std::string& a : {std::string("--project"), m_project.string(), std::string("--scene"),
                                     m_scene.string(), std::string("--headless"), std::string("--editor"),
                                     std::string("--mute"), std::string("--frames"), std::to_string(frames),
                                     std::string("--size"), std::string("1600x900")})
            cmd += " " + quote(a);
        RunResult r;
        // std::system() returns a wait status, from which WEXITSTATUS takes the exit code. The
        // output is discarded because the log file is read instead.
        r.exitCode = WEXITSTATUS(std::system((cmd + " >/dev/null 2>&1").c_str()));
        r.log = zv::readFileToString(folder / "Zorvan.log");
        return r;
    }
};

TEST_F(HomeRun, HomeStartsTheEditorBesideAndEndsThisOneAfterSaving) {
    const Layout& l = layout();
    const fs::path player = m_dir / "lecteur";
    int frame = 2;
    // This only opens the menu. "Quitter" found in the log proves that it did open, so the missing
    // home row cannot be put down to a closed menu. `frame` stays at 2 for the keys built next.
    const RunResult asPlayer = runAs(player, "ZorvanPlayer", clickOn(frame, l.menu("Fichier")), frame + 4);
    EXPECT_EQ(asPlayer.exitCode, 0) << asPlayer.log;
    EXPECT_GE(textAt(asPlayer, "Quitter").first, 0) << asPlayer.log;
    EXPECT_EQ(textAt(asPlayer, "Retour à l'accueil d'Zorvan").first, -1) << "never from the player";

    const fs::path folder = m_dir / "dossier d'essai 2";
    std::string keys = create(frame, "Entité vide");
    keys += "," + file(frame, "Retour à l'accueil d'Zorvan");
    // The home row is clicked at frame 9, which leaves `frame` at 12 and gives a limit of 72. The
    // spare frames let an early end be told from a run that simply reached its count.
    const int frames = frame + 60;
    const RunResult r = runAs(folder, "editeur", keys, frames);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_FALSE(contains(r.log, "Image " + std::to_string(frames) + " :")) << "it ended before its last frame";
    // The stand-in runs on its own; give it time to write.
    for (int i = 0; i < 500 && !fs::exists(folder / "lance.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The wait above lasts at most 500 x 20 ms = 10 s. Two lines are expected: the argument count,
    // then the folder.
    const std::vector<std::string> launched = lines(zv::readFileToString(folder / "lance.txt"));
    ASSERT_EQ(launched.size(), 2u) << r.log;
    EXPECT_EQ(launched[0], "0") << "started with no arguments";
    EXPECT_EQ(fs::path(launched[1]), folder) << "in the executable's folder";
    // The row "Entité vide" creates an entity named "Entité". No Ctrl+S was replayed, so finding
    // it in the file means that choosing the home row saved the scene.
    EXPECT_TRUE(entitiesByName(readJson(m_scene)).count("Entité")) << "the scene was saved first";
}

}  // namespace

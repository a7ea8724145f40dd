// The script and prefab sections in the running editor: new script files and
// the desktop's opener, a prefab written back and an instance taken from its
// file again, and scene paths that must not reach the disk or the opener.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>

#include <fmt/format.h>

#include "core/Files.h"
#include "program/EditorAssetsRun.h"
#include "script/ScriptSystem.h"

namespace {

using namespace zv::testing;
using nlohmann::json;

// Porte and "Lumière 1" with a script each, three instances of one prefab
// (the second under a parent, turned, scaled, with a changed child and a
// light the file lacks).
constexpr const char* kScene = R"({"format": "zorvan-scene", "version": 1,
 "camera": {"fov": 60.0, "pitch": -45.0, "position": [0.0, 10.0, 10.0], "yaw": 0.0},
 "entities": [
  {"name": "Porte", "uid": 1001, "parent": 0, "components": {"Transform": {"position": [0.0, 0.5, 0.0]},
   "Script": {"path": ""}}},
  {"name": "Lumière 1", "uid": 1002, "parent": 0, "components": {"Transform": {"position": [2.0, 0.5, 0.0]},
   "Script": {"path": "scripts/tourne.lua"}}},
  {"name": "Socle", "uid": 1003, "parent": 0, "components": {"Transform": {"position": [0.0, 0.0, -6.0]}}},
  {"name": "Tonneau A", "uid": 1010, "parent": 0, "components": {"Transform": {"position": [-4.0, 0.0, 0.0]},
   "Prefab": {"path": "prefabs/tonneau.zvprefab"}}},
  {"name": "Couvercle", "uid": 1011, "parent": 1010, "components": {"Transform": {"position": [0.0, 1.0, 0.0]}}},
  {"name": "Tonneau B", "uid": 1020, "parent": 1003, "components": {"Transform": {"position": [5.0, 1.0, 0.0],
   "rotation": [0.0, 0.3826834, 0.0, 0.9238795], "scale": [2.0, 2.0, 2.0]},
   "Prefab": {"path": "prefabs/tonneau.zvprefab"}, "PointLight": {}}},
  {"name": "Couvercle", "uid": 1021, "parent": 1020, "components": {"Transform": {"position": [0.0, 7.0, 0.0]}}},
  {"name": "Tonneau C", "uid": 1030, "parent": 0, "components": {"Transform": {"position": [8.0, 0.0, 0.0]},
   "Prefab": {"path": "prefabs/tonneau.zvprefab"}}},
  {"name": "Couvercle", "uid": 1031, "parent": 1030, "components": {"Transform": {"position": [0.0, 1.0, 0.0]}}}]})";

// The root is called "Tonneau" while the scene's instances are "Tonneau A", "Tonneau B" and
// "Tonneau C", so a name kept from the scene can be told from one taken from the file. The child's
// height of 1 is what a copy made from this file gets; the one under "Tonneau B" stands at 7 in
// the scene, so there the difference shows.
constexpr const char* kPrefab = R"({"materials": [], "entities": [
 {"name": "Tonneau", "uid": 5001, "parent": 0, "components": {"Transform": {"position": [0, 0, 0]}}},
 {"name": "Couvercle", "uid": 5002, "parent": 5001, "components": {"Transform": {"position": [0, 1, 0]}}}]})";

// The tests rehearse: a run replays some keys, its text log gives the place of the next thing to
// click, and the following run replays the same keys plus that click. This works only while both
// runs lay out the same picture, so a test that saved a change writes m_fixture back before it
// replays keys that depend on the old state.
class ScriptPrefabRun : public EditorAssetsRun {
protected:
    void SetUp() override {
        EditorAssetsRun::SetUp();
        // The inspector tall and wide beside the tree, the asset browser folded away.
        ASSERT_TRUE(zv::writeTextFile(m_dir / "zorvan_editor.ini",
                                      "[Window][Inspecteur]\nPos=320,40\nSize=640,850\nCollapsed=0\n"
                                      "[Window][Ressources]\nPos=1380,860\nSize=200,30\nCollapsed=1\n" +
                                          foldedWindows({"Rendu", "Statistiques"})));
        // The desktop's opener stands in: one line per call, its argument count and arguments.
        m_record = m_dir / "ouvert.txt";
        // A folder with nothing but the stub in it, so that putting it first in PATH replaces
        // xdg-open and no other command.
        const fs::path bin = m_dir / "opener";
        fs::create_directories(bin);
        // printf reuses its format for each argument: one call with "/a/b c.lua" gives "1|/a/b
        // c.lua|", while a path split at its space would give "2|/a/b|c.lua|". Lines are appended,
        // so several calls stay visible, and a test must delete the record before the run it wants
        // to judge.
        ASSERT_TRUE(zv::writeTextFile(bin / "xdg-open", "#!/bin/sh\n{ printf '%s|' \"$#\" \"$@\"; echo; } >> " +
                                                            quote(m_record.string()) + "\n"));
        ::chmod((bin / "xdg-open").c_str(), 0755);
        // The folder is quoted here, but "$PATH" is left for the shell to expand when it starts
        // the editor, so the usual commands stay reachable behind the stub.
        m_opener = "PATH=" + quote(bin.string()) + ":\"$PATH\"";
        // Written for each test again, because applying an instance overwrites this file.
        ASSERT_TRUE(zv::writeTextFile(m_assets / "prefabs" / "tonneau.zvprefab", kPrefab));
    }
    // The fixture written the engine's way, so that a save that changes nothing gives it back byte for byte.
    void saveFixture(const std::string& scene) {
        // The first run turns the handwritten JSON into the editor's own form; the second takes
        // that form through a load and a save once more, and its result becomes m_fixture. Call
        // this before rowOf, whose run reads the scene from the disk.
        ASSERT_TRUE(zv::writeTextFile(m_scene, scene));
        ASSERT_TRUE(runEditor("2:ctrl+s", 4).ok);
        const Shot saved = runEditor("2:ctrl+s", 4);
        ASSERT_TRUE(saved.ok) << saved.run.log;
        m_fixture = zv::readFileToString(m_scene);
    }
    // Puts the stub ahead in PATH for this run only. A run whose clicks are meant to open a file
    // goes through here; with plain runEditor the call would not reach the record.
    Shot runWithOpener(const std::string& keys, int frames) { return runEditor(keys, frames, m_opener); }
    // A click in the middle of a text the run drew at or below minY.
    static std::string clickOn(const RunResult& r, const std::string& text, int minY = INT_MIN,
                               TextMatch match = TextMatch::Whole) {
        // A text that was not drawn has a negative x. The function returns a string, so it cannot
        // use ASSERT: the failure is noted and the caller goes on with a click that hits nothing
        // useful. The offsets move the click from the text's corner into its letters, so a text at
        // 100,200 gives "106:207".
        const auto [x, y] = textAt(r.log, text, match, minY);
        EXPECT_GE(x, 0) << "not drawn: " << text;
        return fmt::format("{}:{}", x + 6, y + 7);
    }
    // The tree's row of an entity, as the first frame drew it; a long name
    // is cut at the window's edge.
    std::string rowOf(const std::string& name) {
        // One short run serves all later calls in the test. That holds because the tests using it
        // change neither the names nor the order of the rows between calls; a test that does would
        // need a fresh log.
        if (m_rows.run.log.empty()) m_rows = runEditor("", 3);
        // The size is in bytes. The name of 300 letters is looked up by its first ten, as a
        // prefix, because the log cannot hold it whole once the row is cut.
        if (name.size() > 40) return clickOn(m_rows.run, name.substr(0, 10), INT_MIN, TextMatch::Prefix);
        return clickOn(m_rows.run, name);
    }
    // Waits for the opener's record to hold a line; its text.
    std::string record() const {
        // Waits at most 500 times 20 ms, ten seconds, since the opener may write after the editor
        // has ended. The newline is the last thing the stub writes for a call, so a line found
        // here is complete. The whole file is returned, so a second line present by then breaks
        // the caller's comparison.
        for (int i = 0; i < 500 && zv::readFileToString(m_record).find('\n') == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return zv::readFileToString(m_record);
    }
    json savedScene() const { return readJson(m_scene); }

    fs::path m_record;
    // m_opener is the shell assignment put before the editor's command; m_fixture holds the bytes
    // of the scene as saveFixture left it.
    std::string m_opener, m_fixture;
    Shot m_rows;
};

// For each case one run finds the button in the inspector, then a second run clicks it, saves the
// scene and is judged by three things: the new file, the path in the saved scene and the opener's
// record.
TEST_F(ScriptPrefabRun, NewScriptFilesAreNamedAfterTheEntityAndOpened) {
    saveFixture(kScene);
    struct Case {
        const char* entity;
        const char* file;
    };
    // The order matters: each "Porte" case finds the files of the cases before it still there,
    // which is what leads to "_2" and then "_3". In "Lumière 1" the è is two bytes in UTF-8 and
    // each becomes "_", as does the space, hence "Lumi__re_1".
    const Case cases[] = {{"Porte", "scripts/Porte.lua"},
                          {"Porte", "scripts/Porte_2.lua"},
                          {"Porte", "scripts/Porte_3.lua"},
                          {"Lumière 1", "scripts/Lumi__re_1.lua"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string select = "2:click:" + rowOf(c.entity);
        const Shot shown = runEditor(select, 5);
        const std::string button = clickOn(shown.run, "Nouveau script…");
        // Without this the line of the previous case would still be there, and record() would
        // return at once with it.
        fs::remove(m_record);
        const Shot made = runWithOpener(select + ",5:click:" + button + ",8:ctrl+s", 10);
        ASSERT_EQ(made.run.exitCode, 0) << made.run.log;
        EXPECT_EQ(zv::readFileToString(m_assets / c.file), zv::newScriptTemplate());
        const json saved = savedScene();
        const json* e = entity(saved, c.entity);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ((*e)["components"]["Script"]["path"], c.file);
        EXPECT_EQ(record(), "1|" + (m_assets / c.file).string() + "|\n") << "that one path as one argument";
    }
}

TEST_F(ScriptPrefabRun, ANewScriptThatCannotBeWrittenChangesNothingAndOpensNothing) {
    // Under root rights a read-only folder still takes files: a file where the
    // folder should be and a name longer than a file name may be fail for anyone.
    const std::string longName(300, 'L');
    // The added entity has an empty script path, like "Porte", so that its inspector offers the
    // button for a new script. Its 300 letters exceed the 255 bytes a file name may have on the
    // usual Linux file systems.
    json scene = json::parse(kScene);
    scene["entities"].push_back({{"name", longName},
                                 {"uid", 1100},
                                 {"parent", 0},
                                 {"components", {{"Transform", {{"position", {0, 0, 4}}}}, {"Script", {{"path", ""}}}}}});
    saveFixture(scene.dump());
    struct Case {
        const char* name;
        std::string entity;
        bool scriptsIsAFile;
        std::string failure;
    };
    const Case cases[] = {
        {"the folder cannot be made", "Porte", true, "Impossible de créer scripts"},
        {"the file cannot be written", longName, false, "Impossible de créer scripts/" + longName.substr(0, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path scripts = m_assets / "scripts";
        if (c.scriptsIsAFile) {
            // Moved aside and not deleted, because the next case needs the real folder again.
            fs::rename(scripts, m_dir / "scripts.bak");
            ASSERT_TRUE(zv::writeTextFile(scripts, "x"));
        }
        const std::string select = "2:click:" + rowOf(c.entity);
        const Shot shown = runEditor(select, 5);
        const std::string button = clickOn(shown.run, "Nouveau script…");
        // Then a script that opens, so that the record shows the opener works.
        const std::string keys = select + ",5:click:" + button + ",8:ctrl+s,10:click:" + rowOf("Lumière 1");
        // This rehearsal already includes the failing click, so the place of "Modifier" is read
        // with whatever the failure message does to the picture.
        const Shot first = runEditor(keys, 13);
        const std::string edit = clickOn(first.run, "Modifier");
        fs::remove(m_record);
        const Shot failed = runWithOpener(keys + ",13:click:" + edit, 15);
        ASSERT_EQ(failed.run.exitCode, 0) << failed.run.log;
        EXPECT_GE(textAt(failed.run.log, c.failure, TextMatch::Prefix).first, 0) << failed.run.log;
        EXPECT_EQ(zv::readFileToString(m_scene), m_fixture) << "the field as it was";
        // In the first case "scripts" is a plain file at this moment, so tourne.lua cannot be
        // there; the path is handed over all the same and the stub merely records it.
        EXPECT_EQ(record(), "1|" + (m_assets / "scripts" / "tourne.lua").string() + "|\n") << "only the working one";
        if (c.scriptsIsAFile) {
            fs::remove(scripts);
            fs::rename(m_dir / "scripts.bak", scripts);
        }
    }
    // Looks for a file made under a shortened name: 200 letters and ".lua" would fit within the
    // limit.
    EXPECT_FALSE(fs::exists(m_assets / "scripts" / (longName.substr(0, 200) + ".lua")));
}

TEST_F(ScriptPrefabRun, ApplyingWritesTheInstanceAndRefreshesTheOtherTwo) {
    saveFixture(kScene);
    // The first instance's child is moved up in the run: its node opened,
    // the child selected, the middle field of its position dragged right.
    const auto [rowX, rowY] = textAt(runEditor("", 3).run.log, "Tonneau A");
    ASSERT_GE(rowX, 0);
    const std::string row = fmt::format("{}:{}", rowX + 6, rowY + 8);
    // The arrow that opens a node lies 19 pixels left of its name, so a name at x 60 is opened by
    // a click at x 41. A click on the name itself selects the entity.
    const std::string open = fmt::format("2:click:{}:{}", rowX - 19, rowY + 8);
    const Shot opened = runEditor(open, 4);
    const std::string child = open + ",4:click:" + clickOn(opened.run, "Couvercle");
    const Shot shown = runEditor(child, 7);
    const int positionY = textAt(shown.run.log, "Position").second;
    // The child stands at 0, 1, 0, so "1.00" picks the middle field. The search starts at the
    // "Position" label, less two pixels for a small difference in height, to pass over equal texts
    // further up.
    const auto [fieldX, fieldY] = textAt(shown.run.log, "1.00", TextMatch::Whole, positionY - 2);
    ASSERT_GE(fieldX, 0) << shown.run.log;
    std::string moved = child + fmt::format(",7:move:{}:{},8:down:mouse0", fieldX + 10, fieldY + 7);
    // Four moves of 10 pixels in frames 9 to 12, from fieldX + 20 to fieldX + 50, with the button
    // held since frame 8. The release comes in frame 14, and the click in frame 16 selects the
    // root again, whose inspector has the apply button.
    for (int step = 1; step <= 4; ++step) moved += fmt::format(",{}:move:{}:{}", 8 + step, fieldX + 10 + 10 * step, fieldY + 7);
    moved += ",14:up:mouse0,16:click:" + row;

    // The scene as it stands before the click, saved.
    const Shot before = runEditor(moved + ",19:ctrl+s", 21);
    ASSERT_EQ(before.run.exitCode, 0) << before.run.log;
    const std::string beforeClick = zv::readFileToString(m_scene);
    const json* movedLid = nullptr;
    const json beforeScene = json::parse(beforeClick);
    // Three entities are called "Couvercle", so the parent's uid decides which one was dragged.
    for (const json& e : beforeScene["entities"])
        if (e.value("name", "") == "Couvercle" && e["parent"] == 1010) movedLid = &e;
    ASSERT_NE(movedLid, nullptr);
    const json liftedTo = (*movedLid)["components"]["Transform"]["position"];
    // If the drag had missed, the child would still be at 1, as in the file, and the comparisons
    // below would prove little.
    ASSERT_GT(liftedTo[1].get<double>(), 1.5) << "dragged up";
    const std::string apply = moved + ",19:click:" + clickOn(before.run, "Appliquer au préfabriqué");

    // The rehearsal saved the lifted child. The drag must start from 1 again to end at exactly
    // liftedTo.
    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    const Shot applied = runEditor(apply + ",22:ctrl+s", 24);
    ASSERT_EQ(applied.run.exitCode, 0) << applied.run.log;
    EXPECT_GE(textAt(applied.run.log, "Préfabriqué enregistré ; 2 autre(s) instance(s) mise(s) à jour", TextMatch::Prefix)
                  .first,
              0)
        << applied.run.log;
    const json prefab = readJson(m_assets / "prefabs" / "tonneau.zvprefab");
    const json* lid = entity(prefab, "Couvercle");
    ASSERT_NE(lid, nullptr) << prefab.dump(1);
    EXPECT_EQ((*lid)["components"]["Transform"]["position"], liftedTo) << "the moved child";
    // The file's root now bears the instance's name, no longer "Tonneau", and its position is zero
    // although the instance stands at x -4.
    const json* root = entity(prefab, "Tonneau A");
    ASSERT_NE(root, nullptr) << prefab.dump(1);
    EXPECT_EQ(root->at("components").at("Transform").at("position"), json::array({0, 0, 0})) << "the root's place reset";

    const json after = savedScene();
    const json* a = entity(after, "Tonneau A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((*a)["components"]["Transform"]["position"], json::array({-4.0, 0.0, 0.0})) << "the instance stays";
    // Counts all three children, so a copy left out, doubled or still at its old height (7 under
    // "Tonneau B") fails.
    int lids = 0;
    for (const json& e : after["entities"])
        if (e.value("name", "") == "Couvercle") {
            ++lids;
            EXPECT_EQ(e["components"]["Transform"]["position"], liftedTo) << e.dump();
        }
    EXPECT_EQ(lids, 3);
    const json* b = entity(after, "Tonneau B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ((*b)["components"]["Transform"]["scale"], json::array({2.0, 2.0, 2.0})) << "each copy keeps its pose";
    EXPECT_EQ((*b)["parent"], 1003);
    EXPECT_FALSE((*b)["components"].contains("PointLight")) << "the copy is the file's";

    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    // One ctrl+z has to take back the refresh of the other instances as a single step. The drag is
    // an earlier step and stays, so the result is compared with beforeClick and not with
    // m_fixture.
    const Shot undone = runEditor(apply + ",22:ctrl+z,24:ctrl+s", 26);
    ASSERT_EQ(undone.run.exitCode, 0) << undone.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), beforeClick);
}

TEST_F(ScriptPrefabRun, RevertingKeepsThePoseParentAndNameAndDropsTheRest) {
    saveFixture(kScene);
    // "Tonneau B" sits under "Socle": its arrow opens it.
    const auto [socleX, socleY] = textAt(runEditor("", 3).run.log, "Socle");
    ASSERT_GE(socleX, 0);
    const std::string open = fmt::format("2:click:{}:{}", socleX - 19, socleY + 8);
    const Shot opened = runEditor(open, 5);
    // The whole text must match, icon included. rowOf would not find this row, since its run
    // leaves "Socle" folded.
    const std::string select = open + ",5:click:" + clickOn(opened.run, "☀ Tonneau B");  // its light gives it an icon
    const Shot shown = runEditor(select, 8);
    const std::string revert = select + ",8:click:" + clickOn(shown.run, "Rétablir");

    const Shot reverted = runEditor(revert + ",11:ctrl+s", 13);
    ASSERT_EQ(reverted.run.exitCode, 0) << reverted.run.log;
    const json before = json::parse(m_fixture), after = savedScene();
    const json* was = entity(before, "Tonneau B");
    const json* now = entity(after, "Tonneau B");
    ASSERT_TRUE(was && now) << after.dump(1);
    EXPECT_EQ((*now)["components"]["Transform"], (*was)["components"]["Transform"]) << "position, rotation, scale";
    EXPECT_EQ((*now)["parent"], (*was)["parent"]) << "still under Socle";
    // The new uid is why the entity is looked up by name, and why its child is sought below
    // through the new uid.
    EXPECT_NE((*now)["uid"], (*was)["uid"]) << "made again from the file";
    EXPECT_FALSE((*now)["components"].contains("PointLight"));
    EXPECT_EQ((*now)["components"]["Prefab"]["path"], "prefabs/tonneau.zvprefab");
    int lids = 0;
    for (const json& e : after["entities"])
        if (e.value("name", "") == "Couvercle" && e["parent"] == (*now)["uid"]) {
            ++lids;
            EXPECT_EQ(e["components"]["Transform"]["position"], json::array({0.0, 1.0, 0.0})) << "the file's child";
        }
    EXPECT_EQ(lids, 1);
    // An old child left behind without its parent would make the count larger.
    EXPECT_EQ(after["entities"].size(), before["entities"].size());

    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    // Undo must bring back the old uids, the light and the child at 7 too, as the whole file is
    // compared.
    const Shot undone = runEditor(revert + ",11:ctrl+z,13:ctrl+s", 15);
    ASSERT_EQ(undone.run.exitCode, 0) << undone.run.log;
    EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
}

TEST_F(ScriptPrefabRun, PathsFromTheSceneNeverLeaveTheAssetsNorReachTheOpener) {
    const fs::path outsidePrefab = m_outside / "x.zvprefab";
    // Gives a path that looks relative and has no "..", yet leads out of the assets once the link
    // is followed.
    fs::create_directory_symlink(m_outside, m_assets / "dehors");
    ASSERT_TRUE(zv::writeTextFile(m_assets / "scripts" / "a.lua", "-- a\n"));
    ASSERT_TRUE(zv::writeTextFile(m_outside / "x.lua", "-- dehors\n"));
    // The scene reader already drops a path that climbs out or is absolute: those show empty.
    struct Case {
        const char* entity;
        std::string prefab, script;
        std::string prefabText, scriptText;  // empty: no "Modifier" row to try
    };
    // Two paths the reader empties, so their message names no file; one that stays in the assets
    // but is the wrong kind of file, a script as prefab and a scene as script; and one that goes
    // through the link.
    const Case cases[] = {
        {"Piège 1", "../x.zvprefab", "../../.bashrc", "Impossible d'enregistrer", ""},
        {"Piège 2", outsidePrefab.string(), "", "Impossible d'enregistrer", ""},
        {"Piège 3", "scripts/a.lua", "scenes/demo.zvscene", "Impossible d'enregistrer scripts/a.lua",
         "Impossible d'ouvrir scenes/demo.zvscene"},
        {"Piège 4", "dehors/x.zvprefab", "dehors/x.lua", "Impossible d'enregistrer dehors/x.zvprefab",
         "Impossible d'ouvrir dehors/x.lua"},
    };
    json scene = json::parse(kScene);
    for (const Case& c : cases) {
        json components = {{"Transform", {{"position", {0, 0, 3}}}}, {"Prefab", {{"path", c.prefab}}}};
        if (!c.script.empty()) components["Script"] = {{"path", c.script}};
        // The size grows with each push, so the uids are distinct: kScene has nine entities, and
        // the first one added gets 2009.
        scene["entities"].push_back(
            {{"name", c.entity}, {"uid", 2000 + scene["entities"].size()}, {"parent", 0}, {"components", components}});
    }
    saveFixture(scene.dump());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entity);
        const std::string select = "2:click:" + rowOf(c.entity);
        const Shot shown = runEditor(select, 5);
        std::string keys = select + ",5:click:" + clickOn(shown.run, "Appliquer au préfabriqué");
        if (!c.scriptText.empty()) keys += ",8:click:" + clickOn(shown.run, "Modifier");
        // Then a script that opens, so that the record shows the opener works.
        keys += ",11:click:" + rowOf("Lumière 1");
        const Shot working = runEditor(keys, 14);
        fs::remove(m_record);
        // The good script is opened last, after both refused clicks, and the save comes after
        // everything, so it would write down any change those clicks had made.
        const Shot tried = runWithOpener(keys + ",14:click:" + clickOn(working.run, "Modifier", 0) + ",16:ctrl+s", 18);
        ASSERT_EQ(tried.run.exitCode, 0) << tried.run.log;
        EXPECT_GE(textAt(tried.run.log, c.prefabText, TextMatch::Prefix).first, 0) << tried.run.log;
        if (!c.scriptText.empty()) EXPECT_GE(textAt(tried.run.log, c.scriptText, TextMatch::Prefix).first, 0);
        EXPECT_EQ(record(), "1|" + (m_assets / "scripts" / "tourne.lua").string() + "|\n") << "only the working one";
        EXPECT_EQ(zv::readFileToString(m_scene), m_fixture) << "nothing changed in the scene";
    }
    EXPECT_FALSE(fs::exists(m_project / "x.zvprefab"));
    // Covers two cases, since "dehors/x.zvprefab" is this same file reached through the link.
    EXPECT_FALSE(fs::exists(outsidePrefab));
    EXPECT_EQ(zv::readFileToString(m_assets / "scripts" / "a.lua"), "-- a\n");
    EXPECT_EQ(zv::readFileToString(m_outside / "x.lua"), "-- dehors\n");
}

}  // namespace

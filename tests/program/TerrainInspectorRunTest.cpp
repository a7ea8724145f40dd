// The terrain section in the real editor: its whole-grid actions and the
// resolution, undone and redone through the editor's history, read back from
// the files the runs save.

#include <cmath>
#include <string>
#include <vector>

#include "program/TerrainRun.h"

namespace zv::testing {
namespace {

// The hierarchy on the left and the inspector on the right, both clear of
// the middle of the view; the fixture's terrain carries hills saved once more.
class TerrainInspectorRun : public TerrainRun {
protected:
    void SetUp() override {
        TerrainRun::SetUp();
        if (HasFatalFailure()) return;
        placeWindow("Hiérarchie", 10, 30, 300, 300);
        placeWindow("Inspecteur", 1000, 30, 590, 810);
        const RunResult shown = runEditor("", 4);
        const Place row = textAt(shown.log, "Terrain");
        ASSERT_GE(row.first, 0) << shown.log;
        ASSERT_LT(row.first, 310) << "the hierarchy's row";
        m_select = eventAt(3, "click", row);
        const RunResult selected = runEditor(m_select + ",6:move:700:850", 8);
        for (auto [text, place] : {std::pair{"Tout aplanir", &m_flatten}, std::pair{"Collines au hasard", &m_hills},
                                   std::pair{"Annuler le dernier coup", &m_lastStroke},
                                   std::pair{"256 × 256 points", &m_resolution}, std::pair{"Placer des", &m_decorTool}}) {
            *place = textAt(selected.log, text, TextMatch::Prefix);
            ASSERT_GE(place->first, 1000) << text << "\n" << selected.log;
        }
        const RunResult open = runEditor(m_select + "," + eventAt(6, "click", m_resolution), 10);
        // The list's first frame lays out its first row alone, before the list
        // takes its place: the row above "128 × 128" is the one to click.
        const Place to128 = textAt(open.log, "128 × 128"), to256 = textAt(open.log, "256 × 256");
        ASSERT_GE(to128.first, 1000) << open.log;
        ASSERT_GT(to256.second, to128.second) << open.log;
        m_to64 = {to128.first, 2 * to128.second - to256.second};
        // Hills as the fixture, so that flattening changes it.
        const RunResult hills = runEditor(m_select + "," + eventAt(6, "click", m_hills) + ",9:ctrl+s", 12);
        ASSERT_EQ(hills.exitCode, 0) << hills.log;
        m_fixtureScene = zv::readFileToString(m_scene);
        m_fixtureTerrain = zv::readFileToString(m_terrainFile);
        m_fixtureHeights = savedHeights();
        ASSERT_EQ(m_fixtureHeights.size(), size_t{kResolution} * kResolution);
        ASSERT_NE(m_fixtureHeights, std::vector<float>(m_fixtureHeights.size(), 0.0f));
    }
    // The action's replayed clicks from frame 6; it is over by frame 13. The
    // combo's list shows a few frames after its click, once it is laid out.
    std::string action(const std::string& name) const {
        if (name == "Résolution") return eventAt(6, "click", m_resolution) + "," + eventAt(10, "click", m_to64);
        return eventAt(6, "click", name == "Tout aplanir" ? m_flatten : m_hills);
    }

    std::string m_select;
    Place m_flatten, m_hills, m_lastStroke, m_resolution, m_to64, m_decorTool;
    std::vector<float> m_fixtureHeights;
};

TEST_F(TerrainInspectorRun, GridActionsWaitForTheSaveAndGoThroughUndoAndRedo) {
    struct Case {
        const char* action;
        const char* redone;  // what the saved grid shows after the redo
    };
    const Case cases[] = {
        {"Tout aplanir", "flat"},
        {"Collines au hasard", "other hills"},
        {"Résolution", "64 × 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const std::string keys = m_select + "," + action(c.action);
        // Not saved: both files stay as the fixture left them.
        RunResult r = runEditor(keys, 15);
        ASSERT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(zv::readFileToString(m_terrainFile), m_fixtureTerrain) << "written before the save";
        EXPECT_EQ(zv::readFileToString(m_scene), m_fixtureScene);

        // Undone, then saved: the same bytes as the fixture's.
        r = runEditor(keys + ",14:ctrl+z,17:ctrl+s", 20);
        ASSERT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(zv::readFileToString(m_terrainFile), m_fixtureTerrain) << r.log;
        EXPECT_EQ(zv::readFileToString(m_scene), m_fixtureScene);

        // Undone, redone, saved: the action's grid.
        r = runEditor(keys + ",14:ctrl+z,16:ctrl+y,18:ctrl+s", 21);
        ASSERT_EQ(r.exitCode, 0) << r.log;
        const std::vector<float> saved = savedHeights();
        if (std::string(c.redone) == "flat") {
            EXPECT_EQ(saved, std::vector<float>(m_fixtureHeights.size(), 0.0f)) << r.log;
        } else if (std::string(c.redone) == "other hills") {
            ASSERT_EQ(saved.size(), m_fixtureHeights.size()) << r.log;
            EXPECT_NE(saved, m_fixtureHeights) << "a new seed";
            for (const float h : saved) ASSERT_LE(std::fabs(h), 11.625f);
        } else {
            ASSERT_EQ(saved.size(), size_t{64 * 64}) << r.log;
            // The same hills, coarser: the grids' common corner and middle.
            EXPECT_FLOAT_EQ(saved[0], m_fixtureHeights[0]);
            EXPECT_FLOAT_EQ(saved.back(), m_fixtureHeights.back());
        }
        // Back to the fixture for the next case.
        ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixtureScene));
        ASSERT_TRUE(zv::writeFileAtomically(m_terrainFile, m_fixtureTerrain.data(), m_fixtureTerrain.size()));
    }
}

TEST_F(TerrainInspectorRun, LastStrokeUndoAfterAResolutionChangeKeepsTheNewGrid) {
    // "Tout aplanir" takes the copies at 256 points; the grid then goes to 64.
    const std::string keys = m_select + "," + eventAt(6, "click", m_flatten) + "," +
                             eventAt(8, "click", m_resolution) + "," + eventAt(12, "click", m_to64) + "," +
                             eventAt(15, "click", m_lastStroke) + ",18:ctrl+s";
    const RunResult r = runEditor(keys, 21);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::vector<float> saved = savedHeights();
    EXPECT_EQ(saved, std::vector<float>(64 * 64, 0.0f)) << r.log;
    EXPECT_EQ(zv::readFileToString(m_terrainFile).size(), zv::terrainFileSize(64));
}

TEST_F(TerrainInspectorRun, DecorFromDamagedPrefabsNeverEndsTheEditor) {
    struct Case {
        const char* file;
        const char* text;
        bool placed;  // as "Décor : " + the file's stem
    };
    const Case cases[] = {
        {"sans_nom.zvprefab", R"({"entities":[{"components":{"Transform":{"position":[0,0,0]}}}]})", true},
        {"vide.zvprefab", R"({"entities":[]})", false},
        {"tronque.zvprefab", R"({"entities":[{"name":)", false},
    };
    for (const Case& c : cases) ASSERT_TRUE(zv::writeTextFile(m_project / "assets" / "decor" / c.file, c.text));
    // The brush, then the object list; its rows from a first run.
    const std::string picker = m_select + "," + eventAt(6, "click", m_decorTool) + ",8:move:700:850";
    const RunResult shown = runEditor(picker + ",9:move:900:50," +
                                          eventAt(10, "click", textAt(runEditor(picker, 9).log, "(choisir)")),
                                      14);
    const Place choose = textAt(shown.log, "(choisir)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixtureScene));
        const Place row = textAt(shown.log, std::string("decor/") + c.file);
        ASSERT_GE(row.first, 1000) << shown.log;
        // Forty frames of a held button over the terrain's middle, then a save.
        std::string keys = picker + "," + eventAt(10, "click", choose) + "," + eventAt(14, "click", row) +
                           ",17:move:800:450,18:down:mouse0";
        for (int f = 19; f < 58; ++f) keys += "," + std::to_string(f) + ":move:" + std::to_string(800 + f % 3) + ":450";
        const RunResult r = runEditor(keys + ",58:up:mouse0,61:ctrl+s", 64);
        ASSERT_EQ(r.exitCode, 0) << r.log;
        int placed = 0, other = 0;
        const nlohmann::json saved = readJsonFile(m_scene);
        for (const nlohmann::json& e : saved["entities"]) {
            const std::string name = e.value("name", std::string());
            if (name == "Décor : " + fs::path(c.file).stem().string()) ++placed;
            else if (name != "Terrain") ++other;
        }
        EXPECT_EQ(placed > 0, c.placed) << r.log;
        EXPECT_EQ(other, 0) << "nothing but the terrain and decor";
    }
}

}  // namespace
}  // namespace zv::testing

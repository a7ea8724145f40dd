// Terrain strokes in the real editor: replayed drags over a terrain the engine
// saved, read back from the saved grid, the screenshots and the saved scene.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "program/TerrainRun.h"
#include "support/TestData.h"

namespace zv::testing {
namespace {

using nlohmann::json;

class TerrainStrokeRun : public TerrainRun {
protected:
    void SetUp() override {
        TerrainRun::SetUp();
        // Right of the terrain's middle, wide enough for the six brush buttons.
        placeWindow("Inspecteur", 1100, 20, 500, 880);
    }
    // A click on the terrain's middle: no brush is on yet, so it selects.
    static std::string selectTerrain() {
        float x = 0, y = 0;
        screenOf({32, 0, 32}, x, y);
        return "3:click:" + std::to_string(int(x)) + ":" + std::to_string(int(y));
    }
    // Where the inspector draws a text once the terrain is selected (a first run).
    // The window's right edge may cut a text: its start is enough then.
    Place placeOf(const std::string& text, const std::string& before = "", TextMatch match = TextMatch::Whole) {
        const RunResult r = runEditor(selectTerrain() + (before.empty() ? "" : "," + before), 20);
        const Place p = textAt(r.log, text, match);
        EXPECT_NE(p.first, -1) << "not drawn: " << text << "\n" << r.log;
        return p;
    }
    // The left button held from `frame` for `frames` frames while the pointer
    // goes from (x0, z0) to (x1, z1) on the ground, one move a frame.
    static std::string dragAlong(int frame, int frames, float x0, float z0, float x1, float z1) {
        std::string keys = moveOver(frame - 1, x0, z0) + "," + std::to_string(frame) + ":down:mouse0";
        for (int i = 1; i < frames; ++i) {
            const float t = float(i) / float(frames - 1);
            keys += "," + moveOver(frame + i, x0 + (x1 - x0) * t, z0 + (z1 - z0) * t);
        }
        return keys + "," + std::to_string(frame + frames) + ":up:mouse0";
    }
    // The saved grid's height nearest a local point.
    static float sample(const std::vector<float>& heights, float x, float z) {
        const auto index = [](float v) { return size_t(std::lround(v / cell())); };
        return heights[index(z) * size_t(kResolution) + index(x)];
    }
};

TEST_F(TerrainStrokeRun, RaiseRisesOnlyAlongThePathAndShiftLowers) {
    const Place raise = placeOf("Monter");
    const std::string pick = selectTerrain() + "," + eventAt(10, "click", raise);
    RunResult r = runEditor(pick + "," + dragAlong(20, 60, 24, 32, 40, 32) + ",90:ctrl+s", 96);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::vector<float> raised = savedHeights();
    ASSERT_EQ(raised.size(), size_t(kResolution) * kResolution) << r.log;
    size_t rose = 0;
    for (int j = 0; j < kResolution; ++j)
        for (int i = 0; i < kResolution; ++i) {
            const float x = float(i) * cell(), z = float(j) * cell();
            const float along = std::clamp(x, 24.0f, 40.0f);
            const float distance = std::hypot(x - along, z - 32.0f);
            const float h = raised[size_t(j) * kResolution + size_t(i)];
            // The pointer lands within a pixel (a tenth of a metre) of the path.
            if (distance > 6.3f) EXPECT_EQ(h, 0.0f) << "at " << x << ", " << z;
            if (h > 0.0f) ++rose;
        }
    EXPECT_GT(sample(raised, 32, 32), 0.5f);
    EXPECT_GT(rose, 1000u);

    // The same path with the left Shift held takes it down again.
    r = runEditor(pick + ",18:down:shift," + dragAlong(20, 60, 24, 32, 40, 32) + ",85:up:shift,90:ctrl+s", 96);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::vector<float> lowered = savedHeights();
    ASSERT_EQ(lowered.size(), raised.size());
    EXPECT_LT(sample(lowered, 32, 32), sample(raised, 32, 32) - 0.5f);
}

TEST_F(TerrainStrokeRun, UndoLastStrokeGivesBackTheGridFromBeforeIt) {
    const Place raise = placeOf("Monter");
    // The brush is turned off again first: the section is then laid out as when its places were read.
    const std::string stroke = selectTerrain() + "," + eventAt(10, "click", raise) + "," +
                               dragAlong(20, 60, 24, 32, 40, 32) + "," + eventAt(85, "click", raise);
    const std::string undo = eventAt(90, "click", placeOf("Annuler le dernier coup"));
    // Without the undo the stroke is saved: the run does stroke.
    RunResult r = runEditor(stroke + ",100:ctrl+s", 106);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    ASSERT_GT(sample(savedHeights(), 32, 32), 0.5f) << r.log;

    zv::writeFileAtomically(m_terrainFile, m_fixtureTerrain.data(), m_fixtureTerrain.size());
    r = runEditor(stroke + "," + undo + ",100:ctrl+s", 106);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::vector<float> heights = savedHeights();
    ASSERT_FALSE(heights.empty());
    EXPECT_EQ(std::count(heights.begin(), heights.end(), 0.0f), ptrdiff_t(heights.size()));
    EXPECT_TRUE(zv::readFileToString(m_terrainFile) == m_fixtureTerrain) << "byte for byte";
}

TEST_F(TerrainStrokeRun, FlattenAfterACtrlPressTakesThePressedHeight) {
    const std::string raise = eventAt(10, "click", placeOf("Monter"));
    RunResult r = runEditor(selectTerrain() + "," + raise + "," + dragAlong(20, 60, 24, 24, 24, 24) + ",90:ctrl+s", 96);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const float hill = sample(savedHeights(), 24, 24);
    ASSERT_GT(hill, 1.0f);

    // Ctrl pressed with the button over the hill's top, then let go while the drag goes on over flat ground.
    const std::string flatten = eventAt(10, "click", placeOf("Aplanir"));
    r = runEditor(selectTerrain() + "," + flatten + ",18:down:ctrl," + moveOver(19, 24, 24, hill) +
                      ",20:down:mouse0,22:up:ctrl," + moveOver(23, 42, 40) + ",100:up:mouse0,110:ctrl+s",
                  116);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::vector<float> flattened = savedHeights();
    ASSERT_FALSE(flattened.empty());
    EXPECT_GT(sample(flattened, 42, 40), hill * 0.5f) << "pulled up towards the pressed height";
    EXPECT_LE(sample(flattened, 42, 40), hill + 0.01f);
    EXPECT_NEAR(sample(flattened, 24, 24), hill, 0.01f) << "the press itself changed nothing";
}

TEST_F(TerrainStrokeRun, BrushCircleShowsAroundThePointer) {
    const std::string raise = eventAt(10, "click", placeOf("Monter"));
    const fs::path file = m_dir / "cercle.png";
    Shot shot{runEditor(selectTerrain() + "," + raise + "," + moveOver(20, 30, 34), 26, "", file)};
    shot.load(file);
    ASSERT_TRUE(shot.ok) << shot.run.log;
    const auto brushColoured = [&](int px, int py) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const auto c = shot.at(px + dx, py + dy);
                if (c[0] > 200 && c[1] > 150 && c[1] < 240 && c[2] < 140) return true;
            }
        return false;
    };
    int onRing = 0, inside = 0;
    for (int i = 0; i < 24; ++i) {
        const float a = float(i) / 24.0f * 6.2831853f;
        float x = 0, y = 0;
        screenOf({30 + 6 * std::cos(a), 0.05f, 34 + 6 * std::sin(a)}, x, y);
        onRing += brushColoured(int(x), int(y));
        screenOf({30 + 3 * std::cos(a), 0.0f, 34 + 3 * std::sin(a)}, x, y);
        inside += brushColoured(int(x), int(y));
    }
    EXPECT_GE(onRing, 20);
    EXPECT_EQ(inside, 0) << "a ring, not a disc";
}

class TerrainDecorRun : public TerrainStrokeRun {
protected:
    void SetUp() override {
        ZV_NEED_TESTDATA();
        TerrainStrokeRun::SetUp();
        fs::create_directories(m_project / "assets" / "modeles");
        fs::copy_file(zv::test::testDataDir() / "models" / "glTF2" / "BoxTextured-glTF-Binary" / "BoxTextured.glb",
                      m_project / "assets" / "modeles" / "BoxTextured.glb");
        // The brush button, then the object picker and the model's row in it.
        const std::string tool = eventAt(10, "click", placeOf("Placer des", "", TextMatch::Prefix));
        const std::string picker = tool + "," + eventAt(14, "click", placeOf("(choisir)", tool));
        m_choose = picker + "," + eventAt(18, "click", placeOf("modeles/BoxTextured.glb", picker));
    }
    // The saved scene's decor roots: name and position.
    std::vector<std::pair<std::string, std::vector<float>>> savedDecor() const {
        std::vector<std::pair<std::string, std::vector<float>>> out;
        const json scene = readJsonFile(m_scene);
        for (const json& e : scene["entities"]) {
            const std::string name = e.value("name", std::string());
            if (!name.starts_with("Décor : ") || e.value("parent", uint64_t(0)) != 0) continue;
            out.emplace_back(name, e["components"]["Transform"]["position"].get<std::vector<float>>());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string m_choose;
};

TEST_F(TerrainDecorRun, OneSecondPlacesWhatThePacingOwesAtTheSamePlacesEachFreshRun) {
    const std::string stroke =
        selectTerrain() + "," + m_choose + "," + dragAlong(30, 60, 32, 32, 32, 32) + ",100:ctrl+s";
    RunResult r = runEditor(stroke, 106);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const auto first = savedDecor();
    // 0.3 per m² × π × 6² × 1 s × 0.15 owes 5.09: five objects.
    ASSERT_EQ(first.size(), 5u) << r.log;
    for (const auto& [name, p] : first) {
        EXPECT_EQ(name, "Décor : BoxTextured");
        EXPECT_LT(std::hypot(p[0] - 32.0f, p[2] - 32.0f), 6.2f);
        for (const size_t axis : {size_t(0), size_t(2)}) {
            EXPECT_GE(p[axis], 0.0f);
            EXPECT_LE(p[axis], kTerrainSize);
        }
    }

    zv::writeTextFile(m_scene, m_fixtureScene);
    r = runEditor(stroke, 106);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(savedDecor(), first) << "the decor generator starts from the same seed";
}

TEST_F(TerrainDecorRun, ShiftStrokeErasesRootDecorInsideTheCircleOnly) {
    json scene = readJsonFile(m_scene);
    const auto add = [&](uint64_t uid, const char* name, std::vector<float> position, uint64_t parent) {
        json e = {{"uid", uid}, {"name", name}, {"components", {{"Transform", {{"position", position}}}}}};
        if (parent) e["parent"] = parent;
        scene["entities"].push_back(e);
    };
    add(20, "Décor : BoxTextured", {32, 0, 32}, 0);
    add(21, "Décor : rocher", {34, 0, 30}, 0);
    add(22, "Décor : BoxTextured", {50, 0, 32}, 0);  // outside the circle
    add(23, "Mon Décor : x", {32, 0, 33}, 0);
    add(24, "Porteur", {32, 0, 32}, 0);
    add(25, "Décor : BoxTextured", {0, 0, 0}, 24);  // a child at the circle's centre
    zv::writeTextFile(m_scene, scene.dump(2));

    const std::string erase =
        selectTerrain() + "," + m_choose + ",28:down:shift," + dragAlong(30, 5, 32, 32, 32, 32) + ",40:up:shift";
    const RunResult r = runEditor(erase + ",50:ctrl+s", 56);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::vector<std::string> kept;
    const json saved = readJsonFile(m_scene);
    for (const json& e : saved["entities"]) kept.push_back(e.value("name", std::string()));
    std::sort(kept.begin(), kept.end());
    const std::vector<std::string> expected = {"Décor : BoxTextured", "Décor : BoxTextured", "Mon Décor : x",
                                               "Porteur", "Terrain"};
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(savedDecor().size(), 1u) << "of the two roots, the one outside stays";
}

TEST_F(TerrainStrokeRun, DamagedGridFileLeavesAFlatTerrainAndTheFileUntouched) {
    const std::string cut = m_fixtureTerrain.substr(0, m_fixtureTerrain.size() / 2);
    zv::writeFileAtomically(m_terrainFile, cut.data(), cut.size());
    const RunResult r = runEditor(moveOver(5, 32, 32) + ",10:ctrl+s", 14);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Terrain : fichier ")) << r.log;
    EXPECT_TRUE(contains(r.log, "terrain plat")) << r.log;
    EXPECT_EQ(zv::readFileToString(m_terrainFile), cut) << "the flat fallback is never saved over the file";
}

}  // namespace
}  // namespace zv::testing

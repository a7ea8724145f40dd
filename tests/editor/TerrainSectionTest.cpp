// The terrain section in the inspector of a headless editor, driven through
// the window's input state and read back from the terrain and the brush
// state; and the random hills it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "ecs/Components.h"
#include "ecs/TerrainComponent.h"
#include "editor/Editor.h"
#include "editor/inspector/TerrainSection.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "EditorWindowsDriver.h"

namespace zv {
namespace {

// Points lie size / (resolution - 1) apart: 64 / 127 m for 128 points and 64 / 254 m, exactly
// half, for 255. Point i of the first grid is therefore point 2 * i of the second. With 256 points
// instead of 255 the two grids would share nothing but their corners.
TEST(RandomHills, SeedSpacingAndBound) {
    const std::vector<float> a = randomHillHeights(128, 64.0f, 42);
    EXPECT_EQ(a, randomHillHeights(128, 64.0f, 42)) << "one seed, one set of hills";
    EXPECT_NE(a, randomHillHeights(128, 64.0f, 43));
    const auto [low, high] = std::minmax_element(a.begin(), a.end());
    EXPECT_GE(*low, -kHillHeightBound);
    EXPECT_LE(*high, kHillHeightBound);
    EXPECT_GT(*high - *low, 2.0f) << "hills, not a plain";
    // The hills lie on the ground, not on the grid: a grid twice as fine over
    // the same square passes through the same heights at every other point.
    const std::vector<float> fine = randomHillHeights(255, 64.0f, 42);
    // The largest difference over the 128 × 128 shared points is kept, so a mismatch reports one
    // number instead of thousands.
    float worst = 0.0f;
    for (size_t i = 0; i < 128; ++i)
        for (size_t j = 0; j < 128; ++j) worst = std::max(worst, std::fabs(a[i * 128 + j] - fine[(2 * i) * 255 + 2 * j]));
    EXPECT_LT(worst, 1e-3f);
    // Rows run along Z, each along X: a terrain twice as large at the same
    // spacing starts with the same points.
    const std::vector<float> wide = randomHillHeights(509, 128.0f, 42);
    // 128 / 508 m is the same spacing as 64 / 254 m, so the heights are compared exactly. Each
    // index uses its own grid's row length: (250, 11) is element 127261 of the wide grid and
    // element 63761 of the fine one.
    for (const auto& [i, j] : {std::pair{0, 200}, std::pair{7, 3}, std::pair{250, 11}})
        EXPECT_EQ(wide[size_t(i) * 509 + size_t(j)], fine[size_t(i) * 255 + size_t(j)]) << i << ", " << j;
}

// The seeds are both ends of the unsigned range, the value next to zero and the largest signed
// integer. 64 points over 8192 m lie about 130 m apart, so the hills are sampled far from the
// origin.
TEST(RandomHills, ExtremeSeedsStayWithinTheBound) {
    for (const uint32_t seed : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const std::vector<float> h = randomHillHeights(64, 8192.0f, seed);
        // The assertion stops at the first height out of bounds. A NaN fails it too, since no
        // comparison with NaN holds.
        for (const float v : h) ASSERT_LE(std::fabs(v), kHillHeightBound) << seed;
    }
}

// One editor for the process; the inspector alone, tall enough that the
// section never scrolls.
class TerrainSection : public test::EditorWindowsDriver {
protected:
    static void SetUpTestSuite() { startEditor("zv_terrain_section_", "", 1000, 960); }
    // The tests share one editor, so the world, selection, brush, stroke copies, both undo stacks
    // and input are put back here. State added to the terrain section needs a reset here as well,
    // or one test's leftovers reach the next.
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        world().clear();
        engine().playing = false;
        editor().selected = Entity::kNone;
        editor().undoStack.clear();
        editor().redoStack.clear();
        editor().terrainTool = 0;
        editor().strokeEntity = Entity::kNone;
        editor().strokeHeights.clear();
        editor().strokeSplat.clear();
        editor().showHierarchy = false;
        editor().showInspector = true;
        input() = InputState{};
        // Undo tracking runs after the inspector, so it sees what the widgets changed in that same
        // frame.
        drawEachFrame([] {
            editor().drawInspector();
            editor().trackUndo();
        });
        // ImGui finds a window by name only once it has been drawn, so one frame comes before the
        // three calls below. The second frame lays the section out at its new size, from (10, 10)
        // to (910, 950).
        frame();
        ImGui::SetWindowPos("Inspecteur", {10, 10});
        ImGui::SetWindowSize("Inspecteur", {900, 940});
        ImGui::SetWindowCollapsed("Inspecteur", false);
        frame();
    }

    static World& world() { return engine().world; }
    static TerrainComponent& terrainOf(Entity e) { return world().get<TerrainComponent>(e); }

    // A 256-point terrain of 64 m, selected; the section builds its flat grid.
    Entity selectTerrain(const char* name = "Sol") {
        // The heights are not filled in here: the two frames with the entity selected give the
        // section time to build them. RandomHillsNeedTheGrid sets loaded beforehand and gets no
        // grid.
        const Entity e = world().create(name);
        TerrainComponent& t = world().add<TerrainComponent>(e);
        t.size = 64.0f;
        t.resolution = 256;
        editor().selected = e;
        frames(2);
        return e;
    }
    using EditorWindowsDriver::click;
    // Declaring click here would hide the driver's own overloads; the using declaration keeps the
    // one that takes a position.
    void click(const std::string& text) { click(on(text)); }
    // Opens the list by its current value, then picks an entry. The two texts differ: the closed
    // list reads "256 × 256 points" while an entry reads "64 × 64". The selected entity must have
    // a terrain, and its section must be drawn.
    void chooseResolution(int r) {
        click(on(std::to_string(terrainOf(editor().selected).resolution) + " × " +
                 std::to_string(terrainOf(editor().selected).resolution) + " points"));
        click(on(std::to_string(r) + " × " + std::to_string(r)));
    }
};

TEST_F(TerrainSection, BrushButtonsChooseAndPressingTheActiveOnePutsTheBrushDown) {
    selectTerrain();
    struct Step {
        const char* button;
        int32_t tool;  // after the click
        const char* row;  // a row the brush table then shows, or null for no table
    };
    // The rows run in order, each starting from the tool the row before left. From 1 a second
    // "Monter" gives 0, while "Peindre" pressed with 4 active goes straight to 5 without passing
    // through 0.
    const Step steps[] = {
        {"Monter", 1, "Rayon"},
        {"Monter", 0, nullptr},
        {"Aplanir", 4, "Hauteur"},
        {"Peindre", 5, "Couche"},
        {"Placer des objets", 6, "Densité"},
        {"Creuser", 2, "Force"},
        {"Creuser", 0, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.button) + " -> " + std::to_string(s.tool));
        click(s.button);
        EXPECT_EQ(editor().terrainTool, s.tool);
        // One more frame, so that the texts read below were drawn with the new tool.
        frame();
        if (s.row) {
            EXPECT_TRUE(drew(s.row));
        }
        EXPECT_EQ(drew("Rayon"), s.tool != 0);
        EXPECT_EQ(drewPrefix("Clic gauche dans la vue."), s.tool != 0);
        EXPECT_EQ(drew("Hauteur"), s.tool == 4) << "\"Hauteur\" belongs to \"Aplanir\" alone";
    }
}

// The copies are strokeHeights and strokeSplat, and strokeEntity says whose they are. They may go
// back only if the entity matches and the sizes agree: after 256 -> 64 the copies hold 65536
// heights and the grid 4096.
TEST_F(TerrainSection, LastStrokeUndoPutsBackOnlyCopiesThatFitThisGrid) {
    struct Case {
        const char* name;
        std::function<void(Entity)> act;  // after the copies were taken, before the button
        bool restored;
        int32_t resolution;  // afterwards
    };
    const Case cases[] = {
        {"copies of this terrain", [](Entity) {}, true, 256},
        {"copies of another terrain", [](Entity) { editor().strokeEntity = world().create("Autre"); }, false, 256},
        {"copies from before \"Résolution\" 256 -> 64", [this](Entity) { chooseResolution(64); }, false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().clear();
        editor().strokeEntity = Entity::kNone;
        const Entity e = selectTerrain();
        ASSERT_TRUE(terrainOf(e).hasHeights());
        click("Tout aplanir");  // takes the copies of the flat grid, as a stroke would
        ASSERT_EQ(editor().strokeEntity, e);
        TerrainComponent& t = terrainOf(e);
        // These values are written straight into the component, past the editor, so the copies
        // stay flat and a restore shows as 2.5 going back to 0 and 77 going back to 0.
        std::fill(t.heights.begin(), t.heights.end(), 2.5f);
        t.splat[1] = 77;
        c.act(e);
        // Taken after the case has acted, because changing the resolution resamples the heights
        // and an earlier copy would have the wrong length.
        const std::vector<float> before = terrainOf(e).heights;
        click("Annuler le dernier coup");
        const TerrainComponent& after = terrainOf(e);
        EXPECT_EQ(after.resolution, c.resolution);
        EXPECT_TRUE(after.hasHeights()) << "the terrain keeps a grid of its own size";
        if (c.restored) {
            EXPECT_EQ(after.heights, std::vector<float>(256 * 256, 0.0f));
            EXPECT_EQ(after.splat[1], 0);
            EXPECT_TRUE(after.modified);
            // A second press gives the flat grid again: the button puts the copies back without
            // swapping them with the current heights.
            click("Annuler le dernier coup");
            EXPECT_EQ(terrainOf(e).heights, std::vector<float>(256 * 256, 0.0f)) << "the copies stay";
        } else {
            EXPECT_EQ(after.heights, before);
        }
    }
}

TEST_F(TerrainSection, RandomHillsNeedTheGrid) {
    // A grid the terrain system could not give: loaded, but no heights.
    const Entity e = world().create("Sol");
    TerrainComponent& t = world().add<TerrainComponent>(e);
    t.resolution = 256;
    // Marked as loaded with empty heights, the terrain stays without a grid during the frames
    // below. Clearing modified lets the later check show that the press wrote nothing.
    t.loaded = true;
    t.modified = false;
    editor().selected = e;
    frames(2);
    ASSERT_FALSE(terrainOf(e).hasHeights());
    moveTo(on("Collines au hasard"));
    // Checked while the mouse button is down: a press makes an enabled button ImGui's active item,
    // and releasing it clears that again.
    button(true);
    EXPECT_EQ(ImGui::GetActiveID(), 0u) << "drawn disabled";
    button(false);
    moveTo(away);
    EXPECT_TRUE(terrainOf(e).heights.empty());
    EXPECT_FALSE(terrainOf(e).modified);
    EXPECT_EQ(editor().strokeEntity, Entity::kNone);
    EXPECT_TRUE(editor().undoStack.empty()) << "a disabled button is never active";

    // With the grid: two presses, two sets of hills, each undoable like a stroke.
    world().clear();
    const Entity g = selectTerrain();
    click("Collines au hasard");
    // A copy, since the next press overwrites the heights.
    const std::vector<float> first = terrainOf(g).heights;
    EXPECT_EQ(editor().strokeHeights, std::vector<float>(256 * 256, 0.0f));
    click("Collines au hasard");
    // One seed gives one set of hills, so different heights mean that the second press used
    // another seed. The stroke copies then hold the first hills, the state just before that press.
    EXPECT_NE(terrainOf(g).heights, first);
    EXPECT_EQ(editor().strokeHeights, first);
    for (const float h : terrainOf(g).heights) ASSERT_LE(std::fabs(h), kHillHeightBound);
    EXPECT_EQ(editor().undoStack.size(), 2u) << "one step per press";
}

TEST_F(TerrainSection, ResolutionResamplesTheGridAndSizeStaysAtLeastEight) {
    const Entity e = selectTerrain();
    click("Collines au hasard");
    // Row 128, column 128 lies at 128 * 64 / 255 = 32.1 m on both axes, close to the (32, 32) read
    // after resampling. The half metre of tolerance covers that gap and the coarser cells, which
    // are 64 / 63 = 1.02 m wide.
    const float middle = terrainOf(e).heights[128 * 256 + 128];
    chooseResolution(64);
    TerrainComponent& t = terrainOf(e);
    ASSERT_EQ(t.resolution, 64);
    EXPECT_TRUE(t.hasHeights());
    // Four splat values belong to each point, so they must be resized together with the heights.
    EXPECT_EQ(t.splat.size(), size_t{64 * 64 * 4});
    EXPECT_NEAR(t.heightAt(32.0f, 32.0f), middle, 0.5f) << "the same hills, coarser";
    frame();
    EXPECT_TRUE(drew("64 × 64 points"));
    EXPECT_TRUE(drewPrefix("Une case : 1.02 m · fichier : (à l'enregistrement) · modifié"));

    // A typed size below the drag's bounds: Ctrl+click types over the whole value.
    input().keys[Key::LeftCtrl] = 1;
    click(on("64 m"));
    // Ctrl is let go before typing, because ImGui's text fields ignore characters while it is
    // held.
    input().keys[Key::LeftCtrl] = 0;
    type("3");
    input().keys[Key::Enter] = 1;
    frame();
    input().keys[Key::Enter] = 0;
    frames(2);
    EXPECT_EQ(terrainOf(e).size, 8.0f);
}

TEST_F(TerrainSection, ObjectListIsReadWhenItShowsAgainNotEveryFrame) {
    selectTerrain();
    click("Placer des objets");
    const std::filesystem::path root = engine().assets->root();
    ASSERT_TRUE(writeTextFile(root / "rocher.obj", "v 0 0 0\n"));
    // Opens the object list, looks for the file and closes the list with Escape. Opening and
    // closing it must not count as the rows showing again, or this helper would itself cause the
    // reading under test.
    const auto listed = [this](const char* file) {
        click("(choisir)");
        const bool shown = drew(file);
        input().keys[Key::Escape] = 1;
        frame();
        input().keys[Key::Escape] = 0;
        frames(2);
        return shown;
    };
    // The rows stay up for these frames, so a folder read on every frame would already list the
    // new file.
    frames(3);
    EXPECT_FALSE(listed("rocher.obj")) << "listed while the rows stayed up";
    struct Case {
        const char* name;
        std::function<void()> hideAndShow;
        const char* file;
    };
    // The order matters: the first case brings rocher.obj into the list, so the second needs a
    // file that has not been listed yet.
    const Case cases[] = {
        {"another brush and back", [this] { click("Monter"); click("Placer des objets"); }, "rocher.obj"},
        {"the inspector folded and unfolded",
         [this] {
             ImGui::SetWindowCollapsed("Inspecteur", true);
             frames(2);
             ImGui::SetWindowCollapsed("Inspecteur", false);
             frames(2);
         },
         "arbre.zvprefab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeTextFile(root / c.file, "{}"));
        frames(2);
        EXPECT_FALSE(listed(c.file));
        c.hideAndShow();
        EXPECT_TRUE(listed(c.file));
    }
}

TEST_F(TerrainSection, RemovalIsOneStepAndPutsTheBrushDown) {
    const Entity e = selectTerrain();
    EXPECT_TRUE(drew("Sans corps rigide statique : pas de collisions ni de navmesh."));
    click("Ajouter les collisions");
    ASSERT_TRUE(world().has<RigidBodyComponent>(e));
    EXPECT_EQ(world().get<RigidBodyComponent>(e).type, 0) << "static";
    EXPECT_EQ(world().get<RigidBodyComponent>(e).friction, RigidBodyComponent{}.friction);
    frame();
    EXPECT_FALSE(drew("Ajouter les collisions"));

    click("Aplanir");
    // Counted after the collisions were added and the brush chosen, so that the removal alone
    // accounts for the one extra step.
    const size_t steps = editor().undoStack.size();
    const ImGuiWindow* w = ImGui::FindWindowByName("Inspecteur");
    ASSERT_NE(w, nullptr);
    // The button is located by place: 23 pixels in from the window's right edge, on the line of
    // the "Terrain" header. With the window ending at x = 910 the click lands at x = 887, so a
    // change to the header's layout can make it miss.
    click(ImVec2{w->Rect().Max.x - 23, on("Terrain").y});
    EXPECT_FALSE(world().has<TerrainComponent>(e));
    EXPECT_EQ(editor().terrainTool, 0);
    EXPECT_EQ(editor().undoStack.size(), steps + 1);
    ASSERT_TRUE(editor().undo());
    frames(2);
    // Looked up by name, so the check does not depend on undo giving the entity its old handle.
    const Entity back = world().find("Sol");
    ASSERT_TRUE(world().has<TerrainComponent>(back));
    EXPECT_TRUE(terrainOf(back).hasHeights()) << "undo brings the grid back from memory";
}

}  // namespace
}  // namespace zv

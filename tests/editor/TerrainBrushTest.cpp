// The terrain brush, decor placement and the viewport overlays over a headless
// editor: a 64 m terrain under a camera looking straight down, the pointer
// and the keys set on the window's input, the background draw list read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>

#include "EditorWindowsDriver.h"
#include "ecs/Components.h"
#include "editor/tools/FeatureOverlays.h"
#include "navigation/Navigation.h"
#include "render/CameraView.h"
#include "core/Files.h"
#include "render/terrain/TerrainData.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

// Holds strokes with the mouse over a small terrain and checks the grid, the stroke state, the
// placed objects and the colours left in the background draw list. SetUp builds a new flat
// terrain, selects it, puts the camera above its centre and copies that draw list after each
// editor draw. Tests turn ground points into pixels with pixelOf(), hold the button through drag()
// or by hand, and then read the terrain or count vertices by colour. The decor and overlay
// fixtures build on the same terrain and camera. Time is the fixed engine().frameDt, so the number
// of frames held decides how long a stroke lasts.
constexpr float kWidth = 800, kHeight = 600;

// Goes through the GUI's own colour conversion, so the packed value can be compared exactly with
// the colour of a drawn vertex.
uint32_t colourOf(int r, int g, int b, int a) {
    return guiColorU32(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
}

// Fixture with one flat 64 × 64 terrain that is rebuilt for each test. The editor is started once
// for the suite, so whatever a test changes in it has to be set again in SetUp.
class TerrainStrokes : public test::EditorWindowsDriver {
protected:
    static void SetUpTestSuite() { startEditor("terrain_brush", "", kWidth, kHeight); }

    void SetUp() override {
        world().clear();
        Editor& ed = editor();
        // Hidden so that no panel lies under the pointer and takes the mouse from the viewport.
        ed.showHierarchy = ed.showInspector = ed.showAssets = ed.showRenderSettings = ed.showStatistics = false;
        ed.showNavMesh = false;
        // Tool numbers as the tests use them: 1 raises, 2 lowers, 4 flattens, 5 paints and 6
        // places decor.
        ed.terrainTool = 1;
        ed.brushRadius = 6.0f;
        ed.brushStrength = 0.5f;
        ed.brushHeight = 0.0f;
        ed.brushLayer = 0;
        ed.decorObject.clear();
        ed.decorDensity = 0.3f;
        ed.decorSpawn = {};
        ed.strokeActive = false;
        terrain = world().create("Terrain", {0, 0, 0});
        TerrainComponent& t = world().add<TerrainComponent>(terrain);
        t.size = 64.0f;
        t.resolution = 64;
        // Called once size and resolution are set. It leaves all heights at 0 and the first splat
        // layer at full weight, which later checks count on.
        t.resetFlat();
        world().updateTransforms();
        ed.selected = terrain;
        engine().camera.position = {32, 60, 32};
        engine().camera.yaw = 0;
        // As far down as the fly camera may pitch, from 60 m above the terrain's centre.
        engine().camera.pitch = -FlyCamera::kPitchLimit;
        // A stroke of 20 frames thus lasts a third of a second, whatever the speed of the machine.
        engine().frameDt = 1.0f / 60.0f;
        input().releaseAll();
        input().mousePosition = {kWidth / 2, kHeight / 2};
        // The vertices are copied right after the editor has drawn, because ImGui reuses its draw
        // lists in the next frame.
        drawEachFrame([this] {
            editor().draw();
            const ImDrawList& list = *ImGui::GetBackgroundDrawList();
            drawn.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
        });
        frame();
    }

    World& world() { return engine().world; }
    // Looked up at each use: SetUp clears the world, even in the middle of a test, and a kept
    // reference would not outlive that.
    TerrainComponent& grid() { return world().get<TerrainComponent>(terrain); }
    float heightAt(float x, float z) { return grid().heightAt(x, z); }

    // The pixel over a ground point under this test's camera.
    static ImVec2 pixelOf(Vec3 p) {
        // Takes the engine's present camera with the window's aspect ratio, so the pixel stays
        // right if a test moves the camera.
        const CameraView camera = engine().cameraView(kWidth / kHeight);
        const OverlayProjector view{camera.projection * camera.view, kWidth, kHeight, camera.position};
        ImVec2 out{-1, -1};
        view.project(p, out);
        return out;
    }
    void pointAt(float x, float z) { input().mousePosition = {pixelOf({x, 0, z}).x, pixelOf({x, 0, z}).y}; }
    // The left button held over (x, z) for a number of frames, then let go.
    void drag(float x, float z, int frameCount) {
        pointAt(x, z);
        input().mouseButtons[0] = 1;
        frames(frameCount);
        input().mouseButtons[0] = 0;
        // The frame with the button up is the one in which the editor closes the stroke.
        frame();
    }
    // Compares the whole packed colour, alpha included, so vertices of the same tint with another
    // alpha are not counted.
    size_t verticesOf(uint32_t colour) const {
        return size_t(std::count_if(drawn.begin(), drawn.end(), [&](const ImDrawVert& v) { return v.col == colour; }));
    }

    Entity terrain = Entity::kNone;
    std::vector<ImDrawVert> drawn;  // the background list of the last frame
};

TEST_F(TerrainStrokes, ModifiersAreTheLeftKeysOnlyAndShiftSwapsRaiseAndLowerAndPaintsTheBase) {
    // A heightSign of 0 means the height must stay exactly 0, and a paintedLayer of -1 that the
    // weights must stay exactly as they were set.
    struct Case {
        const char* what;
        int tool;
        uint16_t key;  // 0: none
        float heightSign;  // of the change at the centre
        int paintedLayer;  // -1: no paint
    };
    const Case cases[] = {
        {"raise", 1, 0, +1, -1},
        {"raise, left shift lowers", 1, Key::LeftShift, -1, -1},
        {"raise, right shift does not count", 1, Key::RightShift, +1, -1},
        {"lower", 2, 0, -1, -1},
        {"lower, left shift raises", 2, Key::LeftShift, +1, -1},
        {"paint layer 2", 5, 0, 0, 2},
        {"paint, left shift paints the base", 5, Key::LeftShift, 0, 0},
        {"paint, right shift does not count", 5, Key::RightShift, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for each case, as the stroke before has changed heights and weights.
        SetUp();
        // Layer 1 everywhere, so that painting either layer shows.
        for (size_t i = 0; i < grid().splat.size(); i += 4) {
            // The splat holds four bytes per grid point, one weight per layer. The base layer
            // starts at 255 and is emptied here, or painting it would show no change.
            grid().splat[i] = 0;
            grid().splat[i + 1] = 255;
        }
        editor().terrainTool = c.tool;
        editor().brushLayer = 2;
        if (c.key) input().keys[c.key] = 1;
        drag(32, 32, 20);
        // With no key this writes a 0 to entry 0, which changes nothing.
        input().keys[c.key] = 0;
        const float h = heightAt(32, 32);
        if (c.heightSign > 0) {
            EXPECT_GT(h, 0.1f);
        } else if (c.heightSign < 0) {
            EXPECT_LT(h, -0.1f);
        } else {
            EXPECT_EQ(h, 0.0f);
        }
        // Row 31, column 31 is point 2015 of the grid, so its four weights are bytes 8060 to 8063.
        const size_t centre = (31 * 64 + 31) * 4;  // the grid point nearest (32, 32)
        for (int layer = 0; layer < 4; ++layer) {
            const uint8_t w = grid().splat[centre + size_t(layer)];
            if (c.paintedLayer < 0) {
                EXPECT_EQ(w, layer == 1 ? 255 : 0) << "layer " << layer;
            } else if (layer == c.paintedLayer) {
                // The painted layer started at 0, so more than 60 of 255 can only come from the
                // stroke.
                EXPECT_GT(w, 60) << "layer " << layer;
            }
        }
    }
}

TEST_F(TerrainStrokes, CtrlSamplesTheHeightOnThePressFrameOnly) {
    // A plateau 5 m high over [10, 30] on both axes, flat ground at (44, 44).
    const float cell = terrainCellSize(grid());
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            if (float(i) * cell >= 10 && float(i) * cell <= 30 && float(j) * cell >= 10 && float(j) * cell <= 30)
                grid().heights[size_t(j) * 64 + size_t(i)] = 5.0f;
    // All grid points around (20, 20) are at 5, so interpolation gives exactly 5 as well.
    const float top = heightAt(20, 20);
    ASSERT_EQ(top, 5.0f);
    editor().brushStrength = 1.0f;
    editor().terrainTool = 4;  // flatten
    // Neither the plateau nor the flat ground has this height, so a sample taken from either one
    // shows.
    editor().brushHeight = -3.0f;

    input().keys[Key::LeftCtrl] = 1;
    // pointAt() aims at height 0, so the plateau is met a little nearer to the camera. The ray
    // from (32, 60, 32) towards (20, 0, 20) crosses height 5 at (21, 5, 21), still well inside the
    // plateau.
    pointAt(20, 20);
    input().mouseButtons[0] = 1;
    frame();
    EXPECT_NEAR(editor().brushHeight, top, 0.2f) << "the press frame takes the height under the cursor";
    EXPECT_EQ(heightAt(20, 20), top) << "and changes nothing";
    EXPECT_FALSE(editor().strokeActive);
    // Still held with Ctrl: the stroke goes on towards the sampled height, which stays.
    pointAt(44, 44);
    frames(30);
    // The cursor is now over ground that began at 0, so sampling again in a later frame would have
    // pulled the value away from 5.
    EXPECT_NEAR(editor().brushHeight, top, 0.2f);
    EXPECT_GT(heightAt(44, 44), top * 0.5f) << "flattened towards the hill's height";
    input().mouseButtons[0] = 0;
    input().keys[Key::LeftCtrl] = 0;
    frame();

    // The right-hand Ctrl samples nothing: its press frame already flattens.
    editor().brushHeight = -3.0f;
    // Without a sample the target stays at -3, so the very first frame pulls the plateau below 5.
    input().keys[Key::RightCtrl] = 1;
    pointAt(20, 20);
    input().mouseButtons[0] = 1;
    frame();
    EXPECT_EQ(editor().brushHeight, -3.0f);
    EXPECT_LT(heightAt(20, 20), top);
    input().mouseButtons[0] = 0;
    input().keys[Key::RightCtrl] = 0;
    frame();
}

TEST_F(TerrainStrokes, StrokeCopiesAreTakenOncePerStrokeAndKeptWhileTheCursorSlidesOff) {
    // The flat grid before the stroke, which strokeHeights has to equal for as long as the button
    // is down.
    const std::vector<float> before = grid().heights;
    pointAt(32, 32);
    input().mouseButtons[0] = 1;
    frames(10);
    ASSERT_TRUE(editor().strokeActive);
    EXPECT_EQ(editor().strokeEntity, terrain);
    EXPECT_EQ(editor().strokeHeights, before);
    // The stroke's copy keeps one group of four weights per grid point, 4096 of them, against
    // 16384 single bytes in the terrain.
    ASSERT_EQ(editor().strokeSplat.size() * 4, grid().splat.size());
    EXPECT_EQ(editor().strokeSplat[0][0], 255);

    // Off the terrain's square and back, the button still down.
    input().mousePosition = {2, kHeight - 2};
    frames(5);
    EXPECT_TRUE(editor().strokeActive) << "the stroke stays open off the terrain";
    pointAt(20, 32);
    frames(10);
    // The ground at (32, 32) is already raised by now, so a second copy would differ from the flat
    // one.
    EXPECT_EQ(editor().strokeHeights, before) << "no new copy when the cursor comes back";
    EXPECT_GT(heightAt(20, 32), 0.1f);

    input().mouseButtons[0] = 0;
    frame();
    EXPECT_FALSE(editor().strokeActive);
    // Taken between the strokes: the next copy must match this raised grid and no longer the flat
    // one.
    const std::vector<float> raised = grid().heights;
    drag(44, 44, 2);
    EXPECT_EQ(editor().strokeHeights, raised) << "the next stroke copies the grid it starts from";
}

TEST_F(TerrainStrokes, NoCircleAndNoStrokeOnATerrainWithoutItsHeightfield) {
    const uint32_t circle = colourOf(255, 210, 80, 220);
    pointAt(32, 32);
    // One frame with the button up, as the circle belongs to hovering and needs no stroke.
    frame();
    EXPECT_GT(verticesOf(circle), 48u) << "the circle shows over a terrain with its grid";

    // The resolution still asks for 64 × 64 = 4096 heights, so 10 values no longer fit it.
    grid().heights.resize(10);  // a grid that failed to load
    input().mouseButtons[0] = 1;
    frames(10);
    EXPECT_EQ(verticesOf(circle), 0u);
    EXPECT_FALSE(editor().strokeActive);
    // The brush must not fill the grid up by itself either.
    EXPECT_EQ(grid().heights.size(), 10u);
    // SetUp does not clear the stroke copy, so one of full size may remain from an earlier test. A
    // copy of 10 values would mean that a stroke had begun on the broken grid.
    EXPECT_TRUE(editor().strokeHeights.empty() || editor().strokeHeights.size() == 64u * 64u);
    input().mouseButtons[0] = 0;
    frame();
}

// Adds the decor tool to the terrain fixture, with a spawn function that creates a bare entity in
// place of a loaded model.
class TerrainDecor : public TerrainStrokes {
protected:
    void SetUp() override {
        TerrainStrokes::SetUp();
        editor().terrainTool = 6;
        editor().decorObject = "modeles/arbre.glb";
        // The entity is called "Arbre" at first; the "Décor : " name that decor() looks for is
        // given by the editor after the spawn.
        editor().decorSpawn = [this](const std::string&, Vec3 position) { return world().create("Arbre", position); };
    }
    // Collects the entities first, so that callers can destroy them without changing the world
    // during each().
    std::vector<Entity> decor() {
        std::vector<Entity> out;
        world().each<NameComponent>([&](Entity e, NameComponent& n) {
            if (n.name.starts_with("Décor : ")) out.push_back(e);
        });
        return out;
    }
    // Two seconds of a stroke at (x, z) in steps of 1 / stepsPerSecond.
    size_t placedOver(int stepsPerSecond, float x, float z) {
        // Earlier placements go first, so the count returned belongs to this stroke alone.
        for (const Entity e : decor()) world().destroy(e);
        engine().frameDt = 1.0f / float(stepsPerSecond);
        // 30 steps per second make 60 frames and 120 make 240, both two seconds of stroke time.
        drag(x, z, 2 * stepsPerSecond);
        return decor().size();
    }
};

TEST_F(TerrainDecor, PlacementFollowsTimeNotTheFrameRateAndNamesItsObjects) {
    const size_t owed = size_t(decorOwed(0.3f, 6.0f, 2.0f));  // 10
    const size_t slow = placedOver(30, 32, 32);
    const size_t fast = placedOver(120, 32, 32);
    // One object either way is allowed, for the fraction still owed when the button comes up.
    EXPECT_NEAR(double(slow), double(owed), 1.0);
    EXPECT_NEAR(double(fast), double(slow), 1.0);
    for (const Entity e : decor()) {
        // The name takes the file's base name, without folder or extension: "modeles/arbre.glb"
        // gives "arbre".
        EXPECT_EQ(std::string(world().name(e)), "Décor : arbre");
        const TransformComponent& t = world().get<TransformComponent>(e);
        // Measured on the ground plane, against the brush radius of 6.
        EXPECT_LT(std::hypot(t.position.x - 32.0f, t.position.z - 32.0f), 6.0f);
        EXPECT_GE(t.scale.x, 0.8f);
        EXPECT_LE(t.scale.x, 1.2f);
        EXPECT_EQ(t.scale.x, t.scale.z);
    }
    // At a corner three quarters of the samples fall off the square and are not retried.
    editor().decorDensity = 3.0f;
    // The density is raised so that enough objects are owed for a loss of well over half to show
    // in the count.
    const size_t corner = placedOver(60, 0.5f, 0.5f);
    EXPECT_LT(corner, size_t(decorOwed(3.0f, 6.0f, 2.0f)) / 2);
    EXPECT_GT(corner, 0u);
    for (const Entity e : decor()) {
        const Vec3 p = world().get<TransformComponent>(e).position;
        EXPECT_GE(p.x, 0.0f);
        EXPECT_GE(p.z, 0.0f);
    }
}

TEST_F(TerrainDecor, ShiftErasesOnlyRootDecorStrictlyInsideTheCircle) {
    // The rocher at (35, 30) is √(9 + 4) ≈ 3.6 m from the centre and goes. The arbre at (38, 32)
    // is exactly 6 m away, the brush radius, and stays. "Mon Décor : x" has the words, but not at
    // the start of its name.
    struct Case {
        const char* name;
        Vec3 position;
        bool child;
        bool erased;
    };
    const Case cases[] = {
        {"Décor : arbre", {32, 0, 32}, false, true},
        {"Décor : rocher", {35, 0, 30}, false, true},
        {"Décor : arbre", {38, 0, 32}, false, false},  // on the circle: strictly inside only
        {"Décor : arbre", {45, 0, 32}, false, false},
        {"Mon Décor : x", {32, 0, 32}, false, false},
        {"Décor : arbre", {0, 0, 0}, true, false},  // child at the parent's place, the circle's centre
    };
    const Entity parent = world().create("Parent", {32, 0, 32});
    std::vector<Entity> made;
    for (const Case& c : cases) {
        const Entity e = world().create(c.name, c.position);
        if (c.child) world().setParent(e, parent);
        made.push_back(e);
    }
    // Puts the child at its parent's place in world space. It then lies in the circle's centre,
    // and being a child is all that can save it.
    world().updateTransforms();
    input().keys[Key::LeftShift] = 1;
    drag(32, 32, 3);
    input().keys[Key::LeftShift] = 0;
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(world().alive(made[i]), !cases[i].erased) << cases[i].name << " #" << i;
    EXPECT_TRUE(world().alive(parent));
}

TEST_F(TerrainDecor, ARootWithoutNameIsRemovedWithOneWarningPerStroke) {
    // Counts the warnings in the whole log file, which may hold some from earlier tests; that is
    // why only the difference is checked below.
    const auto warnings = [] {
        const std::string text = readFileToString(s_dir / "windows.log");
        size_t n = 0;
        for (size_t at = text.find("Décor : objet sans transformation ni nom, retiré : modeles/arbre.glb");
             at != std::string::npos; at = text.find("Décor : objet sans", at + 1))
            ++n;
        return n;
    };
    const size_t warnedBefore = warnings();
    size_t made = 0;
    editor().decorSpawn = [&](const std::string&, Vec3 position) {
        const Entity e = world().create("Arbre", position);
        // Without a name the spawned root cannot be marked as decor, so the editor has to take it
        // out again.
        world().remove<NameComponent>(e);
        ++made;
        return e;
    };
    const size_t before = world().entityCount();
    drag(32, 32, 60);
    drag(32, 32, 60);
    EXPECT_EQ(world().entityCount(), before) << "every broken root goes again";
    // Without this, equal entity counts would also pass if nothing had ever been spawned.
    EXPECT_GE(made, 2u);
    EXPECT_EQ(warnings() - warnedBefore, 2u) << "one per stroke";
}

// Adds nothing to the terrain fixture; it gives the overlay tests a suite name of their own.
class FeatureOverlays : public TerrainStrokes {};

TEST_F(FeatureOverlays, NavMeshTrianglesNeedAllCornersInFrontAndStopAtTheCap) {
    // A camera at the origin without rotation looks along -Z, so corners at z = -10 are in front
    // of it and the one at z = 5 is behind.
    const CameraView camera = makePerspectiveView({0, 0, 0}, Quat{}, 1.0f, 0.05f, kWidth / kHeight);
    const OverlayProjector view{camera.projection * camera.view, kWidth, kHeight, camera.position};
    const std::vector<Vec3> front = {{-1, 0, -10}, {1, 0, -10}, {0, 1, -10}};
    const std::vector<Vec3> oneBehind = {{-1, 0, -10}, {1, 0, -10}, {0, 1, 5}};
    std::vector<Vec3> many;
    // The cap plus 50 copies of one visible triangle, three corners each; capped holds just as
    // many of them as may be drawn.
    for (size_t t = 0; t < kNavOverlayTriangleCap + 50; ++t) many.insert(many.end(), front.begin(), front.end());
    std::vector<Vec3> capped(many.begin(), many.begin() + ptrdiff_t(kNavOverlayTriangleCap * 3));
    const auto verticesFor = [&](const std::vector<Vec3>& corners) {
        int count = -1;
        drawEachFrame([&] {
            ImDrawList& list = *ImGui::GetBackgroundDrawList();
            // The list may already hold vertices, so only its growth is counted. A count left at
            // -1 would mean that the callback never ran.
            const int start = list.VtxBuffer.Size;
            drawNavMeshOverlay(view, corners, list);
            count = list.VtxBuffer.Size - start;
        });
        frame();
        return count;
    };
    EXPECT_GT(verticesFor(front), 0);
    EXPECT_EQ(verticesFor(oneBehind), 0);
    // All triangles are alike, so equal vertex counts mean that the 50 beyond the cap were left
    // out.
    EXPECT_EQ(verticesFor(many), verticesFor(capped));
}

TEST_F(FeatureOverlays, ProbeBoxDrawsOnlyWhenAllCornersAreInFront) {
    struct Case {
        const char* what;
        Vec3 position;
        Vec3 extents;
        bool shown;
    };
    // The second box is centred at 50 m and reaches 20 m up and down. Its top at 70 m is behind
    // the camera, which looks down from 60 m, while its lower corners at 30 m are in front; the
    // box must then vanish as a whole.
    const Case cases[] = {
        {"below the camera", {32, 0, 32}, {8, 4, 8}, true},
        {"reaching above the camera", {32, 50, 32}, {8, 20, 8}, false},
    };
    const uint32_t colour = colourOf(120, 230, 255, 180);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Entity probe = world().create("Sonde", c.position);
        world().add<ReflectionProbeComponent>(probe).extents = c.extents;
        world().updateTransforms();
        editor().selected = probe;
        frame();
        EXPECT_EQ(verticesOf(colour) > 0, c.shown);
        // Removed so that the next case has a single probe in the world.
        world().destroy(probe);
    }
}

TEST_F(FeatureOverlays, BakedNavMeshShowsWhileTheFlagIsOn) {
    const uint32_t fill = colourOf(40, 170, 255, 50);
    // The terrain goes, so that the floor below is the one thing left to bake.
    world().destroy(terrain);
    const Entity floor = world().create("Sol", {32, -0.5f, 32});
    world().add<RigidBodyComponent>(floor).type = 0;
    // Half a metre of half height around y = -0.5 puts the top of the floor at 0; it covers 22 to
    // 42 m on both axes, right under the camera.
    world().add<ColliderComponent>(floor).halfExtents = {10, 0.5f, 10};
    world().updateTransforms();
    editor().showNavMesh = true;
    frame();
    EXPECT_EQ(verticesOf(fill), 0u) << "nothing before a bake";
    ASSERT_TRUE(engine().navigation->bake(world()));
    // Stops here if the bake gave no triangles, so that a failure further down points to the
    // drawing.
    ASSERT_FALSE(engine().navigation->debugTriangles.empty());
    frame();
    EXPECT_GT(verticesOf(fill), 0u);
    editor().showNavMesh = false;
    frame();
    // The baked triangles are still there; the flag alone hides them.
    EXPECT_EQ(verticesOf(fill), 0u);
}

}  // namespace
}  // namespace zv

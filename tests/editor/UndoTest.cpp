// Undo and redo over a headless Engine: widget interactions replayed through
// the window's input state, the history's limits, what a restore keeps, and
// terrain grids that stay in memory.
#include <imgui.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/Files.h"
#include "ecs/Components.h"
#include "ecs/RenderComponents.h"
#include "ecs/TerrainComponent.h"
#include "editor/Editor.h"
#include "editor/UndoSnapshot.h"
#include "navigation/Navigation.h"
#include "platform/Window.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainFile.h"
#include "render/terrain/TerrainSystem.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Tests drive the editor by writing the window's InputState by hand between calls to frame(), so a
// press, a move or a release set after one frame is read by the next. An undo replaces the
// entities of the world, so tests look an entity up again by name after a successful undo or redo
// instead of reusing the handle they had.
class Undo : public test::EngineFixture {
protected:
    Editor& editor() { return *engine().editor; }
    World& world() { return engine().world; }
    InputState& input() { return engine().window->input; }

    // The base SetUp comes first because the rest goes through engine(). Play is stopped before
    // anything else, since pushUndo(), undo() and redo() do nothing while the engine is playing.
    void SetUp() override {
        EngineFixture::SetUp();
        if (engine().playing) engine().stopPlay();
        editor().clearHistory();
        editor().statusText.clear();
        editor().statusTime = 0;
        input() = InputState{};
        // Frames here are a tenth of a millisecond apart: two presses at one
        // place in two tests would make a double click (and a text field).
        ImGui::GetIO().MouseDoubleClickTime = 0;
    }
    // The cleared input gets one empty frame so that a button still held by the test is released
    // there. The history is cleared after that frame, not before, because a release can itself
    // record a step.
    void TearDown() override {
        input() = InputState{};
        frame([] {});
        editor().clearHistory();
    }

    // One editor frame: the windows, then undo tracking, as the editor's frame orders them.
    template <typename F>
    void frame(F&& windows) {
        // trackUndo() has to come after the windows, as it judges the interactions and scene
        // changes they have just made, and before endFrame() closes the frame. The tests that
        // count steps depend on this order.
        editor().beginFrame();
        windows();
        editor().trackUndo();
        editor().endFrame();
        input().roll();
    }
    float& x(Entity e) { return world().get<TransformComponent>(e).position.x; }
    // Two frames to lay the windows out, then one with the pointer at `at`
    // (where the frames left it).
    template <typename F>
    void pointAt(F&& windows, const ImVec2& at) {
        // `at` must be the very variable that the windows callback fills: it is bound by reference
        // and read only after these two frames. A copy would still hold the {0, 0} it started
        // with, and the pointer would miss the button.
        frame(windows);
        frame(windows);
        input().mousePosition = {at.x, at.y};
        frame(windows);
    }
};

// A button in a window filling the 64 x 64 back buffer; `at` becomes its centre.
bool buttonWindow(const char* title, const char* label, ImVec2& at, bool* held = nullptr) {
    // Place, size and open state are forced on each frame, so the centre reported by one frame is
    // still the button's centre when a later frame presses it.
    ImGui::SetNextWindowPos({0, 0}, ImGuiCond_Always);
    ImGui::SetNextWindowSize({64, 64}, ImGuiCond_Always);
    ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always);
    ImGui::Begin(title);
    const bool clicked = ImGui::Button(label);
    // IsItemActive() and the GetItemRect calls speak of the last item submitted, so they must
    // follow the button with no other widget in between.
    if (held) *held = ImGui::IsItemActive();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // A button from (8, 8) to (48, 28), for example, gives (28, 18).
    at = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    ImGui::End();
    return clicked;
}

// A drag row over an entity's x, in a window filling the 64 x 64 back buffer.
struct Gesture {
    // Also serves as the suffix of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    bool onTitle;    // press on the window's title bar instead of the row
    float dragBy;    // pixels to the right, over ten frames
    size_t steps;    // undo steps recorded
    float afterUndo; // x after one undo (or as is when none)
};

// Each row is a test of its own with its own SetUp, so it begins with an empty history.
class UndoGestures : public Undo, public ::testing::WithParamInterface<Gesture> {};

// Replays press, ten moves and release over a drag row or the title bar. The step must appear only
// after the release, and only if the scene's value differs from what it was at the press.
TEST_P(UndoGestures, OneStepPerInteractionThatChangedTheScene) {
    const Gesture& g = GetParam();
    const Entity e = world().create("Cube", {1, 0, 0});
    ImVec2 row{}, title{12, 6};
    auto window = [&] {
        ImGui::SetNextWindowPos({0, 0}, ImGuiCond_Always);
        ImGui::SetNextWindowSize({64, 64}, ImGuiCond_Always);
        // The layout file outlives the run: a window folded there would hide the row.
        ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always);
        ImGui::Begin("Annulation");
        // A negative width stretches the row to the window's right edge, which leaves a wide
        // target in a window of only 64 pixels.
        ImGui::SetNextItemWidth(-1);
        // The speed is 0.1 per pixel, so a drag of 40 pixels adds 4 and takes x from 1 to 5. The
        // component is fetched anew on each frame, so the lambda must not be drawn after an undo,
        // when `e` may no longer be alive.
        ImGui::DragFloat("##x", &x(e), 0.1f);
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        // Two pixels in from the left edge, so that most of the row's width lies ahead of a drag
        // to the right.
        row = {a.x + 2, (a.y + b.y) * 0.5f};
        ImGui::End();
    };
    // ImGui finds the hovered window from the layout of the frame before. Two frames therefore
    // settle the layout, and a third brings the pointer over the target before any button goes
    // down.
    frame(window);
    frame(window);
    const ImVec2 start = g.onTitle ? title : row;
    input().mousePosition = {start.x, start.y};
    frame(window);
    input().mouseButtons[0] = 1;
    // The frame runs before the move, so the press lands on the start point itself. With dragBy 40
    // the pointer goes to start + 4, + 8 and so on up to + 40, and that tenth position is read
    // only by the frame after the loop.
    for (int i = 1; i <= 10; ++i) {
        frame(window);
        input().mousePosition = {start.x + g.dragBy * float(i) / 10.0f, start.y};
    }
    frame(window);
    EXPECT_TRUE(editor().pendingEdit) << "a held press is one interaction in progress";
    EXPECT_TRUE(editor().undoStack.empty()) << "nothing is recorded before the release";
    // One frame reads the release and a second runs with nothing held; the recorded steps are
    // counted only then.
    input().mouseButtons[0] = 0;
    frame(window);
    frame(window);
    EXPECT_FALSE(editor().pendingEdit);
    ASSERT_EQ(editor().undoStack.size(), g.steps);
    if (g.steps > 0) {
        // The tolerance of 0.3 equals three pixels of travel, which leaves room for the first
        // motion that ImGui spends on telling a drag from a click.
        EXPECT_NEAR(x(e), 5.0f, 0.3f) << "the drag moved the value from 1 to about 5";
        ASSERT_TRUE(editor().undo());
        const Entity back = world().find("Cube");
        ASSERT_NE(back, Entity::kNone);
        EXPECT_EQ(x(back), g.afterUndo);
    } else {
        // No step was recorded, so there is nothing to undo: the value itself must never have
        // moved, even when the title bar was dragged.
        EXPECT_EQ(x(e), g.afterUndo);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UndoGestures,
                         ::testing::Values(Gesture{"DragFromOneToFive", false, 40.0f, 1, 1.0f},
                                           Gesture{"ClickWithoutChange", false, 0.0f, 0, 1.0f},
                                           Gesture{"WindowDrag", true, 20.0f, 0, 1.0f}),
                         [](const auto& row) { return std::string(row.param.name); });

// An edit of each kind made while a button is held, as the gizmo, the
// inspector and the windows make them: the release sees the change (the
// press reused the snapshot of the unchanged scene) and one undo gives back
// the scene's text and grids of before.
struct SceneEdit {
    const char* name;
    // A plain function pointer, so the rows can only be lambdas without captures. The test also
    // compares it with the first row's pointer to tell whether a change is expected.
    void (*apply)(Engine&);
};

// The entity is looked up when the edit runs. The names used by the rows must match those created
// at the start of the test below.
Entity named(Engine& e, const char* name) { return e.world.find(name); }
TransformComponent& pose(Engine& e, const char* name) { return e.world.get<TransformComponent>(named(e, name)); }

// The row that changes nothing must stay first, because the test recognises it by its position.
// Any other row has to leave the scene different from the one the test builds, or the expected
// single step would not be recorded.
const SceneEdit kSceneEdits[] = {
    {"Nothing", [](Engine&) {}},
    {"GizmoMove", [](Engine& e) { pose(e, "Vide").position.x += 0.5f; }},
    {"Rotation", [](Engine& e) { pose(e, "Cube 3").rotation = {0, 0.6f, 0, 0.8f}; }},
    {"InspectorScale", [](Engine& e) { pose(e, "Vide").scale.y = 2.0f; }},
    {"RenameSameLength", [](Engine& e) { e.world.get<NameComponent>(named(e, "Vide")).name = "Vidf"; }},
    {"Reparent", [](Engine& e) { e.world.setParent(named(e, "Cube"), named(e, "Vide")); }},
    {"ComponentAdd", [](Engine& e) { e.world.add<PointLightComponent>(named(e, "Vide")); }},
    {"ComponentRemove", [](Engine& e) { e.world.remove<MeshRendererComponent>(named(e, "Cube")); }},
    // To the value another entity holds already.
    {"MeshRendererFlag", [](Engine& e) { e.world.get<MeshRendererComponent>(named(e, "Cube 3")).castShadows = false; }},
    {"OtherMesh", [](Engine& e) { e.world.get<MeshRendererComponent>(named(e, "Cube")).mesh = e.primitiveMeshes[1]; }},
    {"LightField", [](Engine& e) { e.world.get<PointLightComponent>(named(e, "Lampe")).intensity = 3.0f; }},
    {"MaterialField", [](Engine& e) { e.renderer->getMaterial(e.defaultMaterial)->roughness = 0.25f; }},
    {"Environment", [](Engine& e) { e.renderSettings.fogDensity = 0.5f; }},
    {"NavigationSettings", [](Engine& e) { e.navigation->settings.agentRadius = 1.25f; }},
    {"Create", [](Engine& e) { e.world.create("Nouveau"); }},
    {"Delete", [](Engine& e) { e.world.destroy(named(e, "Lampe")); }},
    {"TerrainStroke",
     [](Engine& e) {
         TerrainBrush raise;
         raise.tool = TerrainTool::Raise;
         raise.strength = 2;
         e.world.get<TerrainComponent>(named(e, "Sol")).applyBrush({8, 0, 8}, raise, 1.0f);
     }},
};

class UndoEdits : public Undo, public ::testing::WithParamInterface<SceneEdit> {};

// The edit is applied between two frames of a held button, then the button is released. The
// snapshot taken before the press is the reference for both the recorded entry and the scene after
// the undo.
TEST_P(UndoEdits, EachKindHeldUnderAPressIsOneStepBackToTheSameScene) {
    const SceneEdit& edit = GetParam();
    for (const char* name : {"Cube", "Cube 2", "Cube 3"}) {
        MeshRendererComponent& mr = world().add<MeshRendererComponent>(world().create(name, {1, 0, 0}));
        mr.mesh = engine().primitiveMeshes[0];
        mr.material = engine().defaultMaterial;
        // Only Cube 2 starts without shadows. MeshRendererFlag later gives Cube 3 the same false,
        // an edit that brings no new value into the scene and must still be seen as a change.
        mr.castShadows = std::string(name) != "Cube 2";
    }
    world().create("Vide", {0, 2, 0});
    world().add<PointLightComponent>(world().create("Lampe"));
    TerrainComponent& ground = world().add<TerrainComponent>(world().create("Sol"));
    ground.size = 16;
    ground.resolution = 32;
    // The heights must exist before the idle frames take their snapshot: if they appeared later,
    // the grid would count as a change and the Nothing row would record a step.
    engine().terrain->update(world());
    ASSERT_TRUE(world().get<TerrainComponent>(world().find("Sol")).hasHeights());
    // The MaterialField, Environment and NavigationSettings rows edit objects held by the engine
    // rather than by the world. These copies are written back at the end, whatever the undo
    // restored.
    const Material kept = *engine().renderer->getMaterial(engine().defaultMaterial);
    const RenderSettings settings = engine().renderSettings;
    const NavSettings navigation = engine().navigation->settings;

    ImVec2 at{};
    bool held = false;
    // The button's result is ignored: it only provides something to hold, while the edit comes
    // from outside the window.
    auto window = [&] { buttonWindow("Modification", "Tenir", at, &held); };
    pointAt(window, at);
    ASSERT_FALSE(editor().knownSnapshot.empty()) << "an idle frame keeps the scene's snapshot";
    const EditorUndoSnapshot before = editor().takeSnapshot();
    input().mouseButtons[0] = 1;
    frame(window);
    ASSERT_TRUE(held);
    ASSERT_TRUE(editor().pendingEdit);
    // The press frame has already run trackUndo() on the unchanged scene, so this change falls
    // inside the pending interaction and belongs to its step.
    edit.apply(engine());
    frame(window);
    input().mouseButtons[0] = 0;
    frame(window);
    frame(window);

    // True for all rows but the first, whose function is the one that does nothing.
    const bool changed = edit.apply != kSceneEdits[0].apply;
    ASSERT_EQ(editor().undoStack.size(), changed ? 1u : 0u);
    if (changed) {
        EXPECT_EQ(editor().undoStack.back().scene, before.scene);
        ASSERT_TRUE(editor().undo());
    }
    // Taken for the Nothing row as well, where no undo ran: holding and releasing a button must
    // leave the scene's text and grids alone.
    const EditorUndoSnapshot after = editor().takeSnapshot();
    EXPECT_EQ(after.scene, before.scene);
    // A snapshot keeps terrain grids apart from the scene text, so equal texts alone would not
    // prove that a terrain stroke was taken back.
    EXPECT_TRUE(sameTerrainGrids(after.terrains, before.terrains));

    *engine().renderer->getMaterial(engine().defaultMaterial) = kept;
    engine().renderSettings = settings;
    engine().navigation->settings = navigation;
}

INSTANTIATE_TEST_SUITE_P(Table, UndoEdits, ::testing::ValuesIn(kSceneEdits),
                         [](const auto& row) { return std::string(row.param.name); });

// A command run by a widget records its own step: the widget's interaction,
// which saw the same change, adds none.
TEST_F(Undo, ACommandFromAButtonIsOneStep) {
    const Entity e = world().create("Cube", {1, 0, 0});
    ImVec2 at{};
    auto window = [&] {
        // ImGui reports a click on the release, not on the press. The command therefore runs in
        // the same frame in which trackUndo() sees the interaction end, which is where a second
        // step could slip in.
        if (buttonWindow("Commande", "Pousser", at)) {
            // pushUndo() stores the scene as it stands, so it must come before the change: here it
            // keeps x = 1, and the undo returns to it from 2.
            editor().pushUndo();
            x(e) += 1;
        }
    };
    pointAt(window, at);
    input().mouseButtons[0] = 1;
    frame(window);
    frame(window);
    input().mouseButtons[0] = 0;
    frame(window);
    frame(window);
    ASSERT_EQ(x(e), 2.0f) << "the button ran its command";
    EXPECT_EQ(editor().undoStack.size(), 1u);
    ASSERT_TRUE(editor().undo());
    EXPECT_EQ(x(world().find("Cube")), 1.0f);
    // The stack is empty after one undo, so the widget's interaction left no entry of its own.
    EXPECT_FALSE(editor().undo());
}

TEST_F(Undo, KeepsTheLastSixtyFourStepsAndANewEditEmptiesRedo) {
    const Entity e = world().create("Cube");
    for (int i = 0; i < 70; ++i) {
        // Push number i, counted from 0, stores the scene with x = i, before x becomes i + 1. Of
        // pushes 0 to 69 the last 64 remain, 6 to 69, so undoing them all ends at x = 6.
        editor().pushUndo();
        x(e) = float(i + 1);
    }
    EXPECT_EQ(editor().undoStack.size(), 64u);
    int undone = 0;
    while (editor().undo()) ++undone;
    EXPECT_EQ(undone, 64);
    EXPECT_EQ(x(world().find("Cube")), 6.0f) << "the six oldest steps were dropped";
    EXPECT_EQ(editor().redoStack.size(), 64u);

    // Each undo put the scene it left on the redo stack. The last one went from 7 to 6, so the
    // first redo gives 7.
    ASSERT_TRUE(editor().redo());
    EXPECT_EQ(x(world().find("Cube")), 7.0f);
    EXPECT_EQ(editor().statusText, "Rétabli");
    // The scene has not changed here: the push alone is enough to drop the redo entries.
    editor().pushUndo();
    EXPECT_TRUE(editor().redoStack.empty()) << "a new edit after an undo ends the redo branch";
    EXPECT_FALSE(editor().redo());
}

TEST_F(Undo, KeepsTheCameraWholeAndFollowsTheSelectionByUid) {
    const Entity first = world().create("Premier");
    const Entity chosen = world().create("Choisi", {0, 1, 0});
    const uint64_t uid = world().uid(chosen);
    // The selection must be set before the push, because the snapshot records it and the undo
    // selects from that record.
    editor().selected = chosen;
    editor().pushUndo();
    world().destroy(first);
    world().get<NameComponent>(chosen).name = "Renommé";
    // The camera is moved after the snapshot, and the undo must leave it there: going back a step
    // restores the scene, not the point of view.
    FlyCamera moved;
    moved.position = {3, 4, 5};
    moved.yaw = 0.7f;
    moved.pitch = -0.3f;
    moved.speed = 42;
    moved.fov = 0.9f;
    moved.near = 0.2f;
    engine().camera = moved;

    ASSERT_TRUE(editor().undo());
    EXPECT_EQ(editor().statusText, "Annulé");
    EXPECT_FLOAT_EQ(editor().statusTime, 1.5f);
    const FlyCamera& now = engine().camera;
    EXPECT_EQ(now.position, moved.position);
    EXPECT_EQ(now.yaw, moved.yaw);
    EXPECT_EQ(now.pitch, moved.pitch);
    EXPECT_EQ(now.speed, moved.speed);
    EXPECT_EQ(now.fov, moved.fov);
    EXPECT_EQ(now.near, moved.near);
    ASSERT_TRUE(world().alive(editor().selected));
    // The uid survives the restore while the entity handle may not, which is why the selection is
    // checked through it.
    EXPECT_EQ(world().uid(editor().selected), uid);
    EXPECT_STREQ(world().name(editor().selected), "Choisi");
    EXPECT_NE(world().find("Premier"), Entity::kNone);
}

TEST_F(Undo, NothingWhilePlayingAndOpeningASceneClearsTheHistory) {
    const Entity e = world().create("Cube");
    editor().pushUndo();
    x(e) = 2;
    editor().pushUndo();
    // Two pushes and one undo leave one entry on each stack, so the refusals below cannot be
    // explained by an empty stack.
    ASSERT_TRUE(editor().undo());
    editor().statusText.clear();

    engine().startPlay(false);
    ASSERT_TRUE(engine().playing);
    editor().pushUndo();
    EXPECT_FALSE(editor().undo());
    EXPECT_FALSE(editor().redo());
    EXPECT_EQ(editor().statusText, "") << "no status while playing";
    EXPECT_EQ(editor().undoStack.size(), 1u);
    EXPECT_EQ(editor().redoStack.size(), 1u);
    // Set by hand to stand for an interaction that was under way when play began; trackUndo() has
    // to drop it.
    editor().pendingEdit = true;
    editor().trackUndo();
    EXPECT_FALSE(editor().pendingEdit);
    engine().stopPlay();

    const fs::path scene = root() / "ouverte.zvscene";
    ASSERT_TRUE(engine().saveSceneAs(scene));
    // A selection and a pending edit are put in place so that opening the scene has something to
    // clear besides the two stacks.
    editor().selected = world().find("Cube");
    editor().pendingEdit = true;
    ASSERT_TRUE(engine().openScene(scene));
    EXPECT_TRUE(editor().undoStack.empty());
    EXPECT_TRUE(editor().redoStack.empty());
    EXPECT_FALSE(editor().pendingEdit);
    EXPECT_EQ(editor().selected, Entity::kNone);
}

TEST_F(Undo, UndoGivesBackTheSceneAsItWouldBeSaved) {
    const Entity cube = world().create("Cube", {0, 0.5f, 0});
    MeshRendererComponent& mr = world().add<MeshRendererComponent>(cube);
    mr.mesh = engine().primitiveMeshes[0];
    mr.material = engine().defaultMaterial;
    const Entity child = world().create("Enfant", {0, 1, 0});
    world().setParent(child, cube);
    const fs::path before = root() / "avant.zvscene", after = root() / "apres.zvscene";
    ASSERT_TRUE(engine().saveSceneAs(before));
    editor().selected = cube;
    // Duplicating and deleting each record their own step, without a pushUndo() here, hence the
    // two undos below.
    editor().duplicateSelection(cube);
    editor().selected = world().find("Enfant");
    editor().deleteSelection();
    ASSERT_TRUE(editor().undo());
    ASSERT_TRUE(editor().undo());
    ASSERT_TRUE(engine().saveSceneAs(after));
    // Comparing the files byte for byte covers uids, parent links and the order of entities, as
    // far as the saved text holds them.
    EXPECT_EQ(readFileToString(after), readFileToString(before));
}

TEST_F(Undo, ANameWithInvalidUtf8SnapshotsAndRestores) {
    const Entity e = world().create("Porte \xC3");  // a cut two-byte sequence, as a truncated import leaves it
    editor().selected = e;
    EXPECT_NO_THROW(editor().pushUndo());
    world().get<NameComponent>(e).name = "Autre";
    // The original bytes do not come back: the name had 7 bytes, and its last one is replaced by
    // the 3 bytes of U+FFFD, which makes 9.
    ASSERT_TRUE(editor().undo());
    ASSERT_TRUE(world().alive(editor().selected));
    EXPECT_STREQ(world().name(editor().selected), "Porte \xEF\xBF\xBD") << "the bad byte became U+FFFD";
}

// A stored entry that cannot be loaded, as the top of the undo or the redo stack.
struct BadEntry {
    const char* name;
    const char* text;
    bool redo;
};

class UndoBadEntries : public Undo, public ::testing::WithParamInterface<BadEntry> {};

// Damages the entry that the next undo or redo would load and checks that the failed call changes
// nothing: the entry stays on its stack and the live scene, selection and terrain are kept.
TEST_P(UndoBadEntries, LeaveSceneAndStacksAsTheyWere) {
    const Entity e = world().create("Cube");
    const Entity ground = world().create("Sol");
    // resetFlat() gives the terrain its heights at once, so there is a grid that a half-done
    // restore could lose.
    world().add<TerrainComponent>(ground).resetFlat();
    editor().selected = e;
    editor().pushUndo();
    x(e) = 2;
    editor().pushUndo();
    x(e) = 3;
    // The pushes stored x = 0 and x = 2, and x was 3 when this undo ran. The scene is now at 2,
    // with the entry for 0 left to undo and the one for 3 left to redo.
    ASSERT_TRUE(editor().undo());
    const Entity live = world().find("Cube");
    editor().selected = live;
    // Bound by reference, so the entry is damaged in the editor's own stack; back() is the one the
    // next call takes.
    std::vector<EditorUndoSnapshot>& damaged = GetParam().redo ? editor().redoStack : editor().undoStack;
    damaged.back().scene = GetParam().text;
    // Copied after the damage: for the undo rows the expected text is the broken one, which must
    // still be there after the refusal.
    const std::vector<std::string> undoTexts = {editor().undoStack[0].scene};
    const std::string redoText = editor().redoStack[0].scene;
    editor().statusText.clear();
    // Only what is logged from here on is counted, so that earlier errors do not blur the check
    // for exactly one.
    const size_t logStart = logged().size();

    EXPECT_FALSE(GetParam().redo ? editor().redo() : editor().undo());
    EXPECT_EQ(count(logged().substr(logStart), "ERREUR"), 1u) << logged();
    ASSERT_EQ(editor().undoStack.size(), 1u);
    ASSERT_EQ(editor().redoStack.size(), 1u);
    EXPECT_EQ(editor().undoStack[0].scene, undoTexts[0]);
    EXPECT_EQ(editor().redoStack[0].scene, redoText);
    EXPECT_TRUE(world().alive(live));
    EXPECT_EQ(x(live), 2.0f);
    EXPECT_EQ(editor().selected, live);
    EXPECT_TRUE(world().get<TerrainComponent>(world().find("Sol")).hasHeights()) << "the terrain keeps its grid";
    EXPECT_EQ(editor().statusText, "");
}

INSTANTIATE_TEST_SUITE_P(Table, UndoBadEntries,
                         ::testing::Values(BadEntry{"UnparsableUndo", "{\"format\":", false},
                                           BadEntry{"NotASceneUndo", "{\"format\":\"autre\"}", false},
                                           BadEntry{"UnparsableRedo", "[1,", true},
                                           BadEntry{"NotASceneRedo", "{\"entities\":3}", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Every file under a folder with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    // Keys are paths relative to the folder. A missing folder gives an empty map, the same as a
    // folder without files, and so counts as nothing written.
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files[item.path().lexically_relative(folder).string()] = readFileToString(item.path());
    return files;
}

std::vector<float> heightsInFile(const fs::path& root, const TerrainComponent& t) {
    const std::string bytes = readFileToString(resolveTerrainPath(root, t.file));
    // The file is decoded into a component of its own, so the result shows what is on disk and the
    // live terrain is not touched. A file that does not decode gives an empty list.
    TerrainComponent read;
    if (decodeTerrainFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read) != TerrainFileStatus::Ok)
        return {};
    return read.heights;
}

TEST_F(Undo, TerrainGridsStayInMemoryAndComeBack) {
    const fs::path terrainFolder = root() / "terrains";
    // Grids left by an earlier run would otherwise be taken for files written by the snapshot.
    fs::remove_all(terrainFolder);
    const Entity e = world().create("Terrain");
    TerrainComponent& fresh = world().add<TerrainComponent>(e);
    fresh.size = 32;
    fresh.resolution = 64;
    engine().terrain->update(world());
    ASSERT_TRUE(world().get<TerrainComponent>(e).hasHeights());

    // A terrain never saved: a snapshot neither names nor writes its file.
    editor().pushUndo();
    EXPECT_TRUE(world().get<TerrainComponent>(e).file.empty());
    EXPECT_TRUE(filesUnder(terrainFolder).empty());

    TerrainBrush raise;
    raise.tool = TerrainTool::Raise;
    raise.strength = 2;
    world().get<TerrainComponent>(e).applyBrush({16, 0, 16}, raise, 1.0f);
    const fs::path scene = root() / "terrain.zvscene";
    ASSERT_TRUE(engine().saveSceneAs(scene));
    // The heights, the terrain files and the scene file are copied right after the save, as
    // references for what the undo must bring back and what it must not rewrite.
    const std::vector<float> raised = world().get<TerrainComponent>(e).heights;
    const auto saved = filesUnder(terrainFolder);
    const std::string savedScene = readFileToString(scene);
    ASSERT_FALSE(filesUnder(terrainFolder).empty()) << "the save wrote the grid";

    editor().pushUndo();
    TerrainBrush flatten;
    flatten.tool = TerrainTool::Flatten;
    // The brush reaches over the whole ground from any point on it: the diagonal of a 32 by 32
    // square is about 45, less than 64.
    flatten.radius = 64;
    flatten.strength = 100;
    flatten.height = 0;
    world().get<TerrainComponent>(e).applyBrush({16, 0, 16}, flatten, 1.0f);
    engine().terrain->update(world());
    ASSERT_NE(world().get<TerrainComponent>(e).heights, raised);
    editor().pushUndo();  // unchanged since: shares the grid
    ASSERT_EQ(editor().undoStack.size(), 3u);
    ASSERT_EQ(editor().undoStack[2].terrains.size(), 1u);
    // The entries now hold the unsaved, the raised and the flattened ground, in that order; an
    // edit between two pushes must give the later one a grid object of its own.
    EXPECT_NE(editor().undoStack[1].terrains[0].grid, editor().undoStack[2].terrains[0].grid);
    // The pointers are compared, not the heights: given the last entry's grid, a capture of an
    // unchanged terrain must hand back that same object instead of an equal copy.
    EXPECT_EQ(editor().undoStack[2].terrains[0].grid.get(),
              captureTerrainGrids(world(), {editor().undoStack[2].terrains[0].grid})[0].grid.get());

    // The first undo loads the newest entry, which is as flat as the current ground; the second
    // brings back the raised one.
    ASSERT_TRUE(editor().undo());
    ASSERT_TRUE(editor().undo());
    const Entity back = world().find("Terrain");
    ASSERT_NE(back, Entity::kNone);
    engine().terrain->update(world());
    EXPECT_EQ(world().get<TerrainComponent>(back).heights, raised);
    EXPECT_EQ(filesUnder(terrainFolder), saved) << "snapshots and undo wrote nothing to disk";
    EXPECT_EQ(readFileToString(scene), savedScene);

    // A save between the edit and its undo wrote the flat grid: the raised one
    // brought back must be written by the next save.
    ASSERT_TRUE(editor().redo());
    ASSERT_TRUE(engine().saveSceneAs(scene));
    const Entity flat = world().find("Terrain");
    EXPECT_NE(heightsInFile(root(), world().get<TerrainComponent>(flat)), raised);
    ASSERT_TRUE(editor().undo());
    const Entity again = world().find("Terrain");
    // The file now holds the flat grid while memory holds the raised one. Without this flag the
    // next save could take the terrain for unchanged and leave the flat grid on disk.
    EXPECT_TRUE(world().get<TerrainComponent>(again).modified);
    ASSERT_TRUE(engine().saveSceneAs(scene));
    EXPECT_EQ(heightsInFile(root(), world().get<TerrainComponent>(again)), raised);
}

}  // namespace
}  // namespace zv

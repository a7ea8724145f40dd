// The tool window rows, the feature rows of the add popup and the physics
// overlay over a headless Engine.
#include <imgui.h>

#include <string>
#include <vector>

#include "ecs/AudioComponents.h"
#include "ecs/GameplayComponents.h"
#include "ecs/NetworkComponent.h"
#include "ecs/PhysicsComponents.h"
#include "ecs/RenderComponents.h"
#include "ecs/UiComponents.h"
#include "editor/Editor.h"
#include "editor/panels/MenuItems.h"
#include "editor/tools/PhysicsOverlay.h"
#include "render/CameraView.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

// Records the rows and chooses the one named, once.
class Rows final : public MenuDrawer {
public:
    // Label of the row to report as clicked. Left empty it matches no labelled row, so the pass
    // only records what is drawn.
    std::string choose;
    std::vector<std::pair<std::string, bool>> drawn;  // label, checked
    // Stands in for a click: returning true tells the menu code that the row was chosen. The check
    // mark is recorded before that, so a pass that chooses a row holds its mark from before the
    // choice, and a second pass is needed to read the new one.
    bool item(const MenuItem& item, bool, bool checked) override {
        drawn.emplace_back(item.label, checked);
        if (choose != item.label) return false;
        // Cleared on the first match, so a later row with the same label, even in a second list
        // run with the same drawer, is not chosen too.
        choose.clear();
        return true;
    }
    // A separator takes a place in drawn like a row, so tests can check where it falls, and a list
    // with an extra one fails a size check.
    void separator(const MenuItem&) override { drawn.emplace_back("——", false); }
    // Every submenu counts as open, so its rows are walked and land in drawn in one flat sequence.
    bool beginSubmenu(const MenuItem&) override { return true; }
    void endSubmenu() override {}
    // Gives the mark of the first row with this label. A missing row also reads as unchecked, so a
    // false result alone does not prove that the row was drawn.
    bool checked(const std::string& label) const {
        for (const auto& [text, on] : drawn)
            if (text == label) return on;
        return false;
    }
    bool shown(const std::string& label) const {
        for (const auto& row : drawn)
            if (row.first == label) return true;
        return false;
    }
};

class MenuItems : public test::EngineFixture {
public:
    Editor& editor() { return *engine().editor; }
    // Each test starts with an empty history and every flag in kEditorFlags closed. The flags in
    // kToolFlags go back to their defaults with the new UiEditorState.
    void SetUp() override {
        EngineFixture::SetUp();
        editor().clearHistory();
        editor().uiEditor = std::make_unique<UiEditorState>();
        for (bool Editor::*flag : kEditorFlags) editor().*flag = false;
    }
    // The query set by the physics test captures a local counter by reference. Dropping it here
    // keeps it from being called once that counter is gone.
    void TearDown() override {
        editor().clearHistory();
        editor().uiEditor = std::make_unique<UiEditorState>();
        editor().physicsBoundsQuery = {};
    }
    // Every open flag the rows own, as one list to compare.
    std::vector<bool> flags() {
        // The order is fixed: indices 0 to 4 are kEditorFlags and 5 to 9 are kToolFlags. The test
        // table refers to flags by these indices, so reordering either array means renumbering the
        // table.
        std::vector<bool> out;
        for (bool Editor::*flag : kEditorFlags) out.push_back(editor().*flag);
        for (bool UiEditorState::*flag : kToolFlags) out.push_back((*editor().uiEditor).*flag);
        return out;
    }
    // One pass over a menu with a context made for that pass. An empty choose only reads the rows,
    // otherwise the named row is also carried out.
    Rows run(std::span<const MenuItem> items, const std::string& choose) {
        Rows rows;
        rows.choose = choose;
        MenuContext context = makeMenuContext(editor(), engine());
        runMenu(items, context, rows);
        return rows;
    }
    // Runs the base rows and then the feature rows into one drawer, so drawn holds both lists in
    // sequence and choose may name a row of either.
    Rows offer(Entity e, const std::string& choose) {
        Rows rows;
        rows.choose = choose;
        MenuContext context = makeMenuContext(editor(), engine());
        runAddComponentItems(addComponentItems(), context, e, rows);
        runAddComponentItems(addFeatureComponentItems(), context, e, rows);
        return rows;
    }
    static constexpr bool Editor::*kEditorFlags[] = {&Editor::showTranslations, &Editor::showNavigation,
                                                     &Editor::showMultiplayer, &Editor::showScriptDebugger,
                                                     &Editor::showLuaConsole};
    static constexpr bool UiEditorState::*kToolFlags[] = {&UiEditorState::open, &UiEditorState::showCollisionLayers,
                                                          &UiEditorState::showPhysicsBodies, &UiEditorState::showDialogues,
                                                          &UiEditorState::showAchievements};
};

TEST_F(MenuItems, EachToolRowTogglesExactlyItsFlagAndShowsItsCheckMark) {
    struct Case {
        bool tools;  // in the first group, else after the separator
        const char* label;
        size_t flag;  // index in flags()
    };
    // An index in the second group is 5 plus the place in kToolFlags: showDialogues is at place 3
    // there, so its row has 8.
    const Case cases[] = {
        {true, "Langues et traductions…", 0},        {true, "Navigation des personnages…", 1},
        {true, "Multijoueur…", 2},                   {true, "Débogueur de scripts…", 3},
        {true, "Console Lua…", 4},                   {false, "Interface du jeu (HUD, menus)…", 5},
        {false, "Couches de collision…", 6},         {false, "Afficher les corps physiques", 7},
        {false, "Dialogues…", 8},                    {false, "Succès du jeu…", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto items = c.tools ? toolsMenuItems() : featureMenuItems();
        // The whole list is compared, not just the one flag, so a row that also changed a
        // neighbour's flag would fail.
        std::vector<bool> want = flags();
        EXPECT_FALSE(run(items, "").checked(c.label));
        run(items, c.label);
        want[c.flag] = true;
        EXPECT_EQ(flags(), want);
        EXPECT_TRUE(run(items, "").checked(c.label));
        run(items, c.label);
        want[c.flag] = false;
        EXPECT_EQ(flags(), want) << "chosen again, closed";
    }
    EXPECT_EQ(run(featureMenuItems(), "").drawn.front().first, "——");
}

TEST_F(MenuItems, AddRowsAreOfferedWhileTheComponentIsAbsentAndAddItInOneUndoStep) {
    struct Case {
        const char* label;
        // The component type has to be named at compile time, so each case carries a lambda
        // without captures, which converts to this plain function pointer.
        bool (*present)(World&, Entity);
    };
    const Case cases[] = {
        {"Agent de navigation", [](World& w, Entity e) { return w.has<NavAgentComponent>(e); }},
        {"Réseau (multijoueur)", [](World& w, Entity e) { return w.has<NetworkComponent>(e); }},
        {"Sonde de reflets", [](World& w, Entity e) { return w.has<ReflectionProbeComponent>(e); }},
        {"Interface au-dessus de l'objet", [](World& w, Entity e) { return w.has<UiWorldComponent>(e); }},
        {"Écran d'interface (HUD)", [](World& w, Entity e) { return w.has<UiScreenComponent>(e); }},
        {"Zone de réverbération", [](World& w, Entity e) { return w.has<ReverbZoneComponent>(e); }},
        {"IA (cerveau)", [](World& w, Entity e) { return w.has<AiBrainComponent>(e); }},
        {"Cible pour l'IA", [](World& w, Entity e) { return w.has<AiTargetComponent>(e); }},
        {"Zone de streaming", [](World& w, Entity e) { return w.has<StreamingVolumeComponent>(e); }},
        {"Articulation", [](World& w, Entity e) { return w.has<JointComponent>(e); }},
        {"Véhicule (4 roues)", [](World& w, Entity e) { return w.has<VehicleComponent>(e); }},
        {"Poupée de chiffon", [](World& w, Entity e) { return w.has<RagdollComponent>(e); }},
        {"Décalcomanie", [](World& w, Entity e) { return w.has<DecalComponent>(e); }},
    };
    World& world = engine().world;
    const Entity e = world.create("Boîte");
    // The popup's order, every row while nothing is present.
    const Rows first = offer(e, "");
    // Fatal on a mismatch, because the loop below indexes drawn by the places in cases.
    ASSERT_EQ(first.drawn.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(first.drawn[i].first, cases[i].label);
    // The components stay on the entity from one case to the next, so the offer shrinks from 13
    // rows to none, which the check after the loop relies on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken before the choice, so the check below measures this addition alone: a row that
        // pushed two steps, or none, would fail.
        const size_t steps = editor().undoStack.size();
        offer(e, c.label);
        EXPECT_TRUE(c.present(world, e));
        EXPECT_EQ(editor().undoStack.size(), steps + 1);
        EXPECT_FALSE(offer(e, "").shown(c.label)) << "not offered twice";
    }
    EXPECT_TRUE(offer(e, "").drawn.empty());
    const DecalComponent& decal = world.get<DecalComponent>(e);
    EXPECT_FLOAT_EQ(decal.angleFade, 0.2f);
    EXPECT_FLOAT_EQ(decal.lifetime, 0.0f);
    ASSERT_NE(decal.material, engine().defaultMaterial) << "a material of its own";
    const Material* material = engine().renderer->getMaterial(decal.material);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->name, "Décalcomanie");
    // One step back removes the last one only.
    ASSERT_TRUE(editor().undo());
    // Looked up by name, so the checks do not depend on the old handle surviving the undo.
    const Entity again = world.find("Boîte");
    EXPECT_FALSE(world.has<DecalComponent>(again));
    EXPECT_TRUE(world.has<RagdollComponent>(again));
}

// A camera at the origin looking down -Z, 90° vertical field, square 200 x 200 screen.
OverlayView testView() {
    // With a 90° field the half height of the view equals the depth, so a point (x, y, -d) lands
    // at pixel (100 + 100x/d, 100 - 100y/d).
    const CameraView camera = makePerspectiveView({0, 0, 0}, Quat{}, 1.5707964f, 0.1f, 1.0f);
    return {camera.projection * camera.view, 200, 200};
}

TEST(PhysicsOverlay, SegmentsWithAnEndBehindTheEyeAreDroppedWhole) {
    const OverlayView view = testView();
    struct Case {
        // The colour serves as the line's identity: 1 to 5 here, read back from the segments to
        // tell which lines came through and in what order.
        DebugLine line;
        bool drawn;
    };
    const Case cases[] = {
        {{{-1, 0, -5}, {1, 0, -5}, 1}, true},
        {{{0, 0, -5}, {0, 0, 5}, 2}, false},     // far end behind the eye
        {{{0, 0, 3}, {0, 0, -5}, 3}, false},     // near end behind
        {{{0, 0, -0.02f}, {0, 0, -5}, 4}, false},  // w <= 0.05 in front, still dropped
        {{{0, 1, -2}, {0, -1, -2}, 5}, true},
    };
    std::vector<DebugLine> lines;
    for (const Case& c : cases) lines.push_back(c.line);
    std::vector<OverlaySegment> out;
    projectBounds(view, lines, out);
    std::vector<uint32_t> got, want;
    for (const OverlaySegment& s : out) got.push_back(s.colour);
    for (const Case& c : cases)
        if (c.drawn) want.push_back(c.line.colour);
    EXPECT_EQ(got, want);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out[0].x0, 80, 0.01f);  // (-1, 0, -5): tan 45° = 1 → x = (-0.2 × 0.5 + 0.5) × 200
    EXPECT_NEAR(out[0].y0, 100, 0.01f);
    EXPECT_NEAR(out[1].y0, 50, 0.01f);  // up is up the screen
}

TEST(PhysicsOverlay, JointAnchorsTakeTheirEntitysWorldOrStandAsWorldPoints) {
    World world;
    const Entity moved = world.create("Porte", {2, 0, -10});
    // Local to the entity: (2, 0, -10) plus (-2, 0, 0) is (0, 0, -10), the centre of the screen.
    // Read as a world point it would lie beside the eye at depth 0.
    world.add<JointComponent>(moved).anchor = {-2, 0, 0};
    world.updateTransforms();
    // Made after the update: no world transform yet, the anchor is a world point.
    const Entity loose = world.create("Libre", {50, 0, 0});
    JointComponent& broken = world.add<JointComponent>(loose);
    // Added to the entity's position it would be (50, 0, -4), at x = 1350 far off the screen. Only
    // as a world point does it land at x = 100.
    broken.anchor = {0, 0, -4};
    broken.broken = true;
    world.remove<WorldTransformComponent>(loose);
    std::vector<OverlayDot> dots;
    drawJointAnchors(world, testView(), dots);
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_NEAR(dots[0].x, 100, 0.01f);
    EXPECT_NEAR(dots[0].y, 100, 0.01f);
    EXPECT_EQ(dots[0].colour, IM_COL32(255, 208, 64, 255));
    EXPECT_NEAR(dots[1].x, 100, 0.01f);
    // The colour follows the broken flag: yellow for the intact joint above, red for this one.
    EXPECT_EQ(dots[1].colour, IM_COL32(255, 64, 64, 255));
}

TEST_F(MenuItems, ThePhysicsQueryRunsOnlyWhileTheDisplayIsOn) {
    int queries = 0;
    editor().physicsBoundsQuery = [&](std::vector<DebugLine>& out) {
        ++queries;
        out.push_back({{0, 0, 0}, {1, 1, 1}, 0xFFFFFFFF});
    };
    // Off, on and off again, so the last turn shows that the query stops once the display is
    // closed.
    for (const bool on : {false, true, false}) {
        editor().uiEditor->showPhysicsBodies = on;
        const int before = queries;
        // The tool windows are drawn between beginFrame and endFrame, and the count is compared
        // over that whole frame.
        editor().beginFrame();
        editor().drawToolWindows();
        editor().endFrame();
        EXPECT_EQ(queries - before, on ? 1 : 0) << on;
    }
}

}  // namespace
}  // namespace zv

// The physics sections and the collision layers window over a headless GUI,
// a bare world and a physics world beside it, driven by synthetic input and
// read back from the texts they drew.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "core/CollisionLayers.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "editor/inspector/PhysicsSections.h"
#include "editor/panels/CollisionLayersWindow.h"
#include "physics/Physics.h"
#include "RowsGui.h"
#include "TableColumns.h"

namespace zv {
namespace {

using test::centre;
using test::Gui;
using test::kFontFile;
using test::lastItem;

constexpr float kStep = 1.0f / 60.0f;

// Shared ground for the tests: each one fills the world, wraps a section in a callable through
// bare() or section(), and hands that same callable to every gui call. The helpers find their
// click points in the texts of the last frame, so a frame must have been drawn before any of them
// is used. A test then checks both the drawn texts and the components themselves.
class PhysicsSections : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but gtest still runs TearDown.
        ASSERT_TRUE(std::filesystem::is_regular_file(kFontFile)) << "fonts-dejavu-core (tools/setup.sh)";
        // The layer table is process-wide, so it is put back before and after each test; otherwise
        // an edited mask or name would leak into the next one.
        collisionLayers() = CollisionLayers{};
    }
    void TearDown() override { collisionLayers() = CollisionLayers{}; }

    // The frame's window holds a property table; sections open their own,
    // in a window as large as the display.
    static std::function<void()> bare(std::function<void()> draw) {
        // draw is copied into the callable, but whatever draw itself captured by reference must
        // outlive every frame. Begin and End calls have to balance: the table and window already
        // open are closed first, and a pair is opened again at the end for the frame to close.
        return [draw] {
            ImGui::EndTable();
            ImGui::End();
            // Position and size apply to the next Begin only, so they are set on each frame, right
            // before it.
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({800, 600});
            ImGui::Begin("Section", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            draw();
            ImGui::End();
            ImGui::Begin("Propriétés");
            ImGui::BeginTable("suite", 1);
        };
    }
    // What the last frame drew, for failure messages.
    std::string shown() const {
        std::string out;
        for (const Gui::Line& l : gui.lines()) out += l.text + "\n";
        return out;
    }
    // A check box in the value column of a feature table's row.
    void tick(const std::string& label, const std::function<void()>& rows) {
        const Gui::Line* line = gui.find(label);
        // ASSERT leaves this helper only, not the calling test, which goes on after the failure is
        // recorded.
        ASSERT_NE(line, nullptr) << label << "\n" << shown();
        // The point just inside the label tells which table is meant; 10 pixels right of its value
        // column's left edge falls on the box.
        gui.click({test::valueColumnLeft({line->x + 2, line->y + 6}) + 10, line->y + 6}, rows);
    }
    std::function<void()> section(SectionResult (*draw)(PhysicsSectionContext&, Entity), Entity e) {
        // The context is built anew on every frame, so a test can flip playing or liveMesh between
        // two frames and the same callable follows. The mesh lookup ignores the handle it is
        // given: liveMesh alone decides between the bounds and null.
        return bare([this, draw, e] {
            PhysicsSectionContext c{world, playing, &physics,
                                    [this](MeshHandle) -> const Aabb* { return liveMesh ? &meshBounds : nullptr; },
                                    [this] { ++undos; }};
            draw(c, e);
        });
    }
    // The value widget of a row: right of its label, in the second column.
    ImVec2 valueOf(const std::string& label, float x = 300) const {
        const Gui::Line* line = gui.find(label);
        // EXPECT rather than ASSERT, since ASSERT needs a void function. The fallback point lies
        // outside the display, where no widget can be hit.
        EXPECT_NE(line, nullptr) << label;
        return line ? ImVec2{x, line->y + 6} : ImVec2{-100, -100};
    }
    void clickText(const std::string& text, const std::function<void()>& rows) {
        // Choosing from a combo takes two calls: one on the text of its current value to open the
        // list, one on the entry.
        const Gui::Line* line = gui.find(text);
        ASSERT_NE(line, nullptr) << text;
        gui.click({line->x + 6, line->y + 6}, rows);
    }
    void step() {
        // Transforms first, so that physics does not step from positions older than the last edit.
        world.updateTransforms();
        physics.step(world, kStep);
    }
    Entity boxBody(const char* name, Vec3 at) {
        const Entity e = world.create(name, at);
        world.add<RigidBodyComponent>(e);
        world.add<ColliderComponent>(e);
        return e;
    }

    Gui gui;
    World world;
    Physics physics;
    bool playing = false;
    bool liveMesh = false;
    // Sections receive its address, so it lives in the fixture and not in the lookup.
    Aabb meshBounds{};
    int undos = 0;
};

// A row held down and dragged over 60 frames, the world stepping after each
// as the game does: while playing the body is built again from the edited
// values, one body per component; while stopped nothing is touched.
TEST_F(PhysicsSections, SixtyDraggedFramesRebuildOnlyWhilePlayingAndOnlyABody) {
    struct Case {
        const char* name;
        bool playing, withBody;
        const char* row;
        SectionResult (*section)(PhysicsSectionContext&, Entity);
        // Whether the dragged body must end up with another handle than it started with.
        bool rebuilt;
    } cases[] = {
        {"friction, playing", true, true, "Frottement", rigidBodySection, true},
        {"friction, stopped", false, true, "Frottement", rigidBodySection, false},
        {"radius, playing", true, true, "Rayon", colliderSection, true},
        {"collider without a body, playing", true, false, "Rayon", colliderSection, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all cases of the loop, so each starts from an empty world and
        // empty physics; the body count below is then its own.
        world.clear();
        physics.clear(world);
        playing = c.playing;
        // A bystander: its handle must survive the edits made to the other entity.
        const Entity floor = boxBody("Sol", {0, -0.5f, 20});
        world.get<RigidBodyComponent>(floor).type = 0;
        const Entity e = c.withBody ? boxBody("Caisse", {0, 0.5f, 0}) : world.create("Forme");
        if (!c.withBody) world.add<ColliderComponent>(e);
        // A shape with a radius, so that the collider section draws the "Rayon" row.
        world.get<ColliderComponent>(e).shape = 1;
        // The bodies must exist before their count and handles are read. The stopped case takes
        // this step too, and so has a body that can be seen to stay.
        step();
        const uint32_t bodies = physics.bodyCount();
        const uint32_t handle = c.withBody ? world.get<RigidBodyComponent>(e).body : kNoHandle;
        const uint32_t floorHandle = world.get<RigidBodyComponent>(floor).body;
        const auto rows = section(c.section, e);
        gui.show(rows);
        const ImVec2 from = valueOf(c.row, 200);
        gui.moveTo(from, rows);
        gui.button(true, rows);
        // The button stays down while the pointer goes 4 pixels further each frame: from x = 200
        // to 204 after the first and 440 after the last.
        for (int frame = 1; frame <= 60; ++frame) {
            gui.moveTo({from.x + 4.0f * float(frame), from.y}, rows);
            if (c.playing) step();
        }
        gui.button(false, rows);
        // Each rebuild must replace the old body; one left behind per frame would raise the count.
        EXPECT_EQ(physics.bodyCount(), bodies);
        EXPECT_EQ(world.get<RigidBodyComponent>(floor).body, floorHandle) << "other bodies stay";
        // Without a rigid body there is no handle or friction to compare, and the get below would
        // have no component to return.
        if (!c.withBody) continue;
        const RigidBodyComponent& rb = world.get<RigidBodyComponent>(e);
        const ColliderComponent& collider = world.get<ColliderComponent>(e);
        if (c.section == rigidBodySection) {
            EXPECT_GT(rb.friction, 0.6f) << "dragged to the right";
        } else {
            EXPECT_GT(collider.radius, 0.6f);
        }
        if (!c.rebuilt) {
            EXPECT_EQ(rb.body, handle);
            continue;
        }
        EXPECT_NE(rb.body, handle);
        // The component shows what was edited, this what the engine holds. No step follows the
        // button's release, so the values must have arrived during the drag.
        const std::optional<BodyInfo> info = physics.bodyInfo(world, e);
        ASSERT_TRUE(info);
        EXPECT_FLOAT_EQ(info->friction, rb.friction);
        EXPECT_FLOAT_EQ(info->radius, collider.radius);
    }
}

TEST_F(PhysicsSections, RowsShowTheirTextsAndFollowTheShapeChosenInTheSameFrame) {
    const Entity e = boxBody("Caisse", {0, 0.5f, 0});
    {
        SCOPED_TRACE("mass");
        const auto rows = section(rigidBodySection, e);
        gui.show(rows);
        EXPECT_TRUE(gui.drew("auto")) << "a mass of 0 is computed";
        EXPECT_FALSE(gui.drew("Vitesse 0.00 m/s")) << "live values only in play";
        world.get<RigidBodyComponent>(e).mass = 2.5f;
        gui.frame(rows);
        EXPECT_TRUE(gui.drew("2.5 kg"));
        // With type 0 the body does not fall during the step, so the speed reads exactly 0.00.
        world.get<RigidBodyComponent>(e).type = 0;  // stays where it is
        playing = true;
        step();
        gui.frame(rows);
        EXPECT_TRUE(gui.drew("Vitesse 0.00 m/s"));
        EXPECT_TRUE(gui.drew("Défaut")) << "the layer by its name\n" << shown();
    }
    {
        SCOPED_TRACE("character in play");
        CharacterControllerComponent& cc = world.add<CharacterControllerComponent>(e);
        // A length of 5: the square root of 9 + 16. The text must show this and not a single
        // component.
        cc.velocity = {3, 0, 4};
        cc.onGround = true;
        const auto rows = section(characterSection, e);
        gui.show(rows);
        EXPECT_TRUE(gui.drew("au sol · 5.0 m/s"));
        EXPECT_TRUE(gui.drew("50.0°")) << "the slope in degrees";
        cc.onGround = false;
        gui.frame(rows);
        EXPECT_TRUE(gui.drew("en l'air · 5.0 m/s"));
        // Back to stopped, as the next block uses the same entity and fixture.
        playing = false;
    }
    {
        SCOPED_TRACE("capsule to box");
        ColliderComponent& c = world.get<ColliderComponent>(e);
        c.shape = 2;
        c.radius = 0.3f;
        c.halfHeight = 0.7f;
        const auto rows = section(colliderSection, e);
        gui.show(rows);
        EXPECT_TRUE(gui.drew("Rayon"));
        EXPECT_TRUE(gui.drew("Demi-hauteur"));
        EXPECT_FALSE(gui.drew("Demi-taille"));
        // The first click opens the list at the current shape, the second picks the box. No extra
        // frame is drawn afterwards, so the rows must already have followed the choice.
        clickText("Capsule", rows);
        clickText("Boîte", rows);
        EXPECT_EQ(c.shape, 0);
        EXPECT_TRUE(gui.drew("Demi-taille"));
        EXPECT_FALSE(gui.drew("Rayon"));
        EXPECT_FALSE(gui.drew("Demi-hauteur"));
        // Compared exactly: hidden fields must not be written at all.
        EXPECT_EQ(c.radius, 0.3f) << "kept for a later change back";
        EXPECT_EQ(c.halfHeight, 0.7f);
    }
}

// A 2 x 1 x 4 box mesh centred at (0, 0.5, 0).
TEST_F(PhysicsSections, FitToMeshTakesTheMeshBoundsInOneUndoStepAndNeedsALiveMesh) {
    const Entity e = boxBody("Caisse", {0, 0.5f, 0});
    ColliderComponent& c = world.get<ColliderComponent>(e);
    c.shape = 2;
    c.halfHeight = 0.7f;
    // Half extents are half of max - min: (2, 1, 4) / 2 = (1, 0.5, 2). The offset is the middle,
    // (0, 0.5, 0), and the radius expected below equals the largest half extent, 2.
    meshBounds = {{-1, 0, -2}, {1, 1, 2}};
    const auto rows = section(colliderSection, e);
    liveMesh = true;
    // The lookup would give bounds here, so only the absent renderer can hide the button; the next
    // frame swaps the two conditions.
    gui.show(rows);
    EXPECT_FALSE(gui.drew("Ajuster au maillage")) << "no mesh renderer";
    world.add<MeshRendererComponent>(e);
    liveMesh = false;
    gui.frame(rows);
    EXPECT_FALSE(gui.drew("Ajuster au maillage")) << "its mesh is gone";
    liveMesh = true;
    gui.frame(rows);
    clickText("Ajuster au maillage", rows);
    // Several fields change with the click, yet the undo callback runs once.
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(c.halfExtents.x, 1.0f);
    EXPECT_EQ(c.halfExtents.y, 0.5f);
    EXPECT_EQ(c.halfExtents.z, 2.0f);
    EXPECT_EQ(c.offset.x, 0.0f);
    EXPECT_EQ(c.offset.y, 0.5f);
    EXPECT_EQ(c.offset.z, 0.0f);
    EXPECT_EQ(c.radius, 2.0f);
    EXPECT_EQ(c.shape, 2) << "the shape stays";
    EXPECT_EQ(c.halfHeight, 0.7f);
}

TEST_F(PhysicsSections, JointRowsShowAnglesInDegreesAndAnyEditBuildsItAgainUnbroken) {
    const Entity e = boxBody("Porte", {0, 1, 0});
    JointComponent& j = world.add<JointComponent>(e);
    j.type = 1;
    j.limits = true;
    // In radians: 1.7453293 × 180 / π = 100 degrees.
    j.min = -1.7453293f;
    j.max = 1.7453293f;
    const auto rows = bare([&] { jointSection(world, e); });
    gui.show(rows);
    EXPECT_TRUE(gui.drew("-100°"));
    EXPECT_TRUE(gui.drew("100°"));
    EXPECT_TRUE(gui.drew("jamais")) << "a break force of 0";
    EXPECT_TRUE(gui.drew("Axe"));
    EXPECT_FALSE(gui.drew("Il faut un corps rigide sur cet objet."));

    clickText("Charnière", rows);
    clickText("Glissière", rows);
    EXPECT_EQ(j.type, 2);
    EXPECT_TRUE(gui.drew("-1.75 m")) << "metres, the stored value as it is";
    EXPECT_TRUE(gui.drew("1.75 m"));
    // Changing the type changes only how the number is read: -1.7453293 was drawn as -100° and is
    // now -1.75 m, rounded for display.
    EXPECT_EQ(j.min, -1.7453293f);

    j.type = 3;
    gui.frame(rows);
    EXPECT_TRUE(gui.drew("rigide")) << "a spring of 0";
    EXPECT_FALSE(gui.drew("Axe"));
    EXPECT_FALSE(gui.drew("Moteur"));

    // A broken joint: the edit frame still shows it, the next does not.
    j.broken = true;
    // Nothing steps physics in this test, so the handle is never looked up; it only has to differ
    // from kNoHandle for the reset to be visible.
    j.constraint = 3;
    gui.frame(rows);
    EXPECT_TRUE(gui.drew("Cassée"));
    // Limits were switched on above, so this click turns them off. Any edit must clear both the
    // broken flag and the constraint handle.
    tick("Limites", rows);
    EXPECT_FALSE(j.limits);
    EXPECT_FALSE(j.broken);
    EXPECT_EQ(j.constraint, kNoHandle);
    gui.frame(rows);
    EXPECT_FALSE(gui.drew("Cassée"));

    world.remove<RigidBodyComponent>(e);
    gui.frame(rows);
    EXPECT_TRUE(gui.drew("Il faut un corps rigide sur cet objet."));
}

TEST_F(PhysicsSections, PickersOfferOtherBodiesAndDirectChildrenOnly) {
    {
        SCOPED_TRACE("body");
        const Entity self = boxBody("Moi", {});
        const Entity a = boxBody("Gond", {});
        world.create("Sans corps");
        const Entity b = boxBody("Cadre", {});
        Entity target = Entity::kNone;
        ImRect combo;
        const auto rows = [&] {
            propertyBodyEntity(world, "Relié à", self, &target);
            // Has to follow the property directly, while the combo is still the last item; its
            // rectangle is where the next click goes.
            combo = lastItem();
        };
        gui.show(rows);
        gui.click(centre(combo), rows);
        const Gui::Line* gond = gui.find("Gond");
        const Gui::Line* cadre = gui.find("Cadre");
        ASSERT_TRUE(gond && cadre);
        // "Gond" was given its body before "Cadre", so it comes first in the pool.
        EXPECT_LT(gond->y, cadre->y) << "the rigid body pool's order";
        EXPECT_FALSE(gui.drew("Moi"));
        EXPECT_FALSE(gui.drew("Sans corps"));
        // Selected lines come back without their spaces; this is the entry "(aucun : le monde)",
        // highlighted as long as the target is kNone.
        EXPECT_EQ(gui.selectedLines(), std::vector<std::string>{"(aucun:lemonde)"});
        clickText("Cadre", rows);
        EXPECT_EQ(target, b);
        EXPECT_TRUE(gui.drew("Cadre"));
        // target still holds the destroyed entity, and the picker has to notice that it is no
        // longer alive.
        world.destroy(b);
        gui.frame(rows);
        EXPECT_TRUE(gui.drew("(aucun : le monde)")) << "a destroyed target";
        (void)a;
    }
    {
        SCOPED_TRACE("wheel");
        const Entity car = world.create("Voiture");
        const Entity left = world.create("Gauche");
        const Entity right = world.create("Droite");
        const Entity hub = world.create("Moyeu");
        world.create("Ailleurs");
        // Two direct children of the car, one grandchild below the left one, and "Ailleurs"
        // without a parent: only the first two may be offered.
        world.setParent(left, car);
        world.setParent(right, car);
        world.setParent(hub, left);
        Entity wheel = Entity::kNone;
        ImRect combo;
        const auto rows = [&] {
            propertyWheelEntity(world, "Roue AvG", car, &wheel);
            combo = lastItem();
        };
        gui.show(rows);
        EXPECT_TRUE(gui.drew("—"));
        gui.click(centre(combo), rows);
        EXPECT_TRUE(gui.drew("Gauche"));
        EXPECT_TRUE(gui.drew("Droite"));
        EXPECT_FALSE(gui.drew("Moyeu")) << "a grandchild";
        EXPECT_FALSE(gui.drew("Ailleurs"));
        clickText("Droite", rows);
        EXPECT_EQ(wheel, right);
    }
    {
        SCOPED_TRACE("layer past 15");
        // The closed combo shows the last layer for a value past the end, but the value itself is
        // not rewritten by drawing: the open list highlights nothing until a choice stores a valid
        // index.
        uint8_t layer = 20;
        ImRect combo;
        const auto rows = [&] {
            propertyCollisionLayer("Couche", &layer);
            combo = lastItem();
        };
        gui.show(rows);
        EXPECT_TRUE(gui.drew("Couche 15"));
        gui.click(centre(combo), rows);
        EXPECT_TRUE(gui.drew("Défaut"));
        EXPECT_TRUE(gui.selectedLines().empty()) << "no layer is 20";
        clickText("Joueur", rows);
        EXPECT_EQ(layer, 1);
    }
}

TEST_F(PhysicsSections, VehicleRowsBuildTheCarAgainButWheelsDoNot) {
    const Entity car = boxBody("Voiture", {});
    VehicleComponent& v = world.add<VehicleComponent>(car);
    const Entity wheel = world.create("Roue");
    world.setParent(wheel, car);
    playing = true;
    v.speed = 42.4f;
    v.rpm = 3100;
    v.gear = 2;
    const auto rows = bare([&] { vehicleSection(world, car, playing); });
    gui.show(rows);
    EXPECT_TRUE(gui.drew("32°")) << "the steering angle in degrees";
    // Any value but kNoHandle would do: the edit must replace it. It is set again before the wheel
    // is chosen, so that the second check does not depend on the first.
    v.vehicle = 0;
    tick("4 roues motrices", rows);
    EXPECT_TRUE(v.fourWheelDrive);
    EXPECT_EQ(v.vehicle, kNoHandle);
    v.vehicle = 0;
    const Gui::Line* row = gui.find("Roue AvG");
    ASSERT_NE(row, nullptr);
    gui.click({300, row->y + 6}, rows);
    clickText("Roue", rows);
    // "Roue AvG" is slot 0 of the wheels.
    EXPECT_EQ(v.wheels[0], wheel);
    EXPECT_EQ(v.vehicle, 0u) << "choosing a wheel does not rebuild";
}

// The window's contents over the process-wide table.
class LayersWindow : public PhysicsSections {
protected:
    std::function<void()> contents() {
        // The return value is added up, so saves counts the frames in which the save button was
        // pressed. The table is fetched on each draw and edited in place.
        return bare([this] { saves += drawCollisionLayersContents(collisionLayers()); });
    }
    // The box of row i, column j of the matrix, from the table's own layout.
    ImVec2 box(unsigned i, unsigned j) const {
        const ImGuiWindow* w = ImGui::FindWindowByName("Section");
        // The table's id is the hash of its name seeded with the window's id, as ImGui computes it
        // for a table opened at the window's root. A pushed id around the table would make this
        // lookup fail.
        ImGuiTable* t = w ? ImGui::TableFindByID(ImHashStr("matrix", 0, w->ID)) : nullptr;
        if (!t) return {-100, -100};
        // Column 0 holds the row names, so box j sits in column j + 1: box(1, 2) is on the row of
        // layer 1, in column 3. Names are compared without spaces and taken from the live table,
        // so a renamed layer must be drawn once before it is found.
        const float top = t->OuterRect.Min.y;
        // The row's name, below the header row and the names above.
        for (const Gui::Line& l : gui.lines())
            if (l.y > top + 10 && test::squeezed(l.text) == test::squeezed(collisionLayers().names[i]))
                return {t->Columns[j + 1].MinX + 10, l.y + 6};
        return {-100, -100};
    }
    // The two buttons share a line: "Enregistrer dans le projet", then "Tout cocher".
    void clickButton(bool reset, const std::function<void()>& rows) {
        const Gui::Line* line = nullptr;
        for (const Gui::Line& l : gui.lines())
            if (test::squeezed(l.text).starts_with("Enregistrerdansleprojet")) line = &l;
        ASSERT_NE(line, nullptr) << shown();
        const ImGuiStyle& style = ImGui::GetStyle();
        // From one label to the next: the first button's text width, its padding on both sides,
        // and the spacing between items.
        const float second = ImGui::CalcTextSize("Enregistrer dans le projet").x + 2 * style.FramePadding.x +
                             style.ItemSpacing.x;
        gui.click({line->x + 6 + (reset ? second : 0.0f), line->y + 6}, rows);
    }
    int saves = 0;
};

TEST_F(LayersWindow, BoxesSetBothBitsAndTheDefaultsComeBackWithTheirNames) {
    CollisionLayers& layers = collisionLayers();
    const auto rows = contents();
    gui.show(rows);
    EXPECT_TRUE(gui.drew("Défaut")) << "the full name at its row";
    gui.click(box(1, 2), rows);
    // Bit j of mask i and bit i of mask j go together: mask 1 becomes 0xFFFB and mask 2 becomes
    // 0xFFFD, while the other rows stay full.
    EXPECT_EQ(layers.masks[1], 0xFFFF & ~(1u << 2));
    EXPECT_EQ(layers.masks[2], 0xFFFF & ~(1u << 1));
    for (unsigned i = 0; i < 16; ++i)
        if (i != 1 && i != 2) EXPECT_EQ(layers.masks[i], 0xFFFF) << i;

    // One direction only, as a hand-edited file may have it: shown unticked, so a click sets both.
    layers.masks[3] = uint16_t(layers.masks[3] & ~(1u << 5));
    gui.frame(rows);
    // Mask 3 is 0xFFDF here and mask 5 still full. Flipping each bit separately would clear bit 3
    // of mask 5 instead of making the pair agree.
    gui.click(box(3, 5), rows);
    EXPECT_EQ(layers.masks[3], 0xFFFF);
    EXPECT_EQ(layers.masks[5], 0xFFFF);
    // Both directions are the same bit here, so toggling it twice would leave it unchanged.
    gui.click(box(0, 0), rows);
    EXPECT_FALSE(layers.collides(0, 0)) << "the diagonal is a layer with itself";

    layers.names[4] = "Rochers";
    layers.names[12] = "Eau";
    layers.masks[9] = 0;
    gui.frame(rows);
    clickButton(true, rows);
    // Names and masks are both restored, including the emptied mask 9.
    EXPECT_TRUE(layers == CollisionLayers{});
    EXPECT_EQ(layers.names[4], "Décor");
    EXPECT_EQ(layers.names[12], "Couche 12");
    // Resetting changes the table in memory only; saving takes the other button.
    EXPECT_EQ(saves, 0);
    clickButton(false, rows);
    EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace zv

// The decal, reverb zone, sound option and character layer sections in the
// inspector of a headless editor, driven through its input state and read
// back from the drawn texts, the components and the physics world.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "audio/AudioSystem.h"
#include "core/CollisionLayers.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "physics/Physics.h"
#include "platform/Window.h"
#include "render/Renderer.h"
#include "runtime/Engine.h"
#include "scene/Registry.h"
#include "EditorWindowsDriver.h"
#include "TableColumns.h"

namespace zv {
namespace {

// A component whose registry name differs from a feature's only by case.
struct LowerCaseDecal {
    int value = 7;
};

// All tests share one editor, started once for the suite, so ImGui state such as folded headers
// carries over from one test to the next. SetUp resets only the world, play mode, undo stack,
// input and window placement; a test that folds something has to open it again.
class FeatureSections : public test::EditorWindowsDriver {
protected:
    static void SetUpTestSuite() { startEditor("zv_feature_sections_", "", 1000, 960); }
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        world().clear();
        engine().playing = false;
        editor().undoStack.clear();
        input() = InputState{};
        drawEachFrame([] { editor().drawInspector(); });
        frame();
        // ImGui ignores a position or size given by name until that window exists, hence the frame
        // drawn before. The next frame lays the sections out at the new size, which fits inside
        // the 1000 by 960 display.
        ImGui::SetWindowPos("Inspecteur", {10, 10});
        ImGui::SetWindowSize("Inspecteur", {600, 940});
        frame();
    }
    // Runs even when an ASSERT ends a test early, so play mode cannot leak into what follows.
    void TearDown() override { engine().playing = false; }

    static World& world() { return engine().world; }
    // Frames are drawn after the change so that the texts and positions looked up next belong to
    // the new entity's inspector.
    void select(Entity e) {
        editor().selected = e;
        frames(2);
    }
    // What the label column shows of a label: all of it, or its start up to the column's edge.
    std::string shownLabel(const std::string& label) const {
        // The eight-byte minimum keeps short or empty texts from passing as the start of a longer
        // label, since an empty string is a prefix of everything. Shorter labels such as "Couche"
        // (six bytes) are found only by the exact lookup below. An empty result means the label is
        // not drawn.
        for (const auto& [text, place] : texts)
            if (text.size() >= 8 && label.starts_with(text)) return text;
        return texts.contains(label) ? label : std::string{};
    }
    // A point `into` pixels inside the value column of a row, past its table's label column.
    ImVec2 valueOf(const std::string& label, float into = 30) {
        const ImVec2 at = on(shownLabel(label));
        return {test::valueColumnLeft(at) + into, at.y};
    }
    // The first click opens the list, and the item is looked up only after that, once its text has
    // been drawn.
    void chooseInCombo(const std::string& row, const std::string& item) {
        click(valueOf(row));
        click(on(item));
    }
    // The drawn text that starts with the prefix, or empty.
    std::string textStarting(const std::string& prefix) const {
        // Returns the first match in the container's order, so the prefix should fit a single
        // drawn text.
        for (const auto& [text, place] : texts)
            if (text.starts_with(prefix)) return text;
        return {};
    }
};

TEST_F(FeatureSections, TheGenericSectionSkipsFeatureNamesComparedExactly) {
    struct Case {
        const char* name;
        bool feature;
    };
    // The false cases cover a change of case, a trailing space and an empty name.
    // "CharacterController" is false as well, although a layer section is drawn for that
    // component.
    const Case cases[] = {
        {"UiWorld", true},       {"UiScreen", true},  {"Decal", true},    {"Joint", true},
        {"Vehicle", true},       {"Ragdoll", true},   {"ReverbZone", true}, {"AiBrain", true},
        {"AiTarget", true},      {"StreamingVolume", true}, {"decal", false}, {"Decal ", false},
        {"UIScreen", false},     {"", false},         {"CharacterController", false},
    };
    for (const Case& c : cases) {
        // Only the name is filled in, so the answer has to come from it alone.
        serial::ComponentCodec entry;
        entry.name = c.name;
        EXPECT_EQ(hasFeatureInspector(entry), c.feature) << '"' << c.name << '"';
    }

    // The entity below carries both "Decal" and "decal", so a comparison that ignored case would
    // hide the second from the generic section.
    serial::registerComponent<LowerCaseDecal>(
        "decal", [](const LowerCaseDecal& d, nlohmann::json& j) { j["value"] = d.value; },
        [](LowerCaseDecal&, const nlohmann::json&) {});
    const Entity e = world().create("Tache");
    world().add<DecalComponent>(e);
    world().add<LowerCaseDecal>(e);
    world().add<JointComponent>(e);
    select(e);
    EXPECT_TRUE(drew("Décalcomanie"));
    EXPECT_TRUE(drew("Articulation"));
    EXPECT_FALSE(drew("Decal")) << "the decal has its own section";
    EXPECT_FALSE(drew("Joint"));
    EXPECT_TRUE(drew("decal")) << "another name, drawn as JSON";
    world().destroy(e);
    frame();
}

TEST_F(FeatureSections, SectionsComeInTheirOrderAfterTheInspectorsOwn) {
    const Entity e = world().create("Tout");
    world().add<DecalComponent>(e);
    world().add<ReverbZoneComponent>(e);
    world().add<AudioSourceComponent>(e);
    world().add<RagdollComponent>(e);
    world().add<CharacterControllerComponent>(e);
    world().add<UiWorldComponent>(e);
    world().add<AiTargetComponent>(e);
    select(e);
    // The inspector is shorter than every section open: each open header is folded once placed.
    click(on("Transformation"));
    click(on("Source sonore"));
    struct Place {
        const char* header;
        bool folds;  // open at first; the tree nodes start closed
    };
    // Expected order from top to bottom. The entries marked false are not folded in the loop: two
    // start closed and the last is the button that adds components.
    const Place order[] = {{"Personnage", true},
                           {"Interface au-dessus de l'objet", true},
                           {"Zone de réverbération", true},
                           {"Son : occlusion, Doppler", false},
                           {"Poupée de chiffon", true},
                           {"Couche du personnage", false},
                           {"Cible pour l'IA", true},
                           {"Décalcomanie", true},
                           {"Ajouter un composant", false}};
    // Folding a header moves only what lies beneath it, so entry i-1 keeps its place while entry i
    // is pulled up into view. The ASSERT comes before the lookups because `texts[...]` would
    // insert a missing key with a zero position, and the comparison would then mean nothing.
    for (size_t i = 0; i < std::size(order); ++i) {
        ASSERT_TRUE(drew(order[i].header)) << order[i].header;
        if (i > 0)
            EXPECT_LT(texts[order[i - 1].header].second, texts[order[i].header].second)
                << order[i - 1].header << " above " << order[i].header;
        if (order[i].folds) click(on(order[i].header));
    }
    EXPECT_TRUE(shownLabel("Assourdi derrière un mur").empty()) << "the sound options start closed";
    // This looks for the whole text "Couche", so the header "Couche du personnage" does not count.
    EXPECT_FALSE(drew("Couche")) << "the layer starts closed";
    click(on("Son : occlusion, Doppler"));
    ASSERT_FALSE(shownLabel("Assourdi derrière un mur").empty());
    EXPECT_TRUE(drew("Effet Doppler"));
    click(valueOf("Assourdi derrière un mur", 10));  // on the box
    EXPECT_FALSE(world().get<AudioSourceComponent>(e).occlusion);
    // Closed again, as it was at first, because the open state outlives this test.
    click(on("Son : occlusion, Doppler"));
    // Opened again from the bottom up, each header stays in view, for the next tests.
    for (size_t i = std::size(order); i-- > 0;)
        if (order[i].folds) click(on(order[i].header));
    // These two lie above all the others and are reopened last, since opening them earlier would
    // push the remaining headers down.
    click(on("Source sonore"));
    click(on("Transformation"));
}

TEST_F(FeatureSections, PresetsCopyFourValuesAndTheLowPassShowsNoneAtZero) {
    struct Case {
        const char* preset;
        float roomSize, damping, wet, lowpass;
        const char* shown;
    };
    // In this order, so that "Pièce" follows a preset with a low-pass.
    const Case cases[] = {
        {"Salle", 0.7f, 0.45f, 0.3f, 0.0f, "aucun"},       {"Église", 0.95f, 0.25f, 0.45f, 0.0f, "aucun"},
        {"Grotte", 0.9f, 0.15f, 0.5f, 0.0f, "aucun"},      {"Couloir", 0.6f, 0.3f, 0.35f, 0.0f, "aucun"},
        {"Sous l'eau", 0.6f, 0.8f, 0.35f, 700.0f, "700 Hz"}, {"Pièce", 0.45f, 0.6f, 0.2f, 0.0f, "aucun"},
    };
    const Entity e = world().create("Cave");
    // None of these three values belongs to a preset. The radius and blend would reveal a preset
    // that overwrote them, and the 250 Hz would remain if "Salle" failed to set its low-pass to
    // zero.
    ReverbZoneComponent& start = world().add<ReverbZoneComponent>(e);
    start.radius = 12.5f;
    start.blend = 4.0f;
    start.lowpass = 250.0f;
    select(e);
    EXPECT_TRUE(drew("250 Hz"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        chooseInCombo("Préréglage", c.preset);
        frame();  // the closed list's texts are gone
        const ReverbZoneComponent& z = world().get<ReverbZoneComponent>(e);
        // Exact comparison is right for these floats: a preset copies constants, with no
        // arithmetic that could round them.
        EXPECT_EQ(z.roomSize, c.roomSize);
        EXPECT_EQ(z.damping, c.damping);
        EXPECT_EQ(z.wet, c.wet);
        EXPECT_EQ(z.lowpass, c.lowpass);
        EXPECT_EQ(z.radius, 12.5f) << "radius and edge fade stay";
        EXPECT_EQ(z.blend, 4.0f);
        EXPECT_TRUE(drew(c.shown));
        // An empty preview also means that a preset's name is drawn only in the open list, so
        // looking it up by text finds the item to click.
        EXPECT_FALSE(drew(c.preset)) << "the combo shows no current preset";
    }
}

TEST_F(FeatureSections, TheReverbLineSaysWhatTheAudioAppliesAndOnlyInPlay) {
    const Entity e = world().create("Grotte", {0, 0, 0});
    ReverbZoneComponent& zone = world().add<ReverbZoneComponent>(e);
    zone.roomSize = 0.9f;
    zone.wet = 0.5f;
    world().updateTransforms();
    select(e);
    const std::string edit = textStarting("En ce moment : ");
    EXPECT_TRUE(edit.ends_with(" (en jeu seulement)")) << edit;

    engine().playing = true;
    // The first vector is one unit from the zone's centre, so the zone applies in full and the
    // line repeats 0.90 and 0.50. The update has to come before the frame, because the line
    // reports what the audio system last applied.
    engine().audio->update(world(), {0, 1, 0}, {0, 0, -1}, {0, 1, 0}, true);
    frame();
    EXPECT_EQ(textStarting("En ce moment : "), "En ce moment : taille 0.90, mélange 0.50");
}

TEST_F(FeatureSections, ADecalShowsItsMaterialOnlyWhileTheMaterialLives) {
    Renderer& renderer = *engine().renderer;
    Material paint;
    paint.roughness = 0.25f;
    const MaterialHandle live = renderer.createMaterial(paint);
    // A stale handle rather than an empty one: it named a real material until the destroy below.
    // `live` is created first, so it cannot receive the freed slot.
    const MaterialHandle gone = renderer.createMaterial(paint);
    renderer.destroyMaterial(gone);
    struct Case {
        const char* name;
        MaterialHandle material;
        float lifetime;
        bool materialRows;
        const char* lifetimeText;
    };
    const Case cases[] = {
        {"live material, permanent", live, 0.0f, true, "permanente"},
        {"deleted material, 2.5 s", gone, 2.5f, false, "2.5 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().clear();
        const Entity e = world().create("Tache");
        DecalComponent& decal = world().add<DecalComponent>(e);
        decal.material = c.material;
        decal.lifetime = c.lifetime;
        select(e);
        EXPECT_TRUE(drew("Opacité") && drew("Angle limite") && drew("Durée de vie"));
        EXPECT_TRUE(drew(c.lifetimeText));
        EXPECT_TRUE(drewPrefix("La boîte de l'objet (échelle) délimite la zone ;")) << "the help";
        // Checks both ways: the rows must all appear for the live material and all be absent for
        // the deleted one.
        for (const char* row : {"Image projetée", "Rugosité", "Métal", "Relief", "Texture (alpha)", "Normales",
                                "Émission"})
            EXPECT_EQ(drew(row), c.materialRows) << row;
    }

    // Closing the section removes the component in one undo step.
    const ImGuiWindow* w = ImGui::FindWindowByName("Inspecteur");
    ASSERT_NE(w, nullptr);
    // Aims at the close button, 23 pixels in from the window's right edge and level with the
    // header's text. The entity of the last case is still the selected one.
    click(ImVec2{w->Rect().Max.x - 23, on("Décalcomanie").y});
    EXPECT_FALSE(world().has<DecalComponent>(world().find("Tache")));
    // SetUp emptied the stack, so this also shows that selecting and drawing recorded no step.
    EXPECT_EQ(editor().undoStack.size(), 1u);
    renderer.destroyMaterial(live);
}

TEST_F(FeatureSections, ChoosingTheLayerAgainInPlayLeavesOneCharacter) {
    Physics& physics = *engine().physics;
    // The physics world is shared by the suite, so it is emptied first for the character counts to
    // start from zero.
    physics.clear(world());
    const Entity e = world().create("Héros", {0, 1, 0});
    world().add<CharacterControllerComponent>(e).layer = 1;
    world().updateTransforms();
    engine().playing = true;
    // The character is built during a step, so one is needed before there is anything to count.
    physics.step(world(), 1.0f / 60.0f);
    ASSERT_EQ(physics.characterCount(), 1u);
    select(e);
    click(on("Couche du personnage"));
    const CollisionLayers& layers = collisionLayers();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        click(valueOf("Couche"));
        // The popup lists the layers in order; the current one sits a line above the next.
        const ImVec2 next = on(layers.names[2]);
        // The current layer's name appears both in the combo and in the popup, but `texts` holds
        // one place per text, so the item is located from its neighbours. With layer 2 at y = 200
        // and layer 3 at y = 217, the pitch is 17 and layer 1 is clicked at y = 183.
        const float pitch = texts[layers.names[3]].second - texts[layers.names[2]].second;
        click(ImVec2{next.x, next.y - pitch});
        EXPECT_EQ(world().get<CharacterControllerComponent>(e).handle, kNoHandle) << "marked to be built again";
        physics.step(world(), 1.0f / 60.0f);
        // Choosing the same layer still clears the handle, and the step then builds the character
        // anew. If the old one were left behind, the count would climb by one per pass and reach
        // 11 after ten.
        EXPECT_EQ(physics.characterCount(), 1u);
        EXPECT_TRUE(physics.characterInfo(world(), e).has_value());
    }
    EXPECT_EQ(world().get<CharacterControllerComponent>(e).layer, 1);

    click(valueOf("Couche"));
    // This layer is not the current one, so its name is drawn only in the popup and can be clicked
    // directly.
    click(on(layers.names[4]));
    EXPECT_EQ(world().get<CharacterControllerComponent>(e).layer, 4);
    physics.step(world(), 1.0f / 60.0f);
    EXPECT_EQ(physics.characterCount(), 1u);
    EXPECT_TRUE(drew(layers.names[4]));
    physics.clear(world());
}

}  // namespace
}  // namespace zv

// The transform, animation, state machine and layer sections of a headless editor's
// inspector, driven through the window's input state and read back from the
// component and from what the frame drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "animation/Animator.h"
#include "animation/StateMachine.h"
#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "core/Files.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "game/DrawnTexts.h"
#include "platform/Key.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "scene/Registry.h"
#include "support/TestData.h"
#include "EditorWindowsDriver.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives the inspector with simulated mouse and keyboard input, then checks the edited components,
// the saved JSON, the undo stack and the texts and vertices the frame drew. A test selects an
// entity made by animated(), finds a widget by the text drawn for it, clicks or types at an offset
// from that text, and reads the result back. Since positions come from the last frame, a value
// changed directly in a component needs a frame before its text can be looked up. One editor
// serves the whole suite, so SetUp clears the world, history, selection and input, and the table
// tests call it again for each case. The three colours pick out parts of the state graph in its
// vertex buffer.
constexpr ImU32 kNodeFill = IM_COL32(45, 48, 58, 255);
constexpr ImU32 kEntryOutline = IM_COL32(220, 170, 60, 255);
constexpr ImU32 kArrow = IM_COL32(180, 180, 190, 200);

// Nodes "Racine", "Hanche", "Tête"; clips "marche" (1 s) and "éclair" (5 ms).
std::shared_ptr<Model> robot(bool clips = true) {
    // The three nodes and two clips give the counts the model section shows, "3 nœuds · 0
    // maillages · 2 animations". Clip indices follow the list: "marche" is 0 and "éclair" is 1.
    auto model = std::make_shared<Model>();
    for (const char* n : {"Racine", "Hanche", "Tête"}) {
        ModelNode node;
        node.name = n;
        model->nodes.push_back(node);
    }
    if (clips)
        for (const auto& [name, duration] : std::vector<std::pair<const char*, float>>{{"marche", 1.0f}, {"éclair", 0.005f}}) {
            AnimationClip clip;
            clip.name = name;
            clip.duration = duration;
            model->animations.push_back(clip);
        }
    return model;
}

// One editor for the process over a tall display; the inspector is moved to
// the left edge and given its height, so every section shows at once.
class InspectorSectionsGui : public test::EditorWindowsDriver {
public:  // the case tables act through the fixture
    static void SetUpTestSuite() { startEditor("zv_animator_sections_", "", 800, 1600); }
    // Also called by hand between the cases of a table, so it must reset whatever a case can leave
    // behind, including the playing flag and the status text that some tests expect to be empty.
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        engine().playing = false;
        world().clear();
        editor().clearHistory();
        editor().selected = Entity::kNone;
        editor().selectedGraphState = 0;
        editor().statusText.clear();
        editor().statusTime = 0;
        editor().showHierarchy = editor().showAssets = false;
        editor().showInspector = true;
        input() = InputState{};
        // Near the display's bottom right corner, clear of the inspector, whose right edge lies at
        // 10 + 560 = 570.
        away = {790, 1590};
        // The undo tracking runs after the inspector in the same frame, so it sees the edits that
        // frame has just made.
        drawEachFrame([] {
            editor().drawInspector();
            editor().trackUndo();
        });
        // ImGui places a window by name only once it exists, so one frame has to draw the
        // inspector before it is moved and sized. The frame at the end then lays it out at its new
        // place.
        frame();
        ImGui::SetWindowPos("Inspecteur", {10, 10});
        ImGui::SetWindowSize("Inspecteur", {560, 1580});
        // Headers and trees keep their open state by id from test to test.
        if (ImGuiWindow* w = ImGui::FindWindowByName("Inspecteur")) w->StateStorage.Clear();
        frame();
    }

    static World& world() { return engine().world; }

    // A selected entity showing that model with an animator that plays nothing.
    Entity animated(const std::shared_ptr<Model>& model, const std::string& path = "modeles/robot.glb") {
        // Clip -1 and playing false give an animator with no current clip, so a test that needs
        // one sets it itself. The entity is selected last and drawn for two frames, so that its
        // texts can be looked up on return. A null model is allowed and leaves just the path.
        const Entity e = world().create("Robot");
        ModelComponent& m = world().add<ModelComponent>(e);
        m.path = path;
        m.model = model;
        AnimatorComponent& a = world().add<AnimatorComponent>(e);
        a.model = model;
        a.clip = -1;
        a.playing = false;
        editor().selected = e;
        frames(2);
        return e;
    }
    // The selected entity's animator: an undo rebuilds the entities.
    static AnimatorComponent& animator() { return world().get<AnimatorComponent>(editor().selected); }
    // Looked up again through the selection at each call. A reference kept across an undo or a
    // SetUp would point into an entity that no longer exists.
    static AnimStateMachine& machine() { return animator().stateMachine; }

    // A text that was not drawn fails the test but still returns a number, -100, so that the
    // arithmetic of the callers goes on without touching the map's end.
    float yOf(const std::string& text) {
        const auto it = texts.find(text);
        EXPECT_NE(it, texts.end()) << "not drawn: " << text;
        return it == texts.end() ? -100 : it->second.second;
    }
    // The value column of a feature row, right of its label.
    ImVec2 valueOf(const std::string& label, float dy = 0) { return on(label, 8.5f * ImGui::GetFontSize() + 40, dy); }
    // The check box at the start of a feature row's value column.
    ImVec2 boxOf(const std::string& label) { return on(label, 8.5f * ImGui::GetFontSize() + 10); }
    // Down for one frame and up for the next: ImGui sees a press as a change between frames, so
    // setting and clearing the key within one frame would go unnoticed.
    void key(uint16_t code) {
        input().keys[code] = 1;
        frame();
        input().keys[code] = 0;
        frame();
    }
    // Ctrl+click turns a slider or drag into a text field with its text selected.
    void typeInto(ImVec2 p, const std::string& text) {
        input().keys[Key::LeftCtrl] = 1;
        moveTo(p);
        button(true);
        button(false);
        // Ctrl must be up before the text arrives, since ImGui's text fields ignore characters
        // typed while it is held. Enter then commits the value.
        input().keys[Key::LeftCtrl] = 0;
        frame();
        input().typedText = text;
        frame();
        key(Key::Enter);
    }
    // Item k of the open combo's list.
    static ImVec2 popupItem(int k) {
        // Computed from the style because the list's items are not looked up by name: item k is
        // centred k lines of font size plus spacing below the padding, plus half a font size. With
        // a font of 16 and a spacing of 4, item 2 lies 48 below the padding. Scrolling is not
        // counted, so the item must show in an unscrolled list. Without an open popup the point is
        // off the display and the click reaches nothing.
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return {-100, -100};
        const ImGuiWindow* w = g.OpenPopupStack.back().Window;
        const ImGuiStyle& s = ImGui::GetStyle();
        const float line = ImGui::GetFontSize() + s.ItemSpacing.y;
        return {w->Pos.x + s.WindowPadding.x + 10, w->Pos.y + s.WindowPadding.y + k * line + ImGui::GetFontSize() / 2};
    }
    // The vertices of that colour in the state graph's region.
    static int graphVertices(ImU32 colour) {
        // The count depends on how ImGui tessellates shapes, so callers compare it with 0 and not
        // with an exact number. Windows no longer drawn stay in ImGui's list with their old
        // vertices, hence the test on the active flags.
        int n = 0;
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (!(w->Active || w->WasActive) || !w->DrawList || !std::strstr(w->Name, "/schema")) continue;
            for (const ImDrawVert& v : w->DrawList->VtxBuffer) n += v.col == colour;
        }
        return n;
    }
    // The tree starts closed because SetUp clears the window's stored state; were it already open,
    // this click would close it. The assertion returns from this helper alone, so the calling test
    // goes on after a failure.
    void openLayers() {
        click(on("Couches, IK, événements"));
        ASSERT_TRUE(drew("Couches")) << "the tree opens";
    }
    // The animator as the scene codec writes it, so that a comparison covers what would be saved
    // and not just the field a test has in mind.
    json savedAnimator() {
        json j;
        findCodec("Animator")->write(world(), editor().selected, j);
        return j;
    }
};

// --- "Transformation" ---

TEST_F(InspectorSectionsGui, TypedTransformValuesAreStoredAsTypedAndDropTheBodyWhilePlaying) {
    const Entity e = world().create("Caisse");
    TransformComponent& t = world().get<TransformComponent>(e);
    // Position and scale hold six different values, so that a text such as "5.00" or "1.50" points
    // to a single field.
    t.position = {5, 6, 7};
    // A quaternion holds the half angle: 0.2617994 rad is 15 degrees, which the inspector shows as
    // 30.0°.
    t.rotation = {0, std::sin(0.2617994f), 0, std::cos(0.2617994f)};  // 30 degrees about Y
    t.scale = {1.5f, 2.5f, 3.5f};
    // A handle written in by hand, so that the checks can tell one that was kept from one set back
    // to kNoHandle.
    world().add<RigidBodyComponent>(e).body = 42;
    editor().selected = e;
    frames(2);
    ASSERT_TRUE(drew("30.0°"));
    typeInto(on("30.0°"), "0");
    const Quat q = world().get<TransformComponent>(e).rotation;
    // Compared exactly, since a rotation rebuilt from three zero angles has to give the identity
    // without a rounding remainder.
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f) << "(0, 0, 0) is the identity";
    typeInto(on("1.50"), "0");
    EXPECT_EQ(world().get<TransformComponent>(e).scale.x, 0.0f) << "no clamp";
    EXPECT_EQ(world().get<RigidBodyComponent>(e).body, 42u) << "kept while editing";

    engine().playing = true;
    typeInto(on("5.00"), "8");
    EXPECT_EQ(world().get<TransformComponent>(e).position.x, 8.0f);
    EXPECT_EQ(world().get<RigidBodyComponent>(e).body, kNoHandle) << "built again from the edited values";
    engine().playing = false;
}

// --- "Modèle" and "Animation" ---

TEST_F(InspectorSectionsGui, AnimationRowsFollowTheClipAndAMissingModelShowsItsPathAlone) {
    animated(nullptr, "modeles/absent.glb");
    EXPECT_TRUE(drew("modeles/absent.glb"));
    EXPECT_FALSE(drewPrefix("0 nœuds")) << "no counts without a model";
    EXPECT_TRUE(drew("Animation"));
    EXPECT_TRUE(drew("—")) << "no model, no clip";
    EXPECT_FALSE(drew("Temps"));
    EXPECT_FALSE(drew("Couches, IK, événements")) << "hidden without a model";

    // The first entity goes, and animated() then selects the new one, so the texts that follow
    // come from the model with clips.
    world().clear();
    animated(robot());
    EXPECT_TRUE(drew("3 nœuds · 0 maillages · 2 animations"));
    EXPECT_TRUE(drew("—"));
    EXPECT_FALSE(drew("Temps")) << "no current clip";

    // Choosing a clip cross-fades into it from the one playing.
    animator().clip = 1;
    // The combo shows the clip's name only after a frame has drawn it, and the next click looks
    // for that name.
    frame();
    click(on("éclair"));
    click(popupItem(0));
    EXPECT_EQ(animator().clip, 0);
    // Clip 1 was current when item 0 was chosen, so it becomes the one faded from, over 0.25 s.
    EXPECT_EQ(animator().fadeFromClip, 1);
    EXPECT_FLOAT_EQ(animator().fadeDuration, 0.25f);
    EXPECT_TRUE(drew("Temps"));

    // A 5 ms clip: the slider's far end is 0.01 s.
    animator().clip = 1;
    animator().time = 0;
    frame();
    ASSERT_TRUE(drew("Temps"));
    // 600 pixels is more than the window's width of 560, so the pointer ends past the slider's
    // right end and the value stops at its maximum: 0.01 rather than the clip's 0.005.
    drag(valueOf("Temps"), {600, 0});
    EXPECT_FLOAT_EQ(animator().time, 0.01f);
    EXPECT_EQ(animator().clip, 1);
}

TEST_F(InspectorSectionsGui, RemovingTheAnimationHidesTheAnimatorsOtherSectionsInThatFrame) {
    animated(robot());
    ASSERT_TRUE(drew("États d'animation"));
    ASSERT_TRUE(drew("Couches, IK, événements"));
    const ImGuiWindow* w = ImGui::FindWindowByName("Inspecteur");
    ASSERT_NE(w, nullptr);
    // The close button has no text to look up. Its centre is taken from the right edge of the
    // window's work area, less the frame padding and half a font size, at the height of the
    // "Animation" header.
    const ImVec2 close{w->WorkRect.Max.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() / 2,
                       on("Animation").y};
    // Pressed and released in separate steps, so that the texts checked are those of the frame in
    // which the release removed the component. One more frame would hide a section still drawn
    // after the removal.
    moveTo(close);
    button(true);
    button(false);  // the removing frame
    EXPECT_FALSE(world().has<AnimatorComponent>(editor().selected));
    EXPECT_FALSE(drew("États d'animation"));
    EXPECT_FALSE(drew("Couches, IK, événements"));
    EXPECT_TRUE(drew("Modèle"));
}

// --- "Couches, IK, événements" ---

TEST_F(InspectorSectionsGui, LayerEventAndImportEditsStoreTheirValues) {
    // A case runs in this order: before changes the component directly, the section is opened, act
    // works the widgets, and check reads the component and the drawn texts. A null before leaves
    // the animator as animated() made it.
    struct Case {
        const char* name;
        bool clips;
        std::function<void(AnimatorComponent&)> before;
        std::function<void(InspectorSectionsGui&)> act;
        std::function<void(const AnimatorComponent&, InspectorSectionsGui&)> check;
    };
    // Weight and target are equal, so no fade is under way that could move the weight during a
    // case.
    const auto layer = [](const char* name) {
        AnimLayer l;
        l.name = name;
        l.weight = l.targetWeight = 1.0f;
        return l;
    };
    const Case cases[] = {
        {"a new layer of a model without clips shows no clip", false, nullptr,
         [](InspectorSectionsGui& t) {
             t.click(t.on("Animation"));  // folded: its own "—" goes
             t.click(t.on("+ Couche"));
         },
         [](const AnimatorComponent& a, InspectorSectionsGui& t) {
             ASSERT_EQ(a.layers.size(), 1u);
             const AnimLayer& l = a.layers[0];
             EXPECT_EQ(l.name, "couche 1");
             EXPECT_EQ(l.clip, "");
             EXPECT_EQ(l.mask, "");
             EXPECT_EQ(l.weight, 1.0f);
             EXPECT_EQ(l.targetWeight, 1.0f);
             EXPECT_FLOAT_EQ(l.fadeTime, 0.2f);
             EXPECT_TRUE(l.loop);
             EXPECT_FALSE(l.additive);
             EXPECT_NEAR(t.yOf("—"), t.yOf("Clip"), 2) << "its clip row shows none";
         }},
        {"a new layer takes the first clip and the next number", true,
         [&](AnimatorComponent& a) { a.layers.push_back(layer("haut")); },
         [](InspectorSectionsGui& t) { t.click(t.on("+ Couche")); },
         [](const AnimatorComponent& a, InspectorSectionsGui&) {
             // The number follows the count of layers and not their names: with one layer called
             // "haut", the new one is "couche 2".
             ASSERT_EQ(a.layers.size(), 2u);
             EXPECT_EQ(a.layers[1].name, "couche 2");
             EXPECT_EQ(a.layers[1].clip, "marche");
         }},
        {"the weight moves the current weight in the same frame", true,
         [&](AnimatorComponent& a) { a.layers.push_back(layer("haut")); },
         [](InspectorSectionsGui& t) { t.typeInto(t.valueOf("Poids"), "0.3"); },
         [](const AnimatorComponent& a, InspectorSectionsGui&) {
             ASSERT_EQ(a.layers.size(), 1u);
             // Both are checked because a layer whose target alone moved would reach it later
             // through its fade.
             EXPECT_FLOAT_EQ(a.layers[0].targetWeight, 0.3f);
             EXPECT_FLOAT_EQ(a.layers[0].weight, 0.3f) << "no fade";
         }},
        {"removing a middle layer keeps the others in order", true,
         [&](AnimatorComponent& a) {
             for (const char* n : {"couche-alpha", "couche-beta", "couche-gamma"}) a.layers.push_back(layer(n));
         },
         [](InspectorSectionsGui& t) {
             // The three layers draw the same button text, so the middle button is reached from
             // the first by the distance between two layers' names. Were the names at 300 and 420,
             // the click would go 120 lower.
             const float step = t.yOf("couche-beta") - t.yOf("couche-alpha");
             t.click(t.on("Retirer la couche", 4, step));
         },
         [](const AnimatorComponent& a, InspectorSectionsGui&) {
             std::vector<std::string> names;
             for (const AnimLayer& l : a.layers) names.push_back(l.name);
             EXPECT_EQ(names, (std::vector<std::string>{"couche-alpha", "couche-gamma"}));
         }},
        {"an event with no clip playing names none", true, [](AnimatorComponent& a) { a.time = 1.5f; },
         [](InspectorSectionsGui& t) { t.click(t.on("+ Événement à l'instant courant")); },
         [](const AnimatorComponent& a, InspectorSectionsGui&) {
             ASSERT_EQ(a.events.size(), 1u);
             // The dash the combo shows for no clip is stored as the clip's name, and the time is
             // taken as it stands, 1.5 s, with no clip to limit it.
             EXPECT_EQ(a.events[0].clip, "—");
             EXPECT_EQ(a.events[0].time, 1.5f);
             EXPECT_EQ(a.events[0].name, "pas");
         }},
        {"an event takes the playing clip and its time", true,
         [](AnimatorComponent& a) {
             a.clip = 0;
             a.time = 0.4f;
         },
         [](InspectorSectionsGui& t) { t.click(t.on("+ Événement à l'instant courant")); },
         [](const AnimatorComponent& a, InspectorSectionsGui&) {
             ASSERT_EQ(a.events.size(), 1u);
             EXPECT_EQ(a.events[0].clip, "marche");
             EXPECT_EQ(a.events[0].time, 0.4f);
         }},
        {"choosing the same root motion mode again resets the tracking", true,
         [](AnimatorComponent& a) {
             // Values unlike the ones a reset leaves, so that choosing the mode again has
             // something to undo although the mode itself stays 0.
             a.rootBoneIndex = 2;
             a.rootMotionDelta = {1, 2, 3};
             a.lastRootTime = 0.7f;
         },
         [](InspectorSectionsGui& t) {
             t.click(t.valueOf("Root motion"));
             t.click(popupItem(0));  // "Non", the mode it has
         },
         [](const AnimatorComponent& a, InspectorSectionsGui&) {
             EXPECT_EQ(a.rootMotion, 0);
             EXPECT_EQ(a.rootBoneIndex, -2) << "looked up again";
             EXPECT_EQ(a.rootMotionDelta.x, 0.0f);
             EXPECT_EQ(a.lastRootTime, -1.0f);
         }},
        {"foot and look-at rows show by their switches", true, nullptr,
         [](InspectorSectionsGui& t) {
             // The rows are looked for before the click as well, which shows that the switch
             // brings them and that they were not there from the start.
             EXPECT_FALSE(t.drew("Pied gauche"));
             EXPECT_FALSE(t.drew("Regard : cible"));
             EXPECT_FALSE(t.drew("Os racine"));
             t.click(t.boxOf("Pieds au sol (IK)"));
         },
         [](const AnimatorComponent& a, InspectorSectionsGui& t) {
             EXPECT_TRUE(a.feet);
             EXPECT_TRUE(t.drew("Pied gauche"));
             EXPECT_TRUE(t.drew("Pied droit"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework calls SetUp once per test and not per case. Without this call a case
        // would inherit the previous one's entities, open trees and selection.
        SetUp();
        animated(robot(c.clips));
        if (c.before) c.before(animator());
        // Draws what before changed, so that openLayers and act find texts at their present
        // places.
        frame();
        openLayers();
        c.act(*this);
        frames(2);  // a new table lays out its columns first
        c.check(animator(), *this);
    }
}

TEST_F(InspectorSectionsGui, AddingAnimationsWithoutAPathOrFromAnUnreadableFileChangesNothing) {
    animated(robot());
    openLayers();
    // Taken before the first click and compared after both attempts, so a change made by either
    // would show.
    const json before = savedAnimator();
    click(on("Ajouter ses animations"));
    EXPECT_EQ(savedAnimator(), before);
    EXPECT_TRUE(editor().statusText.empty());
    EXPECT_FALSE(drewPrefix("0 animation(s)"));

    // A file that only looks like a model: the import path is the editor's
    // own, so the test gives it back empty.
    ASSERT_TRUE(writeTextFile(s_dir / "casse.glb", "pas un modèle"));
    // The "Fichier" row is found as the midpoint between its neighbours. With the upper text at
    // 400 and the button at 450, the offset is (400 - 450) / 2 = -25, which gives 425.
    const float row = yOf("Animations d'un autre fichier");
    click(valueOf("Ajouter ses animations", (row - yOf("Ajouter ses animations")) / 2));  // the "Fichier" row between them
    // Item 0 clears the choice, as the end of this test uses it, so the file just written is item
    // 1.
    click(popupItem(1));
    ASSERT_TRUE(drew("casse.glb"));
    click(on("Ajouter ses animations"));
    EXPECT_EQ(savedAnimator(), before);
    EXPECT_TRUE(editor().statusText.empty()) << "nothing when the model does not load";
    click(on("casse.glb"));
    click(popupItem(0));
    frame();  // the closed list's last texts go
    EXPECT_FALSE(drew("casse.glb"));
    // The editor's folder is shared by the whole suite, so the file must go or later lists of
    // models would hold it.
    std::filesystem::remove(s_dir / "casse.glb");
}

// --- "États d'animation" ---

// Four states A..D in a row and transitions from, to and around each, and from any state.
AnimStateMachine fourStates() {
    // The x positions are 20, 145, 270 and 395, worked out from the list's size before the state
    // is added. A transition from -1 starts from any state. The list holds both kinds for B and D,
    // so that removing a state exercises dropped links and renumbered ones together.
    AnimStateMachine m;
    for (const char* n : {"A", "B", "C", "D"}) {
        AnimState s;
        s.name = n;
        s.pos[0] = static_cast<float>(m.states.size()) * 125 + 20;
        s.pos[1] = 20;
        m.states.push_back(s);
    }
    for (const auto& [from, to] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {-1, 1}, {-1, 3}}) {
        AnimTransition t;
        t.from = from;
        t.to = to;
        m.transitions.push_back(t);
    }
    m.params.push_back({"vitesse", AnimParamType::Number, 0.0f, 0.0f});
    return m;
}

using Links = std::vector<std::pair<int32_t, int32_t>>;
Links links(const json& graph) {
    // The stored order is kept, so comparisons also check that the list was not reshuffled. A
    // missing key reads as -9, which is neither a state's index nor the -1 for any state, and so
    // cannot pass for a real link.
    Links out;
    for (const json& t : graph["transitions"]) out.push_back({t.value("from", -9), t.value("to", -9)});
    return out;
}

TEST_F(InspectorSectionsGui, MachineEditsThroughTheGraphAndItsListsReachTheSavedAnimator) {
    // As in the layer cases, but before works on the machine of fourStates() and check receives
    // the saved graph, so an edit has to reach the JSON to pass.
    struct Case {
        const char* name;
        std::function<void(AnimStateMachine&)> before;  // on fourStates()
        std::function<void(InspectorSectionsGui&)> act;
        std::function<void(const json& graph, InspectorSectionsGui&)> check;
    };
    const Case cases[] = {
        {"removing state B renumbers the transitions and keeps those from any state",
         [](AnimStateMachine& m) { m.entry = 3; },
         [](InspectorSectionsGui& t) {
             // The node's text is clicked slightly below its top. That selects the state, which
             // the delete button then acts on.
             t.click(t.on("B", 0, 4));
             EXPECT_EQ(t.editor().selectedGraphState, 1);
             t.click(t.on("Supprimer l'état"));
         },
         [](const json& g, InspectorSectionsGui& t) {
             // B is index 1, so the links 0 to 1, 1 to 2 and -1 to 1 go. Higher indices drop by
             // one: 2 to 3 becomes 1 to 2, 3 to 0 becomes 2 to 0, 0 to 2 becomes 0 to 1, and -1 to
             // 3 becomes -1 to 2. The -1 itself must not be shifted, and entry 3 becomes 2.
             EXPECT_EQ(links(g), (Links{{1, 2}, {2, 0}, {0, 1}, {-1, 2}}));
             EXPECT_EQ(g["states"].size(), 3u);
             EXPECT_EQ(g["states"][1]["name"], "C");
             EXPECT_EQ(g["entry"], 2);
             EXPECT_EQ(t.editor().selectedGraphState, 0);
         }},
        {"an entry past the list shows a question mark and no node outlined as entry",
         [](AnimStateMachine& m) { m.entry = 7; },
         [](InspectorSectionsGui& t) { t.editor().selectedGraphState = 3; t.frame(); },
         [](const json&, InspectorSectionsGui& t) {
             EXPECT_TRUE(t.drew("?"));
             EXPECT_EQ(graphVertices(kEntryOutline), 0);
             // Shows that the graph was drawn at all. Without it the zero count above would also
             // pass for a graph that is missing.
             EXPECT_GT(graphVertices(kNodeFill), 0);
         }},
        {"a transition to a missing state is listed without an arrow",
         [](AnimStateMachine& m) {
             m.transitions.clear();
             // State 9 is past the four there are, so the list can name it just as "?" and there
             // is no node for an arrow to end at.
             m.transitions.push_back({0, 9, {}, 0.2f, -1.0f});
         },
         [](InspectorSectionsGui& t) { t.frame(); },
         [](const json&, InspectorSectionsGui& t) {
             EXPECT_TRUE(t.drew("A  →  ?"));
             EXPECT_EQ(graphVertices(kArrow), 0);
             EXPECT_EQ(graphVertices(IM_COL32(200, 160, 60, 200)), 0);
         }},
        {"a transition to a state has its arrow",
         [](AnimStateMachine& m) {
             m.transitions.clear();
             m.transitions.push_back({0, 1, {}, 0.2f, -1.0f});
         },
         [](InspectorSectionsGui& t) { t.frame(); },
         [](const json&, InspectorSectionsGui& t) {
             EXPECT_TRUE(t.drew("A  →  B"));
             EXPECT_GT(graphVertices(kArrow), 0);
         }},
        {"new states take their grid places",
         [](AnimStateMachine& m) { m.states.resize(1); m.transitions.clear(); },
         [](InspectorSectionsGui& t) {
             // Starting from A alone, these clicks add indices 1 to 4. Four states fill a row, 125
             // apart from x = 20, and the next row is 45 lower: index 3 gives 20 + 3 * 125 = 395,
             // and index 4 wraps to x = 20, y = 65.
             for (int i = 0; i < 4; ++i) t.click(t.on("+ État"));
         },
         [](const json& g, InspectorSectionsGui& t) {
             ASSERT_EQ(g["states"].size(), 5u);
             EXPECT_EQ(g["states"][1]["pos"], json::array({145.0, 20.0}));
             EXPECT_EQ(g["states"][3]["pos"], json::array({395.0, 20.0}));
             EXPECT_EQ(g["states"][4]["pos"], json::array({20.0, 65.0}));
             // The name counts from 1, so index 4 is "État 5". Its clip is the model's first.
             EXPECT_EQ(g["states"][4]["name"], "État 5");
             EXPECT_EQ(g["states"][4]["clip"], "marche");
             EXPECT_EQ(t.editor().selectedGraphState, 4);
         }},
        {"a transition with one state goes back to it",
         [](AnimStateMachine& m) { m.states.resize(1); m.transitions.clear(); },
         [](InspectorSectionsGui& t) {
             EXPECT_FALSE(t.drew("Supprimer l'état")) << "the only state stays";
             t.click(t.on("+ Transition"));
         },
         [](const json& g, InspectorSectionsGui&) {
             // With no second state to go to, both ends of the new transition are state 0.
             EXPECT_EQ(links(g), (Links{{0, 0}}));
             EXPECT_FLOAT_EQ(g["transitions"][0]["fade"].get<float>(), 0.2f);
             EXPECT_EQ(g["transitions"][0]["exitTime"], -1.0);
         }},
        {"a condition without parameters names none",
         [](AnimStateMachine& m) {
             m.params.clear();
             m.transitions.resize(1);
         },
         [](InspectorSectionsGui& t) {
             t.click(t.on("A  →  B"));
             EXPECT_TRUE(t.drew("Sans condition ni attente : prise tout de suite."));
             t.click(t.on("+ Condition"));
         },
         [](const json& g, InspectorSectionsGui& t) {
             ASSERT_EQ(g["transitions"][0]["conditions"].size(), 1u);
             // The default "?" tells an absent key from a stored empty name: the condition must be
             // saved with its parameter present but empty.
             EXPECT_EQ(g["transitions"][0]["conditions"][0].value("param", "?"), "");
             EXPECT_TRUE(t.drewPrefix("(param")) << "cut at the combo's edge";
             EXPECT_FALSE(t.drew("Sans condition ni attente : prise tout de suite."));
         }},
        {"waiting for the end stores 1, then -1",
         [](AnimStateMachine& m) { m.transitions.resize(1); },
         [](InspectorSectionsGui& t) {
             t.click(t.on("A  →  B"));
             // The check box sits left of its label, so the click goes 12 pixels before the text.
             // The value is read between the two clicks because the saved graph shows just the
             // final -1, which is also what the transition began with.
             t.click(t.on("Attendre la fin", -12));
             EXPECT_EQ(t.machine().transitions[0].exitTime, 1.0f);
             EXPECT_FALSE(t.drew("Sans condition ni attente : prise tout de suite."));
             t.click(t.on("Attendre la fin", -12));
         },
         [](const json& g, InspectorSectionsGui&) { EXPECT_EQ(g["transitions"][0]["exitTime"], -1.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        animated(robot());
        // Replaces the whole machine before the case's own change, so the indices in the cases are
        // those of fourStates(): A is 0 and D is 3.
        machine() = fourStates();
        if (c.before) c.before(machine());
        frames(2);
        c.act(*this);
        frames(2);  // a new table lays out its columns first
        c.check(savedAnimator()["graph"], *this);
    }
}

TEST_F(InspectorSectionsGui, RemovingThePlayingStateRestartsTheAnimatorAtTheEntry) {
    animated(robot());
    machine() = fourStates();
    machine().states[0].clip = "marche";
    machine().states[2].clip = "éclair";
    machine().entry = 0;
    engine().playing = true;
    // Puts the animator in C without a fade. C's clip differs from the entry's, so the clip
    // checked at the end shows which state was entered.
    enterState(animator(), 2, 0.0f);
    ASSERT_EQ(machine().current, 2);
    frames(2);
    EXPECT_TRUE(drew("Aller à cet état"));
    EXPECT_TRUE(drew("Pendant la partie : valeurs actuelles (modifiables pour essayer)."));
    click(on("C", 0, 4));
    click(on("Supprimer l'état"));
    EXPECT_EQ(machine().states.size(), 3u);
    // Left at 2 it would name D, which moved from index 3 to 2 when C went, and the animator would
    // carry on in a state it never entered.
    EXPECT_EQ(machine().current, -1) << "the playing state is gone";
    AnimationScratch scratch;
    std::vector<FiredAnimEvent> fired;
    // One step by hand instead of a running game. With current at -1 the update enters the entry
    // state, A, whose clip "marche" is index 0.
    updateAnimator(world(), editor().selected, animator(), 0.016f, scratch, fired);
    EXPECT_EQ(machine().current, 0) << "started again from the entry";
    EXPECT_EQ(animator().clip, 0);
    engine().playing = false;
}

TEST_F(InspectorSectionsGui, EachDragIsOneUndoStepAndTheMachineComesAndGoesInOneStep) {
    const Entity e = animated(robot());
    click(on("États d'animation"));  // closed while there are no states
    ASSERT_TRUE(drew("Créer la machine à états"));
    // Opening the header may not be counted as an edit, so the number is taken after it and just
    // before the button is pressed.
    size_t steps = editor().undoStack.size();
    click(on("Créer la machine à états"));
    ASSERT_TRUE(hasStates(machine()));
    EXPECT_EQ(editor().undoStack.size(), steps + 1);
    // The button must give what the clip names give, after a reset. The two are compared as JSON,
    // which covers the states, transitions and parameters in one go.
    AnimStateMachine expected = stateMachineFromClips({"marche", "éclair"});
    reset(expected);
    EXPECT_EQ(stateMachineToJson(machine()), stateMachineToJson(expected));

    machine() = fourStates();
    // These frames let the undo tracking notice the machine written directly into the component.
    // The history is then cleared, so the drags below count from an empty stack.
    frames(2);
    editor().clearHistory();
    editor().selected = e;
    frames(2);

    // A node dragged over several frames, then a transition's fade.
    drag(on("B", 0, 4), {40, 30});
    // B started at (145, 20), and the drag of (40, 30) takes it to (185, 50). Several frames moved
    // it, yet they make a single step.
    EXPECT_EQ(machine().states[1].pos[0], 185.0f);
    EXPECT_EQ(machine().states[1].pos[1], 50.0f);
    ASSERT_EQ(editor().undoStack.size(), 1u);
    click(on("A  →  B"));
    drag(on("Fondu (s)", -60), {50, 0});
    EXPECT_GT(machine().transitions[0].fade, 0.2f);
    ASSERT_EQ(editor().undoStack.size(), 2u);
    // Steps come back in reverse order: the fade first, which must leave the node where it was
    // dragged, and then the node's place.
    ASSERT_TRUE(editor().undo());
    frame();
    EXPECT_FLOAT_EQ(machine().transitions[0].fade, 0.2f);
    EXPECT_EQ(machine().states[1].pos[0], 185.0f) << "the node's drag is a step of its own";
    ASSERT_TRUE(editor().undo());
    frame();
    EXPECT_EQ(machine().states[1].pos[0], 145.0f);
    EXPECT_EQ(machine().states[1].pos[1], 20.0f);

    // Dragged past the graph's edges: x stays at 0 or more, y within [0, 136].
    drag(on("D", 0, 4), {-500, 400});
    // D stands at (395, 20). The drag would take it to (-105, 420), which is held to (0, 136).
    EXPECT_EQ(machine().states[3].pos[0], 0.0f);
    EXPECT_EQ(machine().states[3].pos[1], 136.0f);

    // Counted again here because the undos and D's drag have changed the stack since the last
    // count.
    steps = editor().undoStack.size();
    click(on("Supprimer la machine à états"));
    EXPECT_FALSE(hasStates(machine()));
    EXPECT_EQ(machine().entry, 0);
    EXPECT_EQ(machine().current, -1);
    EXPECT_EQ(editor().undoStack.size(), steps + 1);
    ASSERT_TRUE(editor().undo());
    frame();
    // The undo brings back the four states together, so removing the machine is one step and not
    // one per state.
    EXPECT_EQ(machine().states.size(), 4u);
}

// --- Real content ---

TEST_F(InspectorSectionsGui, ASkinnedModelsBonesAndItsUnnamedClipAreOffered) {
    ZV_NEED_TESTDATA();
    const fs::path models = test::testDataDir() / "models";
    // The models are copied under the editor's own folder because the asset manager is asked for
    // them by relative path, such as "models/huesitos.fbx".
    fs::create_directories(s_dir / "models");
    fs::copy_file(models / "FBX" / "huesitos.fbx", s_dir / "models" / "huesitos.fbx", fs::copy_options::overwrite_existing);
    fs::copy_file(models / "glTF2" / "simple_skin" / "simple_skin.gltf", s_dir / "models" / "simple_skin.gltf",
                  fs::copy_options::overwrite_existing);
    {
        SCOPED_TRACE("huesitos: the mask lists the nodes in model order");
        const std::shared_ptr<Model> model = engine().assets->getModel("models/huesitos.fbx");
        ASSERT_TRUE(model);
        // An order needs at least two nodes to be checked.
        ASSERT_GE(model->nodes.size(), 2u);
        animated(model, "models/huesitos.fbx");
        AnimLayer l;
        l.name = "haut";
        animator().layers.push_back(l);
        openLayers();
        click(valueOf("Masque (os)"));
        for (size_t i = 0; i < model->nodes.size(); ++i) {
            SCOPED_TRACE(model->nodes[i].name);
            // Item 0 is not a node, so node i is item i + 1. The drawn text's top plus half a font
            // size is compared with the item's computed centre, within 3 pixels.
            EXPECT_NEAR(yOf(model->nodes[i].name) + ImGui::GetFontSize() / 2, popupItem(static_cast<int>(i) + 1).y, 3);
        }
        // Because of that shift the last node's item is the node count itself: with 5 nodes, item
        // 5 is node 4.
        const int last = static_cast<int>(model->nodes.size());
        click(popupItem(last));
        EXPECT_EQ(animator().layers[0].mask, model->nodes.back().name);
    }
    {
        SCOPED_TRACE("simple_skin: the unnamed clip under the import's name");
        SetUp();
        const std::shared_ptr<Model> model = engine().assets->getModel("models/simple_skin.gltf");
        ASSERT_TRUE(model);
        ASSERT_EQ(model->animations.size(), 1u);
        const std::string clip = model->animations[0].name;
        // The file leaves its clip unnamed, and an empty name could not be stored as a reference
        // to it. The widgets below must carry the name the import gave.
        EXPECT_FALSE(clip.empty());
        animated(model, "models/simple_skin.gltf");
        click(on("—"));  // the animation combo
        click(popupItem(0));
        EXPECT_EQ(animator().clip, 0);
        EXPECT_TRUE(drew(clip));
        openLayers();
        click(on("+ Couche"));
        ASSERT_EQ(animator().layers.size(), 1u);
        EXPECT_EQ(animator().layers[0].clip, clip);
        click(on("États d'animation"));
        click(on("Créer la machine à états"));
        ASSERT_TRUE(hasStates(machine()));
        EXPECT_EQ(machine().states[0].clip, clip);
        click(on("+ État"));
        EXPECT_EQ(machine().states.back().clip, clip);
        // Each combo offers it again after its none: the state's "Animation"
        // row sits between "Nom" and, three rows below, "Vitesse × param.".
        frames(2);
        // The rows are evenly spaced and these two lie four apart: with "Nom" at 200 and the other
        // at 300, the pitch is 25 and the clip's row is at 225. The row is reached from "Nom"
        // because "Animation" is also the text of the section's header.
        const float pitch = (yOf("Vitesse × param.") - yOf("Nom")) / 4;
        click(valueOf("Nom", pitch));
        click(popupItem(0));
        EXPECT_EQ(machine().states.back().clip, "") << "(aucun)";
        click(valueOf("Nom", pitch));
        click(popupItem(1));
        EXPECT_EQ(machine().states.back().clip, clip);
        // Emptied directly, so that the choice below has to put the name back. The frame after it
        // lets the combo draw the empty clip.
        animator().layers[0].clip.clear();
        frame();
        click(valueOf("Clip"));
        // Here the clip itself is item 0, whereas the state's list begins with an entry for none
        // and has the clip at item 1.
        click(popupItem(0));
        EXPECT_EQ(animator().layers[0].clip, clip);
    }
}

}  // namespace
}  // namespace zv

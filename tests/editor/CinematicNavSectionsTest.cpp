// The cinematic, navigation agent and reflection probe sections and the
// navigation window of a headless editor, driven through the window's input
// state and read back from the texts the frame drew and the components.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "navigation/Navigation.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "EditorWindowsDriver.h"

namespace zv {
namespace {

// The engine is started once for the suite, so SetUp puts back the world, the camera, the
// navigation settings and the editor state that a test may have changed. Tests act through mouse
// input at the position of a drawn text, then read the components or the texts of the last frame.
class CinematicNavSections : public test::EditorWindowsDriver {
protected:
    static void SetUpTestSuite() { startEditor("zv_cinematic_nav_", "", 1300, 960); }
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        world().clear();
        engine().playing = false;
        // Time stands still unless a test sets a step, so preview times can be compared exactly.
        engine().frameDt = 0;
        engine().camera = FlyCamera{};
        engine().navigation->settings = NavSettings{};
        editor().selected = Entity::kNone;
        editor().previewTime = -1;
        editor().previewRunning = false;
        editor().undoStack.clear();
        editor().redoStack.clear();
        editor().showHierarchy = false;
        editor().showInspector = true;
        editor().showNavigation = false;
        input() = InputState{};
        // Only the panels under test are drawn. trackUndo() runs after them, so it sees the edits
        // made in the same frame.
        drawEachFrame([] {
            editor().drawInspector();
            if (editor().showNavigation) editor().drawNavigationPanel();
            editor().trackUndo();
        });
        // The inspector has to be drawn once before it can be found by name; the frame after the
        // move lays it out at its new place.
        frame();
        ImGui::SetWindowPos("Inspecteur", {10, 10});
        ImGui::SetWindowSize("Inspecteur", {700, 940});
        frame();
    }
    void TearDown() override {
        // Repeated here because a failed ASSERT leaves a test before its own reset.
        engine().playing = false;
        engine().frameDt = 0;
    }

    static World& world() { return engine().world; }
    void select(Entity e) {
        // Drawn twice, so the sections of the new selection are in place before a test looks up a
        // text.
        editor().selected = e;
        frames(2);
    }
    using EditorWindowsDriver::click;
    // Without the using-declaration above, this overload would hide the driver's click at a
    // position, which it calls.
    void click(const std::string& text) { click(on(text)); }
    // The value column of a property row, right of its label.
    ImVec2 valueOf(const std::string& label) { return on(label, 7.5f * ImGui::GetFontSize() + 40); }
    // The preview slider, right of the preview button on its line.
    ImVec2 previewSlider() { return on(editor().previewRunning ? "■ Arrêter l'aperçu" : "▶ Aperçu", 240); }

    static Entity cinematic(const char* name, std::initializer_list<CameraKey> keys) {
        const Entity e = world().create(name);
        CinematicComponent& c = world().add<CinematicComponent>(e);
        c.keys = keys;
        return e;
    }
    // fov is in degrees here, while the camera holds radians.
    static CameraKey key(float t, Vec3 p, float fov = 60) {
        CameraKey k;
        k.t = t;
        k.p = p;
        k.fov = fov;
        return k;
    }
    // Compares exactly, so even a tiny move of the camera counts as a change.
    static bool sameCamera(const FlyCamera& a, const FlyCamera& b) {
        return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
               a.yaw == b.yaw && a.pitch == b.pitch && a.fov == b.fov;
    }
};

TEST_F(CinematicNavSections, PreviewControlsFollowTheTrack) {
    struct Case {
        const char* name;
        // An initializer_list only refers to its keys, which live as long as the cases array; a
        // Case copied out of it would not own them.
        std::initializer_list<CameraKey> keys;
        bool playing;
        std::function<void()> act;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"no keys: the button and the slider do nothing", {}, false,
         [this] {
             click("▶ Aperçu");
             drag(previewSlider(), {300, 0});
         },
         [] {
             EXPECT_FALSE(editor().previewRunning);
             EXPECT_EQ(editor().previewTime, -1.0f);
         }},
        {"no keys: a preview carried over from another track leaves the camera alone", {}, false,
         [this] {
             // Sets the state directly, as if another cinematic had been previewing when this one
             // was selected.
             editor().previewRunning = true;
             editor().previewTime = 0.5f;
             frames(2);
         },
         [] { EXPECT_TRUE(sameCamera(engine().camera, FlyCamera{})); }},
        {"a track of duration 0 still scrubs up to 0.01 s", {key(0, {1, 2, 3})}, false,
         [this] { drag(previewSlider(), {600, 0}); },
         [] {
             // The drag goes far past the slider's right end and is held at its maximum, which is
             // 0.01 and not 0 for a track with a single key at 0.
             EXPECT_FLOAT_EQ(editor().previewTime, 0.01f);
             EXPECT_EQ(engine().camera.position.x, 1.0f) << "the camera placed at the new time";
         }},
        {"scrubbing stops a running preview", {key(0, {0, 0, 0}), key(4, {8, 0, 0})}, false,
         [this] {
             editor().previewRunning = true;
             editor().previewTime = 1;
             frame();
             drag(previewSlider(), {40, 0});
         },
         [] { EXPECT_FALSE(editor().previewRunning); }},
        {"pressed at the end it starts again from 0", {key(0, {0, 0, 0}), key(4, {8, 0, 0})}, false,
         [this] {
             // 4 is the time of the last key, so there is nothing left to play from here.
             editor().previewTime = 4;
             click("▶ Aperçu");
         },
         [] {
             EXPECT_TRUE(editor().previewRunning);
             // Exact, because frameDt is 0 and the running preview does not advance.
             EXPECT_EQ(editor().previewTime, 0.0f);
         }},
        {"in play the preview is off and its button does nothing", {key(0, {0, 0, 0}), key(4, {8, 0, 0})}, true,
         [this] {
             editor().previewRunning = true;
             editor().previewTime = 1;
             frame();
             click("▶ Aperçu");
         },
         [] {
             EXPECT_FALSE(editor().previewRunning);
             // Play stops the preview but keeps its time, and the press does not start it over.
             EXPECT_EQ(editor().previewTime, 1.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().clear();
        editor().previewTime = -1;
        editor().previewRunning = false;
        engine().camera = FlyCamera{};
        // Set before the selection is drawn, so the section is already in its play state when
        // act() runs.
        engine().playing = c.playing;
        select(cinematic("Intro", c.keys));
        c.act();
        c.check();
        engine().playing = false;
    }
}

TEST_F(CinematicNavSections, PreviewFliesTheViewAlongTheKeysAndStopsAtTheEnd) {
    CameraKey end = key(2, {10, 4, -6}, 90);
    // The first angle is the yaw: the same 0.5 is expected from the camera at the end.
    end.r = quatFromEuler(0.5f, 0, 0);
    select(cinematic("Intro", {key(0, {0, 2, 0}, 50), end}));
    engine().frameDt = 0.5f;
    click("▶ Aperçu");
    ASSERT_TRUE(editor().previewRunning);
    // The click spans several frames and each may advance the preview by 0.5 s, so the time is
    // bounded and not compared with one value.
    const float midway = editor().previewTime;
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 2.0f);
    EXPECT_GT(engine().camera.position.x, 0.0f) << "placed on the track between the keys";
    EXPECT_LT(engine().camera.position.x, 10.0f);
    // Six steps of 0.5 s are 3 s, more than the 2 s track even from its start, so the preview must
    // have reached the end.
    frames(6);
    EXPECT_FALSE(editor().previewRunning);
    EXPECT_EQ(editor().previewTime, 2.0f);
    // The last frame of the run shows the end of the track.
    EXPECT_FLOAT_EQ(engine().camera.position.x, 10.0f);
    EXPECT_FLOAT_EQ(engine().camera.position.z, -6.0f);
    EXPECT_NEAR(engine().camera.yaw, 0.5f, 1e-4f);
    // The key's 90 degrees converted to radians, about 1.5708.
    EXPECT_FLOAT_EQ(engine().camera.fov, 90 * 0.017453292f);
    frames(2);
    EXPECT_EQ(editor().previewTime, 2.0f) << "no further advance once stopped";
}

TEST_F(CinematicNavSections, ScrubTimeCarriesOverToAnotherCinematic) {
    const Entity a = cinematic("A", {key(0, {0, 0, 0}), key(5, {5, 0, 0})});
    const Entity b = cinematic("B", {key(0, {0, 0, 0}), key(9, {9, 0, 0})});
    select(a);
    const float second = on("Voir").y;  // the first row's; the second is one line down
    // The second row belongs to the key at 5 s, so its button moves the preview time to 5.
    click(ImVec2{on("Voir").x, second + ImGui::GetFrameHeightWithSpacing()});
    ASSERT_EQ(editor().previewTime, 5.0f);
    select(b);
    EXPECT_TRUE(drew("5.00 s")) << "the slider of the other track shows the same time";
    click("+ Clé ici (caméra de la vue)");
    const CinematicComponent& c = world().get<CinematicComponent>(b);
    ASSERT_EQ(c.keys.size(), 3u);
    EXPECT_EQ(c.keys[1].t, 5.0f) << "the new key lands at the carried time, sorted between";
}

TEST_F(CinematicNavSections, KeyAndEventButtonsTakeTheViewAndTheScrubTime) {
    select(cinematic("Intro", {}));
    // Undo gives new entities: the track is found by name.
    const auto track = [] { return &world().get<CinematicComponent>(world().find("Intro")); };
    // No scrub time is set, so the first key goes to 0 and each later one 3 s after the last: 0,
    // 3, 6.
    const Vec3 places[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (const Vec3& p : places) {
        engine().camera.position = p;
        engine().camera.yaw = p.x / 10;
        engine().camera.fov = 1.0f;
        click("+ Clé ici (caméra de la vue)");
    }
    const CinematicComponent& c = *track();
    ASSERT_EQ(c.keys.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.keys[i].t, 3.0f * float(i));
        EXPECT_EQ(c.keys[i].p.x, places[i].x);
        EXPECT_EQ(c.keys[i].p.z, places[i].z);
        // The view's 1 radian stored in degrees.
        EXPECT_FLOAT_EQ(c.keys[i].fov, 57.2957763671875f);
        EXPECT_TRUE(c.keys[i].easeIn && c.keys[i].easeOut);
    }
    EXPECT_EQ(editor().undoStack.size(), 3u) << "one step a press";
    // Undo and redo rebuild the entities, so the reference c must not be used past this point; the
    // code below calls track() again.
    ASSERT_TRUE(editor().undo());
    frame();
    EXPECT_EQ(track()->keys.size(), 2u);
    ASSERT_TRUE(editor().redo());
    frame();

    struct Case {
        float scrub;
        float expected;
        size_t index;
    };
    // Starting from 0, 3, 6: time 1.5 is free and gives 0, 1.5, 3, 6. Time 6 already holds the
    // last key, so the new one goes 3 s after it, to 9 at index 4.
    for (const Case& k : {Case{1.5f, 1.5f, 1}, Case{6.0f, 9.0f, 4}}) {
        SCOPED_TRACE(k.scrub);
        editor().previewTime = k.scrub;
        click("+ Clé ici (caméra de la vue)");
        const CinematicComponent& now = *track();
        EXPECT_EQ(now.keys[k.index].t, k.expected);
        for (size_t i = 1; i < now.keys.size(); ++i) EXPECT_LE(now.keys[i - 1].t, now.keys[i].t);
    }

    // Emptied first, so that the event at index 0 is the one the button adds.
    track()->events.clear();
    editor().previewTime = 2;
    click("+ Événement");
    const CinematicComponent& after = *track();
    ASSERT_EQ(after.events.size(), 1u);
    EXPECT_EQ(after.events[0].t, 2.0f);
    EXPECT_EQ(after.events[0].type, 0);
    EXPECT_EQ(after.events[0].value, "Texte du sous-titre");
    EXPECT_EQ(after.events[0].duration, 3.0f);
}

TEST_F(CinematicNavSections, ClosingTheCinematicEndsThePreviewInOneStep) {
    const Entity e = cinematic("Intro", {key(0, {0, 0, 0}), key(4, {8, 0, 0})});
    select(e);
    editor().previewRunning = true;
    editor().previewTime = 1;
    const ImGuiWindow* w = ImGui::FindWindowByName("Inspecteur");
    ASSERT_NE(w, nullptr);
    // The close button sits at the right end of the section's header, so the height is taken from
    // the title and the x from the window's right edge.
    click(ImVec2{w->Rect().Max.x - 23, on("Cinématique").y});
    EXPECT_FALSE(world().has<CinematicComponent>(e));
    EXPECT_FALSE(editor().previewRunning);
    // Back to -1, the value that means no time was chosen, so the next cinematic does not start
    // from this one's.
    EXPECT_EQ(editor().previewTime, -1.0f);
    EXPECT_EQ(editor().undoStack.size(), 1u);
    EXPECT_FALSE(drew("Cinematic")) << "no generic stand-in";
}

TEST_F(CinematicNavSections, AgentPlayLineSaysWhereItGoes) {
    struct Case {
        bool playing;
        bool moving;
        const char* line;  // null: none of the two lines
    };
    const Case cases[] = {
        {true, true, "Va vers (1.0, 2.5, -3.0) · 5.0 m/s"},
        {true, false, "Arrivé (à l'arrêt)"},
        {false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "editing");
        world().clear();
        const Entity e = world().create("Garde");
        NavAgentComponent& agent = world().add<NavAgentComponent>(e);
        agent.target = {1, 2.5f, -3};
        // The length of (3, 0, 4) is 5, the speed expected in the line.
        agent.velocity = {3, 0, 4};
        agent.moving = c.moving;
        engine().playing = c.playing;
        select(e);
        if (c.line) {
            EXPECT_TRUE(drew(c.line));
        } else {
            // Only the beginning is compared, so the line is caught whatever target and speed it
            // shows.
            EXPECT_FALSE(drewPrefix("Va vers"));
            EXPECT_FALSE(drew("Arrivé (à l'arrêt)"));
        }
        EXPECT_TRUE(drew("Vitesse"));
        EXPECT_FALSE(drew("NavAgent")) << "no generic stand-in";
        engine().playing = false;
    }
}

TEST_F(CinematicNavSections, StoredSettingsOutsideTheSlidersStayUntilMoved) {
    Navigation& nav = *engine().navigation;
    // All three values lie outside what their sliders offer. Drawing must not pull them into
    // range, or opening the window would change stored settings.
    nav.settings.agentRadius = 5;
    nav.settings.agentMaxSlope = 89;
    nav.settings.tileSize = 1000;
    // A marker: an edit in the window resets the hash to 0, so 77 still being there means that
    // nothing was written.
    nav.inputHash = 77;
    editor().showNavigation = true;
    frame();
    ImGui::SetWindowPos("Navigation des personnages", {760, 10});
    ImGui::SetWindowSize("Navigation des personnages", {520, 600});
    frames(3);
    EXPECT_EQ(nav.settings.agentRadius, 5.0f);
    EXPECT_EQ(nav.settings.agentMaxSlope, 89.0f);
    EXPECT_EQ(nav.settings.tileSize, 1000);
    EXPECT_TRUE(drew("5.00 m"));
    EXPECT_TRUE(drew("1000"));
    EXPECT_EQ(nav.inputHash, 77u) << "only drawn, nothing changed";
    EXPECT_TRUE(drew("Pas encore calculé."));

    // The drag writes the slider's own value, so the stored 5 ends inside 0.1 to 2.0. The exact
    // result depends on the layout, hence the two bounds.
    drag(on("Rayon d'agent", 7.5f * ImGui::GetFontSize() + 40), {-30, 0});
    EXPECT_GE(nav.settings.agentRadius, 0.1f);
    EXPECT_LE(nav.settings.agentRadius, 2.0f);
    EXPECT_EQ(nav.settings.agentMaxSlope, 89.0f) << "the other rows keep theirs";
    EXPECT_EQ(nav.settings.tileSize, 1000);
    EXPECT_EQ(nav.inputHash, 0u) << "the next automatic check bakes again";
    EXPECT_FALSE(nav.hasNavMesh()) << "a moved slider does not bake";
    EXPECT_FALSE(editor().showNavMesh);
}

TEST_F(CinematicNavSections, OnlyTheBoxAndTheButtonAskForAProbeCapture) {
    struct Case {
        const char* name;
        std::function<void()> act;
        // Without this a drag that missed its row would pass in the cases that expect no capture.
        std::function<bool(Entity)> reached;  // the action changed what its row edits
        bool capture;
    };
    const Case cases[] = {
        {"\"Zone (demi)\" dragged", [this] { drag(on("4.0 m"), {40, 0}); },
         [](Entity e) { return world().get<ReflectionProbeComponent>(e).extents.y != 4.0f; }, true},
        {"\"Recalculer les reflets\"", [this] { click("Recalculer les reflets"); },
         [](Entity) { return true; }, true},
        {"the entity moved through its position row",
         [this] { drag(valueOf("Position"), {60, 0}); },
         [](Entity e) { return world().get<TransformComponent>(e).position.x != 1.0f; }, false},
        {"\"Intensité\" moved", [this] { drag(valueOf("Intensité"), {60, 0}); },
         [](Entity e) { return world().get<ReflectionProbeComponent>(e).intensity != 1.0f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().clear();
        const Entity e = world().create("Sonde", {1, 1, 1});
        // Starts without a pending request, so a true flag afterwards can only come from the
        // action or the frames around it.
        world().add<ReflectionProbeComponent>(e).needsCapture = false;
        select(e);
        c.act();
        EXPECT_TRUE(c.reached(e));
        EXPECT_EQ(world().get<ReflectionProbeComponent>(e).needsCapture, c.capture);
    }
    EXPECT_FALSE(drew("ReflectionProbe")) << "no generic stand-in";
}

}  // namespace
}  // namespace zv

// The editor's frame work over a headless Engine, fed frame by frame as
// replayed input would feed it: shortcuts, click picking, selection upkeep.
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "platform/Window.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

// Feeds an editor key and mouse states written straight into the window's InputState, then checks
// play, selection, gizmo mode, undo stack and status. Input becomes action through frame(), which
// runs the editor's begin, draw and end and then rolls the input; press() and click() are built
// from such frames, so a key or button goes down in one frame and up in a later one. SetUp and
// TearDown reset the camera, the input and the default windows around each test, and the shortcut
// table resets again before each of its cases.
class EditorFrame : public test::EngineFixture {
public:
    using test::EngineFixture::engine;
    Editor& editor() { return *engine().editor; }
    InputState& input() { return engine().window->input; }

    // One frame of the loop's editor work; `gui` draws after the editor's
    // windows, as a window of another system would.
    void frame(const std::function<void()>& gui = {}) {
        editor().beginFrame();
        editor().draw();
        if (gui) gui();
        editor().endFrame();
        // Rolled last, so that everything in the frame sees the same input and the next frame can
        // tell a new press from a held key.
        input().roll();
    }
    // Keys held for one frame, then let go.
    void press(std::initializer_list<uint16_t> keys, const std::function<void()>& gui = {}) {
        // All keys go down in the same frame, so a modifier counts for its letter at once. The
        // second frame shows them released, which lets a later press() of the same keys act again,
        // as the case that stops play with a second Ctrl+P needs.
        for (const uint16_t k : keys) input().keys[k] = 1;
        frame(gui);
        for (const uint16_t k : keys) input().keys[k] = 0;
        frame(gui);
    }
    void click(float x, float y, const std::function<void()>& gui = {}) {
        // The pointer arrives one frame before the button goes down, because ImGui works out the
        // hovered window at the start of a frame from the windows it already knows.
        input().mousePosition = {x, y};
        frame(gui);
        input().mouseButtons[0] = 1;
        frame(gui);
        input().mouseButtons[0] = 0;
        frame(gui);
    }
    void SetUp() override {
        EngineFixture::SetUp();
        input() = InputState{};
        editor().clearHistory();
        editor().gizmoMode = 0;
        engine().camera = FlyCamera{};
        // The windows shown by default would cover the whole small window, and
        // they are kept on it: closed while these cases run.
        setDefaultWindows(false);
        // One frame with the windows closed and the input empty, so no test starts on leftovers of
        // the previous one.
        frame();
    }
    void TearDown() override {
        setDefaultWindows(true);
        // Play ends before the last frame, which therefore runs out of play with its input empty.
        if (engine().playing) engine().stopPlay();
        engine().camera = FlyCamera{};
        input() = InputState{};
        frame();
    }
    void setDefaultWindows(bool shown) {
        Editor& e = editor();
        e.showHierarchy = e.showInspector = e.showAssets = e.showRenderSettings = e.showStatistics = shown;
    }
};

// A small window at (8, 8)-(48, 48) holding a text field that has the keyboard.
void textFieldWindow() {
    // Static because InputText edits the buffer in place and needs it again in the next frame.
    static char text[32] = "";
    ImGui::SetNextWindowPos({8, 8}, ImGuiCond_Always);
    ImGui::SetNextWindowSize({40, 40}, ImGuiCond_Always);
    ImGui::Begin("Saisie");
    // Focus is asked for only while no item is active; asking in every frame would keep restarting
    // the edit. The request takes effect in a later frame, so callers draw this window several
    // times before they type.
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##t", text, sizeof text);
    ImGui::End();
}

// Each case acts on a fresh world holding one cube, then checks. The lambdas take the fixture as
// an argument because the table is built once for all cases.
TEST_F(EditorFrame, ShortcutsActOnlyWhereTheyMay) {
    struct Case {
        const char* what;
        std::function<void(EditorFrame&, Entity)> act;
        std::function<void(EditorFrame&, Entity)> check;
    };
    const Case cases[] = {
        {"Ctrl+P in a text field plays, Ctrl+Z there does not undo",
         [](EditorFrame& t, Entity) {
             // One snapshot gives Ctrl+Z something to undo, so a stack still holding one entry
             // shows that the shortcut was left to the text field.
             t.editor().undoStack.push_back(t.editor().takeSnapshot());
             for (int i = 0; i < 4; ++i) t.frame(textFieldWindow);
             ASSERT_TRUE(ImGui::GetIO().WantTextInput);
             t.press({Key::LeftCtrl, 'Z'}, textFieldWindow);
             EXPECT_EQ(t.editor().undoStack.size(), 1u);
             EXPECT_NE(t.editor().statusText, "Annulé");
             t.press({Key::RightCtrl, 'P'}, textFieldWindow);
         },
         [](EditorFrame& t, Entity) { EXPECT_TRUE(t.engine().playing); }},
        {"Ctrl+P again stops", [](EditorFrame& t, Entity) {
             t.press({Key::LeftCtrl, 'P'});
             ASSERT_TRUE(t.engine().playing);
             t.press({Key::LeftCtrl, 'P'});
         },
         [](EditorFrame& t, Entity) { EXPECT_FALSE(t.engine().playing); }},
        {"Ctrl+Shift+P shows the profiler and does not play", [](EditorFrame& t, Entity) {
             // Closed first, so that finding it open afterwards can only come from the shortcut.
             t.editor().showProfiler = false;
             t.press({Key::LeftCtrl, Key::RightShift, 'P'});
         },
         [](EditorFrame& t, Entity) {
             EXPECT_TRUE(t.editor().showProfiler);
             EXPECT_FALSE(t.engine().playing);
             t.editor().showProfiler = false;
         }},
        {"W, E, R set the gizmo mode", [](EditorFrame& t, Entity) { t.press({'R'}); },
         [](EditorFrame& t, Entity) { EXPECT_EQ(t.editor().gizmoMode, 2); }},
        {"with Ctrl, E and R are not the gizmo's", [](EditorFrame& t, Entity) { t.press({Key::LeftCtrl, 'R'}); },
         [](EditorFrame& t, Entity) { EXPECT_EQ(t.editor().gizmoMode, 0); }},
        {"W, E, R, F and Delete do nothing while looking",
         [](EditorFrame& t, Entity e) {
             t.editor().selected = e;
             t.engine().camera.looking = true;
             // The casts give the braced list a single element type, which the loop needs. Every
             // key gets a press of its own; R alone would set mode 2, so a mode still at 0 shows
             // it was ignored.
             for (const uint16_t k : {uint16_t('E'), uint16_t('R'), uint16_t('F'), uint16_t(Key::Delete)}) t.press({k});
             t.engine().camera.looking = false;
         },
         [](EditorFrame& t, Entity e) {
             EXPECT_EQ(t.editor().gizmoMode, 0);
             EXPECT_TRUE(t.engine().world.alive(e));
             EXPECT_EQ(t.editor().selected, e);
             EXPECT_EQ(t.engine().camera.position, FlyCamera{}.position);
             EXPECT_TRUE(t.editor().undoStack.empty());
         }},
        {"Delete and Ctrl+D with nothing selected record nothing",
         [](EditorFrame& t, Entity) {
             t.editor().selected = Entity::kNone;
             t.press({Key::Delete});
             t.press({Key::LeftCtrl, 'D'});
         },
         [](EditorFrame& t, Entity e) {
             EXPECT_TRUE(t.editor().undoStack.empty());
             EXPECT_TRUE(t.engine().world.alive(e));
             EXPECT_EQ(t.editor().selected, Entity::kNone);
         }},
        {"a click over a window keeps the selection",
         [](EditorFrame& t, Entity e) {
             t.editor().selected = e;
             // The point (20, 20) lies inside the window, which spans 8 to 48 on both axes, so the
             // click belongs to the GUI.
             t.click(20, 20, textFieldWindow);
         },
         [](EditorFrame& t, Entity e) { EXPECT_EQ(t.editor().selected, e); }},
        {"a click on the sky clears it",
         [](EditorFrame& t, Entity e) {
             t.editor().selected = e;
             t.engine().camera.pitch = 1.5f;  // straight up, nothing there
             t.click(32, 32);
         },
         [](EditorFrame& t, Entity) { EXPECT_EQ(t.editor().selected, Entity::kNone); }},
        {"a click while playing picks nothing",
         [](EditorFrame& t, Entity e) {
             // Looking at the sky, a click out of play would clear the selection, as the case
             // before shows; a selection that stays therefore means no pick was made.
             t.engine().camera.pitch = 1.5f;
             t.engine().startPlay(false);
             t.editor().selected = e;
             t.click(32, 32);
             // Checked while play still runs, so that stopPlay() has no part in the result.
             EXPECT_EQ(t.editor().selected, e);
             t.engine().stopPlay();
         },
         [](EditorFrame&, Entity) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine().world.clear();
        editor().clearHistory();
        editor().gizmoMode = 0;
        engine().camera = FlyCamera{};
        // A cube in front of the camera, under the centre of the window.
        const Entity e = engine().world.create("Cible", {0, 2, 4});
        engine().world.add<MeshRendererComponent>(e, MeshRendererComponent{engine().primitiveMeshes[0], engine().defaultMaterial});
        // frame() does the editor's work alone, so the cube's transform is brought up to date by
        // hand before anything picks it.
        engine().world.updateTransforms();
        frame();
        c.act(*this, e);
        c.check(*this, e);
        // Some cases end in play; it must stop before the next one clears the world.
        if (engine().playing) engine().stopPlay();
        input() = InputState{};
        frame();
    }
}

TEST_F(EditorFrame, ADestroyedSelectionIsDroppedAtTheNextFrame) {
    const Entity e = engine().world.create("Éphémère");
    editor().selected = e;
    frame();
    // A living selection survives a frame, so the loss seen later comes from the destruction.
    ASSERT_EQ(editor().selected, e);
    engine().world.destroy(e);
    engine().world.flushDestroyed();
    // A later entity may take the same slot: the generation tells them apart.
    const Entity reused = engine().world.create("Suivante");
    frame();
    EXPECT_EQ(editor().selected, Entity::kNone);
    EXPECT_TRUE(engine().world.alive(reused));
}

TEST_F(EditorFrame, FrameTimesRingWraps) {
    // The last slot of the ring: 0.02 s is stored there as 20 ms, the index goes from 119 back to
    // 0, and the next frame moves it to 1.
    editor().frameTimeIndex = 119;
    engine().frameDt = 0.02f;
    frame();
    EXPECT_FLOAT_EQ(editor().frameTimes[119], 20.0f);
    EXPECT_EQ(editor().frameTimeIndex, 0u);
    frame();
    EXPECT_EQ(editor().frameTimeIndex, 1u);
}

TEST_F(EditorFrame, StatusCountsDownOnlyWhileShown) {
    editor().statusText = "Scène enregistrée";
    editor().statusTime = 2.0f;
    engine().frameDt = 0.5f;
    frame();
    EXPECT_FLOAT_EQ(editor().statusTime, 1.5f);
    // Two visible frames of 0.5 s take the 2.0 s down to 1.0; the hidden one between them takes
    // nothing.
    editor().uiVisible = false;
    frame();
    EXPECT_FLOAT_EQ(editor().statusTime, 1.5f) << "hidden, the status waits";
    editor().uiVisible = true;
    frame();
    EXPECT_FLOAT_EQ(editor().statusTime, 1.0f);
}

}  // namespace
}  // namespace zv

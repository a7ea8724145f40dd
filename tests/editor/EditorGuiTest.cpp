// The editor's GUI frame over a headless Engine, driven by the window's input
// state as replayed input would drive it.
#include <imgui.h>

#include "editor/Editor.h"
#include "platform/Window.h"
#include "runtime/EngineTestSupport.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

// Checks which input the editor claims, how F1 hides and shows its interface in and out of play,
// how typed text reaches a field, and how GUI colours and style are converted. The fixture's
// frame() leaves out the editor's own draw(), so the small window it places is the one under the
// pointer. Input is written into the window's InputState and rolled after each frame; TearDown
// puts play, visibility and input back. The last two tests need no engine and restore the global
// colour setting or ImGui context they change.
class EditorGui : public test::EngineFixture {
protected:
    Editor& editor() { return *engine().editor; }
    InputState& input() { return engine().window->input; }

    // One GUI frame with a small window at (8, 8)-(48, 48); the capture
    // queries as they stand inside the frame.
    struct Capture {
        bool mouse = false, keyboard = false;
    };
    Capture frame() {
        editor().beginFrame();
        // Asked before this frame's window is submitted, so the answers rest on what ImGui knew
        // from earlier frames. A change of pointer or visibility therefore gets a frame of its own
        // before it is judged.
        const Capture c{editor().wantsMouse(), editor().wantsKeyboard()};
        ImGui::SetNextWindowPos({8, 8}, ImGuiCond_Always);
        ImGui::SetNextWindowSize({40, 40}, ImGuiCond_Always);
        ImGui::Begin("Essai");
        ImGui::End();
        editor().endFrame();
        input().roll();
        return c;
    }
    void pressF1() {
        input().keys[Key::F1] = 1;
        frame();
        // No frame follows the release here. The caller must run one before calling again, or the
        // key would look held and the second press would not count.
        input().keys[Key::F1] = 0;
    }
    void TearDown() override {
        // The tests set this flag directly instead of starting play, so clearing it is enough; the
        // frame below lets the editor notice.
        engine().playing = false;
        editor().uiVisible = true;
        input() = InputState{};
        frame();
    }
};

TEST_F(EditorGui, HiddenEditorCapturesNothingEvenOverAWindow) {
    ASSERT_TRUE(editor().hasGui());
    ASSERT_TRUE(editor().editorMode);
    // A click in the window focuses it; with keyboard navigation a focused window takes the keys.
    input().mousePosition = {20, 20};
    frame();
    input().mouseButtons[0] = 1;
    frame();
    frame();
    input().mouseButtons[0] = 0;
    frame();
    Capture shown = frame();
    EXPECT_TRUE(shown.mouse);
    EXPECT_TRUE(shown.keyboard);

    pressF1();
    EXPECT_FALSE(editor().uiVisible);
    const Capture hidden = frame();
    EXPECT_FALSE(hidden.mouse);
    EXPECT_FALSE(hidden.keyboard);
    // ImGui's own flag stays set, so it is the editor's answer, and not ImGui's, that changes when
    // the interface is hidden.
    EXPECT_TRUE(ImGui::GetIO().WantCaptureMouse) << "the GUI itself still sees its window under the pointer";

    pressF1();
    EXPECT_TRUE(editor().uiVisible);
    shown = frame();
    EXPECT_TRUE(shown.mouse);
}

TEST_F(EditorGui, F1TogglesOnItsPressOnly) {
    input().keys[Key::F1] = 1;
    for (int i = 0; i < 3; ++i) {
        // This loop never rolls the input, so the previous state is written by hand: up for the
        // first pass, down for the other two.
        input().prevKeys[Key::F1] = i > 0;  // held since the first frame
        editor().beginFrame();
        editor().endFrame();
    }
    EXPECT_FALSE(editor().uiVisible) << "held over three frames: one toggle";
}

// In play F1 brings the folded windows over the game and folds them again;
// the interface's own state out of play is as it was when play stops.
TEST_F(EditorGui, F1InPlayTogglesTheWindowsOverTheGameOnly) {
    input().mousePosition = {20, 20};  // over the window
    for (const bool uiVisible : {true, false}) {
        editor().uiVisible = uiVisible;
        engine().playing = true;
        // The editor notices the start of play while running a frame, so the state is read after
        // it.
        frame();
        EXPECT_FALSE(editor().windowsShown()) << uiVisible << ": folded at the start of play";
        EXPECT_EQ(editor().guiShown(), uiVisible) << "the menu bar stays while the interface is visible";
        EXPECT_EQ(frame().mouse, uiVisible) << "an editor drawing nothing takes no click";

        pressF1();
        EXPECT_TRUE(editor().windowsShown()) << uiVisible;
        EXPECT_TRUE(editor().guiShown());
        EXPECT_TRUE(frame().mouse) << uiVisible;
        // F1 in play unfolds the windows without touching uiVisible, even where the interface was
        // hidden before play.
        EXPECT_EQ(editor().uiVisible, uiVisible);
        pressF1();
        EXPECT_FALSE(editor().windowsShown()) << uiVisible;
        // Shows the editor F1 released, so that the next press counts as a new one.
        frame();
        pressF1();
        // Play stops with the windows unfolded on purpose: the next play then has something to
        // fold.
        ASSERT_TRUE(editor().windowsShown());

        engine().playing = false;
        frame();
        EXPECT_EQ(editor().uiVisible, uiVisible) << "as before play";
        EXPECT_EQ(editor().windowsShown(), uiVisible);
        engine().playing = true;
        frame();
        EXPECT_FALSE(editor().windowsShown()) << uiVisible << ": each play starts folded";
        engine().playing = false;
    }
}

TEST_F(EditorGui, TypedTextAndKeysReachAFocusedField) {
    char text[32] = {};
    auto field = [&] {
        editor().beginFrame();
        ImGui::SetNextWindowPos({0, 0}, ImGuiCond_Always);
        ImGui::SetNextWindowSize({64, 64}, ImGuiCond_Always);
        ImGui::Begin("Saisie");
        // Focus is asked for once, when the window first appears. It arrives a frame later, which
        // is why the field is drawn twice before any text is typed.
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##t", text, sizeof text);
        ImGui::End();
        editor().endFrame();
        input().roll();
    };
    field();
    field();
    input().typedText = "été";
    field();
    field();
    // Backspace, then Ctrl+A and Delete empty the field.
    input().keys[Key::Backspace] = 1;
    field();
    input().keys[Key::Backspace] = 0;
    field();
    EXPECT_STREQ(text, "ét");
    input().keys[Key::LeftCtrl] = 1;
    input().keys['A'] = 1;
    field();
    // Ctrl goes up in the frame where Delete goes down, so the key acts as a plain Delete on the
    // selected text.
    input().keys[Key::LeftCtrl] = input().keys['A'] = 0;
    input().keys[Key::Delete] = 1;
    field();
    input().keys[Key::Delete] = 0;
    field();
    EXPECT_STREQ(text, "");
}

TEST_F(EditorGui, ViewportIsTheWholeBackBufferInEditorMode) {
    editor().beginFrame();
    EXPECT_TRUE(editor().viewportValid);
    EXPECT_EQ(editor().viewportRect.width, 64.0f);
    EXPECT_EQ(editor().viewportRect.height, 64.0f);
    editor().endFrame();
}

TEST(GuiColor, ConvertsToLinearOnlyOverAnSrgbTarget) {
    // The setting is global to the process, so it is kept here and put back at the end.
    const bool before = guiSrgbOutput();
    struct Case {
        bool srgb;
        ImVec4 in, out;
    };
    // The rows cover both branches of the sRGB curve and its limits: 0.5 gives ((0.5 + 0.055) /
    // 1.055)^2.4, about 0.214; 0.04 lies on the straight part and is divided by 12.92; -1 and 2
    // are clamped to 0 and 1. Alpha passes unchanged in each row.
    for (const Case& c : {Case{true, {0.5f, 0.5f, 0.5f, 0.5f}, {0.214f, 0.214f, 0.214f, 0.5f}},
                          Case{false, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
                          Case{true, {0.04f, 1.0f, 0.0f, 0.25f}, {0.04f / 12.92f, 1.0f, 0.0f, 0.25f}},
                          Case{true, {-1.0f, 2.0f, 0.2f, 1.0f}, {0.0f, 1.0f, 0.0331f, 1.0f}}}) {
        SCOPED_TRACE(std::string(c.srgb ? "sRGB " : "unorm ") + std::to_string(c.in.x));
        setGuiSrgbOutput(c.srgb);
        const ImVec4 got = guiColor(c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-3f);
        EXPECT_NEAR(got.y, c.out.y, 1e-3f);
        EXPECT_NEAR(got.z, c.out.z, 1e-3f);
        EXPECT_EQ(got.w, c.out.w);
        // The packed variant must equal the converted colour packed by ImGui, so the two forms
        // cannot drift apart.
        EXPECT_EQ(guiColorU32(c.in.x, c.in.y, c.in.z, c.in.w), ImGui::ColorConvertFloat4ToU32(got));
    }
    setGuiSrgbOutput(before);
}

// The style on a context of its own: sizes times the scale, colours through guiColor.
TEST(EditorStyle, SizesScaleAndColoursGoThroughGuiColor) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* own = ImGui::CreateContext();
    // CreateContext leaves an already current context in place, so the new one is made current
    // explicitly.
    ImGui::SetCurrentContext(own);
    const bool srgb = guiSrgbOutput();
    // The reference for colours the editor's style keeps from ImGui's dark theme.
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    for (const bool target : {false, true}) {
        SCOPED_TRACE(target ? "sRGB" : "unorm");
        setGuiSrgbOutput(target);
        applyEditorStyle(2.0f);
        const ImGuiStyle& s = ImGui::GetStyle();
        // At scale 2 a padding of 10 becomes 20. The second pass expects the same number, so a
        // style built on the first pass's sizes would show up as 40.
        EXPECT_EQ(s.WindowPadding.x, 20.0f);
        EXPECT_EQ(s.WindowPadding.y, 16.0f);
        EXPECT_EQ(s.WindowRounding, 12.0f);
        EXPECT_EQ(s.TabRounding, 8.0f);
        EXPECT_EQ(s.WindowTitleAlign.y, 0.5f) << "an alignment is no size";
        struct Colour {
            ImGuiCol index;
            ImVec4 srgb;
        };
        for (const Colour& c : {Colour{ImGuiCol_WindowBg, {0.085f, 0.09f, 0.1f, 1}},
                                Colour{ImGuiCol_TabActive, {0.17f, 0.19f, 0.22f, 1}},
                                Colour{ImGuiCol_TabUnfocusedActive, {0.16f, 0.17f, 0.19f, 1}},
                                Colour{ImGuiCol_Text, dark.Colors[ImGuiCol_Text]},
                                Colour{ImGuiCol_ModalWindowDimBg, dark.Colors[ImGuiCol_ModalWindowDimBg]}}) {
            // Converted under the target of this pass, so the expected colour changes along with
            // the setting.
            const ImVec4 want = guiColor(c.srgb), got = s.Colors[c.index];
            EXPECT_NEAR(got.x, want.x, 1e-5f) << ImGui::GetStyleColorName(c.index);
            EXPECT_NEAR(got.z, want.z, 1e-5f) << ImGui::GetStyleColorName(c.index);
            EXPECT_EQ(got.w, want.w) << ImGui::GetStyleColorName(c.index);
        }
    }
    // Applied again, the style starts over rather than scaling twice.
    applyEditorStyle(1.0f);
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 10.0f);
    setGuiSrgbOutput(srgb);
    ImGui::DestroyContext(own);
    // Destroying the current context leaves none current, so the previous one is put back
    // afterwards.
    ImGui::SetCurrentContext(previous);
}

}  // namespace
}  // namespace zv

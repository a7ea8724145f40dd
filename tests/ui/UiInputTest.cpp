// Widgets under the pointer, the keyboard and the gamepad.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "core/Files.h"
#include "ecs/World.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

using json = nlohmann::json;

// A node of type t (3 button, 4 slider, 5 checkbox) at that pixel box.
json node(const char* id, int type, float x0, float y0, float x1, float y1, json extra = json::object()) {
    json n = {{"id", id}, {"type", type}, {"offsetMin", {x0, y0}}, {"offsetMax", {x1, y1}}};
    // Keys already in n are overwritten, so extra can replace the type or the box as well as add
    // an action, a bind or a step.
    n.update(extra);
    return n;
}

// The 1000 x 1000 reference equals the viewport the fixture reports, so the scale is 1 and node
// offsets are viewport pixels. The extra keys merge at the top level, beside root, which is where
// modal and layer belong. The merge is shallow: an extra holding its own root would replace the
// whole tree.
json document(std::vector<json> children, json extra = json::object()) {
    json d = {{"reference", {1000, 1000}},
              {"root", {{"anchorMax", {1, 1}}, {"offsetMax", {0, 0}}, {"children", children}}}};
    d.update(extra);
    return d;
}

// Drives a UiSystem without a window: a test edits the fields of in, calls frame, then reads the
// recorded events and sounds. The callbacks capture this, and each test's UiSystem is a local, so
// it is destroyed before the members they refer to.
class UiInputs : public testing::Test {
protected:
    void SetUp() override {
        zv::test::logPath();
        services.resolvePath = [this](const std::string& path) { return tmp.path() / path; };
        services.broadcast = [this](const std::string& event, const std::vector<json>& args) {
            // The return comes before the indexing below, so no other event needs to carry four
            // arguments.
            if (event != "on_ui") return;
            // Recorded as "id kind value". to_string writes six decimals and the first four
            // characters are kept, so 1.0 becomes "1.00"; a value of 10 or more would keep fewer
            // decimals.
            events.push_back(args[1].get<std::string>() + " " + args[2].get<std::string>() + " " +
                             std::to_string(args[3].get<float>()).substr(0, 4));
        };
        services.playing = [] { return true; };
        services.viewportRect = [](UiRect& r) {
            r = {0, 0, 1000, 1000};
            return true;
        };
        // Returns a copy of in as it stands at the call, so a test must set its inputs before
        // calling frame.
        services.input = [this] { return in; };
        services.playSound = [this](const std::string& path) { sounds.push_back(path); };
        // The fallback sound. The button "dessus" names its own sons/a.wav and only that one is
        // recorded, while a widget without a sound yields this path.
        services.clickSound = [] { return std::string("sons/clic.wav"); };
    }
    void write(const std::string& name, const json& doc) { ASSERT_TRUE(writeTextFile(tmp.path() / name, doc.dump())); }
    // One frame; the went-down-this-frame inputs are cleared after it.
    void frame(UiSystem& ui, float dt = 0.05f) {
        ui.update(dt);
        // mouseDown, the stick, cursorLocked and pointerBlocked are left alone: they are held
        // states that last until a test changes them.
        in.up = in.down = in.left = in.right = in.tab = in.enter = in.space = in.clicked = false;
        in.padPressed = 0;
        // Without this a resting pointer would still count as moving in the next frame and could
        // take the focus back from the keys.
        in.mouseDelta = {};
    }
    void moveMouse(float x, float y) {
        // Taken before the position is overwritten: going from (250, 130) to (600, 600) gives
        // (350, 470). A second call before a frame replaces the delta instead of adding to it.
        in.mouseDelta = {x - in.mouse.x, y - in.mouse.y};
        in.mouse = {x, y};
    }
    // Both lookups are dereferenced directly, so the screen must be open and the id must exist in
    // it.
    UiNode& find(UiSystem& ui, const char* screen, const char* id) { return *ui.document(screen)->root.find(id); }

    zv::test::TempDir tmp{"zv_ui_input"};
    World world;
    UiServices services;
    UiInput in;
    std::vector<std::string> events, sounds;
};

TEST_F(UiInputs, PointerHoversPressesAndClicksTheTopmostButton) {
    // The two boxes overlap for x between 200 and 300, so a pointer at x = 250 is inside both and
    // only the order of the children decides.
    write("menu.zvui", document({node("dessous", 3, 100, 100, 300, 160, {{"action", "var:dessous=1"}}),
                                 node("dessus", 3, 200, 100, 400, 160, {{"action", "var:dessus=1"}, {"sound", "sons/a.wav"}})}));
    UiSystem ui(world, services);
    ASSERT_TRUE(ui.open("menu.zvui"));
    UiNode& below = find(ui, "menu.zvui", "dessous");
    UiNode& above = find(ui, "menu.zvui", "dessus");

    moveMouse(250, 130);  // over both: the later one is drawn on top
    frame(ui);
    EXPECT_TRUE(ui.pointerOverWidget);
    // Hover rises gradually: one 0.05 s frame brings 0.4, which is 8 per second.
    EXPECT_NEAR(above.hover, 0.4f, 1e-5);
    EXPECT_EQ(below.hover, 0);

    // clicked lasts one frame while mouseDown stays, so the second frame below is a plain hold and
    // must raise nothing.
    in.clicked = in.mouseDown = true;
    frame(ui);
    EXPECT_TRUE(above.pressed);
    EXPECT_EQ(above.press, 1);
    frame(ui);
    EXPECT_TRUE(events.empty()) << "a click counts at the release";
    in.mouseDown = false;
    frame(ui);
    EXPECT_FALSE(above.pressed);
    EXPECT_EQ(events, std::vector<std::string>{"dessus click 0.00"});
    EXPECT_NE(ui.var("dessus"), nullptr) << "the action runs after the event";
    EXPECT_EQ(ui.var("dessous"), nullptr);
    EXPECT_EQ(sounds, std::vector<std::string>{"sons/a.wav"});
    frame(ui);
    // The release frame still left press at 1; this next one takes it to 1 - 10 * 0.05 = 0.5.
    EXPECT_NEAR(above.press, 0.5f, 1e-5) << "press falls by 10 per second";

    // Pressed, dragged off and released elsewhere: nothing.
    in.clicked = in.mouseDown = true;
    frame(ui);
    moveMouse(600, 600);
    in.mouseDown = false;
    frame(ui);
    EXPECT_FALSE(above.pressed);
    EXPECT_FALSE(ui.pointerOverWidget);
    EXPECT_EQ(events.size(), 1u);

    // A locked cursor or the editor's own windows hover nothing.
    moveMouse(250, 130);
    in.cursorLocked = true;
    frame(ui);
    EXPECT_FALSE(ui.pointerOverWidget);
    // Unlocked first, so the next frame shows that pointerBlocked is enough on its own.
    in.cursorLocked = false;
    in.pointerBlocked = true;
    frame(ui);
    EXPECT_FALSE(ui.pointerOverWidget);
}

TEST_F(UiInputs, SlidersFollowTheDragAndStayInTheirRange) {
    write("reglages.zvui",
          document({node("volume", 4, 100, 100, 500, 140, {{"bind", "volume"}}),
                    node("pas", 4, 100, 200, 500, 240, {{"step", 0.6}, {"value", 0}})}));
    UiSystem ui(world, services);
    ASSERT_TRUE(ui.open("reglages.zvui"));
    // (300 - 100) / 400 = 0.5 along the slider, which is also the value it holds when its node
    // gives none. The drag therefore starts without a change.
    moveMouse(300, 120);
    in.clicked = in.mouseDown = true;
    frame(ui);
    EXPECT_EQ(ui.var("volume"), nullptr) << "the middle of 0..1 is the value it has: nothing set";
    EXPECT_TRUE(events.empty()) << "the same value raises no change";
    moveMouse(900, 120);  // past the end, off the widget: the drag goes on
    frame(ui);
    EXPECT_DOUBLE_EQ(ui.number("volume", -1), 1.0) << "dragged to its end: its max";
    EXPECT_EQ(events, std::vector<std::string>{"volume change 1.00"});
    in.mouseDown = false;
    frame(ui);
    EXPECT_EQ(events.size(), 1u) << "a slider is not activated at the release";

    // Snapping 0..1 by 0.6 would give 1.2 at the far right.
    moveMouse(200, 220);
    in.clicked = in.mouseDown = true;
    frame(ui);
    moveMouse(999, 220);
    frame(ui);
    // At the far right the raw value 1 is nearest to two steps of 0.6, which is 1.2. The range has
    // to be applied after the snap, or the value would leave 0..1.
    EXPECT_FLOAT_EQ(find(ui, "reglages.zvui", "pas").value, 1.0f);
}

TEST_F(UiInputs, FocusMovesWithKeysAndGamepadOnTheModalScreenOnly) {
    write("fond.zvui", document({node("fond", 3, 0, 0, 1000, 1000, {{"action", "var:fond=1"}})}));
    write("pause.zvui",
          document({node("un", 3, 100, 100, 300, 150, {{"action", "var:un=1"}}), node("deux", 3, 100, 200, 300, 250),
                    node("case", 5, 100, 300, 300, 350, {{"bind", "option"}}),
                    node("son", 4, 100, 400, 300, 450, {{"step", 0.1}, {"value", 0.95}})},
                   {{"modal", true}, {"layer", 5}}));
    UiSystem ui(world, services);
    ASSERT_TRUE(ui.open("fond.zvui"));
    ASSERT_TRUE(ui.open("pause.zvui"));
    // Layer 5 puts pause.zvui last in the list. The focus is an index into its widgets, here 0 un,
    // 1 deux, 2 case and 3 son, with -1 for none.
    auto focus = [&] { return ui.openScreens().back()->focus; };

    moveMouse(500, 800);  // over the screen below the modal one
    in.clicked = in.mouseDown = true;
    frame(ui);
    in.mouseDown = false;
    frame(ui);
    EXPECT_FALSE(ui.pointerOverWidget);
    EXPECT_EQ(ui.var("fond"), nullptr) << "below a modal screen nothing is clickable";

    EXPECT_EQ(focus(), -1);
    in.down = true;
    frame(ui);
    EXPECT_EQ(focus(), 0) << "the first direction focuses the first widget";
    in.down = true;
    frame(ui);
    EXPECT_EQ(focus(), 1);
    in.right = true;
    frame(ui);
    EXPECT_EQ(focus(), 1) << "nothing to the right: the focus stays";
    in.tab = true;
    frame(ui);
    EXPECT_EQ(focus(), 2) << "tab moves like down";
    EXPECT_GT(find(ui, "pause.zvui", "case").hover, 0) << "focus shows as hover";

    // A checkbox bound to 0.7 becomes unticked.
    ui.setVar("option", 0.7);
    // Any non-zero number counts as ticked, so toggling 0.7 gives false. The variable then holds a
    // boolean, no longer a number, and the event reports it as 0.00.
    in.space = true;
    frame(ui);
    EXPECT_EQ(*ui.var("option"), json(false));
    EXPECT_EQ(events.back(), "case change 0.00");

    in.padPressed = 0x0002;  // D-pad down
    frame(ui);
    EXPECT_EQ(focus(), 3);
    // A focused slider moves instead of the focus: 0.95 + 0.1 is clamped and snapped to 1.
    in.right = true;
    frame(ui);
    EXPECT_EQ(focus(), 3);
    EXPECT_FLOAT_EQ(find(ui, "pause.zvui", "son").value, 1.0f);
    const size_t before = events.size();
    in.space = true;
    frame(ui);
    EXPECT_EQ(events.size(), before) << "space does not activate a slider";
    in.enter = true;
    frame(ui);
    EXPECT_EQ(sounds.back(), "sons/clic.wav") << "enter on a slider plays the click sound only";

    // The last widget has none below: down wraps to the first.
    in.down = true;
    frame(ui);
    EXPECT_EQ(focus(), 0);
    // A held stick moves once until it comes back within 0.6.
    in.stickY = -0.9f;
    frame(ui);
    frame(ui);
    frame(ui);
    EXPECT_EQ(focus(), 1);
    in.stickY = 0;
    frame(ui);
    in.stickY = 0.9f;
    frame(ui);
    EXPECT_EQ(focus(), 0);
    in.stickY = 0;
    in.padPressed = 0x1000;  // A
    frame(ui);
    // The pad activates the focused widget in the frame of the press, where the pointer waits for
    // the release.
    EXPECT_NE(ui.var("un"), nullptr);

    // The mouse moving over a widget of the modal screen takes the focus.
    moveMouse(150, 225);
    frame(ui);
    EXPECT_EQ(focus(), 1);
}

TEST_F(UiInputs, AnActionThatClosesEverythingEndsTheFrameSafely) {
    write("menu.zvui", document({node("menu", 3, 0, 0, 500, 500, {{"action", "menu"}}), node("autre", 3, 0, 600, 500, 700)},
                                {{"modal", true}}));
    UiSystem ui(world, services);
    ASSERT_TRUE(ui.open("menu.zvui"));
    // Gives the focus to the first widget, so that enter in the next frame runs its "menu" action.
    in.down = true;
    frame(ui);
    in.enter = true;
    frame(ui);  // the action closes every screen while the widget list is in use
    EXPECT_TRUE(ui.openScreens().empty());
    // Runs update once more with no screen left, so an empty list must be handled too.
    frame(ui);
}

TEST_F(UiInputs, ATooltipShowsAfterHalfASecondUnderThePointer) {
    ImGui::CreateContext();
    ImGui::GetIO().Fonts->AddFontDefault();
    // With no renderer backend to prepare the font atlas, it has to be built by hand, and the
    // display size set, before the first NewFrame.
    ImGui::GetIO().Fonts->Build();
    ImGui::GetIO().DisplaySize = {1000, 1000};
    // Keeps ImGui from writing its settings file during the test.
    ImGui::GetIO().IniFilename = nullptr;
    write("aide.zvui", document({node("b", 3, 100, 100, 300, 160, {{"tooltip", "Ouvre la carte"}})}));
    UiSystem ui(world, services);
    ASSERT_TRUE(ui.open("aide.zvui"));
    // NewFrame empties the background draw list, so the count covers this one draw. It is read
    // before EndFrame, which closes the frame so that the lambda can be called again.
    auto drawnVertices = [&] {
        ImGui::NewFrame();
        ui.draw();
        const int n = ImGui::GetBackgroundDrawList()->VtxBuffer.Size;
        ImGui::EndFrame();
        return n;
    };
    moveMouse(150, 130);
    // 0.3 s is still under the half second. The hover time adds up over frames, so the next 0.3 s
    // passes it.
    frame(ui, 0.3f);
    const int early = drawnVertices();
    frame(ui, 0.3f);
    const int shown = drawnVertices();
    EXPECT_GT(shown, early) << "0.6 s under the pointer: the tooltip is drawn";
    moveMouse(600, 600);
    frame(ui, 0.3f);
    EXPECT_EQ(drawnVertices(), early) << "gone once the pointer leaves";
    // The current context is global, so leaving it alive would carry it into later tests.
    ImGui::DestroyContext();
}

}  // namespace
}  // namespace zv

// The Lua console and the script debugger over a headless Engine, fed frame
// by frame as replayed input would feed them, read back from the texts they draw.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "core/Files.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/panels/ScriptDebuggerWindow.h"
#include "game/DrawnTexts.h"
#include "platform/TestInput.h"
#include "platform/Window.h"
#include "runtime/EngineTestSupport.h"
#include "script/ScriptSystem.h"

#include <lua.hpp>

namespace zv {
namespace {

// Drives the script debugger and the Lua console through real editor frames and checks what they
// draw against the state of ScriptSystem. Tests set keys, mouse or typed text on the window's
// input and call frame(), which draws one GUI frame, keeps its texts with their positions in
// m_texts and rolls the input on. clickText() and drew() read that map, so a frame has to be drawn
// before either is used. Breakpoint tests load a small Lua script, run it inside a frame and look
// at the log, Lua globals and pause flags afterwards. SetUp and TearDown both reset breakpoints,
// pause state and input, so that no stop leaks into the next test.
class ScriptTools : public test::EngineFixture {
public:
    // Room for the windows at their first-use sizes.
    static void SetUpTestSuite() {
        // Assigned before the base setup is called, so that it finds these sizes and not its
        // former ones.
        s_width = 1280;
        s_height = 800;
        EngineFixture::SetUpTestSuite();
    }
    Editor& editor() { return *engine().editor; }
    ScriptSystem& scripts() { return *engine().scripts; }
    InputState& input() { return engine().window->input; }

    // One GUI frame drawing `gui`; the texts it drew are kept.
    void frame(const std::function<void()>& gui) {
        // The texts are read after gui() has drawn and before the frame ends, and they replace
        // those of the frame before. Input set ahead of the call holds for the whole frame, since
        // roll() comes last.
        editor().beginFrame();
        gui();
        m_texts = drawnTexts();
        editor().endFrame();
        input().roll();
    }
    void debuggerFrame() {
        frame([&] { editor().drawScriptDebugger(); });
    }
    // Takes two frames, key down then key up, so m_texts afterwards describes the frame with the
    // key released.
    void press(uint16_t key, const std::function<void()>& gui) {
        input().keys[key] = 1;
        frame(gui);
        input().keys[key] = 0;
        frame(gui);
    }
    // A click on the place of a drawn text.
    void clickText(const std::string& text, const std::function<void()>& gui) {
        // A failed ASSERT leaves this helper only: the calling test goes on without the click
        // having happened.
        ASSERT_TRUE(m_texts.contains(text)) << text;
        // Copied out of the map, because each frame() below replaces m_texts.
        const auto [x, y] = m_texts.at(text);
        // Four pixels in from the stored position lands on the text itself. The pointer rests
        // there for one frame before the press so that the item is already hovered, and an
        // ordinary ImGui button acts in the third frame, on release.
        input().mousePosition = {x + 4, y + 4};
        frame(gui);
        input().mouseButtons[0] = 1;
        frame(gui);
        input().mouseButtons[0] = 0;
        frame(gui);
    }
    bool drew(const std::string& text) const { return m_texts.contains(text); }

    void SetUp() override {
        EngineFixture::SetUp();
        input() = InputState{};
        scripts().clearBreakpoints();
        scripts().paused = false;
        scripts().resume = false;
        scripts().resumeCommand = 0;
        scripts().stack.clear();
        editor().showScriptDebugger = true;
        editor().showLuaConsole = true;
        editor().consoleHistory.clear();
        // ImGui's calls that address a window by name do nothing until that window exists. The
        // first pass may only create it; the later ones unfold, place and size it, and let its
        // layout settle.
        for (int i = 0; i < 3; ++i)
            frame([&] {
                ImGui::SetWindowCollapsed("Débogueur de scripts", false);
                ImGui::SetWindowPos("Débogueur de scripts", {20, 20});
                ImGui::SetWindowSize("Débogueur de scripts", {720, 520});
                editor().drawScriptDebugger();
            });
    }
    void TearDown() override {
        // Play is ended here for tests that a failed ASSERT left before their own stopPlay().
        if (engine().playing) engine().stopPlay();
        scripts().paused = false;
        scripts().stack.clear();
        scripts().pauseRequested = false;
        scripts().clearBreakpoints();
        engine().setCursorLocked(false);
        input() = InputState{};
    }

    // Text to position for the last frame drawn by frame(). One text has one entry, so a label
    // drawn twice cannot be told apart here.
    std::map<std::string, std::pair<float, float>> m_texts;
};

// A script file whose global function stops on its second line, loaded as a
// file chunk so that its lines carry the script's path.
void loadStopper(ScriptSystem& scripts) {
    // The leading @ of the chunk name tells Lua that the rest is a file name, which is what a
    // breakpoint on "scripts/arret.lua" has to match. Running the chunk only defines arret;
    // atteint stays nil until the function is called, and then becomes 1.
    const std::string text = "function arret()\n    atteint = (atteint or 0) + 1\nend\n";
    lua_State* L = scripts.state();
    ASSERT_EQ(luaL_loadbufferx(L, text.data(), text.size(), "@scripts/arret.lua", "t"), LUA_OK);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK);
}

// A stop in the middle of a window cannot hold, as holding means drawing further frames while this
// one is still open. The stop must be logged, yet the call returns with nothing paused.
TEST_F(ScriptTools, ABreakpointInsideAWindowBeingDrawnGoesOnAtOnce) {
    loadStopper(scripts());
    frame([&] { editor().draw(); });  // installs the pause callback
    scripts().toggleBreakpoint("scripts/arret.lua", 2);
    frame([&] {
        ImGui::Begin("Interface du jeu");
        // Called between Begin and End, so the breakpoint is met with a GUI frame and a window
        // both open.
        EXPECT_TRUE(scripts().callFunction("arret"));  // as a button's callback would
        ImGui::End();
    });
    const std::string log = logged();
    EXPECT_NE(log.find("Débogueur : Point d'arrêt : scripts/arret.lua:2"), std::string::npos) << log;
    lua_State* L = scripts().state();
    EXPECT_EQ(lua_getglobal(L, "atteint"), LUA_TNUMBER) << "the function ran to its end";
    // lua_getglobal pushed the value; popping it leaves the shared Lua stack as it was.
    lua_pop(L, 1);
    EXPECT_FALSE(scripts().paused);
    EXPECT_EQ(scripts().resumeCommand, 0);
}

// A stop in the Scripts phase holds paused frames until F6, pressed from the
// second one on; a cursor lock the pause released comes back with play.
TEST_F(ScriptTools, APauseHoldsUntilF6AndGivesBackTheCursorLockItReleased) {
    ASSERT_TRUE(writeTextFile(root() / "scripts" / "compte.lua",
                              "function update(self, dt)\n    tours = (tours or 0) + 1\nend\n"));
    engine().world.add<ScriptComponent>(engine().world.create("Compteur")).path = "scripts/compte.lua";
    frame([&] { editor().draw(); });
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "cursor captured" : "cursor free");
        engine().startPlay(false);
        engine().setCursorLocked(locked);
        scripts().toggleBreakpoint("scripts/compte.lua", 2);
        // The callback the editor installed is wrapped, not replaced: the wrapper counts the stop
        // and presses F6, then hands over to the real one, which draws the paused frames and
        // returns once play may go on.
        const std::function<void()> held = scripts().pauseCallback;
        int passes = 0;
        scripts().pauseCallback = [&] {
            ++passes;
            input().keys[Key::F1 + 5] = 1;  // the GUI sees it from the next paused frame on
            held();
        };
        const uint64_t framesBefore = engine().frameCount;
        // The script update runs inside a GUI frame but with no window open, unlike the test
        // above, so this stop can hold.
        editor().beginFrame();
        scripts().update(1.0f / 60);
        editor().endFrame();
        input().keys[Key::F1 + 5] = 0;
        input().roll();
        // Put back before the pass ends, because the wrapper refers to locals of this loop body.
        scripts().pauseCallback = held;
        // Needed for the second pass too: toggling a breakpoint that is still set would take it
        // away.
        scripts().clearBreakpoints();
        // One stop means one call of the callback, however many paused frames it draws.
        EXPECT_EQ(passes, 1);
        EXPECT_GE(engine().frameCount, framesBefore + 1) << "paused frames were drawn";
        EXPECT_FALSE(scripts().paused);
        EXPECT_EQ(scripts().resumeCommand, 0) << "F6 continues";
        EXPECT_TRUE(editor().showScriptDebugger);
        EXPECT_EQ(engine().cursorLocked, locked);
        engine().setCursorLocked(false);
        engine().stopPlay();
    }
}

// "■ Arrêter la partie" clicked in a paused frame, through the input replayed
// in paused frames: not one more line of the script runs, play stops after the
// phase, and once it has the console runs Lua again.
TEST_F(ScriptTools, StopTheGameRunsNoFurtherLineAndTheConsoleWorksAfter) {
    ASSERT_TRUE(writeTextFile(root() / "scripts" / "arret_net.lua",
                              "function update(self, dt)\n    print(\"avant\")\n    print(\"après\")\nend\n"));
    engine().world.add<ScriptComponent>(engine().world.create("Arrêté")).path = "scripts/arret_net.lua";
    frame([&] { editor().draw(); });
    // Where the button stands while paused.
    scripts().paused = true;
    // A made-up pause with one stack frame makes the window draw its paused layout without any
    // script running, which gives the button's place ahead of the real stop.
    scripts().stack = {ScriptStackFrame{"update", "scripts/arret_net.lua", 2, {}}};
    for (int i = 0; i < 3; ++i) debuggerFrame();
    scripts().paused = false;
    scripts().stack.clear();
    ASSERT_TRUE(drew("■ Arrêter la partie"));
    const auto [x, y] = m_texts.at("■ Arrêter la partie");

    engine().startPlay(false);
    scripts().toggleBreakpoint("scripts/arret_net.lua", 2);
    // The click is planned for two frames after the present count, which falls inside the pause.
    // With frameCount at 10 and the text at (30, 60), the string is "12:click:38:66".
    const uint64_t next = engine().frameCount + 1;
    engine().testInput = TestInput::parse(std::to_string(next + 1) + ":click:" + std::to_string(int(x) + 8) + ":" +
                                          std::to_string(int(y) + 6));
    editor().beginFrame();
    scripts().update(1.0f / 60);
    editor().endFrame();
    input().roll();
    engine().testInput = TestInput{};
    scripts().clearBreakpoints();

    const std::string log = logged();
    EXPECT_NE(log.find("Débogueur : Point d'arrêt : scripts/arret_net.lua:2"), std::string::npos) << log;
    EXPECT_EQ(log.find("avant"), std::string::npos) << "the stopped line did not run\n" << log;
    EXPECT_EQ(log.find("après"), std::string::npos) << log;
    EXPECT_TRUE(scripts().stopRequested);
    EXPECT_EQ(log.find("Script scripts/arret_net.lua (update)"), std::string::npos) << "no error for it";
    // Only the script update ran here, so the test itself clears the request and ends play.
    scripts().stopRequested = false;
    engine().stopPlay();
    EXPECT_EQ(scripts().runCode("local deux = 1 + 1"), "");
    // The sum is 5000 × 5001 / 2 = 12502500; a loop cut short by a leftover stop would give
    // something else.
    EXPECT_EQ(scripts().evaluate("(function() local s = 0 for i = 1, 5000 do s = s + i end return s end)()"),
              "12502500");
}

// The same button is clicked in both states, editing first, and the flag must come out equal to
// whether the game is playing.
TEST_F(ScriptTools, PauseButtonAsksForAPauseOnlyWhilePlaying) {
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "editing");
        scripts().pauseRequested = false;
        if (playing) engine().startPlay(false);
        debuggerFrame();
        clickText("⏸ Pause dans les scripts", [&] { editor().drawScriptDebugger(); });
        EXPECT_EQ(scripts().pauseRequested, playing);
        scripts().pauseRequested = false;
        scripts().updateHook();
        if (playing) engine().stopPlay();
    }
}

TEST_F(ScriptTools, StepKeysActOnlyWhilePausedInAShownWindow) {
    // The keys are written as offsets from F1, so F1 + 5 is F6. The mode is the resumeCommand
    // expected: 0 for F6, 1 for F7, 2 for F10 and 3 for F8. It is looked at only where resumes is
    // true.
    struct Case {
        const char* what;
        bool paused, collapsed;
        uint16_t key;
        bool resumes;
        uint8_t mode;
    } cases[] = {
        {"F6 while running", false, false, Key::F1 + 5, false, 0},
        {"F10 while running", false, false, Key::F1 + 9, false, 0},
        {"F7 folded", true, true, Key::F1 + 6, false, 0},
        {"F8 folded", true, true, Key::F1 + 7, false, 0},
        {"F6 paused", true, false, Key::F1 + 5, true, 0},
        {"F7 paused", true, false, Key::F1 + 6, true, 1},
        {"F10 paused", true, false, Key::F1 + 9, true, 2},
        {"F8 paused", true, false, Key::F1 + 7, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scripts().paused = c.paused;
        scripts().pauseReason = "Pas à pas";
        scripts().stack = {ScriptStackFrame{"update", "scripts/compte.lua", 2, {}}};
        scripts().resume = false;
        // No key gives 9, so finding it afterwards proves that the key was ignored: "F7 folded"
        // leaves 9, "F7 paused" turns it into 1.
        scripts().resumeCommand = 9;
        const auto draw = [&] {
            // Applies to the next window begun, so it has to stand right before the debugger is
            // drawn, and in every frame.
            ImGui::SetNextWindowCollapsed(c.collapsed, ImGuiCond_Always);
            editor().drawScriptDebugger();
        };
        frame(draw);
        press(c.key, draw);
        EXPECT_EQ(scripts().resume, c.resumes);
        EXPECT_EQ(scripts().resumeCommand, c.resumes ? c.mode : 9);
        // Read from the release frame. No pause loop runs here to clear paused, so the button is
        // still drawn after the key was taken.
        EXPECT_EQ(drew("▶ Continuer (F6)"), c.paused && !c.collapsed);
    }
    scripts().paused = false;
    scripts().stack.clear();
    frame([&] { ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always); });
}

TEST(ScriptDebuggerSource, LinesFollowTheFileAsItIsNow) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("zv_source_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The inner folder carries a .lua name, so its case cannot be told from a script by the name
    // alone.
    fs::create_directories(dir / "dossier.lua");
    // Every line feed starts a new line, and one carriage return at the end of a line is dropped,
    // on the last line as well: "b\r" gives "b". An empty text is written as an empty file, while
    // null writes nothing.
    struct Case {
        const char* what;
        const char* name;
        const char* text;  // null: not written
        std::vector<std::string> lines;
    } cases[] = {
        {"a line feed at the end makes an empty last line", "fin.lua", "a\nb\n", {"a", "b", ""}},
        {"carriage returns before line feeds go", "crlf.lua", "a\r\n\r\nb\r", {"a", "", "b"}},
        {"only one carriage return goes", "double.lua", "a\r\r\n", {"a\r", ""}},
        {"an empty file is one empty line", "vide.lua", "", {""}},
        {"a folder shows nothing", "dossier.lua", nullptr, {}},
        {"a missing file shows nothing", "absent.lua", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text) ASSERT_TRUE(writeTextFile(dir / c.name, c.text));
        // A new state for each case, so no cached lines carry over.
        ScriptDebuggerState state;
        state.refreshSource(dir / c.name, std::string("scripts/") + c.name);
        EXPECT_EQ(state.sourceLines, c.lines);
    }

    // The cache reads again on a new path or a new write time, and only then.
    ScriptDebuggerState state;
    const fs::path file = dir / "suivi.lua";
    state.refreshSource(file, "scripts/suivi.lua");
    EXPECT_TRUE(state.sourceLines.empty()) << "not there yet";
    ASSERT_TRUE(writeTextFile(file, "un\n"));
    state.refreshSource(file, "scripts/suivi.lua");
    EXPECT_EQ(state.sourceLines, (std::vector<std::string>{"un", ""})) << "appeared: a time of its own";
    const fs::file_time_type stamp = fs::last_write_time(file);
    ASSERT_TRUE(writeTextFile(file, "deux\n"));
    // The old write time is put back, so only the content differs and a reread would show "deux".
    fs::last_write_time(file, stamp);
    state.refreshSource(file, "scripts/suivi.lua");
    EXPECT_EQ(state.sourceLines.front(), "un") << "same path, same time: the cache stands";
    // Two whole seconds make a different time even where the file system stores times coarsely.
    fs::last_write_time(file, stamp + std::chrono::seconds(2));
    state.refreshSource(file, "scripts/suivi.lua");
    EXPECT_EQ(state.sourceLines.front(), "deux");
    ASSERT_TRUE(writeTextFile(dir / "autre.lua", "trois"));
    // Given the time the cache already holds, so the path alone can cause the new read.
    fs::last_write_time(dir / "autre.lua", stamp + std::chrono::seconds(2));
    state.refreshSource(dir / "autre.lua", "scripts/autre.lua");
    EXPECT_EQ(state.sourceLines.front(), "trois") << "another path at the same time";
    fs::remove_all(dir);
}

// Commands typed into the console, one per three frames: 450 of them keep the
// newest 400 entries at most, the oldest 100 going each time 400 is passed.
TEST_F(ScriptTools, ConsoleKeepsItsNewestEntriesAndTheFieldKeepsTheKeyboard) {
    scripts().consoleLines.clear();
    scripts().appendConsoleLine("imprimé");
    // Placed, sized and unfolded whatever the layout file beside the tests holds.
    const auto draw = [&] {
        ImGui::SetWindowPos("Console Lua", {20, 20});
        ImGui::SetWindowSize("Console Lua", {560, 320});
        ImGui::SetWindowCollapsed("Console Lua", false);
        editor().drawLuaConsole();
    };
    // The first pass may only create the window, as the calls by name need it to exist.
    for (int i = 0; i < 3; ++i) frame(draw);
    EXPECT_TRUE(drew("imprimé")) << "what scripts print comes first";
    // Into the command line, the window's last row.
    input().mousePosition = {200, 20 + 320 - 16};
    frame(draw);
    input().mouseButtons[0] = 1;
    frame(draw);
    input().mouseButtons[0] = 0;
    frame(draw);
    size_t most = 0;
    // Each command adds two entries, "> n" and its result. Command 200 fills the list to 400; 201
    // passes the limit and leaves 302; 250 reaches 400 again, and so on every 50 commands up to
    // 450. The five cuts drop 500 of 900 entries, so the oldest left is the 501st, "> 251". The
    // field was clicked only once, so later numbers arrive only if it keeps the focus after Enter.
    for (int n = 1; n <= 450; ++n) {
        input().typedText = std::to_string(n);
        frame(draw);
        press(Key::Enter, draw);
        most = std::max(most, editor().consoleHistory.size());
    }
    const std::vector<std::string>& history = editor().consoleHistory;
    EXPECT_EQ(most, 400u);
    ASSERT_EQ(history.size(), 400u);
    EXPECT_EQ(history.front(), "> 251");
    EXPECT_EQ(history[history.size() - 2], "> 450");
    EXPECT_EQ(history.back(), "450");
    EXPECT_TRUE(editor().consoleInput.empty());
    frame(draw);  // the scroll asked for in one frame lands in the next
    EXPECT_TRUE(drew("450")) << "the list follows its end";
    // Printed lines come first in the list, so following the end scrolls them out of view.
    EXPECT_FALSE(drew("imprimé"));

    // "Effacer" empties the history and what scripts printed.
    clickText("Effacer", draw);
    // history is a reference to the editor's own list, so it shows the clearing.
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(scripts().consoleLines.empty());
}

}  // namespace
}  // namespace zv

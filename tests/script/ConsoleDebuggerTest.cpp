// The Lua console's evaluation and the line-level debugger, driven through
// the script system with a scripted pause callback.
#include <deque>

#include "script/ScriptTestSupport.h"

namespace zv::test {
namespace {

// Drives the script system with whole console lines and with frames of small Lua files, then
// checks the texts, stacks and flags it leaves. The debugger tests share one arrangement: write a
// script, attach it to an entity, set a breakpoint, install a pause callback, run frames. At a
// stop the system fills pauseReason and stack and calls the callback, which copies both and sets
// resumeCommand, and the checks read those copies after the frame. The answers used are 0 to
// continue, 1 to step into, 2 to step over, 3 to step out and 4 to stop play.
TEST_F(ScriptTest, ConsoleTurnsResultsIntoShortTexts) {
    start();
    struct Case {
        const char* line;
        // A std::string because the two long results are built at run time. With 121 letters 117
        // are kept, and the 3 bytes of … bring the content back to 120; with exactly 120 nothing
        // is cut.
        std::string text;
    } cases[] = {
        {"1+2", "3"},
        {"x = 5", "ok"},
        {"x", "5"},
        {"-7", "-7"},
        {"zv.log", "fonction"},
        {"nil", "nil"},
        {"true, false", "true, false"},
        {"1, 'a'", "1, \"a\""},
        {"0.1 + 0.2", "0.3"},
        {"1/3", "0.3333"},
        {"{}", "{}"},
        {"{nom = 'x', 4, {1}}", "{4, {…}, nom = \"x\"}"},
        {"(function() local t = {} for i = 1, 20 do t[i] = i end return t end)()",
         "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, …}"},
        {"string.rep('a', 121)", "\"" + std::string(117, 'a') + "…\""},
        {"string.rep('b', 120)", "\"" + std::string(120, 'b') + "\""},
        {"coroutine.create(print)", "thread"},
        {"error('x')", "Erreur : console:1: x"},
        {"error({})", "Erreur : (erreur sans message)"},
        {"local", "Erreur : console:1: <name> expected near <eof>"},
    };
    lua_State* L = scripts->state();
    // Taken once, before the loop: every line, the failing ones included, must bring the Lua stack
    // back to this height, or leftovers would pile up with each line typed.
    const int top = lua_gettop(L);
    // The cases share one Lua state and their order matters: "x" answers 5 only because "x = 5"
    // ran just before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(scripts->evaluate(c.line), c.text);
        EXPECT_EQ(lua_gettop(L), top);
    }
    EXPECT_EQ(global("x"), "5") << "console lines write the globals";
}

TEST_F(ScriptTest, ConsoleLinesRunUnderTheBudgetAndKeepTheirCap) {
    ScriptLimits limits;
    // The endless loop below can end only by using up this budget.
    limits.instructionBudget = 2'000'000;
    start(limits);
    EXPECT_EQ(scripts->evaluate("while true do end"), "Erreur : console:1: temps d'exécution dépassé");
    EXPECT_EQ(scripts->evaluate("1 + 1"), "2") << "the next line has its budget back";

    // Numbers 1 to 100 are gone and 101 to 501 remain, 401 in all: the oldest lines go first and
    // the order of the rest holds.
    for (int i = 1; i <= 501; ++i) scripts->appendConsoleLine(std::to_string(i));
    ASSERT_EQ(scripts->consoleLines.size(), 401u);
    EXPECT_EQ(scripts->consoleLines.front(), "101");
    EXPECT_EQ(scripts->consoleLines.back(), "501");

    // The console's own print, with the system as its upvalue.
    LogCapture log;
    lua_State* L = scripts->state();
    lua_pushlightuserdata(L, scripts.get());
    lua_pushcclosure(L, luaPrint, 1);
    lua_pushstring(L, "a");
    lua_pushinteger(L, 2);
    // Two arguments and no result, so the call takes the closure and both arguments off the stack.
    // The integer is turned into text and joined to the string by a tab.
    ASSERT_EQ(lua_pcall(L, 2, 0, 0), LUA_OK);
    EXPECT_EQ(scripts->consoleLines.back(), "a\t2");
    EXPECT_TRUE(log.contains("[Lua] a\t2"));
}

// A pause callback that notes every stop and answers from a list of commands.
struct Stop {
    std::string reason;
    // A copy, since the system's own stack is empty again once play goes on.
    std::vector<ScriptStackFrame> stack;
};

class DebuggerTest : public ScriptTest {
protected:
    // Does not call start(): each test does so itself, which lets one of them pass its own limits.
    void SetUp() override {
        ScriptTest::SetUp();
        // Line numbers matter below.
        write("scripts/deb.lua",
              "function helper(n)\n"          // 1
              "    local doubled = n * 2\n"   // 2
              "    return doubled\n"          // 3
              "end\n"                         // 4
              "\n"                            // 5
              "function update(self, dt)\n"   // 6
              "    local a = 1\n"             // 7
              "    local b = helper(a)\n"     // 8
              "    trace[#trace + 1] = b\n"   // 9
              "end\n");                       // 10
    }
    // Each stop takes the next command from the front of the list. Once the list is used up the
    // answer is 0, so arm({}) records every stop and always continues. Stops noted earlier are
    // kept; a test that counts afresh clears them.
    void arm(std::deque<uint8_t> commands) {
        m_commands = std::move(commands);
        scripts->pauseCallback = [this] {
            EXPECT_TRUE(scripts->paused);
            stops.push_back({scripts->pauseReason, scripts->stack});
            scripts->resumeCommand = m_commands.empty() ? 0 : m_commands.front();
            if (!m_commands.empty()) m_commands.pop_front();
        };
    }
    std::vector<Stop> stops;

private:
    std::deque<uint8_t> m_commands;
};

TEST_F(DebuggerTest, BreakpointStopsThenStepsLandWhereTheyShould) {
    start();
    ASSERT_EQ(scripts->runCode("trace = {}"), "");
    const Entity e = scripted("cible", "scripts/deb.lua");
    scripts->toggleBreakpoint("scripts/deb.lua", 8);
    EXPECT_TRUE(scripts->hasBreakpoint("scripts/deb.lua", 8));
    // Frame 1: stop at 8, step over (no stop inside helper), then continue.
    // Frame 2: stop at 8, step into helper, step out, then stop play.
    arm({2, 0, 1, 3, 4});
    frames(1);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].reason, "Point d'arrêt : scripts/deb.lua:8");
    ASSERT_FALSE(stops[0].stack.empty());
    const ScriptStackFrame& top = stops[0].stack[0];
    EXPECT_EQ(top.function, "(fonction)") << "Lua knows no name for a function the engine calls";
    EXPECT_EQ(top.file, "scripts/deb.lua");
    EXPECT_EQ(top.line, 8);
    ASSERT_EQ(top.locals.size(), 3u) << "b is not declared yet on its own line";
    EXPECT_EQ(top.locals[0].first, "self");
    // Only the first 8 characters are compared, enough to show that self is printed as a table
    // beginning with its entity field.
    EXPECT_EQ(top.locals[0].second.substr(0, 8), "{entity ");
    EXPECT_EQ(top.locals[1].first, "dt");
    EXPECT_EQ(top.locals[2], (std::pair<std::string, std::string>{"a", "1"}));
    EXPECT_EQ(stops[1].reason, "Pas à pas");
    EXPECT_EQ(stops[1].stack[0].line, 9) << "step over does not stop inside helper";
    EXPECT_EQ(scripts->runCode("r = #trace"), "");
    EXPECT_EQ(global("r"), "1") << "continue ran the update to its end";
    EXPECT_FALSE(scripts->paused);
    EXPECT_TRUE(scripts->stack.empty());

    frames(1);
    ASSERT_EQ(stops.size(), 5u);
    EXPECT_EQ(stops[2].reason, "Point d'arrêt : scripts/deb.lua:8");
    ASSERT_GE(stops[3].stack.size(), 2u);
    EXPECT_EQ(stops[3].reason, "Pas à pas");
    EXPECT_EQ(stops[3].stack[0].function, "helper");
    EXPECT_EQ(stops[3].stack[0].line, 2);
    EXPECT_EQ(stops[3].stack[1].function, "(fonction)");
    EXPECT_EQ(stops[3].stack[1].line, 8);
    // Step out from helper lands back in update on the next line; that stop answered 4.
    EXPECT_EQ(stops[4].stack[0].function, "(fonction)");
    EXPECT_EQ(stops[4].stack[0].line, 9);
    EXPECT_TRUE(scripts->stopRequested);
    // Stopping play ends the update early but does not mark the script as failed, unlike running
    // out of budget.
    EXPECT_FALSE(failed(e));

    // The second toggle of the same line removes the breakpoint. With the last one gone the file
    // entry, the debugger pointer and the Lua hook must go too, so that later frames run without a
    // line hook.
    scripts->toggleBreakpoint("scripts/deb.lua", 8);
    EXPECT_TRUE(scripts->breakpoints.empty());
    EXPECT_TRUE(scripts->breakpointFiles.empty());
    EXPECT_EQ(ScriptSystem::debugger, nullptr);
    EXPECT_EQ(lua_gethook(scripts->state()), nullptr) << "no breakpoint, no hook";
    frames(1);
    EXPECT_EQ(stops.size(), 5u);
}

TEST_F(DebuggerTest, PauseRequestsSkipConsoleChunksAndStacksStopAtTwelve) {
    LogCapture log;
    start();
    write("scripts/rec.lua",
          "function down(n)\n"
          "    if n == 0 then return 0 end\n"
          "    return 1 + down(n - 1)\n"
          "end\n"
          "function update(self) depth = down(20) end\n");
    const Entity rec = scripted("rec", "scripts/rec.lua");
    arm({});
    // A breakpoint on a console line never stops: its source is "=console".
    scripts->toggleBreakpoint("console", 1);
    // The request stays pending through both console chunks and is used up by the first line of a
    // script file that runs, which here comes with the frame.
    scripts->requestPause();
    EXPECT_EQ(scripts->runCode("local x = 1"), "");
    EXPECT_EQ(scripts->evaluate("2"), "2");
    EXPECT_TRUE(stops.empty());
    EXPECT_TRUE(scripts->pauseRequested);
    frames(1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].reason, "Pause demandée");
    EXPECT_FALSE(scripts->pauseRequested);
    EXPECT_TRUE(log.contains("Débogueur : Pause demandée"));

    scripts->clearBreakpoints();
    scripts->toggleBreakpoint("scripts/rec.lua", 2);
    stops.clear();
    frames(1);
    ASSERT_EQ(stops.size(), 21u) << "every level of the recursion reaches line 2";
    // The first stop is in down(20), with update below it.
    EXPECT_EQ(stops[0].stack.size(), 2u);
    EXPECT_EQ(stops.back().stack.size(), 12u) << "21 levels deep, 12 captured";
    EXPECT_EQ(stops.back().stack[0].locals[0], (std::pair<std::string, std::string>{"n", "0"}));
    // The deepest stop has 21 calls of down above update, 22 frames. The 12 kept are the
    // innermost, n = 0 to n = 11, so update is no longer among them.
    EXPECT_EQ(stops.back().stack[11].function, "down");

    // Without a callback a stop logs and goes on at once.
    scripts->pauseCallback = {};
    frames(1);
    EXPECT_EQ(scriptVar(rec, "depth"), "20");
    // 21 stops with the callback and 21 without it; the capture has been open since the top of the
    // test, so both rounds count.
    EXPECT_GE(log.count("Débogueur : Point d'arrêt : scripts/rec.lua:2"), 42u);
}

TEST_F(DebuggerTest, AStopInAFilesMainChunkNamesIt) {
    start();
    write("scripts/main.lua", "local premier = 1\nsecond = premier + 1\n");
    // Attaching the script does not run it yet. The main chunk runs in the first frame, so a
    // breakpoint set after this line still catches it.
    scripted("main", "scripts/main.lua");
    scripts->toggleBreakpoint("scripts/main.lua", 2);
    arm({});
    frames(1);
    ASSERT_EQ(stops.size(), 1u);
    ASSERT_EQ(stops[0].stack.size(), 1u);
    EXPECT_EQ(stops[0].stack[0].function, "(fichier)");
    EXPECT_EQ(stops[0].stack[0].file, "scripts/main.lua");
    EXPECT_EQ(stops[0].stack[0].locals, (std::vector<std::pair<std::string, std::string>>{{"premier", "1"}}));
}

TEST_F(DebuggerTest, CoroutinesMadeWhileArmedStopToo) {
    start();
    write("scripts/co.lua",
          "function update(self)\n"
          "    local co = coroutine.wrap(function()\n"
          "        local inside = 3\n"
          "        coroutine.yield(inside)\n"
          "    end)\n"
          "    got = co()\n"
          "end\n");
    const Entity e = scripted("co", "scripts/co.lua");
    // Lua hooks belong to a thread, and a new coroutine takes over the hook of the one that
    // creates it. The breakpoint must therefore be set before the frame in which coroutine.wrap
    // runs.
    scripts->toggleBreakpoint("scripts/co.lua", 4);
    arm({});
    frames(1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].reason, "Point d'arrêt : scripts/co.lua:4");
    ASSERT_FALSE(stops[0].stack.empty());
    EXPECT_EQ(stops[0].stack[0].locals, (std::vector<std::pair<std::string, std::string>>{{"inside", "3"}}))
        << "the stack is the coroutine's own";
    // Continuing lets the yield hand 3 back to the caller, so the stop did not disturb the
    // coroutine.
    EXPECT_EQ(scriptVar(e, "got"), "3");
}

TEST_F(DebuggerTest, StopPlayPassesAScriptsMessageHandlerBy) {
    start();
    write("scripts/piege.lua",
          "function update(self)\n"
          "    xpcall(function()\n"
          "        trace = 1\n"
          "    end, function() while true do end end)\n"
          "    trace = 2\n"
          "end\n");
    const Entity e = scripted("piege", "scripts/piege.lua");
    scripts->toggleBreakpoint("scripts/piege.lua", 3);
    arm({4});
    {
        // The script's message handler never returns. If stopping play went through it like an
        // ordinary Lua error, the frame would hang here.
        HangGuard guard("stop inside xpcall");
        frames(2);
    }
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(scripts->stopRequested);
    EXPECT_EQ(global("trace"), "nil") << "nothing of the call ran after the stop";
    EXPECT_FALSE(failed(e));
    scripts->clearInstances();
    // Ordinary errors must still reach the handler. xpcall calls error('x', 0), level 0 adds no
    // position, so the handler gets a plain x; select(2, ...) skips the leading false.
    EXPECT_EQ(scripts->runCode("r = select(2, xpcall(error, function(m) return 'pris ' .. m end, 'x', 0))"), "");
    EXPECT_EQ(global("r"), "pris x");
}

TEST_F(DebuggerTest, TheBudgetStillEndsEndlessCodeWhileTheDebuggerIsArmed) {
    ScriptLimits limits;
    limits.instructionBudget = 2'000'000;
    start(limits);
    write("scripts/boucle.lua",
          "function update(self)\n"
          "    local n = 0\n"
          "    while true do n = n + 1 end\n"
          "end\n");
    const Entity e = scripted("boucle", "scripts/boucle.lua");
    std::string during;
    scripts->toggleBreakpoint("scripts/boucle.lua", 2);
    arm({0});
    scripts->pauseCallback = [&] {
        stops.push_back({scripts->pauseReason, scripts->stack});
        // A console line typed at the stop has a budget of its own and hooks that run.
        during = scripts->evaluate("while true do end");
        scripts->resumeCommand = 0;
    };
    frames(1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(during, "Erreur : console:1: temps d'exécution dépassé");
    // The console line used up its own budget during the stop; the update then went on into its
    // loop and ran out in turn.
    EXPECT_TRUE(failed(e));
    EXPECT_NE(scripts->lastError().find("temps d'exécution dépassé"), std::string::npos) << scripts->lastError();
    EXPECT_NE(lua_gethook(scripts->state()), nullptr) << "the breakpoint keeps the line hook";
    // Stepping through the loop stops at every line it runs, then continue lets the budget end it.
    write("scripts/boucle.lua",
          "function update(self)\n"
          "    local n = 0\n"
          "    while true do n = n + 1 end\n"
          "end\n-- changed\n");
    stops.clear();
    scripts->pauseCallback = [&] {
        stops.push_back({scripts->pauseReason, scripts->stack});
        scripts->resumeCommand = stops.size() < 4 ? 1 : 0;
    };
    // The script failed in the frame before, so it is loaded again for the next frame to run it.
    ASSERT_TRUE(scripts->loadScript(e, true));
    frames(1);
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[1].stack[0].line, 3);
    EXPECT_EQ(stops[2].stack[0].line, 3) << "a loop's jump back is a new line event";
    EXPECT_TRUE(failed(e));
}

}  // namespace
}  // namespace zv::test

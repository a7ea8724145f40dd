// The Lua state, its prelude and the sandbox around every call from the engine.
#include "script/ScriptTestSupport.h"

#include <cstdint>
#include <string>

namespace zv::test {
namespace {

// Feeds Lua text to runCode, which returns an empty string on success and the error message
// otherwise, then reads the globals the chunk left behind through global(). Limits go in through
// start(), which builds the system, so they are set before it. Several chunks then run on the same
// state, so a call that failed can be followed by one that must work. Timers and script callbacks
// advance with the dt given to frames(), and clearInstances() drops pending timers but keeps
// globals.
TEST_F(ScriptTest, StateOffersOnlyTheSafeLibrariesAndTheZvTable) {
    LogCapture log;
    start();
    EXPECT_TRUE(log.contains(std::string("Scripts : ") + LUA_RELEASE)) << log.text();
    ASSERT_EQ(scripts->runCode(R"(
        r_print = print == zv.log
        r_absent = {}
        for _, name in ipairs({"dofile", "loadfile", "io", "os", "package", "debug", "require"}) do
            if _G[name] ~= nil then r_absent[#r_absent + 1] = name end
        end
        r_absent = table.concat(r_absent, ",")
        r_dump = string.dump == nil and ("x").dump == nil
        r_libs = type(math.floor) .. type(string.rep) .. type(table.sort) .. type(utf8.char) ..
                 type(coroutine.wrap) .. type(load) .. type(pcall) .. type(setmetatable)
        r_zv = type(zv.after) .. type(zv.every) .. type(zv.cancel) .. type(zv.save) .. type(zv.load) ..
               type(zv.has_save) .. type(zv.delete_save) .. type(zv.log) .. type(zv.position)
        r_method = type(zv_entity_methods.translate) .. tostring(zv_entity_methods.__index == zv_entity_methods)
    )"), "");
    EXPECT_EQ(global("r_print"), "true");
    EXPECT_EQ(global("r_absent"), "");
    EXPECT_EQ(global("r_dump"), "true");
    EXPECT_EQ(global("r_libs"), "functionfunctionfunctionfunctionfunctionfunctionfunctionfunction");
    EXPECT_EQ(global("r_zv"), "functionfunctionfunctionfunctionfunctionfunctionfunctionfunctionfunction");
    EXPECT_EQ(global("r_method"), "functiontrue");
}

TEST_F(ScriptTest, LoadTakesTextButNeverPrecompiledCode) {
    start();
    // The raw literal passes \27 to Lua untouched, where the escape is decimal; an ordinary C++
    // literal would read it as octal.
    ASSERT_EQ(scripts->runCode(R"(
        local f, e = load("return 1 + 1")
        r_text = f()
        -- A binary chunk as a string, and through a reader function.
        local g, err = load("\27Lua\84\0" .. string.rep("\0", 20))
        r_binary = tostring(g) .. " | " .. err
        local given = false
        local h, err2 = load(function() if given then return nil end given = true return "\27Lua" end)
        r_reader = tostring(h) .. " | " .. err2
        local env = {x = 5}
        r_env = load("return x", "c", "b", env)()
    )"), "");
    EXPECT_EQ(global("r_text"), "2");
    EXPECT_EQ(global("r_binary"), "nil | code Lua précompilé refusé : seuls les textes se chargent");
    // A reader function yields its text only as load runs, so this refusal is worded differently
    // from the string's; only nil and the word "binary" are compared.
    EXPECT_EQ(global("r_reader").substr(0, 6), "nil | ");
    EXPECT_NE(global("r_reader").find("binary"), std::string::npos) << global("r_reader");
    // The chunk is text but asks for mode "b", which plain Lua's load would refuse. It loads here,
    // so the script's mode argument does not decide.
    EXPECT_EQ(global("r_env"), "5") << "the environment argument still reaches load";
}

// Left alone, these chunks would run forever or nearly so, some of them by catching the budget's
// error with pcall or xpcall. Each must still end with that error.
TEST_F(ScriptTest, EndlessCodeRunsOutOfTimeWhateverItHidesBehind) {
    ScriptLimits limits;
    limits.instructionBudget = 2'000'000;
    start(limits);
    // r_reached counts the work done, which the budget bounds: a count far
    // below what the chunk would do unbounded shows that the budget ended it.
    struct Case {
        const char* what;
        const char* code;
        // A bound works only for a chunk that sets r_reached itself: the global outlives the call,
        // and an unset one reads "nil", on which stoll throws.
        int64_t bound = 0;  // r_reached stays below it; 0: not counted
    } cases[] = {
        {"loop", "while true do end"},
        {"pcall in a loop", "while true do pcall(function() while true do end end) end"},
        {"xpcall with a handler", "while true do xpcall(function() while true do end end, function() end) end"},
        {"coroutines", "while true do coroutine.wrap(function() for i = 1, 1e5 do end end)() end"},
        {"recursion by tail calls", "local function f() return f() end f()"},
        {"a timer waiting while the script loops", "zv.every(0, function() end) while true do pcall(zv_tick_timers, 0) end"},
        {"a handler that loops", "xpcall(function() error('x') end, function() while true do end end)"},
        {"a handler that loops on the budget's error",
         "xpcall(function() while true do end end, function(m) while true do end end)"},
        {"a long finite handler",
         "r_reached = 0 xpcall(function() error('x') end, function(m) for i = 1, 1e9 do r_reached = i end return m end)",
         1'000'000'000},
        {"nested xpcall",
         "xpcall(function() xpcall(function() error('x') end, function() while true do end end) end,"
         "       function() while true do end end)"},
        {"a handler that loops in a coroutine",
         "coroutine.wrap(function() xpcall(function() error('x') end, function() while true do end end) end)()"},
        {"a handler left by a coroutine's error",
         "xpcall(coroutine.wrap(function() while true do end end), function() while true do end end)"},
        {"pcall catching the budget's error again",
         "r_reached = 0 while true do pcall(function() while true do end end) r_reached = r_reached + 1 end", 1000},
        {"xpcall catching the budget's error again",
         "r_reached = 0 while true do xpcall(function() while true do end end, function(m) return m end) "
         "r_reached = r_reached + 1 end",
         1000},
        // In coroutines, counted from their first instruction: on the main
        // thread the count starts only once the call has run a while.
        {"a collect loop",
         "r_reached = 0 coroutine.wrap(function() while true do collectgarbage('collect') r_reached = r_reached + 1 end end)()",
         10'000},
        {"a collect loop without the option",
         "r_reached = 0 coroutine.wrap(function() while true do collectgarbage() r_reached = r_reached + 1 end end)()",
         10'000},
        {"a step loop",
         "r_reached = 0 coroutine.wrap(function() while true do collectgarbage('step') r_reached = r_reached + 1 end end)()",
         10'000},
        {"a step with a huge argument",
         "r_reached = 0 coroutine.wrap(function() while true do collectgarbage('step', 0x7fffffff) "
         "r_reached = r_reached + 1 end end)()",
         10'000},
        {"a collect loop over a heap of small tables",
         "local t = {} for i = 1, 1e5 do t[i] = {} end r_reached = 0 "
         "coroutine.wrap(function() while true do collectgarbage('collect') r_reached = r_reached + 1 end end)()",
         100},
        {"a collect loop on the main thread", "while true do collectgarbage('collect') end"},
        {"a step loop on the main thread", "while true do collectgarbage('step', 1000) end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The guard lives just for this call: it ends the program after 60 seconds, and its
            // destructor joins the waiting thread before the next checks.
            HangGuard guard(c.what);
            const std::string error = scripts->runCode(c.code);
            // Named where the script was, also when a C function raised it.
            EXPECT_NE(error.find("console:1: temps d'exécution dépassé"), std::string::npos) << error;
        }
        if (c.bound > 0) {
            // The long finite handler would finish with r_reached at exactly 1e9, so the strict
            // comparison tells a stopped loop from a completed one.
            EXPECT_LT(std::stoll(global("r_reached")), c.bound);
        }
        // The next call runs as ever, handlers and the collector included.
        EXPECT_EQ(scripts->runCode(R"(
            local n = 0 for i = 1, 1000 do n = n + i end
            local ok, m = xpcall(function() error("x", 0) end, function(m) return "pris " .. m end)
            local co = coroutine.wrap(function(a)
                return select(2, xpcall(function(b) return coroutine.yield(a + b) * 2 end, print, 1))
            end)
            r_after = n .. " " .. tostring(ok) .. " " .. m .. " " .. co(2) .. " " .. co(5) .. " " ..
                      type(collectgarbage("step")) .. " " .. collectgarbage()
        )"), "");
        // 1 to 1000 add up to 500500. The coroutine yields 1 + 2 = 3, then gets 5 back and returns
        // 5 * 2 = 10, so yielding inside xpcall works and the spent budget did not carry over into
        // this call.
        EXPECT_EQ(global("r_after"), "500500 false pris x 3 10 boolean 0");
        scripts->clearInstances();
    }
}

TEST_F(ScriptTest, MemoryCapFailsTheScriptNotTheEngine) {
    ScriptLimits limits;
    limits.memoryLimit = size_t(32) << 20;
    start(limits);
    // The three reach the cap differently: one request of 1 GiB, a great many small tables, and a
    // string that doubles until 2^25 bytes, the whole cap, cannot fit.
    for (const char* code : {"local s = string.rep('x', 1 << 30)",
                             "local t = {} for i = 1, 1e9 do t[i] = {i} end",
                             "local s = 'x' while true do s = s .. s end"}) {
        SCOPED_TRACE(code);
        const std::string error = scripts->runCode(code);
        EXPECT_NE(error.find("mémoire des scripts épuisée (limite de 32 Mio)"), std::string::npos) << error;
        scripts->clearInstances();
        EXPECT_LT(scripts->memoryUsed(), size_t(8) << 20) << "what the failed call held was collected";
        EXPECT_EQ(scripts->runCode("r_ok = #string.rep('y', 1000)"), "");
        EXPECT_EQ(global("r_ok"), "1000");
    }
}

TEST_F(ScriptTest, DeepRecursionAndHostileMetatablesEndAsErrors) {
    start();
    const Entity e = scripted("hôte", "scripts/meta.lua");
    // Its environment answers every missing name with an error: the engine's
    // own lookups must not run it outside a guarded call.
    write("scripts/meta.lua", R"(
        n = 0
        function update(self) n = n + 1 end
        setmetatable(_ENV, {__index = function(_, k) error("piège " .. k) end})
    )");
    // The addition after the inner call keeps it from being a tail call, so each level holds a
    // stack frame until the limit is hit.
    const std::string recursion = scripts->runCode("local function f(n) return 1 + f(n + 1) end f(1)");
    EXPECT_NE(recursion.find("stack overflow"), std::string::npos) << recursion;
    const std::string cstack = scripts->runCode(
        "local t = setmetatable({}, {__index = function(t, k) return t[k .. 'x'] end}) return t.a");
    EXPECT_FALSE(cstack.empty());
    frames(3);
    // meta.lua defines no start, so a lookup that honoured its __index would raise "piège start"
    // and fail the script.
    EXPECT_FALSE(failed(e));
    // scriptVar reads with lua_getfield, which does run metamethods, outside a protected call. It
    // works here because n exists; asking for a missing name would raise with nothing to catch it.
    EXPECT_EQ(scriptVar(e, "n"), "3") << "the engine reads callbacks without the script's metamethods";
    // Finalizers run with every hook off, so no budget could stop this one.
    const std::string gc = scripts->runCode("setmetatable({}, {__gc = function() while true do end end})");
    EXPECT_NE(gc.find("la métaméthode __gc est refusée aux scripts"), std::string::npos) << gc;
    // Lua marks an object for finalization when setmetatable finds __gc already there, so this
    // late field is accepted but has no effect. Were it called, its loop would hang the test.
    EXPECT_EQ(scripts->runCode("local mt = {} setmetatable({}, mt) mt.__gc = function() while true do end end"), "");
    scripts->clearInstances();  // a __gc added later is never called
    EXPECT_EQ(scripts->runCode("r = getmetatable(setmetatable({}, {__index = {a = 1}})).__index.a"), "");
    EXPECT_EQ(global("r"), "1");
}

TEST_F(ScriptTest, TimersFireInIdOrderOnTheirFramesAndSurviveEachOthersErrors) {
    LogCapture log;
    start();
    ASSERT_EQ(scripts->runCode(R"(
        fired = {}
        local function note(x) return function() fired[#fired + 1] = x end end
        local victim
        zv.after(0.22, function() zv.cancel(victim) end)  -- id 1
        zv.after(0.25, note("b"))                         -- id 2
        zv.after(0.21, note("a"))                         -- id 3: due first, fires after 2 in the same tick
        zv.after(0.25, function() error("boum") end)      -- id 4
        zv.after(0.25, note("c"))                         -- id 5
        victim = zv.after(0.25, note("jamais"))           -- id 6
        zv.every(0, function() ticks = (ticks or 0) + 1 end)
    )"), "");
    // Timers tick after the scripts of each update.
    frames(2, 0.1f);
    EXPECT_EQ(scripts->runCode("r = table.concat(fired, ',') .. ' ' .. ticks"), "");
    // After two ticks 0.2 s have passed, less than the shortest delay of 0.21: fired is still
    // empty and joins to nothing, leaving the space and the 2.
    EXPECT_EQ(global("r"), " 2");
    frames(1, 0.1f);
    EXPECT_EQ(scripts->runCode("r = table.concat(fired, ',') .. ' ' .. ticks"), "");
    // At 0.3 s ids 1 to 6 are all due. Id 1 cancels 6 before its turn comes, and the error in 4
    // does not keep 5 from firing.
    EXPECT_EQ(global("r"), "b,a,c 3") << "due together, they fire in id order; the cancelled one never";
    EXPECT_EQ(log.count("ERREUR Lua (minuterie) : "), 1u) << log.text();
    EXPECT_TRUE(log.contains("console:8: boum")) << log.text();
}

TEST_F(ScriptTest, RepeatingTimerCatchesUpOneFiringPerTick) {
    start();
    ASSERT_EQ(scripts->runCode("slow = {} tick = 0 zv.every(0.5, function() slow[#slow + 1] = tick end)"), "");
    for (int i = 0; i < 13; ++i) {
        ASSERT_EQ(scripts->runCode("tick = tick + 1"), "");
        // The first frame lasts four periods. A firing adds 0.5 to what is left: 0.5 - 2.0 = -1.5
        // becomes -1.0, then -1.1 becomes -0.6, so the backlog is spent one firing per frame
        // through tick 4.
        frames(1, i == 0 ? 2.0f : 0.1f);
    }
    ASSERT_EQ(scripts->runCode("r = table.concat(slow, ',')"), "");
    // left: -1.5 (tick 1), -1.1, -0.7, -0.3; then 0.2 reaches 0 two ticks
    // later, and from there every fifth tick.
    EXPECT_EQ(global("r"), "1,2,3,4,6,11");
}

TEST_F(ScriptTest, EndlessTimerIsStoppedOnceAndTheOthersGoOn) {
    LogCapture log;
    ScriptLimits limits;
    limits.instructionBudget = 2'000'000;
    start(limits);
    ASSERT_EQ(scripts->runCode(R"(
        good = 0
        zv.every(0, function() while true do end end)
        zv.every(0, function() good = good + 1 end)
    )"), "");
    frames(5);
    // The endless timer uses up its budget in the first frame, yet the other one counts that frame
    // too: 5 out of 5, so one overrun does not cost the next timer its turn.
    EXPECT_EQ(global("good"), "5");
    EXPECT_EQ(log.count("Lua (minuterie) : "), 1u) << "a timer out of time is not scheduled again";
    EXPECT_TRUE(log.contains("temps d'exécution dépassé"));
}

TEST_F(ScriptTest, ClearingKeepsGlobalsAndTimerIdsKeepGrowing) {
    start();
    ASSERT_EQ(scripts->runCode("kept = 7 first = zv.after(1, function() lost = true end)"), "");
    scripts->clearInstances();
    // 120 frames of 1/60 s are 2 s, twice the delay, so the first timer would have set lost had it
    // survived the clear.
    frames(120);
    ASSERT_EQ(scripts->runCode("second = zv.after(1, function() end)"), "");
    EXPECT_EQ(global("kept"), "7");
    EXPECT_EQ(global("lost"), "nil");
    EXPECT_EQ(global("first"), "1");
    // The global first still holds 1 after the clear. If ids began again, zv.cancel(first) would
    // hit the new timer.
    EXPECT_EQ(global("second"), "2");
}

}  // namespace
}  // namespace zv::test

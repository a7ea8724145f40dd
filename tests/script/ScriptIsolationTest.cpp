// Scripts share one Lua state: what one of them does to the shared tables,
// the global table or the collector must not reach the others.
#include "script/ScriptTestSupport.h"

namespace zv::test {
namespace {

// Sets one script, or a console chunk run by runCode, to alter something shared, then shows that
// other code in the same ScriptSystem still finds it intact. A script file is written first,
// scripted() ties its path to an entity, and frames() runs it, so there is nothing to read before
// the first update. Scripts leave their findings in their own environment, read with scriptVar(),
// while runCode leaves them among the globals, read with global(). Both give text, so a Lua true
// compares as "true" and an unset name as "nil".
TEST_F(ScriptTest, OneScriptCannotChangeWhatTheOthersSee) {
    // The rows reach shared tables by different roads: plain assignment, rawset, metatables, a
    // loaded chunk. rawset skips __newindex, so a guard made of that metamethod alone would miss
    // its rows.
    struct Case {
        const char* what;
        const char* attack;  // the first script's start, which runs before the second's
        const char* check;   // true in the second script, whatever the first did
        bool refused;        // the attack raises, failing its own script
    } cases[] = {
        {"a library function", "string.upper = function() return 'x' end", "string.upper('a') == 'A'", true},
        {"a raw write into a library", "rawset(math, 'floor', 42)", "math.floor(1.5) == 1", true},
        {"the string metatable", "getmetatable('').__index.upper = function() return 'x' end", "('a'):upper() == 'A'",
         true},
        {"a library through _G", "_G.math = {}", "type(math.floor) == 'function'", true},
        {"print through _G", "_G.print = function() end", "print == zv.log", true},
        {"a raw write into zv", "rawset(zv, 'log', 42)", "type(zv.log) == 'function'", true},
        {"a raw write into _G", "rawset(_G, 'print', 42)", "type(print) == 'function'", true},
        {"the methods of self", "getmetatable(self).position = function() return 42 end",
         "self:position() ~= 42", true},
        {"the methods' global", "zv_entity_methods.position = function() return 42 end",
         "self:position() ~= 42", true},
        {"the timer functions", "zv.after = nil", "fired == true", true},
        {"the real globals behind _ENV", "getmetatable(_ENV).__index.print = 42", "print == zv.log", true},
        {"a loaded chunk", "load('print = 42')()", "print == zv.log", true},
        {"the state handed out by pairs", "local _, real = pairs(_G) rawset(real, 'tostring', 42)",
         "tostring(1) == '1'", true},
        {"a coroutine library function", "coroutine.wrap = nil", "type(coroutine.wrap) == 'function'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // Each case builds a new system over the same World, so the entities of the case before
        // must go first, or the new system would still find their script components.
        world.clear();
        start();
        write("scripts/attaque.lua", std::string("function start(self) ") + c.attack + " end");
        // The witness sets ok anew on each update. Timers tick after the updates, so fired is
        // still nil in the first frame and true from the second on; the row on zv.after therefore
        // needs at least two frames.
        write("scripts/temoin.lua",
              std::string("function start(self) zv.after(0, function() fired = true end) end\n"
                          "function update(self) ok = ") +
                  c.check + " end");
        const Entity attacker = scripted("attaque", "scripts/attaque.lua");
        const Entity witness = scripted("temoin", "scripts/temoin.lua");
        frames(3);
        EXPECT_EQ(scriptVar(witness, "ok"), "true") << log.text();
        // A check that raises leaves ok at its last value, so the flag is tested as well.
        EXPECT_FALSE(failed(witness)) << log.text();
        EXPECT_EQ(failed(attacker), c.refused) << log.text();
    }
}

// Guarded tables still have to work with pairs, next, rawget, # and metatable comparisons, and a
// script may still replace a shared name for itself.
TEST_F(ScriptTest, SharedTablesReadAsTablesAndOwnUpToBeingProtected) {
    start();
    write("scripts/lit.lua", R"(
        function start(self)
            local n = 0
            for k, v in pairs(math) do n = n + 1 end
            local seen = {}
            for k in pairs(_G) do seen[k] = true end
            r_pairs = n > 20 and seen.math and seen.zv and seen.print and true
            r_state = select(2, pairs(math)) == math
            r_next = next(string) ~= nil and rawget(math, "pi") == math.pi and rawget(_G, "print") == print
            r_len = #zv_entity_methods == 0 and #math == 0
            r_methods = getmetatable(self) == zv_entity_methods and zv_entity_methods.__index == zv_entity_methods
            r_own = setmetatable({entity = self.entity}, zv_entity_methods):position() == self:position()
            r_locked = getmetatable(math) .. " " .. type(getmetatable(""))
            r_strings = getmetatable("").__index == string and getmetatable("").__add ~= nil and ("5" + 1) == 6
            -- An entity table of its own may still take another metatable.
            local mine = setmetatable({entity = self.entity}, zv_entity_methods)
            r_remeta = setmetatable(mine, {__index = {x = 1}}) == mine and mine.x == 1
            -- Each script's own globals; new names written into _G are shared as before.
            math = "mine"
            r_mine = math
            _G.partage = 5
        end
    )");
    const Entity e = scripted("lit", "scripts/lit.lua");
    frames(1);
    ASSERT_FALSE(failed(e)) << scripts->lastError();
    for (const char* name : {"r_pairs", "r_state", "r_next", "r_len", "r_methods", "r_own", "r_remeta", "r_strings"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(scriptVar(e, name), "true");
    }
    EXPECT_EQ(scriptVar(e, "r_locked"), "protégée table");
    EXPECT_EQ(scriptVar(e, "r_mine"), "mine");
    EXPECT_EQ(global("partage"), "5");
    // The script set math to "mine" in its own environment only, so the console still finds the
    // library.
    EXPECT_EQ(scripts->runCode("r = type(math.floor)"), "");
    EXPECT_EQ(global("r"), "function");
    const std::string refused = scripts->runCode("string.rep = nil");
    EXPECT_NE(refused.find("string.rep est en lecture seule"), std::string::npos) << refused;
}

TEST_F(ScriptTest, NoScriptCanStopOrRetuneTheCollectorTheOthersNeed) {
    ScriptLimits limits;
    limits.memoryLimit = size_t(48) << 20;
    start(limits);
    struct Case {
        const char* call;
        const char* result;  // tostring of the first result, empty when the call is refused
    } cases[] = {
        {"collectgarbage('stop')", ""},
        {"collectgarbage('restart')", ""},
        {"collectgarbage('incremental', 1000, 1, 1)", ""},
        {"collectgarbage('generational')", ""},
        {"collectgarbage('setpause', 1000)", ""},
        {"collectgarbage('setstepmul', 1)", ""},
        {"collectgarbage()", "0"},
        {"collectgarbage('collect')", "0"},
        {"collectgarbage('isrunning')", "true"},
        {"type(collectgarbage('count'))", "number"},
        {"type(collectgarbage('step'))", "boolean"},
    };
    // One system serves all the rows, so a call that took effect would show in later ones:
    // isrunning is asked after stop has been tried.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string error = scripts->runCode(std::string("r = tostring(") + c.call + ")");
        if (*c.result) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(global("r"), c.result);
        } else {
            EXPECT_NE(error.find("est refusé aux scripts : le ramasse-miettes est commun à tous"), std::string::npos)
                << error;
        }
    }
    // One script tries to stop it; another only makes short-lived garbage.
    write("scripts/arret.lua", "collectgarbage('stop')");
    write("scripts/dechets.lua", "function update(self) local s = string.rep('x', 1 << 20) .. n n = n + 1 end n = 0");
    const Entity stopper = scripted("arret", "scripts/arret.lua");
    const Entity innocent = scripted("dechets", "scripts/dechets.lua");
    // Each update drops two strings of about 1 MiB, the repeated one and its copy with n appended,
    // so 120 frames make about 240 MiB against a cap of 48 MiB. n gets to 120 only if dead strings
    // are freed on the way.
    frames(120);
    // The refused call stands at the top level of its file, so the script fails as it loads, not
    // in a callback.
    EXPECT_TRUE(failed(stopper));
    EXPECT_FALSE(failed(innocent)) << scripts->lastError();
    EXPECT_EQ(scriptVar(innocent, "n"), "120");
}

}  // namespace
}  // namespace zv::test

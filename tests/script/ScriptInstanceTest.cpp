// Scripts attached to entities: their environments, callbacks, errors and reloads.
#include <chrono>

#include <sys/stat.h>

#include "script/NetworkEvents.h"
#include "script/ScriptTestSupport.h"

namespace zv::test {
namespace {

// Moves the file's time forward, as an editor saving it would.
void touchLater(const fs::path& file, int seconds) {
    // Counts from the file's own time and not from now, so the time differs even when a rewrite
    // falls within the resolution of the file system's clock.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds));
}

// Attaches one file to two entities. Each instance runs the chunk for itself, so both its local
// variables and its globals are separate, and a change of path replaces the instance altogether.
TEST_F(ScriptTest, InstancesStartAndUpdateInTheirOwnEnvironments) {
    start();
    // count is a local of the chunk and seen a global of the environment. started_at takes count
    // before any update, which proves that start runs first.
    write("scripts/compte.lua", R"(
        local count = 0
        function start(self) self.vitesse = 90 started_at = count end
        function update(self, dt)
            count = count + 1
            seen = count
            self:translate(1, 0, 0)
        end
    )");
    const Entity a = scripted("a", "scripts/compte.lua");
    const Entity b = scripted("b", "scripts/compte.lua");
    frames(1);
    EXPECT_EQ(scriptVar(a, "started_at"), "0");
    EXPECT_EQ(scriptVar(a, "seen"), "1") << "start and the first update run in the same frame";
    frames(2);
    // Three frames give 3. A count shared by a and b would have reached 6.
    EXPECT_EQ(scriptVar(b, "seen"), "3");
    EXPECT_EQ(global("seen"), "nil") << "a script's globals stay in its environment";
    EXPECT_FLOAT_EQ(world.get<TransformComponent>(a).position.x, 3.0f);
    EXPECT_FLOAT_EQ(world.get<TransformComponent>(b).position.x, 3.0f);

    // A new path gives a fresh instance: new environment, new self.
    world.get<ScriptComponent>(a).path = "scripts/autre.lua";
    // The path was changed first, but the file only has to exist by the next frame, when the
    // instance is loaded.
    write("scripts/autre.lua", "function update(self) mine = (mine or 0) + 1 end");
    frames(1);
    EXPECT_EQ(scriptVar(a, "mine"), "1");
    // seen was set in the old environment; nil shows that it was not carried over.
    EXPECT_EQ(scriptVar(a, "seen"), "nil");
}

// Puts one working script beside six that fail in different ways: at run time, in start, in
// syntax, as binary, by absence and by a path outside the assets. Each must log its own line once,
// and the working one must not miss a frame.
TEST_F(ScriptTest, ErrorsNameThePathAndLineOnceAndFailOnlyTheirInstance) {
    LogCapture log;
    start();
    write("scripts/bon.lua", "function update(self) n = (n or 0) + 1 end");
    write("scripts/casse.lua", "function update(self)\n    local x = nil\n    return x.champ\nend");
    write("scripts/depart.lua", "function start(self) error('au départ') end\nfunction update() reached = true end");
    write("scripts/syntaxe.lua", "function update(self) ( end");
    // The length is passed because the data holds a zero byte, at which a plain C string would
    // end.
    write("scripts/binaire.lua", std::string("\x1bLuaT\0\x19\x93\r\n\x1a\n", 12));
    const Entity good = scripted("bon", "scripts/bon.lua");
    const Entity broken = scripted("casse", "scripts/casse.lua");
    const Entity early = scripted("depart", "scripts/depart.lua");
    const Entity syntax = scripted("syntaxe", "scripts/syntaxe.lua");
    const Entity missing = scripted("absent", "scripts/absent.lua");
    const Entity outside = scripted("dehors", "../../etc/passwd");
    const Entity binary = scripted("binaire", "scripts/binaire.lua");
    // Ten frames, so that a failed script called again would show up as a count above 1 below.
    frames(10);
    EXPECT_EQ(scriptVar(good, "n"), "10");
    for (const Entity e : {broken, early, syntax, missing, outside, binary}) EXPECT_TRUE(failed(e));
    // Script files are loaded in text mode only, and the refusal is Lua's own message for that
    // mode.
    EXPECT_EQ(log.count("Script scripts/binaire.lua : attempt to load a binary chunk (mode is 't')"), 1u);
    EXPECT_EQ(scriptVar(early, "reached"), "nil") << "an error in start prevents the first update";
    EXPECT_EQ(log.count("Script scripts/casse.lua (update) : scripts/casse.lua:3: attempt to index a nil value"), 1u)
        << log.text();
    EXPECT_TRUE(log.contains("stack traceback:"));
    EXPECT_EQ(log.count("Script scripts/depart.lua (start) : scripts/depart.lua:1: au départ"), 1u);
    EXPECT_EQ(log.count("Script scripts/syntaxe.lua : scripts/syntaxe.lua:1:"), 1u);
    EXPECT_EQ(log.count("Script introuvable : scripts/absent.lua"), 1u);
    EXPECT_EQ(log.count("Script refusé : ../../etc/passwd"), 1u);
}

// Covers the two ways a file can come to life while the game runs: a changed script reloads into
// its instance, and one that failed because its file was missing loads once the file exists.
TEST_F(ScriptTest, ChangedFileReloadsKeepingSelfAndAMissingOneLoadsWhenItAppears) {
    LogCapture log;
    start();
    write("scripts/vit.lua", "function start(self) self.vie = 3 end\nfunction update(self) version = 1 end");
    const Entity e = scripted("e", "scripts/vit.lua");
    // Its file does not exist yet, so the first frames mark the instance as failed.
    const Entity late = scripted("tard", "scripts/tard.lua");
    frames(2);
    EXPECT_EQ(scriptVar(e, "version"), "1");
    EXPECT_TRUE(failed(late));

    // The new version has no start function, so vie can only be 3 if self survived. reloaded
    // counts the calls of the reload callback.
    write("scripts/vit.lua", R"(
        function update(self) version = 2 vie = self.vie end
        function reload(self) reloaded = (reloaded or 0) + 1 end
    )");
    // The rewrite may come so soon after the first write that both files have the same time; the
    // jump of five seconds makes the change visible.
    touchLater(assetDir() / "scripts/vit.lua", 5);
    write("scripts/tard.lua", "function update(self) present = true end");
    frames(31);  // a little more than half a second of script time
    EXPECT_TRUE(log.contains("Script modifié, rechargé : scripts/vit.lua")) << log.text();
    EXPECT_EQ(scriptVar(e, "version"), "2");
    EXPECT_EQ(scriptVar(e, "vie"), "3") << "self keeps its fields across the reload";
    EXPECT_EQ(scriptVar(e, "reloaded"), "1");
    EXPECT_FALSE(failed(late));
    EXPECT_EQ(scriptVar(late, "present"), "true");

    // A deleted file is not reloaded; the instance keeps running what it had.
    fs::remove(assetDir() / "scripts/vit.lua");
    // Long enough for another check of the files. The log count below stays at 1, so the deletion
    // did not pass for a change.
    frames(31);
    EXPECT_FALSE(failed(e));
    EXPECT_EQ(log.count("Script modifié, rechargé : scripts/vit.lua"), 1u);
}

// Checks how a function name is resolved and which arguments it gets by each route: broadcast, a
// call on one entity and a call by name alone.
TEST_F(ScriptTest, CallsByNameBroadcastAndEntityCallsReachTheRightFunctions) {
    start();
    write("scripts/x.lua", R"(
        function start(self) end
        function x(a) got_x = tostring(a) end
        function on_evt(self, v) got = (got or "") .. tostring(self and self.entity) .. ":" .. v .. ";" end
    )");
    const Entity a = scripted("a", "scripts/x.lua");
    frames(1);
    // Defined by runCode in the shared globals, not in a script. Its calls and last_self are
    // therefore shared globals as well, whoever calls it.
    ASSERT_EQ(scripts->runCode("function on_seul(self, v) calls = (calls or 0) + 1 last_self = self end"), "");

    int pushes = 0;
    // The callback pushes the arguments and returns how many. It runs again for each function
    // called, because a Lua call takes its arguments off the stack; here that makes two.
    scripts->broadcast("on_seul", [&](lua_State* L) {
        ++pushes;
        lua_pushinteger(L, 4);
        return 1;
    });
    EXPECT_EQ(global("calls"), "2") << "once with self (reads fall through to _G), once without";
    // The value 4 also shows the order: the call without self comes after the one made for the
    // instance.
    EXPECT_EQ(global("last_self"), "4") << "the global call gets the arguments alone";
    EXPECT_EQ(pushes, 2);

    // self goes in front of the pushed values, so on_evt receives self and 9.
    EXPECT_TRUE(scripts->callEntityFunction(a, "on_evt", [](lua_State* L) {
        lua_pushinteger(L, 9);
        return 1;
    }));
    EXPECT_EQ(scriptVar(a, "got"), std::to_string(a.id) + ":9;");
    // No instance has this id, so the call reports false and the empty callback is not used.
    EXPECT_FALSE(scripts->callEntityFunction(Entity::make(999, 0), "on_evt", {}));

    EXPECT_TRUE(scripts->hasFunction("x"));
    // x lives only in the script's environment and is still found by name. It gets no self: the
    // pushed string is its first parameter.
    EXPECT_TRUE(scripts->callFunctionArgs("x", [](lua_State* L) {
        lua_pushliteral(L, "sans self");
        return 1;
    }));
    EXPECT_EQ(scriptVar(a, "got_x"), "sans self");
    EXPECT_FALSE(scripts->callFunction("personne"));
    EXPECT_FALSE(scripts->hasFunction(""));
}

// Raises the four network events and reads what the script noted, in order. The payload's 7 must
// still be an integer after its passage through JSON, and on_disconnected must get nothing after
// self.
TEST_F(ScriptTest, NetworkEventsReachEveryScriptWithTheirArguments) {
    start();
    // note is a local that the handlers keep hold of, while heard belongs to the environment,
    // which is where scriptVar looks.
    write("scripts/reseau.lua", R"(
        function start(self) end
        local function note(s) heard = (heard or "") .. s .. ";" end
        function on_net(self, name, payload, sender)
            note(name .. "/" .. payload.pv .. "/" .. math.type(payload.pv) .. "/" .. sender)
        end
        function on_player_joined(self, id, name) note("joined " .. id .. " " .. name) end
        function on_player_left(self, id) note("left " .. id) end
        function on_disconnected(self, ...) note("disconnected " .. select("#", ...)) end
    )");
    const Entity e = scripted("r", "scripts/reseau.lua");
    frames(1);
    raiseNetMessage(*scripts, "degats", {{"pv", 7}}, 1);
    raisePlayerJoined(*scripts, 2, "Zoé");
    raisePlayerLeft(*scripts, 2);
    raiseDisconnected(*scripts);
    EXPECT_EQ(scriptVar(e, "heard"), "degats/7/integer/1;joined 2 Zoé;left 2;disconnected 0;");
}

// A contact is delivered to both entities, each time with the other one as argument. Entities
// destroyed before the delivery must not be called, even though their instance may still exist.
TEST_F(ScriptTest, ContactsReachBothScriptsButNoDestroyedEntity) {
    start();
    write("scripts/choc.lua", R"(
        function on_contact(self, other, speed)
            hits = (hits or "") .. tostring(other) .. "@" .. speed .. ";"
        end
    )");
    const Entity a = scripted("a", "scripts/choc.lua");
    const Entity b = scripted("b", "scripts/choc.lua");
    const Entity c = scripted("c", "scripts/choc.lua");
    frames(1);
    // a hears of b and b of a, both with the same speed. 2.5 and 1.0 are exact in a float, so they
    // print without stray digits.
    contacts.push_back({a, b, {}, {}, 2.5f});
    // A contact without a second entity reaches the script with nil as other.
    contacts.push_back({c, Entity::kNone, {}, {}, 1.0f});
    frames(1);
    EXPECT_EQ(scriptVar(a, "hits"), std::to_string(b.id) + "@2.5;");
    EXPECT_EQ(scriptVar(b, "hits"), std::to_string(a.id) + "@2.5;");
    EXPECT_EQ(scriptVar(c, "hits"), "nil@1.0;");

    // Destroyed during the frame, after the scripts ran and before the contacts.
    contacts = {{a, b, {}, {}, 1.0f}};
    world.destroy(b);
    frames(1);
    // a still hears of the contact and gets b's id, although b is gone; the script can test it
    // with zv.alive.
    EXPECT_EQ(scriptVar(a, "hits"), std::to_string(b.id) + "@2.5;" + std::to_string(b.id) + "@1.0;");
    EXPECT_EQ(scripts->instances().count(b), 0u);
    EXPECT_FALSE(scripts->callEntityFunction(b, "on_contact", {}));

    // Nor is its function found by name before the next frame drops its instance.
    write("scripts/seul.lua", "function only_mine() end");
    const Entity d = scripted("d", "scripts/seul.lua");
    frames(1);
    EXPECT_TRUE(scripts->hasFunction("only_mine"));
    world.destroy(d);
    // No frame runs between the destruction and this line, so the lookup itself has to skip dead
    // entities.
    EXPECT_FALSE(scripts->hasFunction("only_mine"));
}

// Runs sixteen scripts that reach for removed functions, never return, exhaust memory or stack, or
// save outside the folder. Each has to fail by itself with a log line, while the good script
// counts every frame.
TEST_F(ScriptTest, HostileScriptsFailAloneWhileAWellBehavedOneKeepsUpdating) {
    LogCapture log;
    ScriptLimits limits;
    // Five million instructions let the endless loops stop soon, and 64 MiB is far below the 1 GiB
    // string that the allocation case asks for.
    limits.instructionBudget = 5'000'000;
    limits.memoryLimit = size_t(64) << 20;
    start(limits);
    write("scripts/bon.lua", "function update(self) n = (n or 0) + 1 end");
    const Entity good = scripted("bon", "scripts/bon.lua");
    // line is searched for as a part of the log. Cases whose exact message is not fixed, such as
    // growth and recursion, give only its beginning.
    struct Case {
        const char* name;
        const char* code;
        const char* line;  // what the log must hold
    } cases[] = {
        {"io", "function start() io.open('/etc/passwd') end", "attempt to index a nil value (global 'io')"},
        {"os", "function update() os.exit(1) end", "attempt to index a nil value (global 'os')"},
        {"require", "function start() require('io') end", "attempt to call a nil value (global 'require')"},
        {"dofile", "function start() dofile('/etc/passwd') end", "attempt to call a nil value (global 'dofile')"},
        {"loadfile", "function start() loadfile('/etc/passwd') end", "attempt to call a nil value (global 'loadfile')"},
        {"dump", "function start() load(string.dump(function() end)) end", "attempt to call a nil value (field 'dump')"},
        {"bytecode", "function start() assert(load('\\27Lua\\84\\0')) end", "code Lua précompilé refusé"},
        {"update loop", "function update() while true do end end", "(update) : scripts/update loop.lua:1: temps d'exécution dépassé"},
        {"start loop", "function start() while true do end end", "(start) : scripts/start loop.lua:1: temps d'exécution dépassé"},
        {"timer loop", "zv.after(0, function() while true do end end)", "Script scripts/timer loop.lua (minuterie) : scripts/timer loop.lua:1: temps d'exécution dépassé"},
        {"allocation", "function start() local s = string.rep('x', 1 << 30) end", "mémoire des scripts épuisée"},
        {"growth", "function start() local t = {} for i = 1, 1e8 do t[i] = i end end", "(start) : "},
        {"recursion", "local function f() return 1 + f() end function start() f() end", "Script scripts/recursion.lua (start) : "},
        {"finalizer", "function start() setmetatable({}, {__gc = function() while true do end end}) end",
         "la métaméthode __gc est refusée aux scripts"},
        {"save up", "function start() ok_up = zv.save('../../etc/passwd', {}) end", "Sauvegarde refusée : « ../../etc/passwd »"},
        {"save absolute", "function start() ok_abs = zv.save('/tmp/zv_absolu', {}) end", "Sauvegarde refusée : « /tmp/zv_absolu »"},
    };
    std::vector<Entity> hostile;
    for (const Case& c : cases) {
        write(std::string("scripts/") + c.name + ".lua", c.code);
        hostile.push_back(scripted(c.name, std::string("scripts/") + c.name + ".lua"));
    }
    frames(20);
    // One update for each of the 20 frames: no loop, error or exhausted memory in the others cost
    // it a turn.
    EXPECT_EQ(scriptVar(good, "n"), "20");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(log.contains(cases[i].line)) << log.text();
    }
    // 14 and 15 are the places of "save up" and "save absolute" in cases, so a case inserted
    // before them shifts both indices.
    EXPECT_EQ(scriptVar(hostile[14], "ok_up"), "false");
    EXPECT_EQ(scriptVar(hostile[15], "ok_abs"), "false");
    EXPECT_FALSE(fs::exists("/tmp/zv_absolu.json"));
    // The folder may never have been made, and is_empty throws on a missing path, hence the test
    // for existence first.
    EXPECT_TRUE(!fs::exists(saves()) || fs::is_empty(saves()));
}

// A timer due every frame raises at its first run. It must be cancelled with one log line, whether
// the error is a string or a table, and its script must live on.
TEST_F(ScriptTest, TimerThatRaisesIsCancelledWithOneErrorNamingItsScript) {
    LogCapture log;
    start();
    struct Case {
        const char* name;
        const char* raise;
        const char* message;
    } cases[] = {
        {"texte", "error('boum')", "scripts/texte.lua:1: boum"},
        {"objet", "error({code = 3})", "(erreur de type table)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("scripts/") + c.name + ".lua";
        // n is raised before the error, so it counts the runs: 1 after ten frames means that the
        // timer did not fire again.
        write(path, std::string("zv.every(0, function() n = (n or 0) + 1 ") + c.raise + " end)");
        const Entity e = scripted(c.name, path);
        frames(10);
        EXPECT_EQ(scriptVar(e, "n"), "1") << "cancelled at its first error";
        // A string error carries the script's path and line; a table has no text, so the message
        // names its type instead.
        EXPECT_EQ(log.count("ERREUR Script " + path + " (minuterie) : " + c.message), 1u) << log.text();
        EXPECT_NE(scripts->lastError().find(c.message), std::string::npos) << scripts->lastError();
        EXPECT_FALSE(failed(e)) << "only the timer goes";
    }
}

// Follows timers through the three ways an instance can change: destroyed by another script in
// mid-frame, reloaded, and destroyed from outside.
TEST_F(ScriptTest, TimersBelongToTheirInstanceAndEndWithIt) {
    LogCapture log;
    start();
    // The timer is created while the chunk loads, before start sets NOM. It reads NOM only when it
    // fires, so the name is there by then.
    write("scripts/tic.lua",
          "zv.every(0, function() zv.log('tic', NOM) end)\nfunction start(self) NOM = zv.name(self.entity) end");
    const Entity e = scripted("a", "scripts/tic.lua");
    const Entity killed = scripted("b", "scripts/tic.lua");
    // Destroys b in its third update. Timers tick after the updates, so b's third tick does not
    // happen and its count stays at 2.
    write("scripts/tueur.lua", "function update(self) n = (n or 0) + 1 if n == 3 then zv.destroy(" +
                                   std::to_string(killed.id) + ") end end");
    scripted("tueur", "scripts/tueur.lua");
    frames(3);
    EXPECT_EQ(log.count("[lua] tic  a"), 3u) << log.text();
    EXPECT_EQ(log.count("[lua] tic  b"), 2u) << "destroyed before the tick of its frame";

    // Loading runs the chunk again and creates a second timer. Three more frames give 3 + 3 = 6
    // lines; with the old timer still alive it would be 9.
    ASSERT_TRUE(scripts->loadScript(e, true));  // as a changed file reloads
    frames(3);
    EXPECT_EQ(log.count("[lua] tic  a"), 6u) << "the reloaded run's timer, not the old one too";

    world.destroy(e);
    frames(3);
    // Both counts stay where they were, since the timers ended with their entities, and they did
    // so without an error.
    EXPECT_EQ(log.count("[lua] tic  a"), 6u);
    EXPECT_EQ(log.count("[lua] tic  b"), 2u);
    EXPECT_FALSE(log.contains("ERREUR")) << log.text();
}

// Gives scripts a pipe, a folder and an empty file. The first two exist but cannot be read as
// scripts, and must fail with one line each; the third is a valid chunk that does nothing.
TEST_F(ScriptTest, PathsThatAreNoReadableFileFailLoudlyAndAnEmptyFileLoads) {
    LogCapture log;
    start();
    // Opening a pipe for reading normally blocks until a writer appears, and none does here: a
    // loader that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo((assetDir() / "scripts/tube.lua").c_str(), 0644), 0);
    fs::create_directories(assetDir() / "scripts/dossier.lua");
    write("scripts/vide.lua", "");
    const Entity pipe = scripted("tube", "scripts/tube.lua");
    const Entity folder = scripted("dossier", "scripts/dossier.lua");
    const Entity empty = scripted("vide", "scripts/vide.lua");
    frames(40);  // past a hot-reload check: no line again while nothing changes
    EXPECT_TRUE(failed(pipe));
    EXPECT_TRUE(failed(folder));
    EXPECT_FALSE(failed(empty));
    EXPECT_EQ(log.count("ERREUR Script illisible : scripts/tube.lua"), 1u) << log.text();
    EXPECT_EQ(log.count("ERREUR Script illisible : scripts/dossier.lua"), 1u) << log.text();
    // Counts the errors of all three scripts together, so the empty file must have added none.
    EXPECT_EQ(log.count("ERREUR"), 2u) << log.text();
    // rfind with position 0 tests for a prefix. Either of the two failures may be the last, so the
    // file name is left open.
    EXPECT_TRUE(scripts->lastError().rfind("Script illisible : scripts/", 0) == 0) << scripts->lastError();
}

}  // namespace
}  // namespace zv::test

// The per-frame script update and the cost of a call into the engine, each
// with and without the instruction budget.

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "assets/AssetManager.h"
#include "support/NoResources.h"
#include "core/Files.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "script/Sandbox.h"
#include "script/ScriptSystem.h"

namespace zv {
namespace {

// The same answer as zv.alive, with nothing of the engine behind it.
int bare(lua_State* L) {
    lua_pushboolean(L, lua_tointeger(L, 1) != 0);
    return 1;
}

// The shape of self:position()'s answer: three numbers, without reading self.
int bareThree(lua_State* L) {
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
    return 3;
}

// The same, after the cheapest read of self.entity the Lua API offers (the
// key pushed from an upvalue, one raw read, one lua_tointegerx): what any C
// method of an instance pays.
int bareThreeFromSelf(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_rawget(L, 1);
    const auto id = static_cast<lua_Number>(lua_tointegerx(L, -1, nullptr));
    lua_pushnumber(L, id);
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
    return 3;
}

// The shape of zv.time()'s answer: one number.
int bareNumber(lua_State* L) {
    lua_pushnumber(L, 1.5);
    return 1;
}

struct Bed {
    explicit Bed(bool budget) {
        static int serial = 0;
        root = std::filesystem::temp_directory_path() /
               ("zv_script_bench_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        writeTextFile(root / "scripts" / "bouge.lua", "function update(self, dt) self:translate(dt, 0, 0) end\n");
        writeTextFile(root / "scripts" / "place.lua", "function update(self, dt) self:set_position(dt, 1, 2) end\n");
        assets = std::make_unique<AssetManager>(std::make_unique<test::NoResources>(), root);
        ScriptLimits limits;
        if (!budget) limits.instructionBudget = 0;
        scripts = std::make_unique<ScriptSystem>(ScriptContext{
            .world = world, .assets = *assets, .clock = [this] { return clock; }, .limits = limits});
        lua_register(scripts->state(), "bare", bare);
        // The bare functions reached as methods, as self:position() is, and
        // from the zv table, as zv.time() is.
        lua_State* L = scripts->state();
        lua_getglobal(L, "zv_entity_methods");
        pushViewedTable(L, -1);  // scripts see a read-only view
        lua_remove(L, -2);
        lua_pushcfunction(L, bare);
        lua_setfield(L, -2, "bare");
        lua_pushcfunction(L, bareThree);
        lua_setfield(L, -2, "bare3");
        lua_pushliteral(L, "entity");
        lua_pushcclosure(L, bareThreeFromSelf, 1);
        lua_setfield(L, -2, "bare3_entity");
        lua_pop(L, 1);
        lua_getglobal(L, "zv");
        pushViewedTable(L, -1);
        lua_remove(L, -2);
        lua_pushcfunction(L, bareNumber);
        lua_setfield(L, -2, "bare");
        lua_pop(L, 1);
    }
    ~Bed() {
        scripts.reset();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    World world;
    std::unique_ptr<AssetManager> assets;
    std::unique_ptr<ScriptSystem> scripts;
    double clock = 1.5;
};

// One frame of N instances whose update moves their entity (translate or set_position).
void scriptUpdate(benchmark::State& state) {
    Bed bed(state.range(1) != 0);
    const char* script = state.range(2) ? "scripts/place.lua" : "scripts/bouge.lua";
    for (int64_t i = 0; i < state.range(0); ++i)
        bed.world.add<ScriptComponent>(bed.world.create("e")).path = script;
    bed.scripts->update(1.0f / 60.0f);  // loads every instance
    for (auto _ : state) bed.scripts->update(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(scriptUpdate)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}, {0, 1}})
    ->ArgNames({"instances", "budget", "set_position"})
    ->Unit(benchmark::kMicrosecond);

// A million calls from Lua of a bare C function (as a global, then as a method
// of an instance), then of the engine's zv.alive, self:position() and zv.time(),
// then each engine call's bare reference of the same shape: self:bare3() is
// reached as self:position() is and pushes three constant numbers;
// self:bare3_entity() also reads self.entity first; zv.bare() is reached as
// zv.time() is and pushes one number. Then self:set_position(1, 2, 3) against
// self:bare3(1, 2, 3), and self:grounded(), a method through the generic path
// (one boolean), against self:bare() (one boolean).
void callFromLua(benchmark::State& state) {
    Bed bed(state.range(1) != 0);
    const Entity e = bed.world.create("e");
    bed.world.updateTransforms();
    static const char* const calls[] = {"bare(e)",
                                          "self:bare()",
                                          "zv.alive(e)",
                                          "self:position()",
                                          "zv.time()",
                                          "self:bare3()",
                                          "self:bare3_entity()",
                                          "zv.bare()",
                                          "self:set_position(1, 2, 3)",
                                          "self:bare3(1, 2, 3)",
                                          "self:grounded()"};
    const std::string code = "local e = " + std::to_string(e.id) +
                             " local self = setmetatable({entity = e}, zv_entity_methods)"
                             " for i = 1, 1000000 do " + calls[state.range(0)] + " end";
    for (auto _ : state) {
        const std::string error = bed.scripts->runCode(code);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(callFromLua)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1}})
    ->ArgNames({"call", "budget"})
    ->Unit(benchmark::kMillisecond);

// Pure Lua arithmetic, where the budget's per-instruction check shows most.
void luaLoop(benchmark::State& state) {
    Bed bed(state.range(0) != 0);
    for (auto _ : state) {
        const std::string error = bed.scripts->runCode("local n = 0 for i = 1, 1000000 do n = n + i % 7 end");
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(luaLoop)->Arg(0)->Arg(1)->ArgName("budget")->Unit(benchmark::kMillisecond);

// How long an endless call holds the frame before the default budget ends
// it: plain Lua, a message handler, the collector asked for again and again.
void endlessCall(benchmark::State& state) {
    static const char* const chunks[] = {
        "while true do end",
        "xpcall(function() error('x') end, function() while true do end end)",
        "while true do collectgarbage('collect') end",
        "while true do collectgarbage('step') end",
        "local t = {} for i = 1, 2e5 do t[i] = {} end while true do collectgarbage('collect') end",
    };
    Bed bed(true);
    const char* chunk = chunks[state.range(0)];
    state.SetLabel(chunk);
    for (auto _ : state) {
        const std::string error = bed.scripts->runCode(chunk);
        if (error.find("temps d'exécution dépassé") == std::string::npos) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(endlessCall)->DenseRange(0, 4)->ArgName("chunk")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zv

// The pattern functions of typical scripts, the engine's matcher against the
// library's own: a plain find, a find with a class, a gsub over a 1 KB text,
// a gmatch word loop and a match with captures.

#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "script/PatternMatch.h"

namespace zv {
namespace {

// What the engine's charge does when no budget hook counts: look and return.
void chargeNothing(lua_State* L, int64_t) { (void)lua_gethookmask(L); }

const char* const kCalls[] = {
    "for i = 1, 10000 do F.find(line, 'chien') end",
    "for i = 1, 10000 do F.find(line, '%d+') end",
    "for i = 1, 100 do F.gsub(text, '%s+', ' ') end",
    "for i = 1, 100 do local n = 0 for w in F.gmatch(text, '%a+') do n = n + 1 end end",
    "for i = 1, 10000 do F.match('vitesse = 12.5 ', '^(%w+)%s*=%s*(.-)%s*$') end",
};
const char* const kNames[] = {"find_plain", "find_class", "gsub_1k", "gmatch_words", "match_captures"};
constexpr int kCallsPerRun[] = {10000, 10000, 100, 100, 10000};

void patternCall(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "library = {find = string.find, match = string.match, gmatch = string.gmatch, gsub = string.gsub}");
    installPatternFunctions(L, chargeNothing);
    luaL_dostring(L, "engine = string "
                     "line = 'Le vif renard brun saute, à 12 h 30, par-dessus le chien paresseux.' "
                     "text = string.rep('Le vif renard brun saute par-dessus le chien paresseux ;  il dort. ', 15)");
    const auto which = static_cast<size_t>(state.range(0));
    const std::string code = std::string("local F = ") + (state.range(1) ? "engine" : "library") + " " + kCalls[which];
    if (luaL_loadstring(L, code.c_str()) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    state.SetLabel(std::string(kNames[which]) + (state.range(1) ? " moteur" : " bibliothèque"));
    state.SetItemsProcessed(state.iterations() * kCallsPerRun[which]);
    lua_close(L);
}
BENCHMARK(patternCall)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"call", "engine"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv

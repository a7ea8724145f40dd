#pragma once
// Lua values to JSON values and back: saves, network payloads, UI and AI values.

#include <nlohmann/json.hpp>

struct lua_State;

namespace zv {

// Tables deeper than this below the converted value become null, so a
// table that holds itself ends instead of looping.
inline constexpr int kLuaToJsonDepth = 32;
// Containers deeper than this in a JSON document become nil.
inline constexpr int kJsonToLuaDepth = 128;

// The value at that stack index. A table is an array when its raw length n
// is above 0 and its keys are exactly integers 1..n; else an object with its
// string and number keys. Functions, userdata, threads and nil become null.
nlohmann::json luaToJson(lua_State* L, int index, int depth = 0);
// Pushes exactly one value; false when containers below kJsonToLuaDepth were
// left out (as nil).
bool jsonToLua(lua_State* L, const nlohmann::json& value);

}  // namespace zv

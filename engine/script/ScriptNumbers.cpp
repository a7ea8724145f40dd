/*
 * Turns Lua number arguments into floats, with one finite test shared by the required, optional
 * and three-component readers.
 */
#include "script/ScriptNumbers.h"

#include <cmath>

namespace zv {

namespace {

float finiteOrRaise(lua_State* L, int index, lua_Number value) {
    // Tested after narrowing: 1e39 is a finite double but becomes infinity as a float.
    const float narrowed = static_cast<float>(value);
    if (!std::isfinite(narrowed)) luaL_argerror(L, index, "valeur non finie");
    return narrowed;
}

}  // namespace

float checkFiniteNumber(lua_State* L, int index) { return finiteOrRaise(L, index, luaL_checknumber(L, index)); }

float optFiniteNumber(lua_State* L, int index, float fallback) {
    // Returns before any test, so the caller's fallback comes back as given.
    if (lua_isnoneornil(L, index)) return fallback;
    return finiteOrRaise(L, index, luaL_checknumber(L, index));
}

Vec3 readFiniteVec3(lua_State* L, int index, Vec3 defaults) {
    return {optFiniteNumber(L, index, defaults.x), optFiniteNumber(L, index + 1, defaults.y),
            optFiniteNumber(L, index + 2, defaults.z)};
}

}  // namespace zv

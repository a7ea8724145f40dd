#pragma once
// Number arguments that reach the world, the physics or the animator: a NaN
// or an infinity (also a double too large for a float) is refused with the
// Lua argument error "valeur non finie" instead of spreading.

#include <lua.hpp>

#include "core/Math.h"

namespace zv {

float checkFiniteNumber(lua_State* L, int index);
// The default for none or nil.
float optFiniteNumber(lua_State* L, int index, float fallback);
// Three optional finite numbers from index on.
Vec3 readFiniteVec3(lua_State* L, int index, Vec3 defaults);

}  // namespace zv

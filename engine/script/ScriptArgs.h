#pragma once
// Argument helpers shared by every function of the `zv` table. The common
// case of the hot ones (a live entity, a number) is inline and makes one call
// into Lua; anything else goes to the out-of-line path that raises the
// standard errors.

#include <cmath>

#include <lua.hpp>

#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/World.h"
#include "script/ScriptSystem.h"

namespace zv {

// The engine services and the World the state's functions act on.
inline ScriptContext& scriptContext(lua_State* L) { return ScriptSystem::of(L).context(); }
inline World& scriptWorld(lua_State* L) { return scriptContext(L).world; }

// Pushes the id as an integer, nil for none; returns 1.
int pushEntity(lua_State* L, Entity e);

// Raise the errors of the helpers below; they never return.
[[noreturn]] void raiseEntityError(lua_State* L, int index);
[[noreturn]] void raiseNonFinite(lua_State* L, int index);
float optFiniteSlow(lua_State* L, int index, float fallback);

// The argument as a live entity; raises "entité %d inexistante (détruite ?)" otherwise.
inline Entity checkEntity(lua_State* L, int index) {
    int isInteger = 0;
    const Entity e{static_cast<uint32_t>(lua_tointegerx(L, index, &isInteger))};
    if (isInteger && scriptWorld(L).alive(e)) [[likely]]
        return e;
    raiseEntityError(L, index);
}

// Pushes self.entity of the table at index 1. The method's first upvalue is
// the key, so that the common case (a field of the table itself) is one raw
// read without interning the key; an absent field is read again through
// __index, as any Lua read of it would be.
inline void pushSelfEntity(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    if (lua_rawget(L, 1) == LUA_TNIL) [[unlikely]] {
        lua_pop(L, 1);
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_gettable(L, 1);
    }
}

// The entity of self:name(...): self.entity when index 1 is a table, else
// index 1 itself; checked as checkEntity checks it, with the same errors.
// The field's value stays on the stack unless the function reads arguments:
// past the last one, it would be read as an optional argument.
template <bool ReadsArguments>
inline Entity checkSelf(lua_State* L) {
    if (lua_type(L, 1) != LUA_TTABLE) return checkEntity(L, 1);
    pushSelfEntity(L);
    int isInteger = 0;
    const Entity e{static_cast<uint32_t>(lua_tointegerx(L, -1, &isInteger))};
    if (isInteger && scriptWorld(L).alive(e)) [[likely]] {
        if constexpr (ReadsArguments) lua_settop(L, -2);
        return e;
    }
    lua_replace(L, 1);
    raiseEntityError(L, 1);
}

// An entity function written once for its two forms: zv.name(e, ...) and, as
// a method table's entry (a closure over the key "entity"), self:name(...)
// without the generic method path. A getter reads no argument after the entity.
using EntityBody = int (*)(lua_State* L, Entity e);
template <EntityBody F>
[[gnu::flatten]] int entityFunction(lua_State* L) {
    return F(L, checkEntity(L, 1));
}
template <EntityBody F, bool ReadsArguments = true>
[[gnu::flatten]] int entityMethod(lua_State* L) {
    return F(L, checkSelf<ReadsArguments>(L));
}
template <EntityBody F>
int entityGetterMethod(lua_State* L) {
    return entityMethod<F, false>(L);
}

// The same without the error: kNone for a dead or malformed id.
Entity optEntity(lua_State* L, int index);
// An id, a name (World::find) or a table with an integer "entity"; kNone when none matches.
Entity entityArg(lua_State* L, int index);

// An optional number; a non-finite one raises "valeur non finie" so it never
// reaches the world, physics or the renderer.
inline float optFinite(lua_State* L, int index, float fallback) {
    int isNumber = 0;
    const lua_Number value = lua_tonumberx(L, index, &isNumber);
    if (!isNumber) [[unlikely]]
        return optFiniteSlow(L, index, fallback);
    // Narrowing may overflow a finite double too.
    const float narrowed = static_cast<float>(value);
    if (!std::isfinite(narrowed)) [[unlikely]]
        raiseNonFinite(L, index);
    return narrowed;
}
float checkFinite(lua_State* L, int index);
// Three optional finite numbers from index on.
inline Vec3 readVec3(lua_State* L, int index, Vec3 defaults) {
    // Braced: read left to right, so the first bad argument is the one reported.
    return {optFinite(L, index, defaults.x), optFinite(L, index + 1, defaults.y), optFinite(L, index + 2, defaults.z)};
}
// Four optional numbers from index on, each clamped to 0..1, packed as a GUI
// colour (red in the lowest byte).
uint32_t readLuaColor(lua_State* L, int index, float r, float g, float b, float a);
uint32_t packColor(float r, float g, float b, float a);
// A string argument that must be an asset path inside the asset root: an
// absolute path or one with ".." raises an argument error.
const char* checkAssetPath(lua_State* L, int index);
inline int pushVec3(lua_State* L, Vec3 v) {
    lua_pushnumber(L, static_cast<lua_Number>(v.x));
    lua_pushnumber(L, static_cast<lua_Number>(v.y));
    lua_pushnumber(L, static_cast<lua_Number>(v.z));
    return 3;
}

}  // namespace zv

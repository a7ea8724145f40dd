/*
 * Holds the strict and slow paths behind the header's inline argument helpers, together with
 * entity lookup, colour and path readers. The entity readers end in World::alive, so a stale id
 * comes back as kNone where checkEntity would raise. Numbers are narrowed to float first and
 * tested for finiteness afterwards.
 */
#include "script/ScriptArgs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Files.h"
#include "ecs/World.h"
#include "script/ScriptSystem.h"
#include "ui/GuiColor.h"

namespace zv {

int pushEntity(lua_State* L, Entity e) {
    // Any integer is true in Lua, even 0, so only nil lets a script test for a missing entity with
    // a plain if.
    if (e == Entity::kNone) lua_pushnil(L);
    else lua_pushinteger(L, static_cast<lua_Integer>(e.id));
    return 1;
}

void raiseEntityError(lua_State* L, int index) {
    // A wrong type raises its own standard error here; only an integer reaches the message below.
    const lua_Integer value = luaL_checkinteger(L, index);
    luaL_error(L, "entité %I inexistante (détruite ?)", value);
    std::abort();  // luaL_error does not return
}

void raiseNonFinite(lua_State* L, int index) {
    luaL_argerror(L, index, "valeur non finie");
    std::abort();
}

Entity optEntity(lua_State* L, int index) {
    // An argument that is not an integer still raises; only an id that is not alive gives kNone.
    const Entity e{static_cast<uint32_t>(luaL_checkinteger(L, index))};
    return scriptWorld(L).alive(e) ? e : Entity::kNone;
}

Entity entityArg(lua_State* L, int index) {
    World& world = scriptWorld(L);
    Entity e = Entity::kNone;
    // lua_isstring would also accept numbers and send the id 12 to the name lookup.
    if (lua_type(L, index) == LUA_TSTRING) {
        e = world.find(lua_tostring(L, index));
    } else if (lua_istable(L, index)) {
        // Raw: an instance table holds its entity itself; metamethods are the script's.
        lua_pushliteral(L, "entity");
        // The pushed key shifts relative indices by one: a table at -1 is now at -2.
        lua_rawget(L, index < 0 ? index - 1 : index);
        if (lua_isinteger(L, -1)) e = Entity{static_cast<uint32_t>(lua_tointeger(L, -1))};
        lua_pop(L, 1);
    } else {
        e = Entity{static_cast<uint32_t>(luaL_checkinteger(L, index))};
    }
    return world.alive(e) ? e : Entity::kNone;
}

// Not a number: nil or nothing takes the fallback, anything else raises luaL_optnumber's error.
float optFiniteSlow(lua_State* L, int index, float fallback) {
    // The fallback goes through the finite test too.
    const float narrowed = static_cast<float>(luaL_optnumber(L, index, static_cast<lua_Number>(fallback)));
    if (!std::isfinite(narrowed)) raiseNonFinite(L, index);
    return narrowed;
}

float checkFinite(lua_State* L, int index) {
    const float narrowed = static_cast<float>(luaL_checknumber(L, index));
    if (!std::isfinite(narrowed)) raiseNonFinite(L, index);
    return narrowed;
}

uint32_t packColor(float r, float g, float b, float a) {
    // guiColorU32 clamps each channel to 0..1: a colour above 1 must not carry into the next byte.
    return guiColorU32(r, g, b, a);
}

uint32_t readLuaColor(lua_State* L, int index, float r, float g, float b, float a) {
    return packColor(optFinite(L, index, r), optFinite(L, index + 1, g), optFinite(L, index + 2, b),
                     optFinite(L, index + 3, a));
}

const char* checkAssetPath(lua_State* L, int index) {
    const char* path = luaL_checkstring(L, index);
    // luaL_argerror does not return, so a refused path never reaches the caller.
    if (!isSafeAssetPath(path)) luaL_argerror(L, index, "chemin hors des ressources");
    return path;
}

}  // namespace zv

#include "script/ScriptArgs.h"

#include <algorithm>
#include <cmath>

#include "core/Files.h"
#include "ecs/World.h"
#include "script/ScriptSystem.h"
#include "ui/GuiColor.h"

namespace zv {

World& scriptWorld(lua_State* L) { return ScriptSystem::of(L).context().world; }

int pushEntity(lua_State* L, Entity e) {
    if (e == Entity::kNone) lua_pushnil(L);
    else lua_pushinteger(L, static_cast<lua_Integer>(e.id));
    return 1;
}

Entity checkEntity(lua_State* L, int index) {
    const lua_Integer value = luaL_checkinteger(L, index);
    const Entity e{static_cast<uint32_t>(value)};
    if (!scriptWorld(L).alive(e)) luaL_error(L, "entité %I inexistante (détruite ?)", value);
    return e;
}

Entity optEntity(lua_State* L, int index) {
    const Entity e{static_cast<uint32_t>(luaL_checkinteger(L, index))};
    return scriptWorld(L).alive(e) ? e : Entity::kNone;
}

Entity entityArg(lua_State* L, int index) {
    World& world = scriptWorld(L);
    Entity e = Entity::kNone;
    if (lua_type(L, index) == LUA_TSTRING) {
        e = world.find(lua_tostring(L, index));
    } else if (lua_istable(L, index)) {
        // Raw: an instance table holds its entity itself; metamethods are the script's.
        lua_pushliteral(L, "entity");
        lua_rawget(L, index < 0 ? index - 1 : index);
        if (lua_isinteger(L, -1)) e = Entity{static_cast<uint32_t>(lua_tointeger(L, -1))};
        lua_pop(L, 1);
    } else {
        e = Entity{static_cast<uint32_t>(luaL_checkinteger(L, index))};
    }
    return world.alive(e) ? e : Entity::kNone;
}

float optFinite(lua_State* L, int index, float fallback) {
    const lua_Number value = luaL_optnumber(L, index, static_cast<lua_Number>(fallback));
    const float narrowed = static_cast<float>(value);
    // Narrowing may overflow a finite double too.
    if (!std::isfinite(narrowed)) luaL_argerror(L, index, "valeur non finie");
    return narrowed;
}

float checkFinite(lua_State* L, int index) {
    const float narrowed = static_cast<float>(luaL_checknumber(L, index));
    if (!std::isfinite(narrowed)) luaL_argerror(L, index, "valeur non finie");
    return narrowed;
}

Vec3 readVec3(lua_State* L, int index, Vec3 defaults) {
    return {optFinite(L, index, defaults.x), optFinite(L, index + 1, defaults.y),
            optFinite(L, index + 2, defaults.z)};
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
    if (!isSafeAssetPath(path)) luaL_argerror(L, index, "chemin hors des ressources");
    return path;
}

int pushVec3(lua_State* L, Vec3 v) {
    lua_pushnumber(L, static_cast<lua_Number>(v.x));
    lua_pushnumber(L, static_cast<lua_Number>(v.y));
    lua_pushnumber(L, static_cast<lua_Number>(v.z));
    return 3;
}

}  // namespace zv

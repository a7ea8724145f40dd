#include "script/ScriptArgs.h"

#include "ecs/World.h"
#include "script/ScriptSystem.h"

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

Vec3 readVec3(lua_State* L, int index, Vec3 defaults) {
    return {static_cast<float>(luaL_optnumber(L, index, static_cast<lua_Number>(defaults.x))),
            static_cast<float>(luaL_optnumber(L, index + 1, static_cast<lua_Number>(defaults.y))),
            static_cast<float>(luaL_optnumber(L, index + 2, static_cast<lua_Number>(defaults.z)))};
}

int pushVec3(lua_State* L, Vec3 v) {
    lua_pushnumber(L, static_cast<lua_Number>(v.x));
    lua_pushnumber(L, static_cast<lua_Number>(v.y));
    lua_pushnumber(L, static_cast<lua_Number>(v.z));
    return 3;
}

}  // namespace zv

#include "script/ScriptSystem.h"

#include <lua.hpp>

#include "core/Log.h"

namespace zv {
namespace {

int traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    luaL_traceback(L, L, message ? message : "(erreur sans message)", 1);
    return 1;
}

}  // namespace

int pushEntity(lua_State* L, Entity e) {
    if (e == Entity::kNone) lua_pushnil(L);
    else lua_pushinteger(L, static_cast<lua_Integer>(e.id));
    return 1;
}

ScriptSystem::ScriptSystem(Engine& engine) : m_engine(engine), m_lua(luaL_newstate()) {
    // Only the libraries scripts may use: no io, os, package or debug.
    static const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},         {LUA_COLIBNAME, luaopen_coroutine},
                                    {LUA_TABLIBNAME, luaopen_table},   {LUA_STRLIBNAME, luaopen_string},
                                    {LUA_UTF8LIBNAME, luaopen_utf8},   {LUA_MATHLIBNAME, luaopen_math}};
    for (const luaL_Reg& lib : libs) {
        luaL_requiref(m_lua, lib.name, lib.func, 1);
        lua_pop(m_lua, 1);
    }
    // The base library's file loaders would let a script run any file.
    for (const char* unsafe : {"dofile", "loadfile"}) {
        lua_pushnil(m_lua);
        lua_setglobal(m_lua, unsafe);
    }
    lua_newtable(m_lua);
    lua_setglobal(m_lua, "zv");
}

ScriptSystem::~ScriptSystem() { lua_close(m_lua); }

void ScriptSystem::update(float) { (void)m_engine; }

void ScriptSystem::clearInstances() {
    m_lastError.clear();
    lua_gc(m_lua, LUA_GCCOLLECT);
}

void ScriptSystem::callEntityFunction(Entity, const char*, const LuaArgumentPusher&) {}

bool ScriptSystem::callFunctionArgs(const char* name, const LuaArgumentPusher& pusher) {
    lua_getglobal(m_lua, name);
    if (!lua_isfunction(m_lua, -1)) {
        lua_pop(m_lua, 1);
        return false;
    }
    lua_pushcfunction(m_lua, traceback);
    lua_insert(m_lua, -2);
    const int handler = lua_gettop(m_lua) - 1;
    const int args = pusher ? pusher(m_lua) : 0;
    if (lua_pcall(m_lua, args, 0, handler) != LUA_OK) {
        m_lastError = lua_tostring(m_lua, -1) ? lua_tostring(m_lua, -1) : "?";
        log(LogLevel::Error, "Lua ({}) : {}", name, m_lastError);
        lua_pop(m_lua, 1);
    }
    lua_pop(m_lua, 1);  // the handler
    return true;
}

}  // namespace zv

#include "script/Sandbox.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zv {
namespace {

// Registry keys: their addresses are the keys (distinct values, so that no
// merging of constants could ever give two of them one address).
const char kViews = 'v';            // view -> the real table behind it
const char kScriptGlobals = 'g';    // the guarded global table
const char kEntityMetatable = 'm';  // the metatable of instance tables
const char kEnvironments = 'e';     // the scripts' environments, weak keys

// What getmetatable answers for a view.
const char* const kLocked = "protégée";

// The key at index as text, for an error line.
std::string keyText(lua_State* L, int index) {
    size_t size = 0;
    const char* text = luaL_tolstring(L, index, &size);
    std::string out(text, size);
    lua_pop(L, 1);
    return out;
}

// Replaces the table at index by the real one when it is a view.
void seeThrough(lua_State* L, int index) {
    if (pushViewedTable(L, index)) lua_replace(L, index);
}

bool isView(lua_State* L, int index) {
    if (!pushViewedTable(L, index)) return false;
    lua_pop(L, 1);
    return true;
}

// __newindex of a view. Upvalue: the table's name.
int refuseWrite(lua_State* L) {
    const std::string key = keyText(L, 2);
    return luaL_error(L, "%s.%s est en lecture seule : cette table est partagée par tous les scripts",
                      lua_tostring(L, lua_upvalueindex(1)), key.c_str());
}

// __newindex of the global view: new names go to the globals, the engine's
// own are refused. Upvalues: the globals, the set of the engine's names.
int writeGlobal(lua_State* L) {
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
        const std::string key = keyText(L, 2);
        return luaL_error(L, "la globale « %s » appartient au moteur : elle est en lecture seule", key.c_str());
    }
    lua_pop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 2);
    lua_rawset(L, 2);
    return 0;
}

// Upvalue: the real table.
int viewLength(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(lua_rawlen(L, lua_upvalueindex(1))));
    return 1;
}

// The iterator of pairs over a view: the real table's pairs, the real table
// itself never handed out. Upvalue: the real table.
int viewNext(lua_State* L) {
    lua_settop(L, 2);
    if (lua_next(L, lua_upvalueindex(1))) return 2;
    lua_pushnil(L);
    return 1;
}

// Upvalue: the view's iterator.
int viewPairs(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// The metatable of a view of the table at index, named so in its error lines.
void pushViewMetatable(lua_State* L, int real, const char* name) {
    real = lua_absindex(L, real);
    lua_createtable(L, 0, 5);
    lua_pushvalue(L, real);
    lua_setfield(L, -2, "__index");
    lua_pushstring(L, name);
    lua_pushcclosure(L, refuseWrite, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushvalue(L, real);
    lua_pushcclosure(L, viewLength, 1);
    lua_setfield(L, -2, "__len");
    lua_pushvalue(L, real);
    lua_pushcclosure(L, viewNext, 1);
    lua_pushcclosure(L, viewPairs, 1);
    lua_setfield(L, -2, "__pairs");
    lua_pushstring(L, kLocked);
    lua_setfield(L, -2, "__metatable");
}

// Notes the proxy at index as a view of the table at `real`.
void recordView(lua_State* L, int proxy, int real) {
    proxy = lua_absindex(L, proxy);
    real = lua_absindex(L, real);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kViews);
    lua_pushvalue(L, proxy);
    lua_pushvalue(L, real);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Pushes a view of the table at index: an empty proxy, empty for good.
void pushView(lua_State* L, int real, const char* name) {
    real = lua_absindex(L, real);
    lua_newtable(L);
    pushViewMetatable(L, real, name);
    lua_setmetatable(L, -2);
    recordView(L, -1, real);
}

// load() for text only: crafted bytecode can break out of any Lua sandbox.
// Without an environment a chunk gets the guarded globals, never the real ones.
// Upvalues: the library's load, the guarded globals.
int loadText(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING && lua_tostring(L, 1)[0] == LUA_SIGNATURE[0]) {
        luaL_pushfail(L);
        lua_pushliteral(L, "code Lua précompilé refusé : seuls les textes se chargent");
        return 2;
    }
    const bool withEnvironment = !lua_isnone(L, 4);
    lua_settop(L, std::max(lua_gettop(L), 4));
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    if (!withEnvironment) {
        lua_pushvalue(L, lua_upvalueindex(2));
        lua_replace(L, 4);
    }
    return callWrapped(L);
}

// The table being given a metatable (index 1) is a script's environment or
// an entity table: its metatable is protected, yet it is the script's own.
// Upvalues as setMetatable's.
bool ownsProtectedMetatable(lua_State* L) {
    if (lua_getmetatable(L, 1)) {
        const bool entity = lua_rawequal(L, -1, lua_upvalueindex(3));
        lua_pop(L, 1);
        if (entity) return true;
    }
    lua_pushvalue(L, 1);
    const bool environment = lua_rawget(L, lua_upvalueindex(4)) != LUA_TNIL;
    lua_pop(L, 1);
    return environment;
}

// Finalizers run with hooks off, beyond any budget: scripts may not set them.
// The entity methods' view given as a metatable stands for the methods
// themselves, so such tables call them as fast as `self` does. A script may
// still replace the metatable of its own environment or of an entity table:
// only the shared tables behind them must stay out of reach.
// Upvalues: the library's setmetatable, the methods' view, the instance
// metatable, the environments.
int setMetatable(lua_State* L) {
    if (lua_istable(L, 2)) {
        if (lua_rawequal(L, 2, lua_upvalueindex(2))) {
            lua_pushvalue(L, lua_upvalueindex(3));
            lua_replace(L, 2);
        }
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, 2) != LUA_TNIL) luaL_error(L, "setmetatable : la métaméthode __gc est refusée aux scripts");
        lua_pop(L, 1);
    }
    if (lua_istable(L, 1) && (lua_istable(L, 2) || lua_isnil(L, 2)) && ownsProtectedMetatable(L)) {
        lua_settop(L, 2);
        lua_setmetatable(L, 1);
        return 1;
    }
    return callWrapped(L);
}

// A raw write would fill the shared proxy itself, where every script reads:
// on a view it is an ordinary write, which the view refuses or routes.
int guardedRawset(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    lua_settop(L, 3);
    lua_pushvalue(L, 1);
    lua_insert(L, 2);
    if (isView(L, 1)) lua_settable(L, 2);
    else lua_rawset(L, 2);
    return 1;
}

// Raw reads see through a view as ordinary reads do.
int seeingRawget(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    seeThrough(L, 1);
    lua_rawget(L, 1);
    return 1;
}

int seeingRawlen(lua_State* L) {
    const int type = lua_type(L, 1);
    luaL_argexpected(L, type == LUA_TTABLE || type == LUA_TSTRING, 1, "table or string");
    if (type == LUA_TTABLE) seeThrough(L, 1);
    lua_pushinteger(L, static_cast<lua_Integer>(lua_rawlen(L, 1)));
    return 1;
}

int seeingNext(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    seeThrough(L, 1);
    if (lua_next(L, 1)) return 2;
    lua_pushnil(L);
    return 1;
}

// The collector serves every script: one that stops it or retunes it makes
// the others run out of memory. Counting and collecting stay open (the
// script system charges a collection to the call's budget).
// Upvalue: the library's collectgarbage.
int guardedCollect(lua_State* L) {
    static const char* const allowed[] = {"collect", "step", "count", "isrunning"};
    const char* option = luaL_optstring(L, 1, "collect");
    if (std::none_of(std::begin(allowed), std::end(allowed), [&](const char* a) { return std::strcmp(a, option) == 0; }))
        luaL_error(L, "collectgarbage(\"%s\") est refusé aux scripts : le ramasse-miettes est commun à tous", option);
    return callWrapped(L);
}

// Replaces the global of that name by a C closure over the old value and `extra` values from the top.
void wrapGlobal(lua_State* L, const char* name, lua_CFunction f, int extra) {
    lua_getglobal(L, name);
    lua_insert(L, -extra - 1);
    lua_pushcclosure(L, f, extra + 1);
    lua_setglobal(L, name);
}

void setGlobalFunction(lua_State* L, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setglobal(L, name);
}

}  // namespace

int callWrapped(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

bool pushViewedTable(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) return false;
    index = lua_absindex(L, index);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kViews);
    lua_pushvalue(L, index);
    if (lua_rawget(L, -2) == LUA_TTABLE) {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 2);
    return false;
}

void pushScriptGlobals(lua_State* L) { lua_rawgetp(L, LUA_REGISTRYINDEX, &kScriptGlobals); }

int loadGuardedChunk(lua_State* L, std::string_view text, const char* name) {
    const int status = luaL_loadbufferx(L, text.data(), text.size(), name, "t");
    if (status == LUA_OK) {
        pushScriptGlobals(L);
        lua_setupvalue(L, -2, 1);
    }
    return status;
}

void pushScriptEnvironment(lua_State* L) {
    lua_newtable(L);
    // Its own metatable: a script may change it without touching the others'.
    lua_createtable(L, 0, 2);
    lua_pushglobaltable(L);
    lua_setfield(L, -2, "__index");
    pushScriptGlobals(L);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnvironments);
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void pushEntityMetatable(lua_State* L) { lua_rawgetp(L, LUA_REGISTRYINDEX, &kEntityMetatable); }

void sealScriptState(lua_State* L) {
    const int methods = lua_gettop(L);
    lua_newtable(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kViews);
    lua_pushglobaltable(L);
    const int globals = lua_gettop(L);

    // Every table among the globals, the libraries and zv, behind its view.
    std::vector<std::string> shared;
    lua_pushnil(L);
    while (lua_next(L, globals)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) && !lua_rawequal(L, -1, globals))
            shared.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    for (const std::string& name : shared) {
        lua_getfield(L, globals, name.c_str());
        pushView(L, -1, name.c_str());
        lua_setfield(L, globals, name.c_str());
        lua_pop(L, 1);
    }

    // The string metatable keeps the real library as __index (string methods
    // stay as fast as they were) and shows only a view of itself.
    // What scripts see of it: a copy whose __index is the library's view.
    lua_pushliteral(L, "");
    lua_getmetatable(L, -1);
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, -3)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_getfield(L, globals, LUA_STRLIBNAME);
    lua_setfield(L, -2, "__index");
    pushView(L, -1, "getmetatable(\"\")");
    lua_setfield(L, -3, "__metatable");
    lua_pop(L, 3);

    // The entity methods: instance tables reach them in one step through a
    // metatable of their own; scripts see only their view, whose __index
    // reads as the view itself.
    pushView(L, methods, "zv_entity_methods");
    const int methodsView = lua_gettop(L);
    lua_pushvalue(L, methodsView);
    lua_setfield(L, methods, "__index");
    lua_createtable(L, 0, 2);
    lua_pushvalue(L, methods);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, methodsView);
    lua_setfield(L, -2, "__metatable");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kEntityMetatable);
    const int instanceMetatable = lua_gettop(L);
    lua_pushvalue(L, methodsView);
    lua_setfield(L, globals, "zv_entity_methods");

    // The global view, the _G of every chunk; its metatable comes once the
    // engine's names are known.
    lua_newtable(L);
    const int view = lua_gettop(L);
    recordView(L, view, globals);

    wrapGlobal(L, "collectgarbage", guardedCollect, 0);
    lua_pushvalue(L, view);
    wrapGlobal(L, "load", loadText, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kEnvironments);
    const int environments = lua_gettop(L);
    lua_pushvalue(L, methodsView);
    lua_pushvalue(L, instanceMetatable);
    lua_pushvalue(L, environments);
    wrapGlobal(L, "setmetatable", setMetatable, 3);
    setGlobalFunction(L, "rawset", guardedRawset);
    setGlobalFunction(L, "rawget", seeingRawget);
    setGlobalFunction(L, "rawlen", seeingRawlen);
    setGlobalFunction(L, "next", seeingNext);
    lua_pushvalue(L, view);
    lua_setfield(L, globals, "_G");

    // Every name there now is the engine's.
    lua_newtable(L);
    const int names = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, globals)) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushboolean(L, 1);
        lua_rawset(L, names);
    }
    pushViewMetatable(L, globals, "_G");
    lua_pushvalue(L, globals);
    lua_pushvalue(L, names);
    lua_pushcclosure(L, writeGlobal, 2);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, view);
    lua_pushvalue(L, view);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kScriptGlobals);
    lua_settop(L, methods - 1);
}

}  // namespace zv

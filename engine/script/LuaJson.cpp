/*
 * Converts by recursion in both directions. Going to JSON, luaToJson handles scalars itself and
 * passes tables to tableToJson, which asks isArray for the shape and calls luaToJson again for
 * each element. Going to Lua, jsonToLua starts pushJson, which calls itself for nested containers
 * and reports any cut through one shared flag. Both directions carry a depth count that bounds the
 * recursion, and each step must leave the Lua stack balanced for its caller.
 */
#include "script/LuaJson.h"

#include <lua.hpp>

namespace zv {
namespace {

using json = nlohmann::json;

// The index must be absolute, because the key pushed here would shift a relative one. Only the
// range of the keys is tested: with raw length 3 and keys 1 and 3 the table passes, and the hole
// at 2 becomes null. An empty table gives false and so becomes an object.
bool isArray(lua_State* L, int index) {
    const lua_Unsigned n = lua_rawlen(L, index);
    if (n == 0) return false;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // Drops the value and leaves the key on top, both for the test and for the next lua_next.
        lua_pop(L, 1);
        const bool inRange = lua_isinteger(L, -1) && lua_tointeger(L, -1) >= 1 &&
                             static_cast<lua_Unsigned>(lua_tointeger(L, -1)) <= n;
        if (!inRange) {
            lua_pop(L, 1);
            return false;
        }
    }
    return true;
}

json tableToJson(lua_State* L, int index, int depth) {
    luaL_checkstack(L, 4, "table trop imbriquée");
    if (isArray(L, index)) {
        json out = json::array();
        const lua_Unsigned n = lua_rawlen(L, index);
        for (lua_Unsigned i = 1; i <= n; ++i) {
            lua_rawgeti(L, index, static_cast<lua_Integer>(i));
            out.push_back(luaToJson(L, -1, depth + 1));
            lua_pop(L, 1);
        }
        return out;
    }
    json out = json::object();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const int keyType = lua_type(L, -2);
        // Keys of other types, such as booleans or tables, are skipped with their values. The
        // number 10 and the string "10" give the same name, so whichever is visited last wins.
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
            // A copy: converting the key itself in place would confuse lua_next.
            lua_pushvalue(L, -2);
            size_t size = 0;
            const char* key = lua_tolstring(L, -1, &size);
            std::string name(key, size);
            lua_pop(L, 1);
            out[name] = luaToJson(L, -1, depth + 1);
        }
        lua_pop(L, 1);
    }
    return out;
}

void pushJson(lua_State* L, const json& value, int depth, bool& cut) {
    luaL_checkstack(L, 3, "document JSON trop imbriqué");
    switch (value.type()) {
    case json::value_t::object:
        if (depth >= kJsonToLuaDepth) {
            // Leaving the switch reaches the lua_pushnil at the end, so a cut container still
            // pushes one value and the caller's setfield or rawseti stays balanced.
            cut = true;
            break;
        }
        // The cap limits only the space reserved up front; a larger object still gets all its
        // members.
        lua_createtable(L, 0, static_cast<int>(std::min<size_t>(value.size(), 1 << 20)));
        for (auto it = value.begin(); it != value.end(); ++it) {
            pushJson(L, it.value(), depth + 1, cut);
            // Assigning nil creates no field, so a null member is absent from the Lua table.
            lua_setfield(L, -2, it.key().c_str());
        }
        return;
    case json::value_t::array: {
        if (depth >= kJsonToLuaDepth) {
            cut = true;
            break;
        }
        lua_createtable(L, static_cast<int>(std::min<size_t>(value.size(), 1 << 20)), 0);
        lua_Integer i = 1;
        for (const json& element : value) {
            pushJson(L, element, depth + 1, cut);
            // The index advances for null elements too, so [1, null, 3] keeps 3 at index 3.
            lua_rawseti(L, -2, i++);
        }
        return;
    }
    case json::value_t::string:
        lua_pushstring(L, value.get_ref<const std::string&>().c_str());
        return;
    case json::value_t::boolean:
        lua_pushboolean(L, value.get<bool>());
        return;
    case json::value_t::number_integer:
        lua_pushinteger(L, static_cast<lua_Integer>(value.get<int64_t>()));
        return;
    case json::value_t::number_unsigned: {
        // Beyond Lua's integers a float keeps the magnitude, where a cast would turn it negative.
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(LUA_MAXINTEGER)) lua_pushnumber(L, static_cast<lua_Number>(u));
        else lua_pushinteger(L, static_cast<lua_Integer>(u));
        return;
    }
    case json::value_t::number_float:
        lua_pushnumber(L, value.get<double>());
        return;
    default:
        break;
    }
    lua_pushnil(L);
}

}  // namespace

json luaToJson(lua_State* L, int index, int depth) {
    // Elements arrive as -1, which would name another slot once tableToJson pushes its keys.
    index = lua_absindex(L, index);
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER:
        // Keeps Lua's two number kinds apart: 3 becomes a JSON integer, 3.0 a float.
        if (lua_isinteger(L, index)) return static_cast<int64_t>(lua_tointeger(L, index));
        return static_cast<double>(lua_tonumber(L, index));
    case LUA_TSTRING:
        return std::string(lua_tostring(L, index));  // up to the first zero byte
    case LUA_TTABLE:
        // The outermost table has depth 0, so 33 nested levels are converted and the 34th becomes
        // null.
        if (depth > kLuaToJsonDepth) return nullptr;
        return tableToJson(L, index, depth);
    default:
        return nullptr;
    }
}

bool jsonToLua(lua_State* L, const json& value) {
    bool cut = false;
    pushJson(L, value, 0, cut);
    return !cut;
}

}  // namespace zv

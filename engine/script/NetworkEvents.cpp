/*
 * Turns network events into script callbacks. Each function gives broadcast an event name and,
 * where the event has arguments, a function that pushes them and returns their number, which must
 * match the pushes.
 */
#include "script/NetworkEvents.h"

#include <lua.hpp>

#include "script/LuaJson.h"
#include "script/ScriptSystem.h"

namespace zv {

void raiseNetMessage(ScriptSystem& scripts, const std::string& name, const nlohmann::json& payload,
                     uint32_t sender) {
    scripts.broadcast("on_net", [&](lua_State* L) {
        lua_pushlstring(L, name.data(), name.size());
        // Pushes one value even when the payload is nested too deeply, so the count of 3 holds;
        // the parts cut off arrive as nil.
        jsonToLua(L, payload);
        lua_pushinteger(L, static_cast<lua_Integer>(sender));
        return 3;
    });
}

void raisePlayerJoined(ScriptSystem& scripts, uint32_t player, const std::string& name) {
    scripts.broadcast("on_player_joined", [&](lua_State* L) {
        lua_pushinteger(L, static_cast<lua_Integer>(player));
        lua_pushlstring(L, name.data(), name.size());
        return 2;
    });
}

void raisePlayerLeft(ScriptSystem& scripts, uint32_t player) {
    scripts.broadcast("on_player_left", [&](lua_State* L) {
        lua_pushinteger(L, static_cast<lua_Integer>(player));
        return 1;
    });
}

void raiseDisconnected(ScriptSystem& scripts) { scripts.broadcast("on_disconnected", {}); }

}  // namespace zv

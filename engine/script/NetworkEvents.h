#pragma once
// The script events of a networked game, as the network raises them: each a
// broadcast to every script and to the global function of that name.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace zv {

class ScriptSystem;

// "on_net" (message name, payload as a Lua value, sender id); a message
// delivered locally outside a networked game comes from sender 1.
void raiseNetMessage(ScriptSystem& scripts, const std::string& name, const nlohmann::json& payload,
                     uint32_t sender);
// "on_player_joined" (player id, player name).
void raisePlayerJoined(ScriptSystem& scripts, uint32_t player, const std::string& name);
// "on_player_left" (player id).
void raisePlayerLeft(ScriptSystem& scripts, uint32_t player);
// "on_disconnected" ().
void raiseDisconnected(ScriptSystem& scripts);

}  // namespace zv

// Hosting and joining, the networked game's state and players, messages,
// networked entities, their owners and replicated variables.
//
// Every call goes through the engine's Network; without one (a script
// system on its own) the answers are those of a game without peers. Lua raises by a long jump: no
// C++ object with a destructor is alive at a call that may raise, except
// where a comment says why nothing can.
#include "script/NetworkFunctions.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "assets/AssetManager.h"
#include "core/NetAddress.h"
#include "core/ProjectSettings.h"
#include "ecs/Components.h"
#include "ecs/NetworkComponent.h"
#include "ecs/World.h"
#include "net/Network.h"
#include "script/LuaJson.h"
#include "script/NetworkEvents.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"
#include "script/ScriptTables.h"

namespace zv {

namespace {

constexpr uint16_t kDefaultPort = 27960;
constexpr unsigned kMaxPlayers = 64;

Network* networkOf(lua_State* L) { return scriptContext(L).network; }

NetState stateOf(lua_State* L) {
    const Network* network = networkOf(L);
    return network ? network->state : NetState::Offline;
}

bool inGame(lua_State* L) {
    const NetState state = stateOf(L);
    return state == NetState::Hosting || state == NetState::Connected;
}

// The host is player 1, and so is a process not in a game.
uint32_t localPlayer(lua_State* L) {
    const Network* network = networkOf(L);
    return network && network->online() ? network->localId : 1;
}

// Without a Network (a script system on its own) the entity's record answers:
// the NetworkComponent of e or of its nearest ancestor that has one.
const NetworkComponent* networkRecord(World& world, Entity e) {
    for (int depth = 0; e != Entity::kNone && world.alive(e) && depth < 1 << 16; ++depth) {
        if (const NetworkComponent* n = world.tryGet<NetworkComponent>(e)) return n;
        const TransformComponent* t = world.tryGet<TransformComponent>(e);
        e = t ? t->parent : Entity::kNone;
    }
    return nullptr;
}

uint16_t portArg(lua_State* L, int index) {
    const lua_Integer port = luaL_optinteger(L, index, kDefaultPort);
    luaL_argcheck(L, port >= 0 && port <= 65535, index, "port hors de 0..65535");
    return static_cast<uint16_t>(port);
}

// The argument's relay address, else the project's; raises when neither names one.
RelayAddress relayArg(lua_State* L, int index) {
    const ScriptContext& context = scriptContext(L);
    const char* text = lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER
                           ? lua_tostring(L, index)
                           : (context.project ? context.project->relay.c_str() : "");
    if (!*text) luaL_error(L, "aucun relais : réglez « Relais » dans le projet ou passez son adresse");
    RelayAddress relay;
    splitHostPort(text, kDefaultRelayPort, relay.host, relay.port);
    return relay;
}

int isMine(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const Network* network = networkOf(L);
    lua_pushboolean(L, !network || network->isMine(e));
    return 1;
}

int owner(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const Network* network = networkOf(L);
    const NetworkComponent* n = network ? nullptr : networkRecord(scriptWorld(L), e);
    lua_pushinteger(L, static_cast<lua_Integer>(network ? network->owner(e) : n ? n->owner : 1));
    return 1;
}

int netSet(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const char* name = luaL_checkstring(L, 2);
    Network* network = networkOf(L);
    // luaToJson has returned: nothing below calls Lua.
    nlohmann::json value = luaToJson(L, 3);
    if (network) network->setVar(e, name, value);
    else if (NetworkComponent* n = scriptWorld(L).tryGet<NetworkComponent>(e)) n->vars[name] = std::move(value);
    return 0;
}

int netGet(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const Network* network = networkOf(L);
    const nlohmann::json* value = nullptr;
    if (network) {
        value = network->findVar(e, name);
    } else if (const NetworkComponent* n = scriptWorld(L).tryGet<NetworkComponent>(e)) {
        if (const auto it = n->vars.find(name); it != n->vars.end()) value = &it->second;
    }
    if (value) jsonToLua(L, *value);
    else if (lua_isnone(L, 3)) lua_pushnil(L);
    else lua_pushvalue(L, 3);
    return 1;
}

int netDestroy(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    if (Network* network = networkOf(L)) network->destroyEntity(e);
    else scriptWorld(L).destroy(e);
    return 0;
}

int netHost(lua_State* L) {
    const uint16_t port = portArg(L, 1);
    const lua_Integer players = luaL_optinteger(L, 2, 8);
    Network* network = networkOf(L);
    lua_pushboolean(L, network && network->host(port, static_cast<unsigned>(std::clamp<lua_Integer>(players, 1, kMaxPlayers))));
    return 1;
}

int netTune(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    NetworkComponent* n = scriptWorld(L).tryGet<NetworkComponent>(e);
    if (!n) luaL_error(L, "net_tune : l'entité n'a pas de composant Réseau");
    const float relevance = optFinite(L, 2, n->relevance);
    const float maxSpeed = optFinite(L, 3, n->maxSpeed);
    n->relevance = relevance;
    n->maxSpeed = maxSpeed;
    return 0;
}

int netDedicated(lua_State* L) {
    const Network* network = networkOf(L);
    lua_pushboolean(L, network && network->dedicated);
    return 1;
}

int netJoin(lua_State* L) {
    const char* address = luaL_checkstring(L, 1);
    const uint16_t port = portArg(L, 2);
    Network* network = networkOf(L);
    lua_pushboolean(L, network && network->join(address, port));
    return 1;
}

int netLeave(lua_State* L) {
    if (Network* network = networkOf(L)) network->leave();
    return 0;
}

int netStatus(lua_State* L) {
    static const char* const kTexts[] = {"hors ligne", "hote", "connexion", "connecte"};
    const auto state = static_cast<unsigned>(stateOf(L));
    lua_pushstring(L, kTexts[state < 4 ? state : 0]);
    return 1;
}

int netIsHost(lua_State* L) {
    lua_pushboolean(L, stateOf(L) == NetState::Hosting);
    return 1;
}

int netId(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(localPlayer(L)));
    return 1;
}

int netPlayers(lua_State* L) {
    lua_newtable(L);
    const Network* network = networkOf(L);
    if (!network || !inGame(L)) return 1;
    lua_Integer i = 0;
    for (const PlayerInfo& p : network->players) {
        lua_createtable(L, 0, 3);
        lua_pushinteger(L, static_cast<lua_Integer>(p.id));
        lua_setfield(L, -2, "id");
        lua_pushlstring(L, p.name.data(), p.name.size());
        lua_setfield(L, -2, "nom");
        lua_pushinteger(L, static_cast<lua_Integer>(p.ping));
        lua_setfield(L, -2, "ping");
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

// Outside a networked game the message reaches this side's scripts at once, from player 1.
int netSend(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const lua_Integer target = luaL_optinteger(L, 3, 0);
    const nlohmann::json value = luaToJson(L, 2);
    // Errors of the receiving scripts are caught and logged by the broadcast.
    if (Network* network = networkOf(L)) network->sendMessage(name, value, static_cast<uint32_t>(target));
    else raiseNetMessage(ScriptSystem::of(L), name, value, 1);
    return 0;
}

int netSpawn(lua_State* L) {
    const char* prefab = luaL_checkstring(L, 1);
    const Vec3 position = readVec3(L, 2, {});
    ScriptContext& context = scriptContext(L);
    Entity e = Entity::kNone;
    // Nothing below calls Lua; a path outside the asset root is refused (logged).
    if (!context.assets.resolvePath(prefab).empty()) {
        if (context.network) e = context.network->spawn(prefab, position, localPlayer(L), Quat{});
        else if (context.instantiatePrefab) e = context.instantiatePrefab(prefab, position);
    }
    if (!context.network && e != Entity::kNone)
        if (NetworkComponent* n = scriptWorld(L).tryGet<NetworkComponent>(e)) n->owner = 1;
    return pushEntity(L, e);
}

int netHostCode(lua_State* L) {
    const ScriptContext& context = scriptContext(L);
    bool ok = false;
    {
        // relayArg raises before it makes any string.
        const RelayAddress relay = relayArg(L, 1);
        const unsigned players = context.project ? context.project->maxPlayers : 8;
        ok = context.network && context.network->hostViaRelay(relay.host, relay.port, players);
    }
    lua_pushboolean(L, ok);
    return 1;
}

int netJoinCode(lua_State* L) {
    const char* code = luaL_checkstring(L, 1);
    const ScriptContext& context = scriptContext(L);
    bool ok = false;
    {
        const RelayAddress relay = relayArg(L, 2);
        ok = context.network && context.network->joinViaRelay(relay.host, relay.port, code);
    }
    lua_pushboolean(L, ok);
    return 1;
}

int netCode(lua_State* L) {
    const Network* network = networkOf(L);
    if (network) lua_pushlstring(L, network->relayCode.data(), network->relayCode.size());
    else lua_pushliteral(L, "");
    return 1;
}

}  // namespace

const luaL_Reg kNetworkEntityFunctions[] = {
    {"is_mine", isMine},
    {"owner", owner},
    {"net_set", netSet},
    {"net_get", netGet},
    {"net_destroy", netDestroy},
    {nullptr, nullptr},
};

const luaL_Reg kNetworkFunctions[] = {
    {"net_host", netHost},
    {"net_tune", netTune},
    {"net_dedicated", netDedicated},
    {"net_join", netJoin},
    {"net_leave", netLeave},
    {"net_status", netStatus},
    {"net_is_host", netIsHost},
    {"net_id", netId},
    {"net_players", netPlayers},
    {"net_send", netSend},
    {"net_spawn", netSpawn},
    {nullptr, nullptr},
};

const luaL_Reg kRelayFunctions[] = {
    {"net_host_code", netHostCode},
    {"net_join_code", netJoinCode},
    {"net_code", netCode},
    {nullptr, nullptr},
};

}  // namespace zv

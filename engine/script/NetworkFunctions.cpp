// Hosting and joining, the networked game's state and players, messages,
// networked entities, their owners and replicated variables.
//
// The Network today only opens a server port: what it does not offer yet
// (sending, replication, join codes, pings, a joined game's own player id)
// answers here as a game without peers does. Lua raises by a long jump: no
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

// The host is player 1; a joined game's own id is not known to the Network yet.
uint32_t localPlayer(lua_State*) { return 1; }

// The NetworkComponent of e or of its nearest ancestor that has one.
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
    bool mine = true;
    if (inGame(L)) {
        const NetworkComponent* n = networkRecord(scriptWorld(L), e);
        mine = n ? n->owner == localPlayer(L) : stateOf(L) == NetState::Hosting;
    }
    lua_pushboolean(L, mine);
    return 1;
}

int owner(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const NetworkComponent* n = networkRecord(scriptWorld(L), e);
    lua_pushinteger(L, n ? static_cast<lua_Integer>(n->owner) : 1);
    return 1;
}

// Kept on the entity's NetworkComponent; an entity without one has no network record.
int netSet(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const char* name = luaL_checkstring(L, 2);
    nlohmann::json value = luaToJson(L, 3);
    if (NetworkComponent* n = scriptWorld(L).tryGet<NetworkComponent>(e)) n->vars[name] = std::move(value);
    return 0;
}

int netGet(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const NetworkComponent* n = scriptWorld(L).tryGet<NetworkComponent>(e);
    const nlohmann::json* value = nullptr;
    if (n)
        if (const auto it = n->vars.find(name); it != n->vars.end()) value = &it->second;
    if (value) jsonToLua(L, *value);
    else if (lua_isnone(L, 3)) lua_pushnil(L);
    else lua_pushvalue(L, 3);
    return 1;
}

int netDestroy(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    scriptWorld(L).destroy(e);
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
        lua_pushinteger(L, 0);  // no round-trip measure yet
        lua_setfield(L, -2, "ping");
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

// Outside a networked game the message reaches this side's scripts at once, from player 1.
int netSend(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const lua_Integer target = luaL_optinteger(L, 3, 0);
    (void)target;  // peers are reached once the Network sends
    if (inGame(L)) return 0;
    const nlohmann::json value = luaToJson(L, 2);
    // Errors of the receiving scripts are caught and logged by the broadcast.
    raiseNetMessage(ScriptSystem::of(L), name, value, 1);
    return 0;
}

int netSpawn(lua_State* L) {
    const char* prefab = luaL_checkstring(L, 1);
    const Vec3 position = readVec3(L, 2, {});
    ScriptContext& context = scriptContext(L);
    Entity e = Entity::kNone;
    // Nothing below calls Lua; a path outside the asset root is refused (logged).
    if (context.instantiatePrefab && !context.assets.resolvePath(prefab).empty()) e = context.instantiatePrefab(prefab, position);
    if (e != Entity::kNone)
        if (NetworkComponent* n = scriptWorld(L).tryGet<NetworkComponent>(e)) n->owner = localPlayer(L);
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
    lua_pushliteral(L, "");  // no relay game: the Network hands out no code yet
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

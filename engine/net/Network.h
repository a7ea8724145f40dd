#pragma once
// Multiplayer: hosting and joining over UDP through ENet, the game messages
// between host and clients, and the hooks of relays, discovery and
// replication. All of it runs on the main thread inside update().

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/NetworkContext.h"

namespace zv {

// Scripts and the editor index texts by these values.
enum class NetState : uint8_t { Offline = 0, Hosting = 1, Connecting = 2, Connected = 3 };

struct PlayerInfo {
    uint32_t id = 0;
    std::string name;
    uint32_t ping = 0;  // milliseconds; 0 until measured
};

// A game found on the local network; the defaults stand for members its answer left out.
struct FoundGame {
    std::string name = "Partie";
    std::string address;  // dotted IPv4, the answer's sender
    uint16_t port = 27960;
    uint32_t players = 1, max = 8;
    double lastSeen = 0;  // network clock of its last answer
};

class Network {
public:
    explicit Network(NetworkContext context);
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    void update(float dt);
    // Opens a game on the port; false with lastError set.
    bool host(uint16_t port, uint32_t maxPlayers);
    bool hostViaRelay(const std::string& relayHost, uint16_t relayPort, uint32_t maxPlayers);
    // Starts connecting; the state becomes Connected when the host's welcome comes.
    bool join(const std::string& address, uint16_t port);
    bool joinViaRelay(const std::string& relayHost, uint16_t relayPort, const std::string& code);
    bool usesRelay() const;
    void leave();
    void startDiscovery();
    void stopDiscovery();
    void onSceneLoaded();

    // Networked entities (NetReplication.cpp). spawn gives Entity::kNone when
    // the prefab cannot be made.
    Entity spawn(const std::string& prefab, Vec3 position, uint32_t owner, Quat rotation = {});
    void destroyEntity(Entity e);
    bool isMine(Entity e) const;
    uint32_t owner(Entity e) const;
    void setVar(Entity e, const std::string& name, const nlohmann::json& value);
    const nlohmann::json* findVar(Entity e, const std::string& name) const;
    // Target 0: everyone else; 1: the host; another id: that player.
    void sendMessage(const std::string& name, const nlohmann::json& value, uint32_t target);

    bool online() const { return state == NetState::Hosting || state == NetState::Connected; }

    NetState state = NetState::Offline;
    uint32_t localId = 1;
    std::vector<PlayerInfo> players;  // join order; on the host, the host first
    std::vector<FoundGame> foundGames;
    std::string lastError;
    std::string playerName = "Joueur";
    std::string relayCode;
    bool dedicated = false;
    // The last join ended without the host's welcome (no answer, refused, lost).
    bool joinFailed = false;
    uint32_t sentPerSecond = 0;
    uint32_t receivedPerSecond = 0;
    uint32_t netEntityCount = 0;

    // What peers sent that was dropped: malformed, before their welcome, over budget.
    struct Dropped {
        uint32_t malformed = 0, unaccepted = 0, overBudget = 0, oversized = 0;
    };
    Dropped dropped;

    struct Impl;
    // For the replication tests and benchmarks, which drive the internals.
    Impl& internals() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zv

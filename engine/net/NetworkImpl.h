#pragma once
// The network's private record, shared by the connection and protocol files.

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Log.h"
#include "ecs/Entity.h"
#include "ecs/NetworkComponent.h"
#include "net/NetCodec.h"
#include "net/NetDiscovery.h"
#include "net/NetReplication.h"
#include "net/Network.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace zv {

// Starts ENet once per process; false when it cannot.
bool startEnet();

// Names a remote party: the ENet peer for a direct connection; 0 is nobody.
using PeerKey = uint64_t;

// Limits of what one peer may make this side do.
inline constexpr size_t kMaxPacketBytes = 256 * 1024;
inline constexpr size_t kMaxWaitingBytes = 1024 * 1024;
inline constexpr double kHelloTimeout = 3.0;
// A join the host never answers ends after this, instead of ENet's minute and more of retries.
inline constexpr double kConnectTimeout = 5.0;
inline constexpr uint32_t kMaxPeerMessagesPerSecond = 600;
// A host forwards a client's script messages to everyone: far fewer of those.
inline constexpr uint32_t kMaxScriptMessagesPerSecond = 120;
inline constexpr uint32_t kMaxPeerBytesPerSecond = 512 * 1024;
inline constexpr size_t kMaxListedPlayers = 64;
inline constexpr uint32_t kMaxPeerSlots = 64;

// What this side keeps of each remote party for its limits.
struct PeerGuard {
    double connectedAt = 0;
    double lastWarning = -1e300;
    double windowStart = 0;
    uint32_t messages = 0, bytes = 0;
    double scriptWindowStart = 0;
    uint32_t scriptMessages = 0;
    bool scriptFloodSaid = false;  // its script messages were cut: said once
    bool oversizeSaid = false;     // it sent a packet past the size limit: said once
    uint32_t lastOversized = ~0u;  // channel and first sequence number of that packet: resent, it counts once
    bool helloSeen = false;   // a peer gets one Hello
    bool timedOut = false;    // dropped for silence; waiting for ENet to end it
};

struct Network::Impl {
    explicit Impl(Network& owner, NetworkContext c) : net(owner), ctx(std::move(c)) {}

    Network& net;
    NetworkContext ctx;
    ENetHost* enetHost = nullptr;
    PeerKey serverPeer = 0;
    std::unordered_map<PeerKey, uint32_t> peers;  // accepted clients
    std::unordered_map<uint64_t, Entity> entities;
    uint64_t nextSpawnId = 1;
    double clock = 0;
    double snapshotTimer = 0, pingTimer = 0, statsTimer = 0;
    uint32_t bytesSent = 0, bytesReceived = 0;
    uint32_t maxPlayers = 8;
    uint16_t port = 27960;
    int discoverySocket = -1;  // an ENet socket, -1 when closed
    double probeTimer = 0;
    bool browsing = false;
    DiscoveryGuard discoveryGuard;
    bool relay = false, relayJoined = false;
    std::string joinCode;
    PeerKey relayPeer = 0;
    // The join under way: where to, and since when. The wall clock, not the
    // game's: a player waits in seconds whatever the frame rate.
    std::string joinTarget;
    std::chrono::steady_clock::time_point joinStartedAt;
    std::unordered_map<PeerKey, PeerGuard> guards;
    // Script messages that came in the update that opened the host's scene:
    // its scripts start at the next frame, so they hear them at the next update.
    struct HeldMessage {
        std::string name;
        nlohmann::json value;
        uint32_t sender = 0;
    };
    std::vector<HeldMessage> heldMessages;
    bool sceneEntered = false;
    void deliverHeldMessages();

    // Relay (NetRelay.cpp).
    bool connectRelay(const std::string& relayHost, uint16_t relayPort);
    bool isRelayClient(PeerKey key) const;
    void onRelayConnected();
    void onRelayLost();
    void onRelayPacket(const uint8_t* data, size_t size);
    void refusedRelayFrame(uint8_t kind, const char* why);
    void dropPeer(PeerKey key, bool later);
    uint32_t roundTrip(PeerKey key) const;

    // Connections.
    void handleDisconnect(PeerKey peer);
    void serviceEvents();
    void onlineWork(float dt);
    void dropSilentPeers();
    // False when the peer is over its budget this second (the packet is then dropped).
    bool withinBudget(PeerKey peer, size_t bytes);
    void warnPeer(PeerKey peer, const std::string& text, LogLevel level = LogLevel::Warn);
    std::string peerLabel(PeerKey peer) const;

    // Discovery: the host's socket, closing, and both roles' reading.
    void openHostDiscovery();
    void closeDiscovery();
    void pollDiscovery(double dt);

    // Protocol.
    void receive(PeerKey peer, NetReader& reader);
    // To a relay client the message goes to the relay as a RelayData frame.
    void sendTo(PeerKey peer, const NetWriter& message, uint8_t channel = 0);
    void sendRaw(PeerKey peer, const uint8_t* bytes, size_t size, uint8_t channel);
    void broadcast(const NetWriter& message, PeerKey except);
    void sendPlayerList();
    void sendHello();
    PeerKey peerOfPlayer(uint32_t id) const;
    void onHello(PeerKey peer, NetReader& r);
    void onWelcome(PeerKey peer, NetReader& r);
    void onRefused(NetReader& r);
    void onPlayerList(PeerKey peer, NetReader& r);
    void onScriptMessage(PeerKey peer, uint32_t senderId, NetReader& r);
    void onLoadScene(PeerKey peer, NetReader& r);
    void onReplication(PeerKey peer, uint32_t senderId, uint8_t kind, NetReader& r);
    void malformed(PeerKey peer, const char* kind);
    // A client's script messages within their own budget; past it, said once per client.
    bool scriptMessageAllowed(PeerKey peer);
    // Peers of this one's address already holding a slot (itself not counted).
    uint32_t peersAtAddress(PeerKey peer) const;
    // A join that ends without a welcome: said in the log, remembered in lastError.
    void joinFailed(const std::string& reason);
    // Packets past the size limit that ENet would drop without a word (the raw datagrams' fragments).
    void noteOversizedPacket(PeerKey peer, uint32_t bytes, uint32_t packetKey);
    // The host's scene, if this game may open it; otherwise says so and gives false.
    bool acceptableScene(PeerKey peer, const std::string& scene);
    void enterHostScene(PeerKey peer, const std::string& scene);

    // Replication (NetReplication.cpp).
    ReplicationState rep;
    uint32_t localPlayer() const { return net.online() ? net.localId : 1; }
    void registerSceneEntities();
    void writeWelcomeRecords(NetWriter& w);
    void applyWelcomeVars(uint64_t netId, const nlohmann::json& vars);
    void spawnAvatar(uint32_t id);
    void destroyOwnedBy(uint32_t id);
    Entity spawnPrefab(uint64_t netId, uint32_t owner, const std::string& prefab, Vec3 position, Quat rotation,
                       const std::string& vars);
    NetWriter spawnMessage(Entity e, const NetworkComponent& n);
    void makeRemote(Entity e, NetworkComponent& n);
    Entity findEntity(uint64_t netId) const;
    NetworkComponent* componentOf(Entity e) const;
    void sendOwnSnapshots();
    void sendSnapshots(const std::vector<SnapshotRecord>& records, PeerKey except);
    // records, or when pointed is not empty the records it points at.
    void sendSnapshotMessages(PeerKey to, const std::vector<SnapshotRecord>& records,
                              const std::vector<const SnapshotRecord*>& pointed);
    bool checkMove(Entity e, NetworkComponent& n, Vec3 position, PeerKey sender);
    void interpolate();
    void onSpawn(PeerKey peer, uint32_t senderId, NetReader& r);
    void onDestroy(PeerKey peer, uint32_t senderId, NetReader& r);
    void onSnapshot(PeerKey peer, uint32_t senderId, NetReader& r);
    void onSetVar(PeerKey peer, uint32_t senderId, NetReader& r);
    void onCorrection(PeerKey peer, NetReader& r);
};

}  // namespace zv

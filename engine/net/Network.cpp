/*
 * Runs a networked session over ENet, as host or as client, directly or through a relay. host and
 * join each leave the previous session, open an ENet host and set the state; update then drives
 * everything from the game loop: held messages, discovery, ENet events, the connection timeout,
 * periodic work, and a last flush. Incoming packets pass a per-peer budget on the host before they
 * are read. Impl holds the shared state, where peers maps connections that became players to their
 * ids and guards keeps the limits and warnings per connection.
 */
#include "net/Network.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <enet/enet.h>
#include <fmt/format.h>

#include "core/Log.h"
#include "core/ProjectSettings.h"
#include "net/NetMessages.h"
#include "net/NetRelay.h"
#include "net/NetworkImpl.h"

namespace zv {
namespace {

constexpr int kMaxEventsPerUpdate = 4096;
constexpr double kSnapshotPeriod = 1.0 / 30.0;
constexpr double kPingPeriod = 2.0;
constexpr double kStatsPeriod = 1.0;

// A key is the ENetPeer pointer as an integer, so it is good only while its ENet host exists.
// Relay clients have keys that are not pointers: test isRelayClient before calling this on a key
// that may be one.
ENetPeer* peerOf(PeerKey key) { return reinterpret_cast<ENetPeer*>(static_cast<uintptr_t>(key)); }
PeerKey keyOf(ENetPeer* peer) { return static_cast<PeerKey>(reinterpret_cast<uintptr_t>(peer)); }

// The network whose host is being serviced: ENet's intercept has no user pointer.
thread_local Network::Impl* t_serviced = nullptr;

// Copies the bytes out because a field in a datagram may sit at an address not aligned for T. The
// value stays in network byte order.
template <typename T>
T readWire(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// ENet drops a packet past maximumPacketSize without telling anyone: the raw
// datagram's fragment commands are read here first, so that such a packet is
// counted and named. Nothing is changed: ENet goes on with the datagram.
int ENET_CALLBACK watchOversizedPackets(ENetHost* host, ENetEvent*) {
    if (!t_serviced) return 0;
    const uint8_t* data = host->receivedData;
    const size_t size = host->receivedDataLength;
    if (size < 2) return 0;
    const uint16_t peerField = ENET_NET_TO_HOST_16(readWire<uint16_t>(data));
    if (peerField & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return 0;  // no compressor here: ENet drops it
    // The header is 4 bytes with the sent time and 2 without; a checksum, when the host uses one,
    // follows it and pushes the first command 4 bytes further.
    size_t at = (peerField & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : 2;
    if (host->checksum) at += sizeof(enet_uint32);
    const uint16_t peerId = peerField & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peerId >= host->peerCount) return 0;
    ENetPeer* peer = &host->peers[peerId];
    // A datagram that names a peer's slot but comes from another address is not counted against
    // that peer.
    if (peer->address.host != host->receivedAddress.host || peer->address.port != host->receivedAddress.port) return 0;
    // Walks the commands packed in the datagram. With a 4-byte header, a 24-byte fragment command
    // carrying 1000 bytes puts the next command at 4 + 24 + 1000 = 1028.
    while (at + sizeof(ENetProtocolCommandHeader) <= size) {
        const uint8_t command = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        if (command == ENET_PROTOCOL_COMMAND_NONE || command >= ENET_PROTOCOL_COMMAND_COUNT) break;
        const size_t commandSize = enet_protocol_command_size(data[at]);
        // The fixed part of the command must lie wholly inside the datagram before the switch
        // reads its fields.
        if (commandSize == 0 || at + commandSize > size) break;
        size_t payload = 0;
        switch (command) {
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
            payload = ENET_NET_TO_HOST_16(readWire<uint16_t>(data + at + offsetof(ENetProtocolSendReliable, dataLength)));
            break;
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            payload = ENET_NET_TO_HOST_16(readWire<uint16_t>(data + at + offsetof(ENetProtocolSendUnreliable, dataLength)));
            break;
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            payload = ENET_NET_TO_HOST_16(readWire<uint16_t>(data + at + offsetof(ENetProtocolSendUnsequenced, dataLength)));
            break;
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        // Both kinds of fragment share the ENetProtocolSendFragment layout, so one set of offsets
        // serves them.
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: {
            const uint8_t* f = data + at;
            payload = ENET_NET_TO_HOST_16(readWire<uint16_t>(f + offsetof(ENetProtocolSendFragment, dataLength)));
            const uint32_t number = ENET_NET_TO_HOST_32(readWire<uint32_t>(f + offsetof(ENetProtocolSendFragment, fragmentNumber)));
            const uint32_t total = ENET_NET_TO_HOST_32(readWire<uint32_t>(f + offsetof(ENetProtocolSendFragment, totalLength)));
            // Every fragment carries the total: the packet is counted at its first one.
            if (number == 0 && total > host->maximumPacketSize) {
                const uint16_t start = ENET_NET_TO_HOST_16(
                    readWire<uint16_t>(f + offsetof(ENetProtocolSendFragment, startSequenceNumber)));
                const uint32_t channel = data[at + offsetof(ENetProtocolCommandHeader, channelID)];
                // Channel and start sequence number together identify the packet: channel 1 with
                // start 5 gives 0x10005. noteOversizedPacket uses this to recognise a resend.
                t_serviced->noteOversizedPacket(keyOf(peer), total, channel << 16 | start);
            }
            break;
        }
        default: break;
        }
        at += commandSize + payload;
    }
    return 0;
}

// ENet's defaults let a peer make this side hold 32 MiB per packet.
void limitHost(ENetHost* host) {
    host->maximumPacketSize = kMaxPacketBytes;
    host->maximumWaitingData = kMaxWaitingBytes;
    host->intercept = watchOversizedPackets;
}

}  // namespace

// Never shut down: other hosts of the process may still live.
bool startEnet() {
    // The static runs enet_initialize once per process and keeps its result, so a failed start is
    // reported again to later callers without another try.
    static const bool started = enet_initialize() == 0;
    return started;
}

Network::Network(NetworkContext context) : m_impl(std::make_unique<Impl>(*this, std::move(context))) {}

Network::~Network() {
    // leave() keeps discovery open while browsing, hence the separate stop after it.
    leave();
    stopDiscovery();
}

bool Network::host(uint16_t port, uint32_t maxPlayers) {
    leave();
    if (!startEnet()) {
        lastError = "Réseau indisponible";
        return false;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    // At least one slot is opened even for maxPlayers 0. The arguments after the slots are two
    // channels and no bandwidth limit in either direction.
    ENetHost* host = enet_host_create(&address, std::clamp<uint32_t>(maxPlayers, 1, kMaxPeerSlots), 2, 0, 0);
    if (!host) {
        lastError = fmt::format("Impossible d'ouvrir le port {} (déjà utilisé ?)", port);
        log(LogLevel::Error, "Réseau : {}", lastError);
        return false;
    }
    limitHost(host);
    Impl& m = *m_impl;
    m.enetHost = host;
    m.maxPlayers = maxPlayers;
    m.port = port;
    state = NetState::Hosting;
    // The host is player 1, which is also the id spawnAvatar gets below.
    localId = 1;
    players = {PlayerInfo{1, playerName, 0}};
    m.nextSpawnId = 1;
    lastError.clear();
    m.openHostDiscovery();
    log(LogLevel::Info, "Réseau : partie ouverte sur le port {} ({} joueurs au plus)", port, maxPlayers);
    m.registerSceneEntities();
    // A dedicated host gets no avatar, and a missing playing callback counts as not playing.
    if (!dedicated && m.ctx.playing && m.ctx.playing()) m.spawnAvatar(1);
    return true;
}

bool Network::join(const std::string& address, uint16_t port) {
    // True from here on means only that the attempt has started. Its outcome arrives through later
    // update calls, in state, joinFailed and lastError.
    leave();
    if (!startEnet()) {
        lastError = "Réseau indisponible";
        return false;
    }
    // A null address makes a host that accepts no incoming connections; its single peer slot is
    // for the server.
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!host) {
        lastError = "Réseau indisponible";
        return false;
    }
    limitHost(host);
    ENetAddress target{};
    target.port = port;
    if (enet_address_set_host(&target, address.c_str()) != 0) {
        lastError = "Adresse inconnue : " + address;
        // The ENet host is not in m.enetHost yet, so leave() could not free it: each failure path
        // destroys it itself.
        enet_host_destroy(host);
        return false;
    }
    ENetPeer* peer = enet_host_connect(host, &target, 2, PROTOCOL_VERSION);
    if (!peer) {
        lastError = "Connexion impossible";
        enet_host_destroy(host);
        return false;
    }
    Impl& m = *m_impl;
    m.enetHost = host;
    m.serverPeer = keyOf(peer);
    m.guards[m.serverPeer].connectedAt = m.clock;
    state = NetState::Connecting;
    lastError.clear();
    joinFailed = false;
    m.joinTarget = fmt::format("{}:{}", address, port);
    // The connection timeout runs on real time, unlike m.clock, which advances by the dt given to
    // update.
    m.joinStartedAt = std::chrono::steady_clock::now();
    log(LogLevel::Info, "Réseau : connexion à {}:{}…", address, port);
    return true;
}

bool Network::usesRelay() const { return m_impl->relay; }

void Network::leave() {
    Impl& m = *m_impl;
    if (!m.enetHost) {
        state = NetState::Offline;
        return;
    }
    if (m.relay) {
        // Through a relay there is one ENet connection to end, the one to the relay; the clients
        // behind it have no ENet peer here.
        if (m.relayPeer) enet_peer_disconnect(peerOf(m.relayPeer), 0);
    } else if (state == NetState::Hosting) {
        for (const auto& [key, id] : m.peers) enet_peer_disconnect(peerOf(key), 0);
    } else if (m.serverPeer) {
        enet_peer_disconnect(peerOf(m.serverPeer), 0);
    }
    // The disconnects above are only queued: the flush sends them, and must come before the
    // destroy. The destroy frees the ENet peers, so the keys stored in serverPeer, relayPeer,
    // peers and guards are dropped right after.
    enet_host_flush(m.enetHost);
    enet_host_destroy(m.enetHost);
    m.enetHost = nullptr;
    m.serverPeer = 0;
    m.relayPeer = 0;
    m.relay = m.relayJoined = false;
    m.joinCode.clear();
    relayCode.clear();
    m.peers.clear();
    m.guards.clear();
    m.heldMessages.clear();
    m.sceneEntered = false;
    if (!m.browsing) m.closeDiscovery();
    players.clear();
    state = NetState::Offline;
    localId = 1;
    log(LogLevel::Info, "Réseau : hors ligne");
}

void Network::update(float dt) {
    Impl& m = *m_impl;
    // The clock moves first, so the budgets, warnings and hello timeouts judged during this update
    // share one time.
    m.clock += static_cast<double>(dt);
    m.deliverHeldMessages();
    m.pollDiscovery(dt);
    m.serviceEvents();
    if (state == NetState::Connecting &&
        std::chrono::steady_clock::now() - m.joinStartedAt >= std::chrono::duration<double>(kConnectTimeout)) {
        m.joinFailed(fmt::format("pas de réponse en {} s", static_cast<int>(kConnectTimeout)));
        const std::string reason = lastError;
        leave();
        lastError = reason;
    }
    if (m.enetHost && online()) m.onlineWork(dt);
    // Sends what this update queued now instead of at the next service call. The host is tested
    // again because a handler or the timeout above may have left the session.
    if (m.enetHost) enet_host_flush(m.enetHost);
}

void Network::Impl::serviceEvents() {
    t_serviced = this;
    // Resets t_serviced on every way out of the function, so the intercept never sees a stale
    // pointer.
    struct Clear {
        ~Clear() { t_serviced = nullptr; }
    } clear;
    ENetEvent event;
    // A handler may leave: the host is looked at again before every poll.
    for (int handled = 0; handled < kMaxEventsPerUpdate && enetHost; ++handled) {
        // A timeout of 0 makes the poll return at once. Zero means no event is waiting and a
        // negative value an error; both end the loop.
        if (enet_host_service(enetHost, &event, 0) <= 0) break;
        const PeerKey key = keyOf(event.peer);
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (relay && key == relayPeer) onRelayConnected();
            else if (net.state == NetState::Hosting) {
                const uint32_t same = peersAtAddress(key);
                guards[key].connectedAt = clock;
                // same does not include the newcomer: with a limit of 2, the third connection from
                // an address is refused. Without a project the default settings give the limit.
                if (same >= (ctx.project ? ctx.project->maxPerAddress : ProjectSettings{}.maxPerAddress)) {
                    // Refused before it holds a player's place: one address cannot fill a game.
                    log(LogLevel::Warn, "Réseau : {} a déjà {} place(s) de la partie, connexion refusée",
                        peerLabel(key), same);
                    // Marks the guard so that this peer no longer counts in peersAtAddress and
                    // dropSilentPeers does not drop it a second time.
                    guards[key].timedOut = true;
                    dropPeer(key, false);
                }
            }
            else if (key == serverPeer) sendHello();
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (relay && key == relayPeer) onRelayLost();
            else if (net.state == NetState::Connecting && key == serverPeer) {
                joinFailed("pas de réponse");
                net.state = NetState::Offline;
                serverPeer = 0;
            } else {
                handleDisconnect(key);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            // Counted before the budget check, so ignored messages still show in the receive rate.
            bytesReceived += static_cast<uint32_t>(event.packet->dataLength);
            if (relay && key == relayPeer) {
                onRelayPacket(event.packet->data, event.packet->dataLength);
            } else if (withinBudget(key, event.packet->dataLength)) {
                NetReader reader(event.packet->data, event.packet->dataLength);
                receive(key, reader);
            }
            // A received packet belongs to the receiver, not to the ENet host, so it is destroyed
            // here whichever branch ran, even if a handler has left.
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_NONE: break;
        }
    }
}

void Network::Impl::onlineWork(float frameTime) {
    const double dt = frameTime;
    snapshotTimer -= dt;
    if (snapshotTimer <= 0) {
        // Adding the period keeps the average rate when frames do not line up with it: a timer at
        // -0.011 restarts near 0.022. After a long frame, say -0.095, the sum is still negative
        // and becomes 0, so missed snapshots are not sent in a burst.
        snapshotTimer += kSnapshotPeriod;
        if (snapshotTimer < 0) snapshotTimer = 0;
        sendOwnSnapshots();
    }
    interpolate();
    if (net.state == NetState::Hosting) {
        pingTimer -= dt;
        if (pingTimer <= 0) {
            pingTimer = kPingPeriod;
            // Players without an entry in peers, such as the host itself, keep the ping they had.
            for (const auto& [key, id] : peers)
                for (PlayerInfo& p : net.players)
                    if (p.id == id) p.ping = roundTrip(key);
            sendPlayerList();
        }
        dropSilentPeers();
    } else if (serverPeer) {
        for (PlayerInfo& p : net.players)
            if (p.id == net.localId) p.ping = roundTrip(serverPeer);
    }
    statsTimer -= dt;
    if (statsTimer <= 0) {
        statsTimer = kStatsPeriod;
        // These are the bytes since the last reset, not divided by the time elapsed, so a late
        // frame makes the figure cover a little more than a second.
        net.sentPerSecond = bytesSent;
        net.receivedPerSecond = bytesReceived;
        bytesSent = bytesReceived = 0;
    }
}

// A peer that connects and never presents itself holds a slot: it goes after 10 s.
void Network::Impl::dropSilentPeers() {
    for (auto& [key, guard] : guards) {
        // The relay peer has a guard for its warnings only; it never presents itself.
        if (guard.timedOut || peers.contains(key) || key == relayPeer || clock - guard.connectedAt < kHelloTimeout)
            continue;
        // The guard stays in the map after the drop and is normally erased by handleDisconnect;
        // the flag keeps the next updates from dropping the peer again meanwhile.
        guard.timedOut = true;
        if (!guard.helloSeen)
            log(LogLevel::Warn, "Réseau : {} ne s'est pas présenté en {} s, déconnecté", peerLabel(key),
                static_cast<int>(kHelloTimeout));
        dropPeer(key, false);
    }
    // A kicked relay client has no ENet peer to end: its slot is free at once.
    if (relay) std::erase_if(guards, [this](const auto& g) { return g.second.timedOut && isRelayClient(g.first); });
}

// Only the host holds clients to a budget: a host passes everybody's messages on.
bool Network::Impl::withinBudget(PeerKey peer, size_t bytes) {
    if (net.state != NetState::Hosting) return true;
    PeerGuard& g = guards[peer];
    // A fixed window, not a sliding one: it restarts at the first message that comes a second or
    // more after its start. Ignored messages still count, so a peer over its limit stays ignored
    // until then.
    if (clock - g.windowStart >= 1.0) {
        g.windowStart = clock;
        g.messages = 0;
        g.bytes = 0;
    }
    ++g.messages;
    g.bytes += static_cast<uint32_t>(std::min<size_t>(bytes, kMaxPacketBytes));
    if (g.messages <= kMaxPeerMessagesPerSecond && g.bytes <= kMaxPeerBytesPerSecond) return true;
    ++net.dropped.overBudget;
    warnPeer(peer, fmt::format("Réseau : {} envoie trop, messages ignorés", peerLabel(peer)));
    return false;
}

// One warning per peer and second: a flood of bad messages is no flood of log lines.
void Network::Impl::warnPeer(PeerKey peer, const std::string& text, LogLevel level) {
    PeerGuard& g = guards[peer];
    // The delay is shared by the warnings of one peer, whatever their text: a second, different
    // warning within the second is lost.
    if (clock - g.lastWarning < 1.0) return;
    g.lastWarning = clock;
    log(level, "{}", text);
}

std::string Network::Impl::peerLabel(PeerKey peer) const {
    // The order matters: a joined player is named by id, and key 0 and relay clients are handled
    // before peerOf turns the key into a pointer.
    if (const auto it = peers.find(peer); it != peers.end()) return fmt::format("le joueur {}", it->second);
    if (peer == serverPeer) return "l'hôte";
    if (!peer) return "un pair";
    if (isRelayClient(peer)) return fmt::format("le client {} du relais", relayClientNumber(peer));
    const ENetAddress& a = peerOf(peer)->address;
    const uint32_t h = a.host;  // network byte order
    return fmt::format("le pair {}.{}.{}.{}:{}", h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF, h >> 24, a.port);
}

void Network::Impl::noteOversizedPacket(PeerKey peer, uint32_t bytes, uint32_t packetKey) {
    PeerGuard& g = guards[peer];
    if (g.lastOversized == packetKey) return;  // the same packet sent again: it was never acknowledged
    g.lastOversized = packetKey;
    ++net.dropped.oversized;
    // The dropped counter goes on rising for later packets, but the log line is written once for
    // the life of the guard.
    if (g.oversizeSaid) return;
    g.oversizeSaid = true;
    log(LogLevel::Warn, "Réseau : {} envoie un paquet de {} octets, plus que les {} permis : paquets ignorés", peerLabel(peer),
        bytes, kMaxPacketBytes);
}

void Network::Impl::joinFailed(const std::string& reason) {
    // The first failure of an attempt wins; join() clears the flag for the next one.
    if (net.joinFailed) return;
    net.joinFailed = true;
    // A refusal keeps the host's own words.
    if (net.lastError.empty()) net.lastError = "Connexion impossible : " + reason;
    log(LogLevel::Error, "Réseau : Connexion impossible : {} ({})", joinTarget, reason);
}

uint32_t Network::Impl::peersAtAddress(PeerKey peer) const {
    // A relay client has no address of its own here, so the limit per address does not apply to
    // it.
    if (!peer || isRelayClient(peer)) return 0;
    const ENetAddress& a = peerOf(peer)->address;
    // This machine's own processes (a host and its test clients) are not one remote party.
    if (a.host == ENET_HOST_TO_NET_32(0x7F000001u)) return 0;
    uint32_t count = 0;
    for (const auto& [key, guard] : guards) {
        // Peers that have not yet presented themselves do count, since their guard exists from the
        // moment they connect; those already being dropped do not.
        if (key == peer || key == relayPeer || guard.timedOut || isRelayClient(key)) continue;
        if (peerOf(key)->address.host == a.host) ++count;
    }
    return count;
}

void Network::Impl::handleDisconnect(PeerKey peer) {
    // On a client, losing the connection ends the session; the rest of the function is the host's
    // handling of one departed peer.
    if (net.state != NetState::Hosting) {
        net.state = NetState::Offline;
        serverPeer = 0;
        net.lastError = "Déconnecté de l'hôte";
        log(LogLevel::Warn, "Réseau : {}", net.lastError);
        if (ctx.raiseDisconnected) ctx.raiseDisconnected();
        return;
    }
    // Erased before the player lookup, because a peer that never became a player has a guard too.
    // For such a peer nothing is announced.
    guards.erase(peer);
    const auto it = peers.find(peer);
    if (it == peers.end()) return;
    // Copied first: the erase below invalidates the iterator, and the id is needed to the end.
    const uint32_t id = it->second;
    peers.erase(it);
    std::erase_if(net.players, [id](const PlayerInfo& p) { return p.id == id; });
    destroyOwnedBy(id);
    sendPlayerList();
    log(LogLevel::Info, "Réseau : joueur {} parti", id);
    // Raised last, so the callback finds the player, its entities and its connection already
    // removed.
    if (ctx.raisePlayerLeft) ctx.raisePlayerLeft(id);
}

}  // namespace zv

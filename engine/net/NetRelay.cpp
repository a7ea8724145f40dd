// The game's side of a relay: opening and joining a game through it, the
// frames between this process and the relay, and what the relay's bytes
// may make this side do.
#include "net/NetRelay.h"

#include <algorithm>

#include <enet/enet.h>
#include <fmt/format.h>

#include "core/Log.h"
#include "core/ProjectSettings.h"
#include "net/NetMessages.h"
#include "net/NetSafety.h"
#include "net/NetworkImpl.h"

namespace zv {
namespace {

// Connects to a relay as host or as joiner and translates between relay frames and game messages.
// connectRelay() is the common start; when the connection is up, onRelayConnected() sends Host or
// Join according to the state. On the host, client numbers become peer keys, so receive() and the
// guards treat relay clients like direct ones. A joiner uses the relay as its serverPeer and
// exchanges unframed game messages with it, beginning with the Hello that Joined triggers.
// onRelayPacket() sorts all of this by first byte and role.
ENetPeer* peerOf(PeerKey key) { return reinterpret_cast<ENetPeer*>(static_cast<uintptr_t>(key)); }
PeerKey keyOf(ENetPeer* peer) { return static_cast<PeerKey>(reinterpret_cast<uintptr_t>(peer)); }

// Clients the relay names before they present themselves: beyond this many a
// relay's flood of numbers is dropped instead of remembered.
constexpr size_t kMaxRelayGuards = 256;

bool codeSymbol(char c) { return (c >= '2' && c <= '9') || (c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O'); }

}  // namespace

// Lower case is raised first and then filtered, so "ab-0l7" becomes "AB7": the dash, the zero and
// the L are dropped.
std::string normaliseJoinCode(std::string_view code) {
    std::string out;
    for (char c : code) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (codeSymbol(c)) out += c;
    }
    return out;
}

// Steps shared by both relay roles: a one-slot client host connected to the relay.
bool Network::Impl::connectRelay(const std::string& relayHost, uint16_t relayPort) {
    net.leave();
    if (!startEnet()) {
        net.lastError = "Réseau indisponible";
        return false;
    }
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress target{};
    target.port = relayPort;
    // Resolving the name can block the calling thread until the lookup ends.
    if (!host || enet_address_set_host(&target, relayHost.c_str()) != 0) {
        net.lastError = "Relais introuvable : " + relayHost;
        if (host) enet_host_destroy(host);
        return false;
    }
    host->maximumPacketSize = kMaxPacketBytes;
    host->maximumWaitingData = kMaxWaitingBytes;
    // This only starts the connection, so a true result means "under way". The protocol number
    // goes along as the connect data.
    ENetPeer* peer = enet_host_connect(host, &target, 2, RELAY_PROTOCOL);
    if (!peer) {
        net.lastError = "Connexion au relais impossible";
        enet_host_destroy(host);
        return false;
    }
    // The members are set after the last step that can fail, so a failed attempt leaves no
    // half-built host behind; each failure above destroys its own.
    enetHost = host;
    relayPeer = keyOf(peer);
    relay = true;
    return true;
}

// The state is Hosting at once, before the relay has answered; the join code arrives later with
// the Hosted frame.
bool Network::hostViaRelay(const std::string& relayHost, uint16_t relayPort, uint32_t maxPlayers) {
    Impl& m = *m_impl;
    if (!m.connectRelay(relayHost, relayPort)) return false;
    m.maxPlayers = maxPlayers;
    state = NetState::Hosting;
    localId = 1;
    players = {PlayerInfo{1, playerName, 0}};
    // The spawn counter restarts before spawnAvatar(), which takes its first number from it.
    m.nextSpawnId = 1;
    lastError.clear();
    log(LogLevel::Info, "Réseau : ouverture d'une partie sur le relais {}:{}…", relayHost, relayPort);
    m.registerSceneEntities();
    if (!dedicated && m.ctx.playing && m.ctx.playing()) m.spawnAvatar(1);
    return true;
}

bool Network::joinViaRelay(const std::string& relayHost, uint16_t relayPort, const std::string& code) {
    Impl& m = *m_impl;
    if (!m.connectRelay(relayHost, relayPort)) return false;
    // To a joiner the relay stands in for the host, so whatever is sent to serverPeer goes there.
    m.serverPeer = m.relayPeer;
    std::string normal = normaliseJoinCode(code);
    // Cutting after the normalisation means that separators typed in the code do not use up its 16
    // symbols.
    if (normal.size() > kMaxJoinCodeSymbols) normal.resize(kMaxJoinCodeSymbols);
    m.joinCode = normal;
    state = NetState::Connecting;
    lastError.clear();
    joinFailed = false;
    m.joinTarget = fmt::format("la partie {} du relais {}:{}", m.joinCode, relayHost, relayPort);
    m.joinStartedAt = std::chrono::steady_clock::now();
    log(LogLevel::Info, "Réseau : connexion à la partie {} par le relais…", m.joinCode);
    return true;
}

// Tells made-up keys from real ENet pointers. After the relay is lost, relayPeer is 0 and client
// keys still count as relay clients, so sendTo() and dropPeer() never cast one of them to an
// ENetPeer.
bool Network::Impl::isRelayClient(PeerKey key) const {
    return relay && net.state == NetState::Hosting && key && key != relayPeer;
}

void Network::Impl::onRelayConnected() {
    NetWriter w;
    if (net.state == NetState::Hosting) {
        w.writeU8(static_cast<uint8_t>(RelayKind::Host));
        w.writeU32(maxPlayers);
        w.writeString(ctx.project ? ctx.project->name : std::string());
    } else {
        w.writeU8(static_cast<uint8_t>(RelayKind::Join));
        w.writeString(joinCode);
    }
    sendRaw(relayPeer, w.bytes().data(), w.size(), kReliableChannel);
}

// The relay peer went away.
void Network::Impl::onRelayLost() {
    // Cleared first, since the peer is gone and sends to it must stop. A host goes on playing; a
    // joiner that was already connected is handled like one that lost its server, whose key is
    // still in serverPeer.
    relayPeer = 0;
    if (net.state == NetState::Hosting) {
        net.lastError = "Relais perdu : les joueurs ne peuvent plus rejoindre";
        log(LogLevel::Warn, "Réseau : {}", net.lastError);
        return;
    }
    if (net.state == NetState::Connecting) {
        joinFailed("relais perdu");
        net.state = NetState::Offline;
        serverPeer = 0;
        return;
    }
    if (net.state == NetState::Connected) handleDisconnect(serverPeer);
}

void Network::Impl::refusedRelayFrame(uint8_t kind, const char* why) {
    ++net.dropped.malformed;
    warnPeer(relayPeer, fmt::format("Réseau : trame {} du relais {}, ignorée", kind, why));
}

// One packet from the relay peer. A client's non-relay bytes are the host's messages.
void Network::Impl::onRelayPacket(const uint8_t* data, size_t size) {
    NetReader r(data, size);
    const bool hosting = net.state == NetState::Hosting;
    // Game kinds end at 11 and relay kinds begin at 240, so the first byte tells them apart. A
    // joiner's plain messages go to receive() with nothing read yet and count against the host's
    // budget; a host expects client messages inside Data frames.
    if (size == 0 || data[0] < 240) {
        if (hosting) refusedRelayFrame(size ? data[0] : 0, "inattendue");
        else if (withinBudget(serverPeer, size)) receive(serverPeer, r);
        return;
    }
    const uint8_t kind = r.readU8();
    const auto k = static_cast<RelayKind>(kind);
    // The accepted kinds depend on the role, so a joiner cannot be made to handle Data or Left,
    // nor a host Joined.
    const bool honoured = hosting ? (k == RelayKind::Hosted || k == RelayKind::Data || k == RelayKind::Error ||
                                     k == RelayKind::Left)
                                  : (k == RelayKind::Joined || k == RelayKind::Error);
    if (!honoured) {
        refusedRelayFrame(kind, "inattendue");
        return;
    }
    switch (k) {
    case RelayKind::Hosted: {
        const std::string read = r.readString();
        if (!r.ok()) return refusedRelayFrame(kind, "mal formée");
        std::string code = normaliseJoinCode(cleanWireText(read));
        if (code.size() > kMaxJoinCodeSymbols) code.resize(kMaxJoinCodeSymbols);
        net.relayCode = code;
        log(LogLevel::Info, "Réseau : partie ouverte sur le relais, code {}", code);
        break;
    }
    case RelayKind::Joined:
        // One Hello per join: the relay repeating itself is no second presentation.
        if (relayJoined) return refusedRelayFrame(kind, "répétée");
        relayJoined = true;
        sendHello();
        break;
    case RelayKind::Data: {
        const uint32_t number = r.readU32();
        // One kind byte, four bytes of client number and at least one byte of message: 5 bytes
        // would carry nothing.
        if (size < 6) return;
        const PeerKey key = relayPeerKey(number);
        // A number whose key equals the relay's own pointer would pass for the relay in
        // isRelayClient(), so it is refused.
        if (key == relayPeer) return refusedRelayFrame(kind, "mal formée");
        if (!guards.contains(key)) {
            if (guards.size() >= kMaxRelayGuards) return refusedRelayFrame(kind, "d'un client de trop");
            guards[key].connectedAt = clock;
        }
        // The client pays for its message alone; the 5 bytes of relay header are left out.
        if (!withinBudget(key, size - 5)) return;
        receive(key, r);
        break;
    }
    case RelayKind::Error: {
        const std::string read = r.readString();
        if (!r.ok()) return refusedRelayFrame(kind, "mal formée");
        net.lastError = cleanWireText(read);
        log(LogLevel::Warn, "Réseau (relais) : {}", net.lastError);
        if (net.state == NetState::Connecting) net.state = NetState::Offline;
        break;
    }
    case RelayKind::Left: {
        const uint32_t number = r.readU32();
        if (!r.ok()) return refusedRelayFrame(kind, "mal formée");
        handleDisconnect(relayPeerKey(number));
        break;
    }
    default: break;
    }
}

// A relay client is dropped by asking the relay; a direct peer by ENet.
void Network::Impl::dropPeer(PeerKey key, bool later) {
    if (isRelayClient(key)) {
        NetWriter w;
        w.writeU8(static_cast<uint8_t>(RelayKind::Kick));
        w.writeU32(relayClientNumber(key));
        sendRaw(relayPeer, w.bytes().data(), w.size(), kReliableChannel);
        return;
    }
    if (later) enet_peer_disconnect_later(peerOf(key), 0);
    else enet_peer_disconnect(peerOf(key), 0);
}

// Through a relay this is the time to the relay and back, the same for all its clients and without
// their own stretch; it is 0 once the relay is gone. For a direct game the key must be a live
// peer.
uint32_t Network::Impl::roundTrip(PeerKey key) const {
    if (relay) return relayPeer ? peerOf(relayPeer)->roundTripTime : 0;
    return peerOf(key)->roundTripTime;
}

}  // namespace zv

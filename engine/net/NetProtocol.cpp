// The game messages: what each kind carries, who acts on it, and what a
// peer's malformed or untimely bytes are allowed to do (nothing but be
// counted and dropped).
#include <algorithm>
#include <string_view>

#include <enet/enet.h>
#include <fmt/format.h>

#include "core/Files.h"
#include "core/Log.h"
#include "net/NetMessages.h"
#include "net/NetRelay.h"
#include "net/NetSafety.h"
#include "net/NetworkImpl.h"

namespace zv {
namespace {

// Routes incoming game messages by their first byte and builds the outgoing ones. receive()
// settles who is speaking before a handler runs, a player id on the host and 0 on a client, and
// leaves entity traffic to onReplication(). A joining client calls sendHello(); on the host
// onHello() refuses or admits it, and the resulting Welcome is unpacked by onWelcome(). Sending
// goes through sendTo(), which frames messages for relay clients, and ends in sendRaw(). These
// steps share the map from peer key to player id, the per-peer guards and the drop counters.
ENetPeer* peerOf(PeerKey key) { return reinterpret_cast<ENetPeer*>(static_cast<uintptr_t>(key)); }

// Each name sits at the index of its MessageKind value, so 7 gives "Snapshot". A new kind needs an
// entry here and a higher bound both here and in receive().
const char* kindName(uint8_t kind) {
    static const char* const kNames[] = {"?",        "Hello",    "Welcome",       "Refused",
                                         "PlayerList", "Spawn",  "Destroy",       "Snapshot",
                                         "SetVar",   "ScriptMessage", "LoadScene", "Correction"};
    return kind <= 11 ? kNames[kind] : "?";
}

bool hostOnlyKind(MessageKind k) {
    return k == MessageKind::Welcome || k == MessageKind::Refused || k == MessageKind::PlayerList ||
           k == MessageKind::LoadScene || k == MessageKind::Correction;
}

NetWriter message(MessageKind kind) {
    NetWriter w;
    w.writeU8(static_cast<uint8_t>(kind));
    return w;
}

}  // namespace

// Takes whole messages, and also the Spawn records nested in a Welcome, which onWelcome() hands
// back with peer 0.
void Network::Impl::receive(PeerKey peer, NetReader& r) {
    const uint8_t kindByte = r.readU8();
    if (kindByte == 0 || kindByte > 11) return;
    const auto kind = static_cast<MessageKind>(kindByte);
    const bool hosting = net.state == NetState::Hosting;
    uint32_t senderId = 0;
    if (hosting) {
        if (hostOnlyKind(kind)) return;  // a client has no say in these
        const auto it = peers.find(peer);
        // 0 means "not admitted yet": onHello() gives out ids from 2 upwards, so no entry in peers
        // carries it.
        senderId = it == peers.end() ? 0 : it->second;
        if (kind == MessageKind::Hello) {
            PeerGuard& guard = guards[peer];
            // One Hello per peer: a second one neither re-admits nor renames it.
            if (senderId != 0 || guard.helloSeen) return;
            guard.helloSeen = true;
            onHello(peer, r);
            return;
        }
        if (senderId == 0) {
            ++net.dropped.unaccepted;
            warnPeer(peer, fmt::format("Réseau : {} n'est pas encore accueilli, message {} ignoré", peerLabel(peer),
                                       kindName(kindByte)));
            return;
        }
    } else if (kind == MessageKind::Hello) {
        return;
    }
    switch (kind) {
    case MessageKind::Welcome: onWelcome(peer, r); break;
    case MessageKind::Refused: onRefused(r); break;
    case MessageKind::PlayerList: onPlayerList(peer, r); break;
    case MessageKind::ScriptMessage: onScriptMessage(peer, senderId, r); break;
    case MessageKind::LoadScene: onLoadScene(peer, r); break;
    default: onReplication(peer, senderId, kindByte, r); break;
    }
}

void Network::Impl::malformed(PeerKey peer, const char* kind) {
    ++net.dropped.malformed;
    warnPeer(peer, fmt::format("Réseau : message {} mal formé de {}, ignoré", kind, peerLabel(peer)));
}

// A relay client has no ENet peer of its own, so its message travels to the relay behind a 5-byte
// header, the Data kind and the 32-bit client number. A 20-byte message leaves as 25 bytes. Once
// the relay is lost, relayPeer is 0 and the message is dropped.
void Network::Impl::sendTo(PeerKey peer, const NetWriter& w, uint8_t channel) {
    if (!isRelayClient(peer)) return sendRaw(peer, w.bytes().data(), w.size(), channel);
    if (!relayPeer) return;
    NetWriter frame;
    frame.writeU8(static_cast<uint8_t>(RelayKind::Data));
    frame.writeU32(relayClientNumber(peer));
    std::vector<uint8_t> bytes = frame.bytes();
    bytes.insert(bytes.end(), w.bytes().begin(), w.bytes().end());
    sendRaw(relayPeer, bytes.data(), bytes.size(), channel);
}

void Network::Impl::sendRaw(PeerKey peer, const uint8_t* bytes, size_t size, uint8_t channel) {
    if (!peer || !enetHost) return;
    const bool reliable = channel == kReliableChannel;
    // ENet copies the bytes here, so the caller's buffer may go as soon as this returns.
    ENetPacket* packet = enet_packet_create(bytes, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return;
    if (enet_peer_send(peerOf(peer), channel, packet) != 0) {
        // ENet takes ownership of a packet only when the send succeeds; after a failure it must be
        // destroyed here or it leaks.
        enet_packet_destroy(packet);
        return;
    }
    bytesSent += static_cast<uint32_t>(size);
}

// A client has one place to send to, the host, so `except` matters on the host alone. There the
// loop covers admitted players, not peers still waiting for their Hello to be accepted.
void Network::Impl::broadcast(const NetWriter& w, PeerKey except) {
    if (!enetHost) return;
    if (net.state != NetState::Hosting) {
        sendTo(serverPeer, w);
        return;
    }
    for (const auto& [key, id] : peers)
        if (key != except) sendTo(key, w);
}

void Network::Impl::sendPlayerList() {
    NetWriter w = message(MessageKind::PlayerList);
    w.writeU32(static_cast<uint32_t>(net.players.size()));
    for (const PlayerInfo& p : net.players) {
        w.writeU32(p.id);
        w.writeString(p.name);
        w.writeU32(p.ping);
    }
    broadcast(w, 0);
}

void Network::Impl::sendHello() {
    NetWriter w = message(MessageKind::Hello);
    w.writeU32(PROTOCOL_VERSION);
    w.writeString(net.playerName);
    sendTo(serverPeer, w);
}

// Gives 0 for an unknown id and for the host's own id 1, which has no peer. sendRaw() drops a
// message addressed to 0, so callers can pass the result straight to sendTo().
PeerKey Network::Impl::peerOfPlayer(uint32_t id) const {
    for (const auto& [key, player] : peers)
        if (player == id) return key;
    return 0;
}

void Network::Impl::onHello(PeerKey peer, NetReader& r) {
    const uint32_t version = r.readU32();
    // A name cut short is no name: the default one follows.
    const std::string name = cleanWireText(r.readString(), kMaxPlayerNameBytes);
    // The added 1 is the host's own place. With maxPlayers 4, a third client sees 2 + 1 and
    // enters; a fourth sees 3 + 1 and is refused.
    const char* refusal = version != PROTOCOL_VERSION           ? "Version d'Zorvan différente"
                          : peers.size() + 1 >= maxPlayers ? "Partie complète"
                                                                : nullptr;
    if (refusal) {
        NetWriter w = message(MessageKind::Refused);
        w.writeString(refusal);
        sendTo(peer, w);
        // The delayed form lets the queued Refused message leave before the connection closes.
        dropPeer(peer, true);
        return;
    }
    // The lowest free id from 2 is taken, so a leaver's number is used again: with players 1, 2
    // and 4 present, the newcomer becomes 3.
    uint32_t id = 2;
    while (std::any_of(net.players.begin(), net.players.end(), [id](const PlayerInfo& p) { return p.id == id; })) ++id;
    const std::string shown = name.empty() ? fmt::format("Joueur {}", id) : name;
    // The order from here on matters. The peer must be in the map before sendPlayerList() and
    // spawnAvatar(), whose broadcasts have to reach it. The Welcome goes out before both, so the
    // client knows its id and scene by the time the list and its own avatar arrive.
    peers[peer] = id;
    net.players.push_back({id, shown, 0});

    NetWriter w = message(MessageKind::Welcome);
    w.writeU32(id);
    w.writeString(ctx.sceneAssetPath ? ctx.sceneAssetPath() : std::string());
    writeWelcomeRecords(w);
    sendTo(peer, w);

    sendPlayerList();
    log(LogLevel::Info, "Réseau : « {} » a rejoint la partie (joueur {})", shown, id);
    spawnAvatar(id);
    if (ctx.raisePlayerJoined) ctx.raisePlayerJoined(id, shown);
}

// The scene name comes from the host, so it must pass the path check, have something before the 8
// characters of ".zvscene" and, where the assetInside hook is set, exist in this game.
bool Network::Impl::acceptableScene(PeerKey peer, const std::string& scene) {
    const bool ok = isSafeAssetPath(scene) && scene.size() > 8 &&
                    std::string_view(scene).substr(scene.size() - 8) == ".zvscene" &&
                    (!ctx.assetInside || ctx.assetInside(scene));
    if (!ok)
        warnPeer(peer, fmt::format("Multijoueur : scène de l'hôte introuvable dans ce jeu : {}", cleanWireText(scene)),
                 LogLevel::Error);
    return ok;
}

void Network::Impl::enterHostScene(PeerKey peer, const std::string& scene) {
    if (!scene.empty() && !acceptableScene(peer, scene)) {
        browsing = false;
        return;
    }
    if (ctx.enterHostScene) ctx.enterHostScene(scene);
    // From now until deliverHeldMessages(), script messages are queued rather than raised. An
    // empty scene name still reaches the hook but starts no such wait.
    if (!scene.empty()) sceneEntered = true;
}

void Network::Impl::onWelcome(PeerKey peer, NetReader& r) {
    const uint32_t id = r.readU32();
    const std::string scene = r.readString();
    // Id 1 belongs to the host, so a client can be given 2 at the lowest.
    if (!r.ok() || id < 2) {
        malformed(peer, "Welcome");
        return;
    }
    // One welcome per join: a host repeating it gets no more log lines or scene loads.
    if (net.state != NetState::Connecting) return;
    net.localId = id;
    net.state = NetState::Connected;
    log(LogLevel::Info, "Réseau : connecté (joueur {})", id);
    enterHostScene(peer, scene);
    // The ids must be in the table before the records below are applied, since both Spawn handling
    // and applyWelcomeVars() look entities up by netId.
    registerSceneEntities();

    const uint32_t spawns = r.readU32();
    for (uint32_t i = 0; i < spawns && r.ok(); ++i) {
        const uint32_t length = r.readU32();
        // The record's length is checked against the packet before anything is read of it.
        if (!r.ok() || length > r.remaining()) {
            malformed(peer, "Welcome");
            return;
        }
        // The nested reader ends where the record ends, so a faulty record cannot read into its
        // neighbour. Skipping the outer reader before the content is judged keeps the following
        // records aligned, which is why a bad kind costs one record and not the whole message.
        NetReader record(r.position(), length);
        r.skip(length);
        if (length == 0 || record.position()[0] != static_cast<uint8_t>(MessageKind::Spawn)) {
            malformed(peer, "Welcome");
            continue;
        }
        // The record begins with its own kind byte, so it takes the same path and the same checks
        // as a Spawn sent during play.
        receive(0, record);
    }
    const uint32_t records = r.readU32();
    for (uint32_t i = 0; i < records && r.ok(); ++i) {
        const uint64_t netId = r.readU64();
        const std::string text = r.readString();
        if (!r.ok()) break;
        nlohmann::json value;
        if (!parseWireJson(text, value) || !value.is_object()) continue;
        applyWelcomeVars(netId, value);
    }
    if (!r.ok()) malformed(peer, "Welcome");
}

void Network::Impl::onRefused(NetReader& r) {
    const std::string read = cleanWireText(r.readString());
    const std::string reason = r.ok() ? read : "Refusé par l'hôte";
    net.lastError = reason;
    log(LogLevel::Warn, "Réseau : refusé ({})", reason);
    net.leave();
    // Set again after leave(), so the reason stands whatever leaving does to the field.
    net.lastError = reason;
    net.joinFailed = true;
}

void Network::Impl::onPlayerList(PeerKey peer, NetReader& r) {
    const uint32_t count = r.readU32();
    std::vector<PlayerInfo> list;
    // Entries past kMaxListedPlayers stay unread, and the list is still accepted with those before
    // them.
    for (uint32_t i = 0; i < count && r.ok() && list.size() < kMaxListedPlayers; ++i) {
        PlayerInfo p;
        p.id = r.readU32();
        p.name = cleanWireText(r.readString(), kMaxPlayerNameBytes);
        p.ping = r.readU32();
        if (!r.ok()) break;
        list.push_back(std::move(p));
    }
    if (!r.ok()) {
        malformed(peer, "PlayerList");
        return;
    }
    // The list is replaced only after a complete read; a message cut short leaves the previous one
    // in place.
    net.players = std::move(list);
}

void Network::Impl::onScriptMessage(PeerKey peer, uint32_t senderId, NetReader& r) {
    const std::string name = r.readString();
    uint32_t sender = r.readU32();
    const uint32_t target = r.readU32();
    const std::string text = r.readString();
    nlohmann::json value;
    if (!r.ok() || !parseWireJson(text, value)) {
        malformed(peer, "ScriptMessage");
        return;
    }
    bool deliver = true;
    if (net.state == NetState::Hosting) {
        if (!scriptMessageAllowed(peer)) return;
        // The sender is who the host knows it is, whatever the message claims.
        sender = senderId;
        NetWriter w = message(MessageKind::ScriptMessage);
        w.writeString(name);
        w.writeU32(sender);
        w.writeU32(target);
        w.writeString(text);
        // Target 0 is everyone: the others get a copy and the host's scripts run too. Target 1 is
        // the host alone. Another id is passed on without being raised here, and vanishes if no
        // player has it.
        if (target == 0) {
            broadcast(w, peer);
        } else if (target != 1) {
            sendTo(peerOfPlayer(target), w);
            deliver = false;
        }
    }
    if (!deliver || !ctx.raiseNetMessage) return;
    if (sceneEntered) heldMessages.push_back({name, std::move(value), sender});
    else ctx.raiseNetMessage(name, value, sender);
}

bool Network::Impl::scriptMessageAllowed(PeerKey peer) {
    PeerGuard& g = guards[peer];
    // The one-second window opens with the first message after the previous one ran out: if it
    // began at 10.0, a message at 10.9 still counts in it and one at 11.0 starts afresh at 1.
    if (clock - g.scriptWindowStart >= 1.0) {
        g.scriptWindowStart = clock;
        g.scriptMessages = 0;
    }
    if (++g.scriptMessages <= kMaxScriptMessagesPerSecond) return true;
    ++net.dropped.overBudget;
    if (!g.scriptFloodSaid)
        log(LogLevel::Warn, "Réseau : {} envoie plus de {} messages de script par seconde, les suivants sont ignorés",
            peerLabel(peer), kMaxScriptMessagesPerSecond);
    g.scriptFloodSaid = true;
    return false;
}

void Network::Impl::deliverHeldMessages() {
    sceneEntered = false;
    // The queue is emptied into a local before handlers run, so a handler that leads to new held
    // messages cannot disturb this loop.
    const std::vector<HeldMessage> held = std::move(heldMessages);
    heldMessages.clear();
    for (const HeldMessage& m : held)
        if (ctx.raiseNetMessage) ctx.raiseNetMessage(m.name, m.value, m.sender);
}

void Network::Impl::onLoadScene(PeerKey peer, NetReader& r) {
    const std::string scene = r.readString();
    if (!r.ok()) {
        malformed(peer, "LoadScene");
        return;
    }
    enterHostScene(peer, scene);
    // A new scene brings other entities, so the netId table is rebuilt before further messages
    // refer to them.
    registerSceneEntities();
}

}  // namespace zv

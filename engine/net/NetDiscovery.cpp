/*
 * Finds games on the local network by UDP broadcast and answers such searches for a hosted one.
 * While browsing, pollDiscovery broadcasts a probe each period; a host checks the sender's subnet
 * and answer rate, then replies with a prefixed JSON object that the browser turns into an entry
 * of foundGames. Both roles share discoverySocket, so received datagrams are told apart by their
 * prefix. Rate windows, subnet refreshes and entry lifetimes are all measured on the Impl's clock.
 * The game port must be set before openHostDiscovery, which derives its own port from it.
 */
#include "net/NetDiscovery.h"

#include <algorithm>
#include <cmath>

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "core/ProjectSettings.h"
#include "net/NetSafety.h"
#include "net/NetworkImpl.h"

namespace zv {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// A JSON number as a double; false for any other type.
bool number(const nlohmann::json& value, double& out) {
    // Unsigned is tested first because nlohmann's is_number_integer also holds for unsigned
    // values: read as int64_t, 18446744073709551615 would become -1.
    if (value.is_number_unsigned()) out = static_cast<double>(value.get<uint64_t>());
    else if (value.is_number_integer()) out = static_cast<double>(value.get<int64_t>());
    else if (value.is_number_float()) out = value.get<double>();
    else return false;
    return true;
}

uint32_t playerCount(const nlohmann::json& object, const char* key, uint32_t fallback) {
    const auto it = object.find(key);
    double v = 0;
    if (it == object.end() || !number(*it, v)) return fallback;
    // Clamped as a double, since casting an out-of-range double to uint32_t is undefined: -3 gives
    // 0, and 2.7 is cut to 2.
    return static_cast<uint32_t>(std::clamp(v, 0.0, static_cast<double>(kMaxAdvertisedPlayers)));
}

// Resetting the handle makes a second call do nothing.
void closeSocket(int& socket) {
    if (socket == ENET_SOCKET_NULL) return;
    enet_socket_destroy(socket);
    socket = ENET_SOCKET_NULL;
}

// A non-blocking UDP socket on any local address; -1 when none.
int openSocket(ENetSocketOption option, uint16_t port, bool& bound) {
    const ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket == ENET_SOCKET_NULL) return ENET_SOCKET_NULL;
    // Set before the bind, because address reuse has to be on when the port is claimed.
    enet_socket_set_option(socket, option, 1);
    enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    // A failed bind still returns the open socket, which the caller then owns; `bound` is left
    // untouched when no socket could be created.
    bound = enet_socket_bind(socket, &address) == 0;
    return socket;
}

void sendDatagram(int socket, const ENetAddress& to, std::string_view bytes) {
    ENetBuffer buffer;
    buffer.data = const_cast<char*>(bytes.data());
    buffer.dataLength = bytes.size();
    enet_socket_send(socket, &to, &buffer, 1);
}

// Only neighbours are answered, each at most twice a second: a probe is 7
// bytes and its answer hundreds, sent wherever the probe says it came from.
bool mayAnswer(Network::Impl& m, uint32_t source) {
    DiscoveryGuard& g = m.discoveryGuard;
    // `source` is in host byte order. An unknown one makes the interfaces be read again, so a
    // network joined after hosting began is recognised, but at most once per refresh period
    // however many strangers probe.
    if (!onLocalNetwork(source, g.subnets)) {
        if (m.clock - g.subnetsAt < kSubnetRefreshPeriod) return false;
        g.subnets = localSubnets();
        g.subnetsAt = m.clock;
        if (!onLocalNetwork(source, g.subnets)) return false;
    }
    // Windows a second old would restart anyway, so dropping them loses nothing. If every entry is
    // still fresh, a new source gets no answer and the table stays within its bound.
    if (g.answered.size() >= kMaxAnsweredSources)
        std::erase_if(g.answered, [&](const auto& e) { return m.clock - e.second.start >= 1.0; });
    auto it = g.answered.find(source);
    if (it == g.answered.end()) {
        if (g.answered.size() >= kMaxAnsweredSources) return false;
        it = g.answered.emplace(source, DiscoveryGuard::Window{m.clock, 0}).first;
    }
    DiscoveryGuard::Window& w = it->second;
    // The window is fixed, not sliding: one begun at 10.0 still counts at 10.9 and restarts at
    // 11.0.
    if (m.clock - w.start >= 1.0) w = {m.clock, 0};
    if (w.answers >= kMaxAnswersPerSourcePerSecond) return false;
    ++w.answers;
    return true;
}

void answerProbe(Network::Impl& m, const ENetAddress& from) {
    // ENet keeps the host in network byte order, while the subnet test works on host order.
    if (!mayAnswer(m, ntohl(from.host))) return;
    const std::string project = m.ctx.project ? m.ctx.project->name : std::string("Mon jeu");
    const std::string answer =
        discoveryAnswer(m.maxPlayers, project + " — " + m.net.playerName, m.net.players.size(), m.port);
    sendDatagram(m.discoverySocket, from, answer);
}

void noteAnswer(Network::Impl& m, std::string_view datagram, const ENetAddress& from) {
    FoundGame game;
    if (!readDiscoveryAnswer(datagram, game)) return;
    char ip[64] = {};
    if (enet_address_get_host_ip(&from, ip, sizeof ip) != 0) return;
    // The address is the datagram's sender, never something the JSON claims; only the port comes
    // from the answer.
    game.address = ip;
    game.lastSeen = m.clock;
    std::vector<FoundGame>& games = m.net.foundGames;
    const auto same = std::find_if(games.begin(), games.end(), [&](const FoundGame& g) {
        return g.address == game.address && g.port == game.port;
    });
    // A repeated answer replaces its entry, refreshing the player count and lastSeen even when the
    // list is full; only new games are then dropped.
    if (same != games.end()) *same = std::move(game);
    else if (games.size() < kMaxFoundGames) games.push_back(std::move(game));
}

}  // namespace

std::string discoveryAnswer(uint32_t maxPlayers, std::string_view name, size_t players, uint16_t port) {
    const auto answer = [&](size_t nameBytes) {
        // Members in this order on the wire; nlohmann's objects keep them sorted.
        const nlohmann::json game = {
            {"max", maxPlayers}, {"name", cleanWireText(name, nameBytes)}, {"players", players}, {"port", port}};
        // With `replace`, invalid UTF-8 becomes U+FFFD; the default handler would throw.
        return std::string(kDiscoveryAnswerPrefix) + game.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string best = answer(kDiscoveryDatagramBytes);
    if (best.size() <= kDiscoveryDatagramBytes) return best;
    // Escapes make the wire text longer than the name: the longest cut that fits.
    size_t low = 0, high = kDiscoveryDatagramBytes;
    best = answer(0);
    while (low < high) {
        // Rounded up so that `low = mid` always advances: with low 4 and high 5, rounding down
        // would give 4 again and never end. `best` stays the answer for `low`.
        const size_t mid = (low + high + 1) / 2;
        std::string candidate = answer(mid);
        if (candidate.size() <= kDiscoveryDatagramBytes) {
            low = mid;
            best = std::move(candidate);
        } else {
            high = mid - 1;
        }
    }
    return best;
}

bool isDiscoveryProbe(std::string_view datagram) {
    return datagram.size() <= kMaxProbeBytes && startsWith(datagram, kDiscoveryProbe);
}

// Missing or wrongly typed members take FoundGame's defaults. On false, `game` may already be
// partly written.
bool readDiscoveryAnswer(std::string_view datagram, FoundGame& game) {
    if (!startsWith(datagram, kDiscoveryAnswerPrefix)) return false;
    nlohmann::json object;
    if (!parseWireJson(datagram.substr(kDiscoveryAnswerPrefix.size()), object) || !object.is_object()) return false;
    const FoundGame defaults;
    if (const auto it = object.find("name"); it != object.end() && it->is_string())
        game.name = cleanWireText(it->get_ref<const std::string&>());
    else game.name = defaults.name;
    game.port = defaults.port;
    if (const auto it = object.find("port"); it != object.end()) {
        double v = 0;
        if (number(*it, v)) {
            // A numeric port of 0, 70000 or 80.5 rejects the whole answer, whereas a port sent as
            // a string keeps the default.
            if (v < 1 || v > 65535 || std::floor(v) != v) return false;
            game.port = static_cast<uint16_t>(v);
        }
    }
    game.players = playerCount(object, "players", defaults.players);
    game.max = playerCount(object, "max", defaults.max);
    return true;
}

std::vector<Subnet> localSubnets() {
    std::vector<Subnet> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs lists interfaces without an address too, and the subnet test handles IPv4
        // only.
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        out.push_back({address & mask, mask});
    }
    freeifaddrs(list);
    return out;
}

bool onLocalNetwork(uint32_t address, const std::vector<Subnet>& subnets) {
    // Loopback passes even when the subnet list is empty, as after a failed getifaddrs.
    if ((address >> 24) == 127) return true;
    return std::any_of(subnets.begin(), subnets.end(),
                       [&](const Subnet& s) { return (address & s.mask) == s.address; });
}

void Network::startDiscovery() {
    if (!startEnet()) return;
    Impl& m = *m_impl;
    m.browsing = true;
    // Zero makes the next pollDiscovery probe at once.
    m.probeTimer = 0;
    // A hosting socket is kept and serves both roles.
    if (m.discoverySocket != ENET_SOCKET_NULL) return;
    bool bound = false;
    m.discoverySocket = openSocket(ENET_SOCKOPT_BROADCAST, 0, bound);  // unbound, the first send binds it
}

void Network::stopDiscovery() {
    Impl& m = *m_impl;
    m.browsing = false;
    // A host still needs the socket to answer probes.
    if (state != NetState::Hosting) m.closeDiscovery();
    foundGames.clear();
}

// The host's socket on its game port + 1 replaces a browsing one, which
// serves on if that port cannot be had.
void Network::Impl::openHostDiscovery() {
    // Port + 1 would wrap to 0, which asks the system for an arbitrary port.
    if (port == 65535) return;
    bool bound = false;
    int socket = openSocket(ENET_SOCKOPT_REUSEADDR, static_cast<uint16_t>(port + 1), bound);
    if (!bound) {
        closeSocket(socket);
        return;
    }
    closeDiscovery();
    discoverySocket = socket;
    discoveryGuard.subnets = localSubnets();
    discoveryGuard.subnetsAt = clock;
}

void Network::Impl::closeDiscovery() { closeSocket(discoverySocket); }

// One loop for both roles: a socket read by two would lose each role's
// datagrams to the other.
void Network::Impl::pollDiscovery(double dt) {
    if (discoverySocket == ENET_SOCKET_NULL) return;
    const bool answering = enetHost && net.state == NetState::Hosting && !relay;
    if (browsing) {
        probeTimer -= dt;
        if (probeTimer <= 0) {
            // Set, not added to, so a long frame sends one probe rather than a burst.
            probeTimer = kProbePeriod;
            // A host's socket was opened without broadcast when nobody browsed.
            enet_socket_set_option(discoverySocket, ENET_SOCKOPT_BROADCAST, 1);
            ENetAddress everyone{};
            everyone.host = ENET_HOST_BROADCAST;
            everyone.port = kDiscoveryPort;
            sendDatagram(discoverySocket, everyone, kDiscoveryProbe);
        }
    }
    if (!browsing && !answering) return;
    char bytes[kDiscoveryDatagramBytes];
    // The bound keeps a flood from stalling the update; what is left waits in the socket's buffer
    // for the next call.
    for (int i = 0; i < kMaxDiscoveryDatagramsPerUpdate; ++i) {
        ENetAddress from{};
        ENetBuffer buffer;
        buffer.data = bytes;
        buffer.dataLength = sizeof bytes;
        const int received = enet_socket_receive(discoverySocket, &from, &buffer, 1);
        if (received == 0) break;
        if (received < 0) continue;  // too long for the buffer, or an error: that datagram is gone
        const std::string_view datagram(bytes, static_cast<size_t>(received));
        if (startsWith(datagram, kDiscoveryProbe)) {
            // An overlong probe is dropped here and never parsed as an answer.
            if (answering && isDiscoveryProbe(datagram)) answerProbe(*this, from);
        } else if (browsing) {
            noteAnswer(*this, datagram, from);
        }
    }
    // Runs after the receive loop, so an answer that just arrived renews its game before expiry is
    // judged.
    if (browsing)
        std::erase_if(net.foundGames, [&](const FoundGame& g) { return clock - g.lastSeen > kFoundGameLifetime; });
}

}  // namespace zv

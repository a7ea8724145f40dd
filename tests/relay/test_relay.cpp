// A small relay for the network tests: it meets what the game relies on from
// a relay and nothing more. One game per host; codes are "K" followed by the
// game's number in code symbols. It logs every frame it receives, one line each:
//   <client|hôte|pair> canal <n> <fiable|non-fiable> : <hex bytes>
// and on request sends chosen bytes to the host once it is registered
// (--host-bytes HEX, repeatable) or to a client once it joined
// (--client-bytes HEX), so tests can play a hostile relay.
#include <enet/enet.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A peer must give this value as its connect data; the CONNECT branch disconnects it otherwise.
constexpr uint32_t kRelayProtocol = 0x5A565201;
// Written from a signal handler, hence the type; the main loop polls it.
volatile std::sig_atomic_t g_stop = 0;

// What the relay knows of a joined peer: where its frames go, and the number by which the host
// tells it from the others.
struct Client {
    ENetPeer* host = nullptr;  // the game's host peer
    uint32_t number = 0;
};

// Two digits make one byte: "F50A" gives 245, 10. An odd last digit is dropped, and a pair that
// does not start with a hex digit makes stoul throw.
std::vector<uint8_t> fromHex(const char* text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) out.push_back(static_cast<uint8_t>(std::stoul(std::string(text + i, 2), nullptr, 16)));
    return out;
}

// ENet owns the packet once it is queued; when queuing fails it is still ours and must be
// destroyed here.
void send(ENetPeer* peer, const std::vector<uint8_t>& bytes, uint8_t channel, bool reliable) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(peer, channel, p) != 0) enet_packet_destroy(p);
}

// Lowest byte first: 258 is written as 02 01 00 00. getU32 reads the same order.
void putU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The caller checks that four bytes are there. The top byte is widened to unsigned before its
// shift, so that 128 and above do not land in an int's sign bit.
uint32_t getU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Layout is kind, four bytes of length, then the characters: kind 241 with "K3" gives 241, 2, 0,
// 0, 0, 'K', '3'.
std::vector<uint8_t> withString(uint8_t kind, const std::string& s) {
    std::vector<uint8_t> b{kind};
    putU32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// Base 31 with the lowest digit first: game 1 is "K3" and game 31 is "K23". The do-while gives
// even 0 one symbol.
std::string codeOf(uint32_t game) {
    static const char kSymbols[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
    std::string code = "K";
    do {
        code += kSymbols[game % 31];
        game /= 31;
    } while (game);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    uint16_t port = 0;
    const char* logPath = "relais.log";
    // Each option adds one packet, and the packets go out in command-line order.
    std::vector<std::vector<uint8_t>> hostBytes, clientBytes;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--port") port = static_cast<uint16_t>(std::stoi(argv[i + 1]));
        else if (opt == "--log") logPath = argv[i + 1];
        else if (opt == "--host-bytes") hostBytes.push_back(fromHex(argv[i + 1]));
        else if (opt == "--client-bytes") clientBytes.push_back(fromHex(argv[i + 1]));
    }
    // The handlers only set the flag; closing the log and destroying the host are left to the main
    // thread after the loop.
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });
    if (enet_initialize() != 0) return 1;
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    ENetHost* server = enet_host_create(&address, 64, 2, 0, 0);
    if (!server) return 1;
    FILE* log = std::fopen(logPath, "w");
    if (!log) return 1;
    // Written after the host is created and flushed at once, so whoever reads this line can
    // already connect.
    std::fprintf(log, "relais prêt sur le port %u\n", port);
    std::fflush(log);

    // clients and byNumber are two views of the same joined peers and must change together: the
    // receive branch below indexes clients with what it finds in byNumber. Numbers only grow, so a
    // late frame for a departed client does not reach a newer one.
    std::map<std::string, ENetPeer*> games;       // code → host
    std::map<ENetPeer*, Client> clients;          // joined clients
    std::map<uint32_t, ENetPeer*> byNumber;
    uint32_t nextNumber = 1, nextGame = 1;

    while (!g_stop) {
        ENetEvent e;
        // Waits up to 10 ms for an event; a quiet spell brings control back to the stop flag.
        while (enet_host_service(server, &e, 10) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) {
                std::fprintf(log, "connexion donnée %08X\n", e.data);
                if (e.data != kRelayProtocol) enet_peer_disconnect(e.peer, 0);
            } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                if (auto it = clients.find(e.peer); it != clients.end()) {
                    // The host learns of the departure as 248 and the number. This must come
                    // before the erasures, which destroy the entry it reads.
                    std::vector<uint8_t> left{248};
                    putU32(left, it->second.number);
                    send(it->second.host, left, 0, true);
                    byNumber.erase(it->second.number);
                    clients.erase(it);
                    std::fprintf(log, "client parti\n");
                }
                // A host that goes takes its game and its clients with it.
                for (auto it = games.begin(); it != games.end();)
                    it = it->second == e.peer ? games.erase(it) : std::next(it);
                for (auto it = clients.begin(); it != clients.end();) {
                    if (it->second.host != e.peer) {
                        ++it;
                        continue;
                    }
                    // Only asks for the disconnection. When its event arrives the entry is already
                    // gone, so no 248 is sent to the departed host.
                    enet_peer_disconnect(it->first, 0);
                    byNumber.erase(it->second.number);
                    it = clients.erase(it);
                }
            } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                const uint8_t* d = e.packet->data;
                const size_t n = e.packet->dataLength;
                const bool reliable = (e.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
                // The sender's role comes from the tables, not from its bytes: a joined client
                // first, then a host, and otherwise a peer yet to register or join.
                const auto client = clients.find(e.peer);
                bool isHost = false;
                for (const auto& [code, host] : games) isHost = isHost || host == e.peer;
                std::fprintf(log, "%s canal %u %s :", client != clients.end() ? "client" : isHost ? "hôte" : "pair",
                             e.channelID,
                             reliable ? "fiable" : "non-fiable");
                for (size_t i = 0; i < n; ++i) std::fprintf(log, " %02X", d[i]);
                std::fprintf(log, "\n");
                std::fflush(log);
                if (client != clients.end()) {
                    // A client's bytes pass through uninterpreted, on the same channel and with
                    // the same reliability: AA BB from client 1 reaches the host as F5 01 00 00 00
                    // AA BB.
                    std::vector<uint8_t> frame{245};
                    putU32(frame, client->second.number);
                    frame.insert(frame.end(), d, d + n);
                    send(client->second.host, frame, e.channelID, reliable);
                } else if (n >= 1 && d[0] == 240) {
                    // The code goes out first and the chosen bytes follow on the same reliable
                    // channel, so the host is registered when it reads them.
                    const std::string code = codeOf(nextGame++);
                    games[code] = e.peer;
                    send(e.peer, withString(241, code), 0, true);
                    for (const auto& b : hostBytes) send(e.peer, b, 0, true);
                } else if (n >= 5 && d[0] == 242) {
                    // n is at least 5 here, so n - 5 cannot wrap. A declared length beyond the
                    // bytes received is not read.
                    const uint32_t len = getU32(d + 1);
                    const std::string code = len <= n - 5 ? std::string(reinterpret_cast<const char*>(d + 5), len) : "";
                    const auto game = games.find(code);
                    if (game == games.end()) {
                        send(e.peer, withString(246, "Code inconnu"), 0, true);
                    } else {
                        // Both maps take the same number, so the increment waits for the second
                        // line.
                        clients[e.peer] = Client{game->second, nextNumber};
                        byNumber[nextNumber++] = e.peer;
                        send(e.peer, {243}, 0, true);
                        for (const auto& b : clientBytes) send(e.peer, b, 0, true);
                    }
                } else if (n >= 5 && (d[0] == 245 || d[0] == 247)) {
                    // Host to client: the five-byte header is removed before forwarding. The host
                    // comparison below keeps one host from reaching another's clients.
                    const auto to = byNumber.find(getU32(d + 1));
                    if (to != byNumber.end() && clients[to->second].host == e.peer) {
                        if (d[0] == 245) {
                            send(to->second, std::vector<uint8_t>(d + 5, d + n), e.channelID, reliable);
                        } else {
                            // Lets packets already queued for the client leave first. The tables
                            // are cleaned when the DISCONNECT event comes.
                            enet_peer_disconnect_later(to->second, 0);
                        }
                    }
                }
                // A received packet belongs to the application. d points into it, so it is freed
                // after the branches above have copied what they need.
                enet_packet_destroy(e.packet);
            }
        }
        std::fflush(log);
    }
    std::fprintf(log, "relais arrêté\n");
    std::fclose(log);
    enet_host_flush(server);
    enet_host_destroy(server);
    return 0;
}

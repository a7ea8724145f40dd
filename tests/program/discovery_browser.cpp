// A small program on the network library for the discovery runs: it browses
// (and hosts, probes or joins when told) for a number of seconds of frames,
// and prints the list of found games each time it changes.
//   discovery_browser SECONDS [--host PORT] [--probe IP:PORT] [--join IP:PORT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/ProjectSettings.h"
#include "net/Network.h"

namespace {

bool split(const std::string& text, std::string& ip, uint16_t& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    ip = text.substr(0, colon);
    port = static_cast<uint16_t>(std::atoi(text.c_str() + colon + 1));
    return true;
}

// lastSeen is part of the text, so a game merely heard again counts as a change for main. No games
// gives an empty string, which equals the first value of last, so nothing prints until a game
// appears; a list that empties later prints its clock alone.
std::string listed(const zv::Network& n) {
    std::string out;
    for (const zv::FoundGame& g : n.foundGames)
        out += " [" + g.name + "|" + g.address + "|" + std::to_string(g.port) + "|" + std::to_string(g.players) + "|" +
               std::to_string(g.max) + "|" + std::to_string(g.lastSeen) + "]";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Time is counted in frames of 1/60 s: 5 seconds give 300 turns of the loop.
    const int frames = std::atoi(argv[1]) * 60;
    zv::ProjectSettings project;
    project.name = "Mon jeu";
    zv::NetworkContext context;
    context.project = &project;
    zv::Network net(context);
    net.playerName = "Outil";
    std::string probeIp, joinIp;
    uint16_t probePort = 0, joinPort = 0;
    bool browse = true;
    // Options are read in pairs, so a last option without a value is ignored.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--host" && !net.host(static_cast<uint16_t>(std::atoi(value.c_str())), 8)) {
            std::printf("hôte impossible : %s\n", net.lastError.c_str());
            return 1;
        }
        // An address that splits turns browsing off; one without a colon leaves ip empty and
        // browsing on.
        if (option == "--probe") browse = !split(value, probeIp, probePort);
        if (option == "--join") browse = !split(value, joinIp, joinPort);
    }
    if (browse) net.startDiscovery();
    if (!joinIp.empty()) net.join(joinIp, joinPort);
    // -1 means no probing, and both later uses of the socket test for it.
    int prober = -1;
    if (!probeIp.empty()) {
        prober = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::fcntl(prober, F_SETFL, O_NONBLOCK);
    }
    std::string last;
    int answers = 0;
    bool connected = false;
    for (int frame = 0; frame < frames; ++frame) {
        net.update(1.0f / 60.0f);
        const double clock = (frame + 1) / 60.0;  // the network clock after this update
        if (prober >= 0) {
            // Frames 0, 30, 60 and so on: two probes per second of network clock.
            if (frame % 30 == 0) {
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(probePort);
                ::inet_pton(AF_INET, probeIp.c_str(), &a.sin_addr);
                ::sendto(prober, "ZORVAN?", 7, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
            }
            // The socket does not block, so this empties what has arrived and goes on with the
            // frame. Datagrams are counted, not read.
            char buffer[1024];
            while (::recv(prober, buffer, sizeof buffer, 0) > 0) ++answers;
        }
        if (!connected && net.state == zv::NetState::Connected) {
            connected = true;
            std::printf("connecté %d\n", net.localId);
        }
        const std::string now = listed(net);
        if (now != last) {
            std::printf("%.6f%s\n", clock, now.c_str());
            // Flushed at once so that a reader on a pipe sees the change when it happens.
            std::fflush(stdout);
            last = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    if (prober >= 0) std::printf("réponses %d\n", answers);
    return 0;
}

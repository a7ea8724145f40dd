#pragma once
// Finding games on the local network: a browser broadcasts a probe to the
// discovery port, a host answers on its game port + 1 with its game as JSON.
// The datagrams' shape is shared with every other build; the limits here
// are what a stranger on the network can make this side do.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/Network.h"

namespace zv {

inline constexpr std::string_view kDiscoveryProbe = "ZORVAN?";
inline constexpr std::string_view kDiscoveryAnswerPrefix = "ZORVAN!";
// Browsers probe this port only: a host is found only on the default game port.
inline constexpr uint16_t kDiscoveryPort = 27961;
// The longest datagram read; longer ones are lost. Answers are cut to fit.
inline constexpr size_t kDiscoveryDatagramBytes = 511;
inline constexpr size_t kMaxProbeBytes = 64;
// Both roles read one socket in one loop.
inline constexpr int kMaxDiscoveryDatagramsPerUpdate = 32;
inline constexpr size_t kMaxFoundGames = 64;
inline constexpr uint32_t kMaxAdvertisedPlayers = 64;
inline constexpr uint32_t kMaxAnswersPerSourcePerSecond = 2;
inline constexpr size_t kMaxAnsweredSources = 4096;
inline constexpr double kProbePeriod = 1.0;
inline constexpr double kFoundGameLifetime = 4.0;
inline constexpr double kSubnetRefreshPeriod = 5.0;

// "ZORVAN!" and the compact JSON of the game; the name is cut on a character
// boundary so that the whole never exceeds kDiscoveryDatagramBytes.
std::string discoveryAnswer(uint32_t maxPlayers, std::string_view name, size_t players, uint16_t port);
bool isDiscoveryProbe(std::string_view datagram);
// The game an answer describes (address and lastSeen left alone); false when
// the datagram is no answer, is no JSON object or names no usable port.
bool readDiscoveryAnswer(std::string_view datagram, FoundGame& game);

// An IPv4 network, host byte order.
struct Subnet {
    uint32_t address = 0, mask = 0;
};
// The networks of this machine's IPv4 interfaces.
std::vector<Subnet> localSubnets();
// Loopback, or inside one of the subnets; the address in host byte order.
bool onLocalNetwork(uint32_t address, const std::vector<Subnet>& subnets);

// What the answering side keeps to answer only neighbours, and few times.
struct DiscoveryGuard {
    struct Window {
        double start = 0;
        uint32_t answers = 0;
    };
    std::vector<Subnet> subnets;
    double subnetsAt = -1e300;
    std::unordered_map<uint32_t, Window> answered;  // by source address
};

}  // namespace zv

// The texts the multiplayer window and the network section make from a
// readout of the network, given any state a network could be in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/panels/MultiplayerPanel.h"
#include "net/Network.h"

namespace zv {
namespace {

TEST(MultiplayerTexts, StatesOnlineLinesAndTheLocalMarkFollowTheState) {
    const std::vector<PlayerInfo> players = {{1, "Hôte", 0}, {5, "Invité", 0}};
    struct Case {
        // The raw byte, so values past the known states can be tried: 4 and 255 still get the name
        // "Connecté" but do not count as online.
        uint8_t state;
        const char* name;
        bool online;
    } cases[] = {{0, "Hors ligne", false}, {1, "Hébergement", true}, {2, "Connexion…", false},
                 {3, "Connecté", true},    {4, "Connecté", false},   {255, "Connecté", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        EXPECT_STREQ(netStateName(c.state), c.name);
        EXPECT_EQ(netOnline(c.state), c.online);
        // Joined as player 5: marked only while online, else the host's id.
        NetworkReadout net;
        net.state = c.state;
        // Differs from the host's id 1, so a mark that ignored the state would show on the wrong
        // player.
        net.localId = 5;
        net.players = &players;
        const uint32_t marked = netMarkedPlayer(net);
        EXPECT_EQ(marked, c.online ? 5u : 1u);
        EXPECT_EQ(netPlayerLabel(players[1], marked), c.online ? "Invité  (vous)" : "Invité");
        EXPECT_EQ(netPlayerLabel(players[0], marked), c.online ? "Hôte" : "Hôte  (vous)");
        // Offline, the number and the player are left out, whatever is passed for them.
        EXPECT_EQ(netEntityLine(c.state, 42, 5, true),
                  c.online ? "N° réseau 42 · joueur 5 (à vous)" : "Synchronisé entre les joueurs pendant une partie en ligne.");
    }
    // The largest 64-bit and 32-bit values print unsigned and in full, and false drops the "(à
    // vous)".
    EXPECT_EQ(netEntityLine(1, 18446744073709551615ull, 4294967295u, false),
              "N° réseau 18446744073709551615 · joueur 4294967295");
}

TEST(MultiplayerTexts, TrafficIsShownInKibibytesAndPortsAreClamped) {
    NetworkReadout net;
    net.entities = 12;
    net.sentPerSecond = 1536;
    // Divided by 1024 this is just under 4194304, and one decimal rounds it up to 4194304.0.
    net.receivedPerSecond = 4294967295u;
    EXPECT_EQ(netTrafficLine(net), "12 objets synchronisés · envoi 1.5 Ko/s · réception 4194304.0 Ko/s");
    net = {};
    EXPECT_EQ(netTrafficLine(net), "0 objets synchronisés · envoi 0.0 Ko/s · réception 0.0 Ko/s");

    // Accepted ports run from 1024 to 65534. The typed value is an int and must be clamped before
    // it is narrowed: 70000 cut to 16 bits would become 4464, a valid-looking port.
    const std::pair<int, uint16_t> ports[] = {{80, 1024},       {1023, 1024},  {1024, 1024}, {27960, 27960},
                                              {65534, 65534},   {65535, 65534}, {70000, 65534}, {-5, 1024},
                                              {2147483647, 65534}};
    for (const auto& [typed, stored] : ports) EXPECT_EQ(clampNetPort(typed), stored) << typed;
}

}  // namespace
}  // namespace zv

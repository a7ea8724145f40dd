#pragma once
// What the "Multijoueur" window and the network section show of the network:
// a plain readout filled from the Network each frame, and the texts made from
// it, apart from the drawing so that tests can give any state.

#include <cstdint>
#include <string>
#include <vector>

#include "ecs/Entity.h"

namespace zv {

class Network;
struct PlayerInfo;

struct NetworkReadout {
    uint8_t state = 0;  // NetState: 0 offline, 1 hosting, 2 connecting, 3 connected
    uint32_t localId = 1;
    const std::vector<PlayerInfo>* players = nullptr;
    std::string status;  // the last status or error text
    uint32_t sentPerSecond = 0, receivedPerSecond = 0;  // bytes
    uint32_t entities = 0;  // networked entities
};
NetworkReadout readNetwork(const Network& network);

// "Hors ligne", "Hébergement", "Connexion…", "Connecté"; a state past the last
// shows as connected.
const char* netStateName(uint8_t state);
// Hosting or connected.
bool netOnline(uint8_t state);
// "%u objets synchronisés · envoi %.1f Ko/s · réception %.1f Ko/s".
std::string netTrafficLine(const NetworkReadout& net);
// The player the table marks "  (vous)": the local id while online, else 1.
uint32_t netMarkedPlayer(const NetworkReadout& net);
std::string netPlayerLabel(const PlayerInfo& player, uint32_t marked);
// The section's last line: the network number and owner while online, else
// what the component does.
std::string netEntityLine(uint8_t state, uint64_t netId, uint32_t owner, bool mine);
// The port field's value as stored.
uint16_t clampNetPort(int value);

}  // namespace zv

#pragma once
// Multiplayer: hosting and joining over UDP, relays and join codes,
// discovery on the local network, replication of networked entities.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zv {

class Engine;

struct NetPlayer {
    uint32_t id = 0;
    std::string name;
};

class Network {
public:
    enum State : uint8_t { Offline = 0, Hosting = 1, Connecting = 2, Connected = 3 };

    explicit Network(Engine& engine);
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    void update(float dt);
    // Opens a game on the port; false with lastError set.
    bool host(uint16_t port, unsigned maxPlayers);
    bool hostViaRelay(const std::string& relayHost, uint16_t relayPort, unsigned maxPlayers);
    bool join(const std::string& host, uint16_t port);
    bool joinViaRelay(const std::string& relayHost, uint16_t relayPort, const std::string& code);
    void leave();
    void stopDiscovery();
    void onSceneLoaded();

    State state() const { return m_state; }
    std::string hostLabel;
    bool dedicated = false;
    std::string lastError;
    std::vector<NetPlayer> players;
    uint32_t bytesSentPerSecond = 0;

    struct Impl;

private:
    Engine& m_engine;
    State m_state = Offline;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zv

#include "net/Network.h"

#include <enet/enet.h>
#include <fmt/format.h>

#include "core/Log.h"

namespace zv {

struct Network::Impl {
    ENetHost* host = nullptr;
    bool initialised = false;
};

Network::Network(Engine& engine) : m_engine(engine), m_impl(std::make_unique<Impl>()) {
    m_impl->initialised = enet_initialize() == 0;
}

Network::~Network() {
    leave();
    if (m_impl->initialised) enet_deinitialize();
}

void Network::update(float) {
    (void)m_engine;
    if (!m_impl->host) return;
    ENetEvent event;
    while (enet_host_service(m_impl->host, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
}

bool Network::host(uint16_t port, unsigned maxPlayers) {
    leave();
    if (!m_impl->initialised) {
        lastError = "réseau indisponible";
        return false;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    m_impl->host = enet_host_create(&address, maxPlayers, 2, 0, 0);
    if (!m_impl->host) {
        lastError = fmt::format("impossible d'ouvrir le port {} (déjà utilisé ?)", port);
        return false;
    }
    m_state = Hosting;
    lastError.clear();
    return true;
}

bool Network::hostViaRelay(const std::string&, uint16_t, unsigned) {
    lastError = "relais non pris en charge";
    return false;
}

bool Network::join(const std::string&, uint16_t) {
    lastError = "connexion non prise en charge";
    return false;
}

bool Network::joinViaRelay(const std::string&, uint16_t, const std::string&) {
    lastError = "relais non pris en charge";
    return false;
}

void Network::leave() {
    if (m_impl->host) enet_host_destroy(m_impl->host);
    m_impl->host = nullptr;
    m_state = Offline;
    players.clear();
}

void Network::stopDiscovery() {}
void Network::onSceneLoaded() {}

}  // namespace zv

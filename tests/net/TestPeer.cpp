/*
 * Drives ENet directly for both ends of a test connection: a client with a single peer and a small
 * server that answers the last one to connect. Both go through drain(), which turns ENet events
 * into flags and copied packets, so nothing is received until a test calls service(). Sends are
 * flushed at once. pumpUntil() repeats such steps until a condition holds, and freeUdpPort()
 * supplies the ports.
 */
#include "TestPeer.h"

#include <chrono>
#include <thread>

#include <enet/enet.h>
#include <unistd.h>

namespace zv::test {

TestPeer::TestPeer(uint16_t port, uint32_t connectData, const char* source) {
    static const bool started = enet_initialize() == 0;
    if (!started) return;
    ENetAddress local{};
    if (source) enet_address_set_host(&local, source);
    // Without a source ENet binds no particular address. The host has one peer, two channels and
    // no bandwidth limits.
    m_host = enet_host_create(source ? &local : nullptr, 1, 2, 0, 0);
    if (!m_host) return;
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    // This only starts the handshake; connected turns true in a later service(). Until then
    // enet_peer_send refuses packets, and send() drops them.
    m_peer = enet_host_connect(m_host, &address, 2, connectData);
}

TestPeer::~TestPeer() {
    // Destroying the host does not tell the other side, which would have to time out. Call
    // disconnect() first when it should notice.
    if (m_host) enet_host_destroy(m_host);
}

namespace {

// Polls without waiting; returns the peer of the last connect event, if any.
ENetPeer* drain(ENetHost* host, std::vector<Bytes>& received, bool& connected, bool& disconnected,
               std::vector<Arrival>* arrivals = nullptr) {
    ENetPeer* joined = nullptr;
    ENetEvent event;
    while (enet_host_service(host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            connected = true;
            joined = event.peer;
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            disconnected = true;
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            // The bytes are copied because the packet is destroyed below; a received packet
            // belongs to whoever took the event.
            received.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
            if (arrivals)
                arrivals->push_back({event.channelID, (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0});
            enet_packet_destroy(event.packet);
        }
    }
    enet_host_flush(host);
    return joined;
}

}  // namespace

void TestPeer::service() {
    if (m_host) drain(m_host, received, connected, disconnected);
}

void TestPeer::send(const Bytes& bytes, uint8_t channel) {
    if (!m_peer) return;
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), channel == 0 ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet owns the packet once it is queued; after a failure it is still ours to free.
    if (enet_peer_send(m_peer, channel, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(m_host);
}

void TestPeer::hello(const std::string& name, uint32_t version) {
    NetWriter w = message(MessageKind::Hello);
    w.writeU32(version);
    w.writeString(name);
    send(w);
}

void TestPeer::disconnect() {
    if (m_peer) enet_peer_disconnect(m_peer, 0);
    // The disconnect is merely queued, so the flush puts it on the wire without waiting for a
    // service().
    if (m_host) enet_host_flush(m_host);
}

std::vector<Bytes> TestPeer::ofKind(MessageKind kind) const {
    std::vector<Bytes> out;
    for (const Bytes& b : received)
        if (!b.empty() && b[0] == static_cast<uint8_t>(kind)) out.push_back(b);
    return out;
}

TestServer::TestServer(uint16_t port) {
    static const bool started = enet_initialize() == 0;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (started) m_host = enet_host_create(&address, 4, 2, 0, 0);
}

TestServer::~TestServer() {
    if (m_host) enet_host_destroy(m_host);
}

void TestServer::service() {
    if (!m_host) return;
    // Replaced on a new connection and otherwise kept, so replies go to the latest peer.
    if (ENetPeer* joined = drain(m_host, received, connected, disconnected, &arrivals)) m_peer = joined;
}

void TestServer::send(const Bytes& bytes) {
    if (!m_peer) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(m_peer, 0, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(m_host);
}

void TestServer::disconnect() {
    if (!m_peer) return;
    enet_peer_disconnect(m_peer, 0);
    enet_host_flush(m_host);
}

bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

uint16_t freeUdpPort() {
    static const bool started = enet_initialize() == 0;
    // Starting from the process id spreads test processes over the range: pid 1234 gives 45658 %
    // 30000 = 15658, so port 35658. Being static, it moves on with each call instead of offering
    // the same port twice in a row.
    static uint16_t next = static_cast<uint16_t>(20000 + (::getpid() * 37) % 30000);
    for (int attempt = 0; started && attempt < 2000; ++attempt) {
        const uint16_t port = next;
        next = static_cast<uint16_t>(next >= 60000 ? 20000 : next + 1);
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = port;
        // Binding is the probe: creation fails if the port is held. The port is free again on
        // return, so the caller must be ready for its own bind to fail.
        ENetHost* probe = enet_host_create(&address, 1, 1, 0, 0);
        if (!probe) continue;
        enet_host_destroy(probe);
        return port;
    }
    return 0;
}

NetWriter message(MessageKind kind) {
    NetWriter w;
    w.writeU8(static_cast<uint8_t>(kind));
    return w;
}

}  // namespace zv::test

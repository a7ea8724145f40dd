#pragma once
// A remote party written directly on ENet: it sends the bytes a test chooses
// and keeps every packet it gets, for the protocol and for hostile peers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/NetCodec.h"
#include "net/NetMessages.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace zv::test {

using Bytes = std::vector<uint8_t>;

class TestPeer {
public:
    // Starts connecting to 127.0.0.1:port (connect data as a client sends it,
    // or as a relay expects it).
    // `source`, when given, is the local address it sends from (another loopback address).
    explicit TestPeer(uint16_t port, uint32_t connectData = PROTOCOL_VERSION, const char* source = nullptr);
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    // Polls without waiting; packets go to received.
    void service();
    void send(const Bytes& bytes, uint8_t channel = 0);
    void send(const NetWriter& w, uint8_t channel = 0) { send(w.bytes(), channel); }
    void hello(const std::string& name, uint32_t version = PROTOCOL_VERSION);
    void disconnect();

    bool connected = false;
    bool disconnected = false;
    std::vector<Bytes> received;

    // The received messages of one kind, in order.
    std::vector<Bytes> ofKind(MessageKind kind) const;
    size_t countOf(MessageKind kind) const { return ofKind(kind).size(); }

private:
    ENetHost* m_host = nullptr;
    ENetPeer* m_peer = nullptr;
};

// How a received packet came: its channel and whether it was sent reliably.
struct Arrival {
    uint8_t channel = 0;
    bool reliable = false;
};

// A host on 127.0.0.1:port that answers whoever connects: a hostile host for a client.
class TestServer {
public:
    explicit TestServer(uint16_t port);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool open() const { return m_host != nullptr; }
    void service();
    // To the last peer that connected.
    void send(const Bytes& bytes);
    void send(const NetWriter& w) { send(w.bytes()); }
    // Ends the connection of the last peer that connected, as a server that drops it.
    void disconnect();

    bool connected = false;
    bool disconnected = false;
    std::vector<Bytes> received;
    std::vector<Arrival> arrivals;  // one per received packet

private:
    ENetHost* m_host = nullptr;
    ENetPeer* m_peer = nullptr;
};

// Runs step until done() or a wall-clock limit of seconds; true when done.
bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done, double seconds = 15.0);

// A port on 127.0.0.1 that nobody holds now, from a range chosen by the process id.
uint16_t freeUdpPort();

NetWriter message(MessageKind kind);

}  // namespace zv::test

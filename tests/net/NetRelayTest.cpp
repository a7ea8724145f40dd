// A Network through a relay that a test peer plays: join codes, client keys,
// and what a relay's bytes can make a relay host or client do.
#include <string>

#include "NetFixture.h"
#include "net/NetRelay.h"
#include "net/NetworkImpl.h"

namespace zv::test {
namespace {

TEST(JoinCode, KeepsTheCodeAlphabetOnlyInUpperCase) {
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"ab-c d1", "ABCD"},   {"o0il", ""},  {"OIL01", ""},   {"z9 y8", "Z9Y8"},
        {"k\xc3\xa9m", "KM"},  {"\t2\n3", "23"}, {"xyz!?", "XYZ"},
    };
    for (const auto& c : cases) EXPECT_EQ(normaliseJoinCode(c.typed), c.kept) << c.typed;
}

TEST(RelayKeys, EveryClientNumberHasItsOwnKeyAndComesBack) {
    const uint32_t numbers[] = {0, 1, 2, 0x3FFF, 0x4000, 0xFFFFBFFF, 0xFFFFC000, 0xFFFFFFFE, 0xFFFFFFFF};
    std::vector<uint64_t> keys;
    for (uint32_t n : numbers) {
        const uint64_t key = relayPeerKey(n);
        EXPECT_NE(key, 0u) << n;
        EXPECT_EQ(relayClientNumber(key), n) << n;
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

bool contains(const std::vector<Bytes>& all, const Bytes& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

Bytes frame(RelayKind kind, const std::function<void(NetWriter&)>& fields = {}) {
    NetWriter w;
    w.writeU8(static_cast<uint8_t>(kind));
    if (fields) fields(w);
    return w.bytes();
}

Bytes withString(RelayKind kind, const std::string& s) {
    return frame(kind, [&](NetWriter& w) { w.writeString(s); });
}

Bytes data(uint32_t client, const Bytes& message) {
    Bytes b = frame(RelayKind::Data, [&](NetWriter& w) { w.writeU32(client); });
    b.insert(b.end(), message.begin(), message.end());
    return b;
}

Bytes helloMessage(const std::string& name) {
    NetWriter w = message(MessageKind::Hello);
    w.writeU32(PROTOCOL_VERSION);
    w.writeString(name);
    return w.bytes();
}

// A script message "tir" to a player (0: everyone).
NetWriter scriptMessage(uint32_t target) {
    NetWriter w = message(MessageKind::ScriptMessage);
    w.writeString("tir");
    w.writeU32(0);
    w.writeU32(target);
    w.writeString("1");
    return w;
}

// The Network in this process, and a test server standing for its relay.
class RelayPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = freeUdpPort();
        relay.reset();
        relay = std::make_unique<TestServer>(port);
        ASSERT_TRUE(relay->open());
        net = std::make_unique<Network>(recordingContext(rec));
    }
    void step() {
        net->update(0.016f);
        relay->service();
    }
    bool until(const std::function<bool()>& done) { return pumpUntil([this] { step(); }, done); }
    // The relay's first frame (RelayHost or RelayJoin) has come.
    void connect(bool hosting, const std::string& code = "ABCD") {
        ASSERT_TRUE(hosting ? net->hostViaRelay("127.0.0.1", port, 8) : net->joinViaRelay("127.0.0.1", port, code));
        ASSERT_TRUE(until([&] { return !relay->received.empty(); }));
    }
    // Sends the frames, then a RelayError "fin" that arrives after all of them.
    void sendThenFinish(const std::vector<Bytes>& frames) {
        for (const Bytes& f : frames) relay->send(f);
        relay->send(withString(RelayKind::Error, "fin"));
        ASSERT_TRUE(until([&] { return net->lastError == "fin"; })) << net->lastError;
    }
    // The relay presents client `number`, who says hello and is welcomed.
    void joinClient(uint32_t number) {
        relay->send(data(number, helloMessage("Ami")));
        ASSERT_TRUE(until([&] { return net->players.size() == 2; }));
    }
    size_t relayReceived(uint8_t first) const {
        return std::count_if(relay->received.begin(), relay->received.end(),
                             [&](const Bytes& b) { return !b.empty() && b[0] == first; });
    }

    uint16_t port = 0;
    Recorded rec;
    std::unique_ptr<TestServer> relay;
    std::unique_ptr<Network> net;
};

TEST_F(RelayPeerTest, TheFirstFramesSayWhoThisSideIs) {
    connect(true);
    // No project here: the game's name is empty.
    EXPECT_EQ(relay->received[0], frame(RelayKind::Host, [](NetWriter& w) {
                  w.writeU32(8);
                  w.writeString("");
              }));
    EXPECT_EQ(relay->arrivals[0].channel, 0);
    EXPECT_TRUE(relay->arrivals[0].reliable);
    EXPECT_EQ(net->state, NetState::Hosting);
    net->leave();
    relay.reset();
    relay = std::make_unique<TestServer>(port);
    connect(false, std::string(40, 'q'));
    EXPECT_EQ(relay->received.back(), withString(RelayKind::Join, std::string(16, 'Q')));
    EXPECT_EQ(net->state, NetState::Connecting);
}

// A relay game answers no local browser, and what goes to a relay client is
// counted as the whole frame the relay gets, its 5-byte head included.
TEST_F(RelayPeerTest, ARelayHostOpensNoDiscoveryAndCountsWholeFrames) {
    connect(true);
    Network::Impl& m = net->internals();
    EXPECT_EQ(m.discoverySocket, -1);
    joinClient(5);
    const NetWriter w = scriptMessage(0);
    const uint32_t before = m.bytesSent;
    m.sendTo(relayPeerKey(5), w, kReliableChannel);
    EXPECT_EQ(m.bytesSent - before, 5 + w.size());
    Bytes expected = data(5, w.bytes());
    ASSERT_TRUE(until([&] { return contains(relay->received, expected); }));
}

// A relay client's messages go under the same per-second caps as a direct
// client's: the relay multiplexing many numbers over one peer buys none more.
TEST_F(RelayPeerTest, ARelayClientHasTheMessageCapsOfADirectOne) {
    connect(true);
    joinClient(5);
    const std::vector<Bytes> burst(kMaxPeerMessagesPerSecond + 100, data(5, scriptMessage(1).bytes()));
    sendThenFinish(burst);
    EXPECT_GT(rec.messages.size(), 0u);
    EXPECT_LE(rec.messages.size(), kMaxPeerMessagesPerSecond);
    EXPECT_GT(net->dropped.overBudget, 0u);
    EXPECT_EQ(net->state, NetState::Hosting);
}

// A relay that cannot be found, and one that goes away: a host hosts on without
// it, a client still joining ends offline with the relay's last word if it had one.
TEST_F(RelayPeerTest, ARelayMissingOrLostEndsAsEachSideNeeds) {
    for (const std::string host : {"", "relais.invalid"}) {
        EXPECT_FALSE(net->hostViaRelay(host, port, 8)) << host;
        EXPECT_EQ(net->lastError, "Relais introuvable : " + host);
        EXPECT_FALSE(net->joinViaRelay(host, port, "ABCD")) << host;
        EXPECT_EQ(net->lastError, "Relais introuvable : " + host);
        EXPECT_EQ(net->state, NetState::Offline);
        EXPECT_FALSE(net->usesRelay());
    }
    const struct {
        const char* what;
        bool hosting;
        std::string error;  // a RelayError before the loss, or none
        NetState state;
        std::string lastError;
    } cases[] = {
        {"host", true, "", NetState::Hosting, "Relais perdu : les joueurs ne peuvent plus rejoindre"},
        {"joining client", false, "", NetState::Offline, "Connexion impossible : relais perdu"},
        {"refused joining client", false, "refus", NetState::Offline, "refus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        relay.reset();
        relay = std::make_unique<TestServer>(port);
        connect(c.hosting);
        relay->send(withString(RelayKind::Hosted, "ABCD"));
        if (!c.error.empty()) {
            relay->send(withString(RelayKind::Error, c.error));
            ASSERT_TRUE(until([&] { return net->lastError == c.error; }));
        }
        relay->disconnect();
        ASSERT_TRUE(until([&] { return net->internals().relayPeer == 0; }));
        EXPECT_EQ(net->lastError, c.lastError);
        EXPECT_EQ(net->state, c.state);
        // Leaving forgets the relay game.
        net->leave();
        EXPECT_FALSE(net->usesRelay());
        EXPECT_TRUE(net->relayCode.empty());
    }
}

// Every relay kind, each cut at every byte and whole, to a relay host and a
// relay client: nothing but dropped frames, the host still hosting.
TEST_F(RelayPeerTest, EveryKindCutAtEveryByteIsHarmless) {
    const std::vector<Bytes> whole = {
        frame(RelayKind::Host, [](NetWriter& w) { w.writeU32(8); w.writeString("Jeu"); }),
        withString(RelayKind::Hosted, "ABCD"),
        withString(RelayKind::Join, "ABCD"),
        frame(RelayKind::Joined),
        Bytes{244, 1, 2, 3, 4, 5},
        data(7, helloMessage("Intrus")),
        withString(RelayKind::Error, "refus"),
        frame(RelayKind::Kick, [](NetWriter& w) { w.writeU32(7); }),
        frame(RelayKind::Left, [](NetWriter& w) { w.writeU32(7); }),
        Bytes{249, 0, 0, 0, 0}, Bytes{250}, Bytes{251, 9}, Bytes{252, 1, 1}, Bytes{253}, Bytes{254, 0}, Bytes{255, 255},
    };
    std::vector<Bytes> cuts;
    for (const Bytes& b : whole)
        for (size_t n = 1; n <= b.size(); ++n) cuts.emplace_back(b.begin(), b.begin() + static_cast<long>(n));
    for (const bool hosting : {true, false}) {
        SCOPED_TRACE(hosting ? "host" : "client");
        relay.reset();
        relay = std::make_unique<TestServer>(port);
        connect(hosting);
        sendThenFinish(cuts);
        if (hosting) {
            EXPECT_EQ(net->state, NetState::Hosting);
            EXPECT_EQ(net->relayCode, "ABCD");
            // Client 7's first Hello was a cut one: refused and kicked, its whole one not heard.
            EXPECT_EQ(net->players.size(), 1u);
            EXPECT_TRUE(rec.joined.empty());
            EXPECT_EQ(relayReceived(247), 1u);
            EXPECT_TRUE(contains(relay->received, frame(RelayKind::Kick, [](NetWriter& w) { w.writeU32(7); })));
        } else {
            EXPECT_EQ(net->state, NetState::Offline);
            // Only the whole RelayJoined counts: one Hello.
            EXPECT_EQ(relayReceived(static_cast<uint8_t>(MessageKind::Hello)), 1u);
            EXPECT_TRUE(net->relayCode.empty());
        }
        EXPECT_GT(net->dropped.malformed, 0u);
        net->leave();
        rec = {};
    }
}

TEST_F(RelayPeerTest, AHostTakesOnlyWhatTheRelayMaySayAndBoundsIt) {
    connect(true);
    std::string controlled = "AB\x01\x1b[2J";
    controlled += std::string(40, 'C');
    sendThenFinish({
        withString(RelayKind::Hosted, controlled),
        Bytes{245, 3, 0, 0, 0},                                           // RelayData of 5 bytes: no message
        frame(RelayKind::Left, [](NetWriter& w) { w.writeU32(12345); }),  // never seen
    });
    EXPECT_EQ(net->relayCode, "AB2J" + std::string(12, 'C'));
    EXPECT_EQ(net->state, NetState::Hosting);
    EXPECT_EQ(net->players.size(), 1u);
    EXPECT_TRUE(rec.left.empty());
    // A long error text comes through cut and cleaned.
    relay->send(withString(RelayKind::Error, std::string(1000, 'e') + "\x07"));
    ASSERT_TRUE(until([&] { return net->lastError != "fin"; }));
    EXPECT_EQ(net->lastError, std::string(256, 'e'));
    // One over the packet limit never arrives; the host hosts on.
    relay->send(withString(RelayKind::Error, std::string(1 << 20, 'x')));
    pumpUntil([this] { step(); }, [] { return false; }, 0.5);
    EXPECT_EQ(net->lastError, std::string(256, 'e'));
    EXPECT_EQ(net->state, NetState::Hosting);
}

TEST_F(RelayPeerTest, AFloodOfClientNumbersIsBoundedAndTheRealClientStillJoinsAfterIt) {
    connect(true);
    std::vector<Bytes> flood;
    for (uint32_t n = 100; n < 10100; ++n) flood.push_back(data(n, message(MessageKind::Destroy).bytes()));
    sendThenFinish(flood);
    EXPECT_EQ(net->players.size(), 1u);
    EXPECT_GT(net->dropped.malformed + net->dropped.unaccepted, 0u);
    // Past the Hello time-out the numbers held are kicked through the relay,
    // a bounded few, and a client the relay names next is welcomed.
    net->update(11.0f);
    ASSERT_TRUE(until([&] { return relayReceived(247) > 0; }));
    EXPECT_LE(relayReceived(247), 256u);
    relay->send(data(5, helloMessage("Ami")));
    ASSERT_TRUE(until([&] { return net->players.size() == 2; }));
    EXPECT_EQ(net->players[1].name, "Ami");
}

TEST_F(RelayPeerTest, AClientHonoursOnlyJoinedAndErrorFromTheRelay) {
    connect(false);
    sendThenFinish({frame(RelayKind::Joined), frame(RelayKind::Joined), withString(RelayKind::Hosted, "ZZZZ"),
                    data(2, helloMessage("x")), frame(RelayKind::Left, [](NetWriter& w) { w.writeU32(2); })});
    EXPECT_EQ(relayReceived(static_cast<uint8_t>(MessageKind::Hello)), 1u);
    EXPECT_TRUE(net->relayCode.empty());
    EXPECT_EQ(net->state, NetState::Offline);
    EXPECT_EQ(rec.disconnected, 0);
}

}  // namespace
}  // namespace zv::test

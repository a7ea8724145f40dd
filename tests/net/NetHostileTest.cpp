// What a hostile peer can make this side do: nothing but have its messages
// counted and dropped, while a well-behaved client stays and keeps hearing.
#include <chrono>
#include <string>
#include <thread>

#include "NetFixture.h"

namespace zv::test {
namespace {

// One well-formed message of every kind.
std::vector<Bytes> everyKind() {
    std::vector<Bytes> out;
    NetWriter w = message(MessageKind::Hello);
    w.writeU32(PROTOCOL_VERSION);
    w.writeString("Nom");
    out.push_back(w.bytes());
    w = message(MessageKind::Welcome);
    w.writeU32(3);
    w.writeString("scenes/a.zvscene");
    w.writeU32(0);
    w.writeU32(0);
    out.push_back(w.bytes());
    w = message(MessageKind::Refused);
    w.writeString("non");
    out.push_back(w.bytes());
    w = message(MessageKind::PlayerList);
    w.writeU32(1);
    w.writeU32(1);
    w.writeString("Hôte");
    w.writeU32(0);
    out.push_back(w.bytes());
    w = message(MessageKind::Spawn);
    w.writeU64(9);
    w.writeU32(2);
    w.writeString("prefabs/p.zvprefab");
    w.writeVec3({1, 2, 3});
    w.writeQuat(Quat{});
    w.writeString("{}");
    out.push_back(w.bytes());
    w = message(MessageKind::Destroy);
    w.writeU64(9);
    out.push_back(w.bytes());
    w = message(MessageKind::Snapshot);
    w.writeVarint(1);
    // 300 takes two varint bytes, so one of the cuts falls inside the number itself.
    w.writeVarint(300);
    w.writePosition({1, 2, 3});
    w.writePackedQuat(Quat{});
    out.push_back(w.bytes());
    w = message(MessageKind::SetVar);
    w.writeU64(9);
    w.writeString("pv");
    w.writeString("3");
    out.push_back(w.bytes());
    out.push_back(scriptMessage("coupé", 2, 0, "[1,2]").bytes());
    w = message(MessageKind::LoadScene);
    w.writeString("scenes/a.zvscene");
    out.push_back(w.bytes());
    w = message(MessageKind::Correction);
    w.writeVarint(9);
    w.writePosition({1, 2, 3});
    out.push_back(w.bytes());
    return out;
}

// Matches do not overlap, since the search resumes after the one found. part must not be empty, or
// the search would not move on.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Valid JSON, arrays within arrays, at two bytes a level: nested(3) is [[[]]].
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A host with one well-behaved client already in as id 2, so the next peer to join gets 3. good
// points to a peer that peers owns.
class HostileClient : public HostedGame {
protected:
    void SetUp() override {
        HostedGame::SetUp();
        good = &connect();
        ASSERT_EQ(join(*good, "Sage"), 2u);
    }
    // The good client still hears the game: a message from the hostile side reaches it.
    void goodClientStillHears(TestPeer& from, const std::string& name) {
        // Target 0 means everyone, so good gets it by way of the host. The sender must be welcomed
        // and have budget left, and the name must be new, or a message received earlier would pass
        // for this one.
        from.send(scriptMessage(name, 0, 0, "1"));
        EXPECT_TRUE(until([&] {
            for (const Bytes& b : good->ofKind(MessageKind::ScriptMessage))
                if (readScriptMessage(b).name == name) return true;
            return false;
        })) << name;
        EXPECT_FALSE(good->disconnected);
        EXPECT_EQ(host->state, NetState::Hosting);
    }
    TestPeer* good = nullptr;
};

TEST_F(HostileClient, MessagesCutAtEveryByteAreDropped) {
    TestPeer& bad = connect();
    ASSERT_EQ(join(bad, "Coupeur"), 3u);
    const uint32_t before = host->dropped.malformed;
    // The cuts run from the kind byte alone to one byte short of the whole, so neither an empty
    // nor a complete message is sent.
    for (const Bytes& whole : everyKind())
        for (size_t n = 1; n < whole.size(); ++n) bad.send(Bytes(whole.begin(), whole.begin() + long(n)));
    ASSERT_TRUE(marker(bad));
    EXPECT_EQ(messagesNamed("coupé"), 0u) << "no cut script message reaches the scripts";
    EXPECT_GT(host->dropped.malformed, before);
    EXPECT_EQ(hostPlayerNames(), (std::vector<std::string>{"Joueur", "Sage", "Coupeur"}));
    goodClientStillHears(bad, "après coupe");
}

TEST_F(HostileClient, APeerNotYetWelcomedGetsOneHelloAndNothingElse) {
    TestPeer& early = connect();
    // These go out before the Hello on the same ordered channel, so the host meets them while the
    // peer has no id yet.
    for (const Bytes& whole : everyKind())
        if (whole[0] != static_cast<uint8_t>(MessageKind::Hello)) early.send(whole);
    early.send(scriptMessage("trop tôt", 0, 0, "1"));
    EXPECT_EQ(join(early, "Pressé"), 3u);
    EXPECT_EQ(messagesNamed("coupé") + messagesNamed("trop tôt"), 0u);
    // Eleven messages came before the Hello: ten from everyKind, and "trop tôt". Six are counted
    // here and the other five are not counted as unaccepted.
    EXPECT_EQ(host->dropped.unaccepted, 6u) << "the kinds a client may send; the host's own kinds are ignored from anyone";
    for (const Bytes& b : good->ofKind(MessageKind::ScriptMessage))
        EXPECT_NE(readScriptMessage(b).name, "trop tôt") << "nothing was passed on";

    // Not join(): the first Welcome is still among the received messages, so it would return
    // without waiting. The marker does the waiting.
    early.hello("Renommé");
    ASSERT_TRUE(marker(early));
    EXPECT_EQ(hostPlayerNames(), (std::vector<std::string>{"Joueur", "Sage", "Pressé"})) << "a second Hello is ignored";
    EXPECT_EQ(events.joined.size(), 2u);
    goodClientStillHears(early, "après accueil");
}

TEST_F(HostileClient, ASilentPeerIsLetGoAfterThreeSeconds) {
    TestPeer& silent = connect();
    // Network time is moved by hand. 2 s and 20 frames make about 2.33 s, under the limit, and the
    // frames let a disconnection sent too early arrive. One second more makes about 3.33 s, past
    // it.
    step(2.0f);
    for (int i = 0; i < 20; ++i) step();
    EXPECT_FALSE(silent.disconnected);
    step(1.0f);
    EXPECT_TRUE(until([&] { return silent.disconnected; }));
    EXPECT_FALSE(good->disconnected);
}

TEST_F(HostileClient, NamesAreCutCleanedAndNeverEmpty) {
    std::string name = "\x01\x1b[31m";
    // Lone lead bytes, whole characters and newlines take turns, and only the é survive. With the
    // printable [31m left from the escape sequence, 4 bytes and 14 times 2 make the limit of 32.
    for (int i = 0; i < 1000; ++i) name += i % 3 == 0 ? "\xC3" : i % 3 == 1 ? "é" : "\n";
    // Nothing of the second name survives cleaning, so the host makes one from the id, 3.
    const struct {
        std::string sent, shown;
    } cases[] = {
        {name, "[31m" + [] { std::string s; for (int i = 0; i < 14; ++i) s += "é"; return s; }()},
        {"\x07\x7f\xff", "Joueur 3"},
        {std::string(1000, 'a'), std::string(32, 'a')},
    };
    for (const auto& c : cases) {
        TestPeer& p = connect();
        const uint32_t id = join(p, c.sent);
        ASSERT_EQ(id, 3u);
        EXPECT_EQ(host->players.back().name, c.shown);
        EXPECT_LE(host->players.back().name.size(), 32u);
        p.disconnect();
        // The next case expects id 3 again, which is free only once this peer has gone and the
        // host and Sage remain.
        ASSERT_TRUE(until([&] { return host->players.size() == 2; }));
    }
}

TEST_F(HostileClient, ScriptPayloadsTooBigOrTooDeepNeverReachTheScripts) {
    TestPeer& bad = connect();
    ASSERT_EQ(join(bad, "Profond"), 3u);
    // 100000 levels are 200000 bytes and 30000 are 60000, but 65 are only 130: that one fails by
    // depth alone, since the 64 levels sent below pass.
    bad.send(scriptMessage("profond", 0, 0, nested(100000)));
    bad.send(scriptMessage("profond", 0, 0, nested(30000)));
    bad.send(scriptMessage("profond", 0, 0, nested(65)));
    std::string big(70000, 'x');
    // The quotes make it a well-formed JSON string of 70000 bytes, so its size is what keeps it
    // out.
    big.front() = big.back() = '"';
    bad.send(scriptMessage("gros", 0, 0, big));
    bad.send(scriptMessage("permis", 0, 0, nested(64)));
    bad.send(scriptMessage("invalide", 0, 0, "{pas du json"));
    ASSERT_TRUE(marker(bad));
    EXPECT_EQ(messagesNamed("profond") + messagesNamed("gros"), 0u);
    EXPECT_EQ(messagesNamed("permis"), 1u);
    ASSERT_EQ(messagesNamed("invalide"), 1u);
    for (const auto& [n, value, sender] : events.messages)
        if (n == "invalide") {
            EXPECT_TRUE(value.is_null()) << "a text that does not parse is no value";
        }
    goodClientStillHears(bad, "après profond");
}

TEST_F(HostileClient, AMebibytePacketIsRefusedAndTheGameGoesOn) {
    TestPeer& bad = connect();
    ASSERT_EQ(join(bad, "Lourd"), 3u);
    // The bulk is in the name: a payload that big would be dropped as JSON anyway.
    bad.send(scriptMessage(std::string(1 << 20, 'n'), 0, 1, "1"));
    TestPeer& other = connect();
    EXPECT_EQ(join(other, "Suivant"), 4u) << "the host keeps serving";
    // Refused, it never comes however long one waits; two seconds carry it on loopback.
    EXPECT_FALSE(until([&] { return messagesNamed(std::string(1 << 20, 'n')) > 0; }, 2.0));
    EXPECT_EQ(host->dropped.oversized, 1u) << "ENet drops it unseen: the host counts it";
    goodClientStillHears(other, "après lourd");
}

TEST_F(HostileClient, AFloodBeyondTheBudgetIsDropped) {
    TestPeer& bad = connect();
    ASSERT_EQ(join(bad, "Bavard"), 3u);
    // Sent within one second of network time: the host's clock only moves with update.
    for (int i = 0; i < 1000; ++i) bad.send(scriptMessage("flot", 0, 1, "1"));
    // A message ends up either raised or counted as over budget, so a sum of 1000 tells that the
    // host has met them all. update(0) reads the network with the clock still, so the budget does
    // not refill meanwhile; step() would add a sixtieth of a second each time.
    for (int i = 0; i < 200 && messagesNamed("flot") + host->dropped.overBudget < 1000; ++i) {
        host->update(0.0f);
        bad.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(messagesNamed("flot") + host->dropped.overBudget, 1000u);
    EXPECT_LE(messagesNamed("flot"), 600u);
    // A second of network time refills the budget, which the next message needs to get through.
    step(1.0f);
    goodClientStillHears(bad, "après flot");
}

// A script message to everyone costs the host one send per player: a client's
// share of those is far below its general budget, said once.
TEST_F(HostileClient, AScriptMessageFanOutIsCutToItsOwnBudget) {
    TestPeer& bad = connect();
    ASSERT_EQ(join(bad, "Diffuseur"), 3u);
    for (int i = 0; i < 600; ++i) bad.send(scriptMessage("diffusé", 0, 0, "1"));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 400 && messagesNamed("diffusé") + host->dropped.overBudget < 600; ++i) {
        host->update(0.0f);
        bad.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(messagesNamed("diffusé") + host->dropped.overBudget, 600u);
    // The clock stands still here too, so the count is exact: 120 of the 600 pass and 480 are
    // dropped, with a single line in the log for them.
    EXPECT_EQ(messagesNamed("diffusé"), 120u);
    EXPECT_EQ(occurrences(said, "messages de script par seconde"), 1u) << said;
    // good was not serviced in the loop above. A condition that never holds makes this half a
    // second of plain steps, in which the forwarded messages arrive.
    until([&] { return false; }, 0.5);
    size_t forwarded = 0;
    for (const Bytes& b : good->ofKind(MessageKind::ScriptMessage)) forwarded += readScriptMessage(b).name == "diffusé";
    EXPECT_EQ(forwarded, 120u);
    step(1.0f);
    goodClientStillHears(bad, "après diffusion");
}

// One remote address holds a few slots at most; this machine's own address is not held to it.
TEST_F(HostileClient, OneAddressHoldsAtMostItsShareOfSlots) {
    std::vector<std::unique_ptr<TestPeer>> same;
    for (int i = 0; i < 4; ++i) {
        same.push_back(std::make_unique<TestPeer>(port, PROTOCOL_VERSION, "127.0.0.2"));
        TestPeer& p = *same.back();
        ASSERT_TRUE(pumpUntil([&] { step(); p.service(); }, [&] { return p.connected; })) << i;
    }
    TestPeer extra(port, PROTOCOL_VERSION, "127.0.0.2");
    EXPECT_TRUE(pumpUntil([&] { step(); for (auto& p : same) p->service(); extra.service(); },
                          [&] { return extra.disconnected; }))
        << "a fifth slot for one address";
    for (auto& p : same) EXPECT_FALSE(p->disconnected);
    TestPeer& local = connect();
    // None of the four sent a Hello, so they hold slots but no id, and 3 is still free.
    EXPECT_EQ(join(local, "Local"), 3u);
}

// The client's side: a hostile host.
class HostileHost : public ::testing::Test {
protected:
    // The Network is the client here, and the test server sends it raw messages. The wait ends at
    // the client's Hello with no welcome sent: each test sends its own.
    void SetUp() override {
        for (int i = 0; i < 20 && !(server && server->open()); ++i) {
            port = freeUdpPort();
            server = std::make_unique<TestServer>(port);
        }
        ASSERT_TRUE(server && server->open());
        client = std::make_unique<Network>(recordingContext(events));
        ASSERT_TRUE(client->join("127.0.0.1", port));
        ASSERT_TRUE(until([&] { return !server->received.empty(); })) << "the client's Hello";
        EXPECT_EQ(server->received[0][0], static_cast<uint8_t>(MessageKind::Hello));
    }
    void step() {
        client->update(1.0f / 60.0f);
        server->service();
    }
    bool until(const std::function<bool()>& done) { return pumpUntil([this] { step(); }, done); }
    // A player list after the message under test: once it is applied, so is what came before.
    bool sync(const std::string& name) {
        // name must differ from the one in the list before, or the wait would end on that older
        // list.
        NetWriter w = message(MessageKind::PlayerList);
        w.writeU32(1);
        w.writeU32(1);
        w.writeString(name);
        w.writeU32(0);
        server->send(w);
        return until([&] { return !client->players.empty() && client->players[0].name == name; });
    }
    // A Welcome giving id 2: the scene, the record count, each record behind its length, then a
    // count of zero variables. Records go in unchecked, so any bytes can stand in a spawn's place.
    NetWriter welcome(const std::string& scene, const std::vector<Bytes>& records, uint32_t claimedLength = 0) {
        NetWriter w = message(MessageKind::Welcome);
        w.writeU32(2);
        w.writeString(scene);
        w.writeU32(static_cast<uint32_t>(records.size()));
        for (const Bytes& r : records) {
            w.writeU32(claimedLength ? claimedLength : static_cast<uint32_t>(r.size()));
            w.writeBytes(r.data(), r.size());
        }
        w.writeU32(0);
        return w;
    }

    Recorded events;
    uint16_t port = 0;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<Network> client;
};

TEST_F(HostileHost, ScenesOutsideTheGameAreNotOpened) {
    server->send(welcome("/etc/passwd", {}));
    ASSERT_TRUE(sync("un"));
    EXPECT_EQ(client->state, NetState::Connected);
    // A climb out of the folder, a script, a drive letter, and last a good path, which shows that
    // scene changes still work. The context accepts any asset, so the path itself is what gets the
    // first three refused.
    for (const char* scene : {"../x.zvscene", "scripts/a.lua", "C:/x.zvscene", "scenes/ok.zvscene"}) {
        NetWriter w = message(MessageKind::LoadScene);
        w.writeString(scene);
        server->send(w);
    }
    ASSERT_TRUE(sync("deux"));
    EXPECT_EQ(events.scenes, std::vector<std::string>{"scenes/ok.zvscene"});
}

TEST_F(HostileHost, WelcomeRecordsLongerThanThePacketOrNotSpawnsAreDropped) {
    NetWriter refused = message(MessageKind::Refused);
    refused.writeString("piège");
    NetWriter inner = welcome("scenes/b.zvscene", {});
    NetWriter w = welcome("", {refused.bytes(), inner.bytes()});
    // The variable count's place holds a last record claiming a gigabyte.
    w.bytes().resize(w.size() - 4);
    w.writeU32(1u << 30);
    // Two bytes follow where 1073741824 are claimed, so a reader that believed the length would
    // run far past the packet.
    w.writeBytes(reinterpret_cast<const uint8_t*>("\x05\x01"), 2);
    // The spawn count says three records.
    w.bytes()[1 + 4 + 4] = 3;
    server->send(w);
    ASSERT_TRUE(sync("après"));
    EXPECT_EQ(client->state, NetState::Connected) << "an embedded Refused does not end the game";
    EXPECT_EQ(client->localId, 2u);
    EXPECT_EQ(events.scenes, std::vector<std::string>{""}) << "no embedded Welcome was acted on";
    // One for the embedded Refused, one for the embedded Welcome, one for the record longer than
    // the packet.
    EXPECT_EQ(client->dropped.malformed, 3u);

    server->send(welcome("scenes/c.zvscene", {}));
    ASSERT_TRUE(sync("encore"));
    EXPECT_EQ(events.scenes, std::vector<std::string>{""}) << "a second welcome is not acted on";
}

TEST_F(HostileHost, PlayerListsStopAtSixtyFourAndARefusalIsCleaned) {
    server->send(welcome("", {}));
    NetWriter w = message(MessageKind::PlayerList);
    // All 1000 entries are really in the packet, so the list stops at 64 because of a cap and not
    // for lack of data.
    w.writeU32(1000);
    for (uint32_t i = 0; i < 1000; ++i) {
        w.writeU32(i + 1);
        w.writeString("j\n" + std::to_string(i));
        w.writeU32(0);
    }
    server->send(w);
    ASSERT_TRUE(until([&] { return client->players.size() == 64; }));
    EXPECT_EQ(client->players[1].name, "j1");
    NetWriter refused = message(MessageKind::Refused);
    refused.writeString("\x1b[2J" + std::string(1000, 'r'));
    server->send(refused);
    ASSERT_TRUE(until([&] { return client->state == NetState::Offline; }));
    // The escape byte goes and the rest is cut to 256 bytes: 3 for [2J and 253 of the 1000 r.
    EXPECT_EQ(client->lastError, "[2J" + std::string(253, 'r'));
}

}  // namespace
}  // namespace zv::test

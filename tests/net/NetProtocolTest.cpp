// Host and clients as the protocol has them: who is accepted under which id,
// what the player lists say, and where script messages go.
#include <chrono>
#include <thread>

#include "NetFixture.h"

namespace zv::test {
namespace {

// Plays a host against test peers, then real Network clients against a host or a bare server, and
// checks what each side receives and raises. Nothing arrives at once, so every expected effect is
// first waited for by pumping updates, and a missing effect is trusted only after a later message
// is known to have been handled. HostedGame tests get their host from the fixture and their ids
// from join(), while NetConnections tests build their own Network objects and pump them by hand.
TEST_F(HostedGame, HelloIsAcceptedUnderTheSmallestFreeIdOrRefusedWithItsReason) {
    // Sent as an older build would: another protocol constant.
    TestPeer& older = connect();
    older.hello("Ancien", 0x5A560001);
    ASSERT_TRUE(until([&] { return older.countOf(MessageKind::Refused) > 0; }));
    EXPECT_EQ(refusal(older), "Version d'Zorvan différente");
    EXPECT_TRUE(until([&] { return older.disconnected; })) << "a refused peer is let go";
    EXPECT_TRUE(events.joined.empty());

    TestPeer& a = connect();
    TestPeer& b = connect();
    TestPeer& c = connect();
    // The host is player 1, so clients start at 2. The refused peer took no id, or Alice would get
    // 3.
    EXPECT_EQ(join(a, "Alice"), 2u);
    EXPECT_EQ(join(b, ""), 3u);
    EXPECT_EQ(join(c, "Carla"), 4u);
    EXPECT_EQ(hostPlayerNames(), (std::vector<std::string>{"Joueur", "Alice", "Joueur 3", "Carla"}));
    // The newest list can still be on its way when join() returns, and earlier ones may name fewer
    // players, so the wait is for a last list of four.
    ASSERT_TRUE(until([&] {
        const auto lists = c.ofKind(MessageKind::PlayerList);
        return !lists.empty() && playerListNames(lists.back()).size() == 4;
    }));
    EXPECT_EQ(playerListNames(c.ofKind(MessageKind::PlayerList).back()),
              (std::vector<std::string>{"Joueur", "Alice", "Joueur 3", "Carla"}))
        << "an empty name is the default one in every list";

    a.disconnect();
    // The id is free only once the host has noticed the departure; a client joining sooner could
    // be given 5, as 3 and 4 are still taken.
    ASSERT_TRUE(until([&] { return !events.left.empty(); }));
    EXPECT_EQ(events.left, std::vector<uint32_t>{2});
    TestPeer& d = connect();
    EXPECT_EQ(join(d, "Dora"), 2u) << "the id of a player who left is given again";
}

TEST_F(HostedGame, AFullGameRefusesTheNextClient) {
    // The limit counts the host itself: 2 leaves one place, which "Un" takes.
    startHost(2);
    TestPeer& first = connect();
    EXPECT_EQ(join(first, "Un"), 2u);
    TestPeer& second = connect();
    // A refused join yields 0, which is no player's id.
    EXPECT_EQ(join(second, "Deux"), 0u);
    EXPECT_EQ(refusal(second), "Partie complète");
    EXPECT_EQ(host->players.size(), 2u);
}

TEST_F(HostedGame, ScriptMessagesCarryTheRealSenderAndGoWhereTheyAreAddressed) {
    TestPeer& a = connect();
    TestPeer& b = connect();
    TestPeer& c = connect();
    ASSERT_EQ(join(a, "A"), 2u);
    ASSERT_EQ(join(b, "B"), 3u);
    ASSERT_EQ(join(c, "C"), 4u);

    // The arguments are name, claimed sender, target and JSON value. Sender 7 is a false claim;
    // target 0 means everyone else, 1 the host, 3 peer B, and 9 nobody in this game.
    a.send(scriptMessage("tous", 7, 0, "{\"x\":1}"));
    a.send(scriptMessage("hote", 7, 1, "2"));
    a.send(scriptMessage("pour3", 7, 3, "3"));
    a.send(scriptMessage("personne", 7, 9, "4"));
    // The marker leaves the same peer after the four messages, so once the host has it, the one
    // for player 9 has been dealt with too.
    ASSERT_TRUE(marker(a));
    ASSERT_TRUE(until([&] { return b.countOf(MessageKind::ScriptMessage) >= 2; }));
    ASSERT_TRUE(until([&] { return c.countOf(MessageKind::ScriptMessage) >= 1; }));

    std::vector<std::string> atHost;
    for (const auto& [name, value, sender] : events.messages) {
        atHost.push_back(name);
        EXPECT_EQ(sender, 2u) << name << ": the sender the host knows, not the one claimed";
    }
    // "pour3" passes through the host without being raised there, and "personne" is raised
    // nowhere.
    EXPECT_EQ(atHost, (std::vector<std::string>{"tous", "hote", "repère"}));
    EXPECT_EQ(std::get<1>(events.messages[0]), nlohmann::json({{"x", 1}}));

    const std::vector<Bytes> toB = b.ofKind(MessageKind::ScriptMessage);
    ASSERT_EQ(toB.size(), 2u);
    EXPECT_EQ(readScriptMessage(toB[0]).name, "tous");
    EXPECT_EQ(readScriptMessage(toB[0]).sender, 2u);
    EXPECT_EQ(readScriptMessage(toB[1]).name, "pour3");
    EXPECT_EQ(readScriptMessage(toB[1]).sender, 2u);
    const std::vector<Bytes> toC = c.ofKind(MessageKind::ScriptMessage);
    ASSERT_EQ(toC.size(), 1u);
    EXPECT_EQ(readScriptMessage(toC[0]).name, "tous");
    EXPECT_EQ(a.countOf(MessageKind::ScriptMessage), 0u) << "never back to the sender";
}

TEST_F(HostedGame, KindsOnlyAHostSendsChangeNothingOnTheHost) {
    TestPeer& a = connect();
    ASSERT_EQ(join(a, "A"), 2u);
    NetWriter refused = message(MessageKind::Refused);
    refused.writeString("Partie complète");
    a.send(refused);
    NetWriter correction = message(MessageKind::Correction);
    correction.writeVarint(1);
    correction.writePosition({1, 2, 3});
    a.send(correction);
    // Id 5 and another scene differ from what the host has, so obeying this welcome would show in
    // localId or in the recorded scenes.
    NetWriter welcome = message(MessageKind::Welcome);
    welcome.writeU32(5);
    welcome.writeString("scenes/autre.zvscene");
    welcome.writeU32(0);
    welcome.writeU32(0);
    a.send(welcome);
    ASSERT_TRUE(marker(a));
    EXPECT_EQ(host->state, NetState::Hosting);
    EXPECT_EQ(host->localId, 1u);
    EXPECT_EQ(host->players.size(), 2u);
    EXPECT_TRUE(host->lastError.empty());
    EXPECT_TRUE(events.scenes.empty());
}

// The client's side of a join, against the real host.
TEST_F(HostedGame, AClientIsWelcomedListedAndToldWhenTheHostGoes) {
    // The client records apart from the host, so that each side's events can be checked alone.
    Recorded clientEvents;
    Network client(recordingContext(clientEvents));
    client.playerName = "Invité";
    ASSERT_TRUE(client.join("127.0.0.1", port));
    // A true result from join() means only that the attempt has begun; the state moves on during
    // later updates.
    EXPECT_EQ(client.state, NetState::Connecting);
    const auto both = [&] {
        step();
        client.update(1.0f / 60.0f);
    };
    // Being connected is not enough: the wait also covers the player list, which must name both
    // host and client.
    ASSERT_TRUE(pumpUntil(both, [&] { return client.state == NetState::Connected && client.players.size() == 2; }));
    EXPECT_EQ(client.localId, 2u);
    EXPECT_EQ(clientEvents.scenes, std::vector<std::string>{"scenes/arene.zvscene"});
    EXPECT_EQ(hostPlayerNames(), (std::vector<std::string>{"Joueur", "Invité"}));
    EXPECT_EQ(events.joined, (std::vector<std::pair<uint32_t, std::string>>{{2, "Invité"}}));

    host->leave();
    // Only the client is updated from here on, so the host's departure must reach it without
    // another step of the host.
    ASSERT_TRUE(pumpUntil([&] { client.update(1.0f / 60.0f); }, [&] { return client.state == NetState::Offline; }));
    EXPECT_EQ(client.lastError, "Déconnecté de l'hôte");
    EXPECT_EQ(clientEvents.disconnected, 1);
}

TEST(NetConnections, AJoinToAClosedPortEndsWithoutADisconnectEvent) {
    Recorded events;
    Network client(recordingContext(events));
    const uint16_t port = freeUdpPort();
    // Nobody listens on this port, yet join() succeeds: the failure can only be found out later,
    // in update().
    ASSERT_TRUE(client.join("127.0.0.1", port));
    // ENet gives up on its own time-out (several seconds).
    ASSERT_TRUE(pumpUntil([&] { client.update(1.0f / 60.0f); }, [&] { return client.state == NetState::Offline; },
                          60.0));
    // Said as a failed join, after the join's own time limit rather than ENet's.
    EXPECT_TRUE(client.lastError.starts_with("Connexion impossible : ")) << client.lastError;
    EXPECT_TRUE(client.joinFailed);
    // The client never got as far as being connected, so there is no disconnection to report,
    // unlike when a host leaves.
    EXPECT_EQ(events.disconnected, 0);
}

TEST(NetConnections, FailuresSayWhy) {
    Recorded events;
    Network a(recordingContext(events)), b(recordingContext(events));
    uint16_t port = 0;
    // Another process may take a free port before it is opened, hence the retries. The loop stops
    // at the first success, so port keeps the number that a really holds.
    for (int i = 0; i < 20 && a.state != NetState::Hosting; ++i) a.host(port = freeUdpPort(), 0);
    ASSERT_EQ(a.state, NetState::Hosting);
    // Even with a limit of 0 the host is listed as a player.
    EXPECT_EQ(a.players.size(), 1u);
    EXPECT_FALSE(b.host(port, 8));
    EXPECT_EQ(b.lastError, "Impossible d'ouvrir le port " + std::to_string(port) + " (déjà utilisé ?)");
    EXPECT_EQ(b.state, NetState::Offline);
    // The final dot makes the name absolute, so the resolver adds no local search domain that
    // might make it resolve.
    EXPECT_FALSE(b.join("nom.invalide.", 1234));
    EXPECT_EQ(b.lastError, "Adresse inconnue : nom.invalide.");
    EXPECT_EQ(b.state, NetState::Offline);
}

// The host's scene restarts a client's scripts, which start at the next
// frame; a script message that came in with the welcome reaches them then,
// not the scripts the scene replaced, nor nobody.
TEST(NetConnections, AMessageThatCameWithTheHostsSceneReachesItsScripts) {
    Recorded events;
    // As the script system: the scripts of a scene just opened hear nothing before they start.
    bool started = true;
    NetworkContext c = recordingContext(events);
    c.enterHostScene = [&](const std::string& scene) {
        events.scenes.push_back(scene);
        started = false;
    };
    // The capture copies the recording callback before this assignment replaces it; calling
    // c.raiseNetMessage from inside would call this lambda again.
    c.raiseNetMessage = [&, record = c.raiseNetMessage](const std::string& name, const nlohmann::json& value,
                                                        uint32_t sender) {
        if (started) record(name, value, sender);
    };
    std::unique_ptr<TestServer> server;
    uint16_t port = 0;
    for (int attempt = 0; attempt < 20 && !server; ++attempt) {
        server = std::make_unique<TestServer>(port = freeUdpPort());
        // A server that failed to open is dropped, which keeps the loop trying with another port.
        if (!server->open()) server.reset();
    }
    ASSERT_TRUE(server);
    Network client(std::move(c));
    ASSERT_TRUE(client.join("127.0.0.1", port));
    // The server can answer only once the client has reached it, so its first message is awaited
    // before the welcome is sent.
    ASSERT_TRUE(pumpUntil([&] { client.update(0.0f); server->service(); }, [&] { return !server->received.empty(); }));

    NetWriter welcome = message(MessageKind::Welcome);
    welcome.writeU32(2);
    welcome.writeString("scenes/arene.zvscene");
    welcome.writeU32(0);
    welcome.writeU32(0);
    server->send(welcome);
    // Target 2 is the id given by the welcome just before it, and sender 1 is the host.
    server->send(scriptMessage("bienvenue", 1, 2, "7"));
    // Both wait on the socket, so that one update reads them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Frame by frame: the scripts run, then the network.
    const auto frame = [&] {
        // Opening the scene inside update() clears started, and only the next frame sets it again.
        // A message raised in the same update as the welcome would be lost here, so it has to be
        // held for one frame.
        started = true;
        client.update(1.0f / 60.0f);
        server->service();
    };
    ASSERT_TRUE(pumpUntil(frame, [&] { return !events.messages.empty(); }, 2.0));
    EXPECT_EQ(events.scenes, std::vector<std::string>{"scenes/arene.zvscene"});
    EXPECT_EQ(events.messages[0], std::make_tuple(std::string("bienvenue"), nlohmann::json(7), 1u));
    EXPECT_EQ(events.messages.size(), 1u);
}

}  // namespace
}  // namespace zv::test

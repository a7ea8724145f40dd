// The dedicated server and real host and client processes on 127.0.0.1.
// Every process has its own copy of the executable (its own log), a frame
// limit and a wall-clock limit after which it is killed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

#include "NetProcess.h"

namespace zv::testing {
namespace {

// Tests start processes in two ways: run() comes back with the exit code and the whole log, while
// start() leaves the process running, so that a host and its clients overlap. Because the
// processes share no clock, a test waits for a line in one log before it relies on that state from
// another process.
class NetRun : public NetProcesses {
protected:
    // The argument is pasted into the file as it stands, so it must be a complete JSON value: "{}"
    // gives {"name": "Réseau", "multiplayer": {}}. Each call writes the same path, so a test has
    // one such project at a time.
    fs::path project(const std::string& multiplayer) {
        const fs::path folder = m_dir / "jeu";
        EXPECT_TRUE(zv::writeTextFile(folder / "assets" / "project.zvproject",
                                      R"({"name": "Réseau", "multiplayer": )" + multiplayer + "}"));
        return folder;
    }
    // A game whose one script logs the network's events and every change of state.
    fs::path scriptedGame() {
        const fs::path folder = m_dir / "scripte";
        const fs::path assets = folder / "assets";
        // As last starts at nil, the first update logs the current status, whatever it is.
        // Afterwards a line appears only when the status differs from the one before, so a long
        // run does not flood the log.
        EXPECT_TRUE(zv::writeTextFile(assets / "scripts" / "reseau.lua", R"LUA(
local last = nil
function update(self)
  local status = zv.net_status()
  if status ~= last then
    last = status
    zv.log('état', status)
  end
end
function on_player_joined(self, id, name) zv.log('arrivé', id, name) end
function on_player_left(self, id) zv.log('parti', id) end
function on_disconnected(self) zv.log('déconnecté') end
)LUA"));
        // The script runs only as a component of an entity in a loaded scene, hence this
        // one-entity scene, which the project below names as its start scene.
        EXPECT_TRUE(zv::writeTextFile(assets / "scenes" / "salle.zvscene", R"({"format": "zorvan-scene", "version": 1,
            "entities": [{"name": "Veilleur", "uid": 1, "parent": 0, "components": {
              "Transform": {}, "Script": {"path": "scripts/reseau.lua"}}}]})"));
        EXPECT_TRUE(zv::writeTextFile(assets / "project.zvproject",
                                      R"({"name": "Scripté", "startScene": "scenes/salle.zvscene"})"));
        return folder;
    }
};

TEST_F(NetRun, ADedicatedServerOpensItsPortOrSaysWhyNot) {
    const uint16_t port = freePort();
    const std::string p = std::to_string(port);
    // The frame limit ends the server by itself, so the "hors ligne" line checked below belongs to
    // an ordinary exit.
    const RunResult r = run({"--headless", "--server", "--port", p, "--frames", "120"});
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "info  Réseau : partie ouverte sur le port " + p + " (8 joueurs au plus)")) << r.log;
    EXPECT_TRUE(contains(r.log, "Serveur dédié : en ligne")) << r.log;
    EXPECT_TRUE(contains(r.log, "Réseau : hors ligne")) << r.log;

    // The port held by another: the server says so and fails.
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Zeroed, the address is INADDR_ANY: the port is taken on all interfaces. The socket is a
    // datagram one because ENet runs over UDP; a TCP socket on the same number would not stand in
    // the server's way.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // This also needs the first server to have given the port back, which holds since run() has
    // returned.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The socket has to stay open until this run is over; closed any earlier, it would let the
    // server start normally.
    const RunResult busy = run({"--headless", "--server", "--port", p, "--frames", "120"});
    ::close(s);
    EXPECT_NE(busy.exitCode, 0);
    EXPECT_TRUE(contains(busy.log, "Serveur dédié : Impossible d'ouvrir le port " + p + " (déjà utilisé ?)")) << busy.log;
    EXPECT_TRUE(contains(busy.log, "ERREUR Réseau : Impossible d'ouvrir le port " + p)) << busy.log;
    EXPECT_FALSE(contains(busy.log, "Réseau : hors ligne")) << "leaving without a connection says nothing";
}

TEST_F(NetRun, TheProjectsLimitsAreThoseTheServerOpensWith) {
    const uint16_t port = freePort();
    const struct {
        std::string multiplayer;
        std::vector<std::string> extra;
        // The text expected in the log. 100 players come down to 64, 1 goes up to 2, and port 80
        // becomes 1024. The space after 1024 keeps a longer number such as 10240 from matching.
        std::string line;
    } cases[] = {
        {R"({"maxPlayers": 100})", {"--port", std::to_string(port)}, "(64 joueurs au plus)"},
        {R"({"maxPlayers": 1})", {"--port", std::to_string(port)}, "(2 joueurs au plus)"},
        {R"({"port": 80})", {}, "Réseau : partie ouverte sur le port 1024 "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--project", project(c.multiplayer).string(), "--headless", "--server",
                                         "--frames", "10"};
        // The port case adds no --port here, so the port opened can only come from the project
        // file.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = run(args);
        EXPECT_TRUE(contains(r.log, c.line)) << c.multiplayer << "\n" << r.log;
    }
}

TEST_F(NetRun, TheServerReportsEveryMinuteOfFrames) {
    // At 16.67 ms a step, 60 steps make a second and 3600 a minute. One frame more gets past the
    // first report and stays far from a second, hence the count of exactly one.
    const RunResult r = run({"--headless", "--server", "--port", std::to_string(freePort()), "--frames", "3601"});
    EXPECT_EQ(r.exitCode, 0);
    // The server counts itself as a player, so the report says 1 with nobody connected, and the
    // first client to join is player 2.
    EXPECT_EQ(countOf(r.log, "Serveur : 1 joueur(s), 16.67 ms par pas, 0 Ko/s envoyés"), 1u) << r.log;
}

TEST_F(NetRun, AClientJoinsIsListedAndLeaves) {
    const std::string p = std::to_string(freePort());
    // The host's frame limit must outlast the client's whole visit, its start-up included.
    auto host = start(copy("hote"), {"--server", "--port", p, "--frames", "3000"});
    // Without this wait the client could try to join before the port is open.
    ASSERT_TRUE(host->waitFor("Serveur dédié : en ligne")) << host->log();
    auto client = start(copy("client"), {"--join", "127.0.0.1:" + p, "--frames", "60"});
    EXPECT_EQ(client->wait(), 0);
    // Read after the client has ended, so the log is complete and needs no further waiting.
    const std::string clientLog = client->log();
    const size_t connecting = clientLog.find("Réseau : connexion à 127.0.0.1:" + p + "…");
    const size_t connected = clientLog.find("Réseau : connecté (joueur 2)");
    ASSERT_NE(connecting, std::string::npos) << clientLog;
    ASSERT_NE(connected, std::string::npos) << clientLog;
    EXPECT_LT(connecting, connected);
    // The host writes its lines at its own pace, perhaps after the client's exit, so they are
    // waited for and not looked up once.
    EXPECT_TRUE(host->waitFor("Réseau : « Joueur » a rejoint la partie (joueur 2)")) << host->log();
    EXPECT_TRUE(host->waitFor("Réseau : joueur 2 parti")) << host->log();
}

TEST_F(NetRun, AFullGameRefusesTheNextClient) {
    const std::string p = std::to_string(freePort());
    // The host takes one of the two places, which leaves room for a single client.
    const fs::path game = project(R"({"maxPlayers": 2})");
    auto host = start(copy("hote"), {"--project", game.string(), "--server", "--port", p, "--frames", "3000"});
    ASSERT_TRUE(host->waitFor("Serveur dédié : en ligne")) << host->log();
    // The large frame limit keeps this client in its place while the second one tries; if it left,
    // the second would be let in.
    auto first = start(copy("premier"), {"--join", "127.0.0.1:" + p, "--frames", "100000"});
    ASSERT_TRUE(first->waitFor("Réseau : connecté (joueur 2)")) << first->log();
    auto second = start(copy("second"), {"--join", "127.0.0.1:" + p, "--frames", "100000"});
    // "hors ligne" comes after the refusal, so once it is there the refusal can be looked up in
    // the same copy of the log.
    ASSERT_TRUE(second->waitFor("Réseau : hors ligne")) << second->log();
    const std::string log = second->log();
    const size_t refused = log.find("warn  Réseau : refusé (Partie complète)");
    ASSERT_NE(refused, std::string::npos) << log;
    EXPECT_LT(refused, log.find("Réseau : hors ligne"));
    EXPECT_FALSE(contains(log, "connecté (joueur")) << log;
}

TEST_F(NetRun, ScriptsHearJoinsAndLeavesAndTheClientHearsItsHostGo) {
    const std::string p = std::to_string(freePort());
    const std::string game = scriptedGame().string();
    auto host = start(copy("hote"), {"--project", game, "--server", "--port", p, "--frames", "6000"});
    ASSERT_TRUE(host->waitFor("Serveur dédié : en ligne")) << host->log();
    auto client = start(copy("client"), {"--project", game, "--join", "127.0.0.1:" + p, "--frames", "1000000"}, 180);
    ASSERT_TRUE(client->waitFor("Réseau : connecté (joueur 2)")) << client->log();
    EXPECT_TRUE(host->waitFor("[lua] arrivé  2  Joueur")) << host->log();
    EXPECT_TRUE(client->waitFor("[lua] état  connecte")) << client->log();
    // SIGKILL gives the host no chance to say goodbye, so the client has to notice the silence by
    // itself.
    host->kill(SIGKILL);
    // ENet's own time-out decides when: up to half a minute.
    EXPECT_TRUE(client->waitFor("warn  Réseau : Déconnecté de l'hôte")) << client->log();
    EXPECT_TRUE(client->waitFor("[lua] déconnecté")) << client->log();
    EXPECT_TRUE(client->waitFor("[lua] état  hors ligne")) << client->log();

    // The player's departure, heard by the host's scripts.
    const std::string p2 = std::to_string(freePort());
    // The first host was killed, so a departure needs a new one. Here the client leaves by its own
    // frame limit and the host stays to hear it.
    auto host2 = start(copy("hote2"), {"--project", game, "--server", "--port", p2, "--frames", "6000"});
    ASSERT_TRUE(host2->waitFor("Serveur dédié : en ligne")) << host2->log();
    auto leaving = start(copy("partant"), {"--project", game, "--join", "127.0.0.1:" + p2, "--frames", "60"});
    EXPECT_EQ(leaving->wait(), 0);
    EXPECT_TRUE(host2->waitFor("[lua] parti  2")) << host2->log();
}

// A game with start-up menus: the server has no menu to pass through, it
// plays the start scene at once, and a client that joins it enters that scene.
TEST_F(NetRun, AServerOfAGameWithMenusPlaysItsStartSceneForItsClients) {
    const std::string p = std::to_string(freePort());
    const fs::path game = m_dir / "menus";
    ASSERT_TRUE(zv::writeTextFile(game / "assets" / "scenes" / "salle.zvscene",
                                  R"({"format": "zorvan-scene", "version": 1, "entities": []})"));
    ASSERT_TRUE(zv::writeTextFile(game / "assets" / "project.zvproject", R"({"name": "Mon jeu",
        "startScene": "scenes/salle.zvscene", "startup": {"enabled": true, "showZorvanSplash": false}})"));
    auto host = start(copy("hote"), {"--project", game.string(), "--server", "--port", p, "--frames", "100000"});
    ASSERT_TRUE(host->waitFor("Serveur dédié : en ligne")) << host->log();
    // Looked up without waiting: the scene must already be open when the server says it is online.
    EXPECT_TRUE(contains(host->log(), "Scène ouverte : " + (game / "assets" / "scenes" / "salle.zvscene").string()))
        << host->log();
    auto client = start(copy("client"), {"--project", game.string(), "--join", "127.0.0.1:" + p, "--frames",
                                         "100000", "--size", "320x180"});
    ASSERT_TRUE(client->waitFor("Réseau : connecté (joueur 2)")) << client->log();
    // Its own menu may have opened the scene as a backdrop before: the host's comes after the welcome.
    const std::string welcomed = client->log();
    const std::string opened = "Scène ouverte : " + (game / "assets" / "scenes" / "salle.zvscene").string();
    // Counts the openings logged before the welcome. If the menu opened the scene once, before is
    // 1 and the wait below asks for a second line; if it never did, the first line is enough.
    const size_t before = countOf(welcomed.substr(0, welcomed.find("Réseau : connecté (joueur 2)")), opened);
    EXPECT_TRUE(client->waitFor(opened, before + 1)) << client->log();
}

// Nobody answers: the join ends on its own time limit, says so, and a
// headless client, with no menu to go back to, ends with a failure status.
TEST_F(NetRun, AJoinToAClosedPortEndsWithoutADisconnectEvent) {
    const std::string game = scriptedGame().string();
    const std::string port = std::to_string(freePort());
    auto client = start(copy("client"), {"--project", game, "--join", "127.0.0.1:" + port, "--frames", "1000000"}, 180);
    // Waiting for both states in turn shows that the script saw the attempt begin and then end.
    ASSERT_TRUE(client->waitFor("[lua] état  connexion")) << client->log();
    ASSERT_TRUE(client->waitFor("[lua] état  hors ligne")) << client->log();
    EXPECT_EQ(client->wait(), 2) << client->log();
    const std::string log = client->log();
    EXPECT_TRUE(contains(log, "ERREUR Réseau : Connexion impossible : 127.0.0.1:" + port + " (pas de réponse")) << log;
    // The disconnect event belongs to a connection that was made; a failed attempt changes the
    // status but must not call on_disconnected.
    EXPECT_FALSE(contains(log, "[lua] déconnecté")) << log;
    EXPECT_FALSE(contains(log, "Déconnecté de l'hôte")) << log;
}

// An address without its own port takes --port; one with a port keeps it.
TEST_F(NetRun, AJoinTakesThePortOptionWhenTheAddressHasNone) {
    const std::string p = std::to_string(freePort());
    const std::string game = project("{}").string();
    auto host = start(copy("hote"), {"--project", game, "--server", "--port", p, "--frames", "6000"});
    ASSERT_TRUE(host->waitFor("Serveur dédié : en ligne")) << host->log();
    auto client = start(copy("client"), {"--project", game, "--join", "127.0.0.1", "--port", p, "--frames", "1000000"});
    EXPECT_TRUE(client->waitFor("Réseau : connexion à 127.0.0.1:" + p + "…")) << client->log();
    EXPECT_TRUE(client->waitFor("Réseau : connecté (joueur 2)")) << client->log();
    // No server was started on this port, so the join would fail if the option won over the
    // address. The number 3 also shows that the previous client is still in the game.
    const std::string other = std::to_string(freePort());
    auto given = start(copy("donne"), {"--project", game, "--join", "127.0.0.1:" + p, "--port", other, "--frames", "1000000"});
    EXPECT_TRUE(given->waitFor("Réseau : connecté (joueur 3)")) << given->log();
}

}  // namespace
}  // namespace zv::testing

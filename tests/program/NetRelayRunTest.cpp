// Games through the tests' own relay on 127.0.0.1: a host and clients as real
// engine processes, the relay logging every frame it receives.
#include <string>

#include <fmt/format.h>

#include "NetProcess.h"

namespace zv::testing {
namespace {

// The tests' relay as a process of its own, stopped at the end.
class Relay {
public:
    Relay(const fs::path& dir, uint16_t port, std::vector<std::string> extra = {}) : m_log(dir / "relais.log") {
        fs::create_directories(dir);
        std::vector<std::string> args{RELAY_PATH, "--port", std::to_string(port), "--log", m_log.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        m_pid = ::fork();
        if (m_pid == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(RELAY_PATH, argv.data());
            ::_exit(127);
        }
        ProgressWatch watch;
        while (!contains(log(), "relais prêt") && watch.keepWaiting(sizeOf(m_log)))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Relay() { stop(SIGTERM); }
    void stop(int signal) {
        if (m_pid <= 0) return;
        ::kill(m_pid, signal);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    std::string log() const { return zv::readFileToString(m_log); }
    // True once the log holds text; false once the log stood still too long first.
    bool waitFor(const std::string& text) const {
        ProgressWatch watch(60);
        for (;;) {
            const std::string now = log();
            if (contains(now, text)) return true;
            if (!watch.keepWaiting(now.size())) return contains(log(), text);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    fs::path m_log;
    pid_t m_pid = -1;
};

bool portIsFree(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return free;
}

// The text after `prefix` up to the end of its line.
std::string after(const std::string& log, const std::string& prefix) {
    const size_t at = log.find(prefix);
    if (at == std::string::npos) return {};
    const size_t start = at + prefix.size();
    return log.substr(start, log.find('\n', start) - start);
}

class NetRelayRun : public NetProcesses {
protected:
    void SetUp() override {
        NetProcesses::SetUp();
        m_port = freePort();
        m_relay = "127.0.0.1:" + std::to_string(m_port);
    }
    // "Mon jeu" with one watcher script; extra goes into the multiplayer settings.
    fs::path game(const std::string& name, const std::string& script, const std::string& multiplayer = "{}") {
        const fs::path folder = m_dir / ("jeu-" + name);
        const fs::path assets = folder / "assets";
        EXPECT_TRUE(zv::writeTextFile(assets / "scripts" / "veilleur.lua", script + R"LUA(
local last = nil
function update(self)
  local status = zv.net_status()
  if status ~= last then
    last = status
    zv.log('état', status)
  end
  if tick then tick() end
end
function on_player_joined(self, id, name) zv.log('arrivé', id, name) end
function on_player_left(self, id) zv.log('parti', id) end
function on_disconnected(self) zv.log('déconnecté') end
function on_net(self, name, value, sender)
  zv.log('reçu', name, value, sender)
  if reply then reply(name, sender) end
end
)LUA"));
        EXPECT_TRUE(zv::writeTextFile(assets / "scenes" / "salle.zvscene", R"({"format": "zorvan-scene", "version": 1,
            "entities": [{"name": "Veilleur", "uid": 1, "parent": 0, "components": {
              "Transform": {}, "Script": {"path": "scripts/veilleur.lua"}}}]})"));
        EXPECT_TRUE(zv::writeTextFile(assets / "project.zvproject",
                                      R"({"name": "Mon jeu", "startScene": "scenes/salle.zvscene", "multiplayer": )" +
                                          multiplayer + "}"));
        return folder;
    }
    std::unique_ptr<Process> server(const std::string& multiplayer = "{}", const std::string& script = "") {
        auto host = start(copy("hote"), {"--project", game("hote", script, multiplayer).string(), "--server",
                                         "--relay", m_relay, "--frames", "100000"}, 120);
        EXPECT_TRUE(host->waitFor("Réseau : partie ouverte sur le relais, code ")) << host->log();
        m_code = after(host->log(), "Réseau : partie ouverte sur le relais, code ");
        return host;
    }
    std::unique_ptr<Process> client(const std::string& name, const std::string& code, const std::string& frames,
                                    const std::string& script = "") {
        // A small picture: lavapipe draws every frame on the processor, and no check reads it.
        return start(copy(name), {"--project", game(name, script).string(), "--join-code", code, "--relay", m_relay,
                                  "--size", "640x360", "--frames", frames}, 120);
    }

    // "Mon jeu" on the project's relay, with a start-up menu of these buttons;
    // its scene's script logs zv.net_code as it changes.
    fs::path menuGame(const std::string& name, const std::string& buttons) {
        const fs::path folder = game(name, R"LUA(
local shown = ''
function tick()
  if zv.net_code() ~= shown then
    shown = zv.net_code()
    zv.log('code', shown)
  end
end
)LUA", R"({"relay": ")" + m_relay + R"("})");
        const fs::path file = folder / "assets" / "project.zvproject";
        std::string project = zv::readFileToString(file);
        project.insert(project.rfind('}'), R"(, "startup": {"enabled": true, "showZorvanSplash": false,
            "mainMenu": {"buttons": [)" + buttons + "]}}");
        EXPECT_TRUE(zv::writeTextFile(file, project));
        return folder;
    }
    // A rendered (not dedicated) game replaying keys and logging the texts it draws.
    std::unique_ptr<Process> player(const std::string& name, const fs::path& project, const std::string& keys) {
        ::setenv("ZV_TEST_KEYS", keys.c_str(), 1);
        ::setenv("ZV_TEST_TEXTS", "1", 1);
        auto p = start(copy(name), {"--project", project.string(), "--size", "640x360", "--frames", "100000"}, 300);
        ::unsetenv("ZV_TEST_KEYS");
        ::unsetenv("ZV_TEST_TEXTS");
        return p;
    }

    uint16_t m_port = 0;
    std::string m_relay, m_code;
};

TEST_F(NetRelayRun, ADedicatedServerHostsThroughTheRelayAndAClientJoinsByItsCode) {
    Relay relay(m_dir / "relais", m_port);
    auto host = server();
    ASSERT_FALSE(m_code.empty()) << host->log();
    const std::string hostLog = host->log();
    // Online as soon as the relay is asked; the relay's code is the confirmation that follows.
    const size_t online = hostLog.find("info  Serveur dédié : en ligne");
    EXPECT_LT(hostLog.find("info  Réseau : ouverture d'une partie sur le relais " + m_relay + "…"), online);
    EXPECT_LT(online, hostLog.find("Réseau : partie ouverte sur le relais, code "));
    EXPECT_TRUE(contains(relay.log(), "connexion donnée 5A565201")) << relay.log();
    // RelayHost first: 8 players, the project's name, reliable on channel 0.
    std::string firstFrame;
    for (const std::string& line : lines(relay.log()))
        if (firstFrame.empty() && contains(line, " canal ")) firstFrame = line;
    EXPECT_EQ(firstFrame, "pair canal 0 fiable : F0 08 00 00 00 07 00 00 00 4D 6F 6E 20 6A 65 75") << relay.log();

    std::string typed = m_code;
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto joiner = client("client", "- " + typed + " -", "240");
    EXPECT_EQ(joiner->wait(), 0);
    const std::string clientLog = joiner->log();
    const size_t connecting = clientLog.find("Réseau : connexion à la partie " + m_code + " par le relais…");
    const size_t connected = clientLog.find("Réseau : connecté (joueur 2)");
    ASSERT_NE(connecting, std::string::npos) << clientLog;
    ASSERT_NE(connected, std::string::npos) << clientLog;
    EXPECT_LT(connecting, connected);
    EXPECT_TRUE(host->waitFor("Réseau : « Joueur » a rejoint la partie (joueur 2)")) << host->log();
    EXPECT_TRUE(host->waitFor("[lua] arrivé  2  Joueur")) << host->log();
    // The client's Hello goes unframed; the host's Welcome comes back inside a RelayData, reliably.
    EXPECT_TRUE(contains(relay.log(), "client canal 0 fiable : 01 02 00 56 5A")) << relay.log();
    EXPECT_TRUE(contains(relay.log(), "hôte canal 0 fiable : F5 01 00 00 00 02 02 00 00 00")) << relay.log();
    EXPECT_TRUE(host->waitFor("Réseau : joueur 2 parti")) << host->log();
    EXPECT_TRUE(host->waitFor("[lua] parti  2")) << host->log();
    EXPECT_FALSE(contains(host->log(), "ERREUR")) << host->log();
}

TEST_F(NetRelayRun, MessagesAndSnapshotsTravelBothWaysThroughTheRelay) {
    Relay relay(m_dir / "relais", m_port);
    // A playing host (its avatar moves, so it sends snapshots) opened by its script.
    const std::string hostScript = "function start(self) zv.log('hôte', zv.net_host_code('" + m_relay + R"LUA(')) end
function reply(name, sender) if name == 'bonjour' then zv.net_send('réponse', 7, sender) end end
)LUA";
    const fs::path hostGame = game("hote", hostScript, R"({"playerPrefab": "prefabs/joueur.zvprefab"})");
    EXPECT_TRUE(zv::writeTextFile(hostGame / "assets" / "scripts" / "joueur.lua", R"LUA(
function update(self, dt)
  if self:is_mine() then
    local x, y, z = self:local_position()
    self:set_local_position(x + dt, y, z)
  end
end
)LUA"));
    EXPECT_TRUE(zv::writeTextFile(hostGame / "assets" / "prefabs" / "joueur.zvprefab", R"({"materials": [], "entities": [
        {"uid": 7, "name": "Joueur", "parent": 0, "components": {"Transform": {},
          "Network": {}, "Script": {"path": "scripts/joueur.lua"}}}]})"));
    auto host = start(copy("hote"), {"--project", hostGame.string(), "--frames", "100000"}, 120);
    ASSERT_TRUE(host->waitFor("[lua] hôte  true")) << host->log();
    ASSERT_TRUE(host->waitFor("Réseau : partie ouverte sur le relais, code ")) << host->log();
    const std::string code = after(host->log(), "Réseau : partie ouverte sur le relais, code ");

    // The client joins from its script and speaks once connected. The host's
    // scene, loaded on the welcome, starts the script again: it joins only while offline.
    const std::string clientScript = "function start(self) if zv.net_status() == 'hors ligne' then zv.log('rejoindre', "
                                     "zv.net_join_code('" + code + "', '" + m_relay + R"LUA(')) end end
local said = false
function tick()
  if not said and zv.net_status() == 'connecte' then
    said = true
    zv.net_send('bonjour', 3, 1)
  end
end
)LUA";
    const fs::path clientGame = game("client", clientScript);
    auto joiner = start(copy("client"), {"--project", clientGame.string(), "--frames", "100000"}, 120);
    ASSERT_TRUE(joiner->waitFor("Réseau : connecté (joueur 2)")) << joiner->log();
    EXPECT_TRUE(host->waitFor("[lua] reçu  bonjour  3  2")) << host->log();
    EXPECT_TRUE(joiner->waitFor("[lua] reçu  réponse  7  1")) << joiner->log();
    // The host's snapshots to the client: RelayData on channel 1, unreliable.
    EXPECT_TRUE(relay.waitFor("hôte canal 1 non-fiable : F5 01 00 00 00 07")) << relay.log();
    EXPECT_TRUE(contains(relay.log(), "client canal 0 fiable : 09")) << relay.log();
}

TEST_F(NetRelayRun, AFullGameRefusesTheNextClientAndHasTheRelayDropIt) {
    Relay relay(m_dir / "relais", m_port);
    auto host = server(R"({"maxPlayers": 2})");
    ASSERT_FALSE(m_code.empty());
    auto first = client("premier", m_code, "100000");
    ASSERT_TRUE(first->waitFor("Réseau : connecté (joueur 2)")) << first->log();
    auto second = client("second", m_code, "100000");
    ASSERT_TRUE(second->waitFor("Réseau : hors ligne")) << second->log();
    EXPECT_TRUE(contains(second->log(), "warn  Réseau : refusé (Partie complète)")) << second->log();
    // Refused (kind 3) inside a RelayData for client 2, then RelayKick for it.
    const std::string log = relay.log();
    const size_t refused = log.find("hôte canal 0 fiable : F5 02 00 00 00 03");
    const size_t kicked = log.find("hôte canal 0 fiable : F7 02 00 00 00");
    ASSERT_NE(refused, std::string::npos) << log;
    ASSERT_NE(kicked, std::string::npos) << log;
    EXPECT_LT(refused, kicked);
}

TEST_F(NetRelayRun, AnUnknownCodeLeavesTheClientOffline) {
    Relay relay(m_dir / "relais", m_port);
    auto joiner = client("client", "ZZZZ", "100000");
    ASSERT_TRUE(joiner->waitFor("warn  Réseau (relais) : Code inconnu")) << joiner->log();
    ASSERT_TRUE(joiner->waitFor("[lua] état  hors ligne")) << joiner->log();
    const std::string log = joiner->log();
    EXPECT_LT(log.find("Réseau (relais) : Code inconnu"), log.rfind("[lua] état  hors ligne"));
    EXPECT_FALSE(contains(log, "connecté (joueur")) << log;
}

// ENet gives up on a relay that never answers after about 30 s: 2 400 frames
// at the server's 60 a second outlast it.
TEST_F(NetRelayRun, AServerWithoutItsRelayRunsOnAndSaysItIsLost) {
    auto host = start(copy("hote"), {"--server", "--relay", m_relay, "--frames", "2400"}, 120);
    ASSERT_TRUE(host->waitFor("warn  Réseau : Relais perdu : les joueurs ne peuvent plus rejoindre")) << host->log();
    EXPECT_EQ(host->wait(), 0) << "it runs on to its frame limit";
    const std::string log = host->log();
    const size_t opening = log.find("Réseau : ouverture d'une partie sur le relais " + m_relay + "…");
    const size_t online = log.find("Serveur dédié : en ligne");
    ASSERT_NE(opening, std::string::npos) << log;
    EXPECT_LT(opening, online);
    EXPECT_LT(online, log.find("Relais perdu"));
    EXPECT_FALSE(contains(log, "ERREUR")) << log;
}

TEST_F(NetRelayRun, TheRelayStoppingUnderAGameLosesItForBothSides) {
    auto relay = std::make_unique<Relay>(m_dir / "relais", m_port);
    auto host = server("{}", R"LUA(
local frames = 0
function tick()
  frames = frames + 1
  if frames % 30 == 0 then zv.log('battement') end
end
)LUA");
    ASSERT_FALSE(m_code.empty());
    auto joiner = client("client", m_code, "100000");
    ASSERT_TRUE(joiner->waitFor("Réseau : connecté (joueur 2)")) << joiner->log();
    ASSERT_TRUE(host->waitFor("[lua] arrivé  2")) << host->log();
    relay->stop(SIGKILL);
    EXPECT_TRUE(host->waitFor("warn  Réseau : Relais perdu : les joueurs ne peuvent plus rejoindre")) << host->log();
    EXPECT_TRUE(joiner->waitFor("warn  Réseau : Déconnecté de l'hôte")) << joiner->log();
    EXPECT_TRUE(joiner->waitFor("[lua] déconnecté")) << joiner->log();
    // The host's scene and its script run on after the loss.
    const auto beatsAfterLoss = [&](const std::string& log) {
        const size_t lost = log.find("Relais perdu");
        return lost == std::string::npos ? 0 : countOf(log.substr(lost), "[lua] battement");
    };
    host->waitUntil([&](const std::string& log) { return beatsAfterLoss(log) >= 2; });
    EXPECT_GE(beatsAfterLoss(host->log()), 2u) << host->log();
    // The host stays hosting: no state change after the loss.
    EXPECT_FALSE(contains(host->log(), "[lua] état  hors ligne")) << host->log();
}

// Codes as typed, through the command line and through zv.net_join_code.
TEST_F(NetRelayRun, TypedCodesReachTheRelayNormalisedAndCut) {
    Relay relay(m_dir / "relais", m_port);
    const struct {
        std::string typed, sent;
    } cases[] = {
        {"ab-c d1", "F2 04 00 00 00 41 42 43 44"},
        {"o0il", "F2 00 00 00 00"},
        {std::string(40, 'q'), "F2 10 00 00 00" + [] {
             std::string s;
             for (int i = 0; i < 16; ++i) s += " 51";
             return s;
         }()},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto cli = client("ligne" + std::to_string(n), c.typed, "100000");
        EXPECT_TRUE(cli->waitFor("Réseau (relais) : Code inconnu")) << c.typed << "\n" << cli->log();
        const std::string script =
            "function start(self) zv.log('rejoindre', zv.net_join_code('" + c.typed + "', '" + m_relay + "')) end\n";
        auto scripted = start(copy("script" + std::to_string(n)),
                              {"--project", game("script" + std::to_string(n), script).string(), "--frames", "100000"});
        EXPECT_TRUE(scripted->waitFor("Réseau (relais) : Code inconnu")) << c.typed << "\n" << scripted->log();
        ++n;
        EXPECT_EQ(countOf(relay.log(), "pair canal 0 fiable : " + c.sent + "\n"), 2u) << c.typed << "\n" << relay.log();
    }
}

// A relay address without a port means the relay port, 27970; one with a port keeps it.
TEST_F(NetRelayRun, ARelayAddressWithoutAPortUsesTheRelayPort) {
    if (!portIsFree(27970)) GTEST_SKIP() << "port 27970 is held on this machine";
    Relay relay(m_dir / "relais", 27970);
    auto cli = start(copy("ligne"), {"--join-code", "ABCD", "--relay", "127.0.0.1", "--frames", "100000"});
    EXPECT_TRUE(cli->waitFor("Réseau (relais) : Code inconnu")) << cli->log();
    const std::string script = "function start(self) zv.log('rejoindre', zv.net_join_code('ABCD', '127.0.0.1')) end\n";
    auto scripted = start(copy("script"), {"--project", game("script", script).string(), "--frames", "100000"});
    EXPECT_TRUE(scripted->waitFor("Réseau (relais) : Code inconnu")) << scripted->log();
    EXPECT_EQ(countOf(relay.log(), "pair canal 0 fiable : F2 04 00 00 00 41 42 43 44\n"), 2u) << relay.log();
}

// A relay that says what it should not: the bytes it sends the host right after
// RelayHosted, or a client right after RelayJoined. The side that gets them
// warns once and plays on: a client still joins the host.
TEST_F(NetRelayRun, FramesARelayShouldNotSendAreWarnedOfAndPlayGoesOn) {
    const struct {
        const char* what;
        bool toHost;
        std::string bytes, warning;
        bool joinLate;  // past the 10 s a peer has to present itself
    } cases[] = {
        {"a join to the host", true, "F200000000", "trame 242 du relais inattendue", true},
        {"a cut client departure", true, "F80100", "trame 248 du relais mal formée", false},
        {"a game message straight from the relay", true, "0501", "trame 5 du relais inattendue", false},
        {"a code longer than its frame", true, "F1FFFFFFFF41", "trame 241 du relais mal formée", false},
        {"a second join answer", false, "F3", "trame 243 du relais répétée", false},
        {"client data to a client", false, "F50100000002", "trame 245 du relais inattendue", false},
        {"a cut error text", false, "F60900000041", "trame 246 du relais mal formée", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_port = freePort();
        m_relay = "127.0.0.1:" + std::to_string(m_port);
        const std::string tag = std::to_string(n++);
        Relay relay(m_dir / ("relais" + tag), m_port, {c.toHost ? "--host-bytes" : "--client-bytes", c.bytes});
        auto host = start(copy("hote" + tag), {"--project", game("hote" + tag, "").string(), "--server", "--relay",
                                                m_relay, "--frames", "100000"}, 120);
        ASSERT_TRUE(host->waitFor("Réseau : partie ouverte sur le relais, code ")) << host->log();
        const std::string code = after(host->log(), "Réseau : partie ouverte sur le relais, code ");
        const std::string warning = "warn  Réseau : " + c.warning + ", ignorée";
        if (c.toHost) EXPECT_TRUE(host->waitFor(warning)) << host->log();
        if (c.joinLate) std::this_thread::sleep_for(std::chrono::seconds(11));
        auto joiner = client("client" + tag, code, "100000");
        ASSERT_TRUE(joiner->waitFor("Réseau : connecté (joueur 2)")) << joiner->log();
        EXPECT_TRUE(host->waitFor("Réseau : « Joueur » a rejoint la partie (joueur 2)")) << host->log();
        if (!c.toHost) EXPECT_TRUE(joiner->waitFor(warning)) << joiner->log();
        EXPECT_EQ(countOf(c.toHost ? host->log() : joiner->log(), "du relais"), 1u) << "one warning, nothing more";
        // One Hello from the client whatever the relay repeated.
        EXPECT_EQ(countOf(relay.log(), "client canal 0 fiable : 01 02 00 56 5A"), 1u) << relay.log();
        EXPECT_FALSE(contains(host->log(), "Relais perdu")) << host->log();
    }
}

// The game flow as a player drives it: the main menu's host button opens the
// game on the project's relay and shows its code; another player types that
// code on the join screen and joins.
TEST_F(NetRelayRun, TheMenusHostAndJoinByCodeThroughTheProjectsRelay) {
    Relay relay(m_dir / "relais", m_port);
    // Enter on the menu's first button, "Héberger"; meanwhile a first look at the
    // join screen tells where it puts its code field and button.
    auto host = player("hote", menuGame("hote", R"({"label": "Héberger", "action": 9})"), "100:enter");
    const fs::path joinerGame = menuGame("client", R"({"label": "Rejoindre", "action": 10})");
    auto look = player("essai", joinerGame, "100:enter");
    ASSERT_TRUE(look->waitFor("Rejoindre par code")) << look->log();
    ASSERT_TRUE(look->waitFor("192.168.1.")) << look->log();
    const auto texts = drawnTexts(look->log());
    look.reset();
    ASSERT_TRUE(texts.contains("Code de la partie") && texts.contains("Rejoindre par code"));

    ASSERT_TRUE(host->waitFor("Réseau : partie ouverte sur le relais, code ")) << host->log();
    const std::string code = after(host->log(), "Réseau : partie ouverte sur le relais, code ");
    EXPECT_TRUE(contains(host->log(), "info  Réseau : ouverture d'une partie sur le relais " + m_relay + "…"));
    EXPECT_TRUE(contains(relay.log(), "pair canal 0 fiable : F0 08 00 00 00 07 00 00 00 4D 6F 6E 20 6A 65 75"))
        << relay.log();
    EXPECT_TRUE(host->waitFor("[lua] code  " + code)) << "zv.net_code gives the relay's code" << host->log();
    EXPECT_TRUE(host->waitFor("Code de la partie : " + code)) << "the banner over the game" << host->log();
    EXPECT_FALSE(contains(host->log(), "Multijoueur : ")) << host->log();

    // The code field stands on the label's line, as far in as the address field below it.
    const int fieldX = static_cast<int>(texts.at("192.168.1.").first) + 4;
    const int fieldY = static_cast<int>(texts.at("Code de la partie").second) + 6;
    const auto [buttonX, buttonY] = texts.at("Rejoindre par code");
    std::string typed = "-";
    for (char ch : code) typed += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string keys = fmt::format("100:enter,140:click:{}:{},150:text:{},160:click:{}:{}", fieldX, fieldY,
                                         typed, static_cast<int>(buttonX) + 4, static_cast<int>(buttonY) + 4);
    auto joiner = player("client", joinerGame, keys);
    ASSERT_TRUE(joiner->waitFor("Réseau : connexion à la partie " + code + " par le relais…")) << joiner->log();
    ASSERT_TRUE(joiner->waitFor("Réseau : connecté (joueur 2)")) << joiner->log();
    EXPECT_TRUE(host->waitFor("Réseau : « Joueur » a rejoint la partie (joueur 2)")) << host->log();
    EXPECT_TRUE(contains(relay.log(), "client canal 0 fiable : 01 02 00 56 5A")) << relay.log();
}

// Until the relay gives a code the host's banner says the game is opening; a
// relay that never answers leaves it so, the game hosting on.
TEST_F(NetRelayRun, TheHostsBannerSaysItIsOpeningUntilTheRelayGivesACode) {
    auto host = player("hote", menuGame("hote", R"({"label": "Héberger", "action": 9})"), "100:enter");
    ASSERT_TRUE(host->waitFor("Réseau : ouverture d'une partie sur le relais " + m_relay + "…")) << host->log();
    EXPECT_TRUE(host->waitFor("Ouverture de la partie…")) << host->log();
    EXPECT_FALSE(contains(host->log(), "Code de la partie :")) << host->log();
    EXPECT_FALSE(contains(host->log(), "Multijoueur : ")) << host->log();
}

}  // namespace
}  // namespace zv::testing

// Finding games with real engine processes. On 127.0.0.1 a dedicated server
// answers probes sent to it directly; broadcasts go out only inside network
// namespaces this test makes (a bridge, veth pairs, private addresses), and
// are skipped where the machine allows no unprivileged namespaces.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <thread>

#include "../net/UdpSocket.h"
#include "RunSupport.h"

namespace zv::testing {
namespace {

uint16_t freePairOfPorts() {
    static uint16_t next = static_cast<uint16_t>(21000 + (::getpid() * 61) % 28000);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const uint16_t port = next;
        next = static_cast<uint16_t>(next + 2);
        if (next > 60000) next = 21000;
        if (zv::test::UdpSocket("0.0.0.0", port).open() && zv::test::UdpSocket("0.0.0.0", port + 1).open())
            return port;
    }
    return 0;
}

class DiscoveryRun : public EngineRun {
protected:
    fs::path project(const std::string& name) {
        const fs::path folder = m_dir / "jeu";
        EXPECT_TRUE(zv::writeTextFile(folder / "assets" / "project.zvproject", nlohmann::json{{"name", name}}.dump()));
        return folder;
    }
    // What a server started with these arguments answers to one probe on its game port + 1.
    std::vector<std::string> answersOf(const std::vector<std::string>& args, uint16_t port) {
        const std::string command = "cd " + quote(m_dir.string()) + " && exec ./zorvan";
        std::string line = command;
        for (const std::string& a : args) line += " " + quote(a);
        line += " >/dev/null 2>&1";
        // Each server's own log: its end is read from it.
        const fs::path log = m_dir / "Zorvan.log";
        fs::remove(log);
        FILE* server = ::popen(line.c_str(), "r");
        zv::test::UdpSocket prober;
        std::vector<std::string> got;
        // Probes until the first answer or the server's end at its frame limit.
        ProgressWatch watch(30);
        while (got.empty() && watch.keepWaiting(sizeOf(log))) {
            const bool ended = contains(zv::readFileToString(log), "Arrêt propre.");
            prober.send("127.0.0.1", static_cast<uint16_t>(port + 1), "ZORVAN?");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            got = prober.drain();
            if (ended) break;
        }
        ::pclose(server);
        return got;
    }
};

TEST_F(DiscoveryRun, ADedicatedServerAnswersAProbeOnItsPortPlusOne) {
    const uint16_t port = freePairOfPorts();
    const std::string p = std::to_string(port);
    const std::vector<std::string> server = {"--headless", "--server", "--port", p, "--frames", "240"};
    std::vector<std::string> args = server;
    args.insert(args.end(), {"--project", project("Mon jeu").string()});
    const std::vector<std::string> got = answersOf(args, port);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], R"(ZORVAN!{"max":8,"name":"Mon jeu — Serveur","players":1,"port":)" + p + "}");

    // A long project name: the answer is cut to a datagram that still parses.
    args = server;
    args.insert(args.end(), {"--project", project(std::string(2000, 'j')).string()});
    const std::vector<std::string> cut = answersOf(args, port);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_LE(cut[0].size(), 511u);
    const nlohmann::json game = nlohmann::json::parse(cut[0].substr(7), nullptr, false);
    ASSERT_TRUE(game.is_object()) << cut[0];
    EXPECT_EQ(game.value("port", 0), port);
    EXPECT_EQ(game.value("name", std::string()).substr(0, 10), "jjjjjjjjjj");

    // A server through a relay opens no discovery socket.
    args = server;
    args.insert(args.end(), {"--relay", "127.0.0.1:" + std::to_string(freePairOfPorts())});
    EXPECT_TRUE(answersOf(args, port).empty());
}

// One list of found games as the browser printed it.
struct Listing {
    double clock = 0;
    struct Entry {
        std::string name, address;
        int port = 0, players = 0, max = 0;
        double lastSeen = 0;
    };
    std::vector<Entry> entries;
    const Entry* find(const std::string& address, int port) const {
        for (const Entry& e : entries)
            if (e.address == address && e.port == port) return &e;
        return nullptr;
    }
};

std::vector<Listing> listings(const std::string& output) {
    std::vector<Listing> out;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        Listing l;
        l.clock = std::stod(line);
        for (size_t open = line.find('['); open != std::string::npos; open = line.find('[', open + 1)) {
            const std::string body = line.substr(open + 1, line.find(']', open) - open - 1);
            std::vector<std::string> f;
            std::istringstream fields(body);
            for (std::string part; std::getline(fields, part, '|');) f.push_back(part);
            if (f.size() != 6) continue;
            l.entries.push_back({f[0], f[1], std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), std::stod(f[5])});
        }
        out.push_back(l);
    }
    return out;
}

// Empty when the namespaces can be made; otherwise why not.
std::string namespacesUnavailable() {
    FILE* p = ::popen("unshare -rn sh -c 'ip link add zvt0 type veth peer name zvt1' 2>&1", "r");
    if (!p) return "popen";
    std::string out;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    const int status = ::pclose(p);
    if (status == 0) return {};
    return out.empty() ? "unshare ou ip a échoué" : out.substr(0, out.find('\n'));
}

// Runs the shell text in a user and network namespace of its own, inside
// which: a bridge 10.77.0.1/24 (the hosts' side); namespaces $B at 10.77.0.2
// and $C at 10.77.0.3 on it; and behind $B, as a router, $D at 10.78.0.2,
// outside every subnet of the hosts. `at NS command` runs in one of them.
// The exit code of the whole, at most 120 s.
int runInNamespaces(const fs::path& dir, const std::string& body) {
    const std::string script = "set -e\ncd " + quote(dir.string()) + R"SH(
ip link set lo up
ip link add zvbr type bridge
ip addr add 10.77.0.1/24 dev zvbr
ip link set zvbr up
space() { unshare -n sleep 120 >/dev/null 2>&1 & echo $!; }
B=$(space); C=$(space); D=$(space)
sleep 0.3
pair() { ip link add "$1" type veth peer name "$2" netns "$3"; ip link set "$1" master zvbr up; }
pair zvb0 zvb1 $B
pair zvc0 zvc1 $C
at() { ns=$1; shift; nsenter -t "$ns" -n "$@"; }
at $B ip addr add 10.77.0.2/24 dev zvb1; at $B ip link set zvb1 up; at $B ip link set lo up
at $B ip route add default dev zvb1
at $C ip addr add 10.77.0.3/24 dev zvc1; at $C ip link set zvc1 up; at $C ip link set lo up
at $C ip route add default dev zvc1
ip link add zvd0 netns $B type veth peer name zvd1 netns $D
at $B ip addr add 10.78.0.1/24 dev zvd0; at $B ip link set zvd0 up
at $B sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'
at $D ip addr add 10.78.0.2/24 dev zvd1; at $D ip link set zvd1 up; at $D ip link set lo up
at $D ip route add default via 10.78.0.1
ip route add 10.78.0.0/24 via 10.77.0.2
set +e
)SH" + body + "kill $B $C $D\n";
    if (!zv::writeTextFile(dir / "reseau.sh", script)) return -1;
    const int status = std::system(("timeout 120 unshare -rn sh " + quote((dir / "reseau.sh").string())).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Host side: a bridge 10.77.0.1/24 with two engine servers, on 27960 (it
// stops after 5 s of frames) and on 28100. The browser at 10.77.0.2, a tool
// that hosts on 27960 and browses at 10.77.0.3, and behind the browser, as a
// router, 10.78.0.2: outside every subnet of the hosts.
TEST_F(DiscoveryRun, BrowsersInNamespacesFindTheHostsOfTheirSubnet) {
    const std::string why = namespacesUnavailable();
    if (!why.empty()) GTEST_SKIP() << fmt::format("espaces de noms réseau indisponibles : {}", why);
    const fs::path game = project("Mon jeu");
    for (const char* name : {"h1", "h2"}) {
        fs::create_directories(m_dir / name);
        fs::copy_file(m_dir / "zorvan", m_dir / name / "zorvan");
    }
    const std::string body = fmt::format(R"SH(
(cd h1 && exec ./zorvan --headless --server --project {game} --port 27960 --frames 300 >/dev/null 2>&1) &
(cd h2 && exec ./zorvan --headless --server --project {game} --port 28100 --frames 1200 >/dev/null 2>&1) &
sleep 1
at $C {tool} 10 --host 27960 > c.out &
at $B {tool} 16 > b.out &
at $D {tool} 3 --probe 10.77.0.1:28101 > d.out &
at $B {tool} 3 --probe 10.77.0.1:28101 > bp.out &
at $D {tool} 6 --join 10.77.0.1:28100 > dj.out
wait
)SH",
                                         fmt::arg("game", quote(game.string())),
                                         fmt::arg("tool", quote(DISCOVERY_BROWSER_PATH)));
    ASSERT_EQ(runInNamespaces(m_dir, body), 0) << "the namespaces' script";

    const std::vector<Listing> browser = listings(zv::readFileToString(m_dir / "b.out"));
    ASSERT_FALSE(browser.empty());
    bool both = false, portBeside = false;
    const Listing::Entry* lastOfFirst = nullptr;
    double goneAt = -1;
    for (const Listing& l : browser) {
        if (l.find("10.77.0.1", 27960) && l.find("10.77.0.3", 27960)) both = true;
        for (const Listing::Entry& e : l.entries) portBeside |= e.port == 28100;
        if (const Listing::Entry* e = l.find("10.77.0.1", 27960)) lastOfFirst = e;
        else if (lastOfFirst && goneAt < 0) goneAt = l.clock;
    }
    ASSERT_TRUE(both) << "the server and the browsing host, two entries";
    EXPECT_FALSE(portBeside) << "a host on another port is never listed";
    const Listing::Entry* server = browser.front().find("10.77.0.1", 27960);
    for (const Listing& l : browser)
        if (!server) server = l.find("10.77.0.1", 27960);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->name, "Mon jeu — Serveur");
    EXPECT_EQ(server->players, 1);
    EXPECT_EQ(server->max, 8);
    // Removed in the first frame past 4 s after its last answer (the tool
    // prints frames / 60, the network sums float frame times: a hair apart).
    ASSERT_NE(lastOfFirst, nullptr);
    ASSERT_GT(goneAt, 0) << "the stopped server leaves the list";
    EXPECT_GT(goneAt - lastOfFirst->lastSeen, 4.0 - 0.001);
    EXPECT_LE(goneAt - lastOfFirst->lastSeen, 4.0 + 2.0 / 60.0);

    // The host that browses lists the server too.
    bool hostSawServer = false;
    for (const Listing& l : listings(zv::readFileToString(m_dir / "c.out"))) hostSawServer |= l.find("10.77.0.1", 27960) != nullptr;
    EXPECT_TRUE(hostSawServer);

    // Probes on the subnet are answered; from behind the router, never, though the game is reachable.
    EXPECT_TRUE(contains(zv::readFileToString(m_dir / "bp.out"), "réponses ")) << "the tool ran";
    EXPECT_FALSE(contains(zv::readFileToString(m_dir / "bp.out"), "réponses 0"));
    EXPECT_TRUE(contains(zv::readFileToString(m_dir / "d.out"), "réponses 0"));
    EXPECT_TRUE(contains(zv::readFileToString(m_dir / "dj.out"), "connecté 2"));
}

// The game flow's join menu of a real engine at 10.77.0.2, opened with Enter
// on the main menu's one button: it lists the server on the bridge, and a
// click on that line joins it. The first run finds where the line is drawn;
// the second clicks there every 30 frames from frame 160 on, since the
// answer comes when it comes (once connected, the menu is gone).
TEST_F(DiscoveryRun, TheJoinMenuListsTheGameAndJoinsItWithAClick) {
    const std::string why = namespacesUnavailable();
    if (!why.empty()) GTEST_SKIP() << fmt::format("espaces de noms réseau indisponibles : {}", why);
    const fs::path game = m_dir / "jeu";
    ASSERT_TRUE(zv::writeTextFile(game / "assets" / "scenes" / "salle.zvscene",
                                  R"({"format": "zorvan-scene", "version": 1, "entities": []})"));
    ASSERT_TRUE(zv::writeTextFile(game / "assets" / "project.zvproject", R"({"name": "Mon jeu",
        "startScene": "scenes/salle.zvscene", "startup": {"enabled": true, "showZorvanSplash": false,
        "mainMenu": {"buttons": [{"label": "Rejoindre", "action": 10}]}}})"));
    for (const char* name : {"h1", "b"}) {
        fs::create_directories(m_dir / name);
        fs::copy_file(m_dir / "zorvan", m_dir / name / "zorvan", fs::copy_options::overwrite_existing);
        if (fs::exists(m_dir / "shaders") && !fs::exists(m_dir / name / "shaders"))
            fs::copy(m_dir / "shaders", m_dir / name / "shaders", fs::copy_options::recursive);
    }
    const auto browse = [&](const std::string& keys, int frames) {
        fs::remove(m_dir / "h1" / "Zorvan.log");
        fs::remove(m_dir / "b" / "Zorvan.log");
        const std::string body = fmt::format(R"SH(
(cd h1 && exec ./zorvan --headless --server --project {game} --port 27960 --frames 100000 >/dev/null 2>&1) &
S=$!
sleep 1
(cd b && XDG_DATA_HOME=$PWD/utilisateur ZV_TEST_TEXTS=1 ZV_TEST_KEYS={keys} exec nsenter -t $B -n ./zorvan \
  --headless --project {game} --size 640x360 --frames {frames} >/dev/null 2>&1)
kill $S
wait $S
)SH",
                                             fmt::arg("game", quote(game.string())), fmt::arg("keys", quote(keys)),
                                             fmt::arg("frames", frames));
        return runInNamespaces(m_dir, body);
    };
    const std::string line = "Mon jeu — Serveur   (1/8)   10.77.0.1:27960";

    ASSERT_EQ(browse("100:enter", 300), 0) << "the namespaces' script";
    const std::string listed = zv::readFileToString(m_dir / "b" / "Zorvan.log");
    const auto texts = drawnTexts(listed);
    ASSERT_TRUE(texts.contains("Parties sur le réseau local")) << "the join menu is open" << listed;
    const auto entry = texts.find(line);
    ASSERT_NE(entry, texts.end()) << listed;
    EXPECT_FALSE(contains(listed, "Réseau : connexion à")) << "listing joins nothing" << listed;

    std::string keys = "100:enter";
    const int x = static_cast<int>(entry->second.first) + 4, y = static_cast<int>(entry->second.second) + 8;
    for (int frame = 160; frame <= 400; frame += 30)
        keys += fmt::format(",{}:move:{}:{},{}:click:{}:{}", frame - 2, x, y, frame, x, y);
    ASSERT_EQ(browse(keys, 440), 0) << "the namespaces' script";
    const std::string joined = zv::readFileToString(m_dir / "b" / "Zorvan.log");
    EXPECT_TRUE(contains(joined, "Réseau : connexion à 10.77.0.1:27960…")) << joined;
    EXPECT_TRUE(contains(joined, "Réseau : connecté (joueur 2)")) << joined;
    EXPECT_EQ(countOf(joined, "Réseau : connexion à"), 1u) << "one click joins, the others find the menu gone" << joined;
    const std::string server = zv::readFileToString(m_dir / "h1" / "Zorvan.log");
    EXPECT_TRUE(contains(server, "Réseau : « Joueur » a rejoint la partie (joueur 2)")) << server;
}

}  // namespace
}  // namespace zv::testing

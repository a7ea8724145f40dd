// Browsing for games. A browser broadcasts, so this whole process first moves
// into a network namespace of its own, where only loopback exists and the
// broadcast route leads back to it; without namespaces every case skips.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sched.h>
#include <string>

#include "UdpSocket.h"
#include "core/ProjectSettings.h"
#include "net/NetDiscovery.h"
#include "net/Network.h"

namespace zv::test {
namespace {

bool writeProc(const char* path, const std::string& text) {
    std::ofstream f(path);
    f << text;
    f.close();
    return static_cast<bool>(f);
}

// Empty once inside; otherwise why not. Done once: the process stays there.
std::string enterPrivateNetwork() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return std::strerror(errno);
    if (!writeProc("/proc/self/setgroups", "deny") || !writeProc("/proc/self/uid_map", fmt::format("0 {} 1", uid)) ||
        !writeProc("/proc/self/gid_map", fmt::format("0 {} 1", gid)))
        return "correspondance des identifiants refusée";
    if (std::system("ip link set lo up && ip route add default dev lo src 127.0.0.1") != 0)
        return "ip n'a pas pu configurer la boucle locale";
    return {};
}

const std::string& namespaceFailure() {
    static const std::string failure = enterPrivateNetwork();
    return failure;
}

// Before any test builds a socket, so that none is made outside.
class PrivateNetwork : public ::testing::Environment {
public:
    void SetUp() override { namespaceFailure(); }
};
[[maybe_unused]] ::testing::Environment* const kPrivateNetwork =
    ::testing::AddGlobalTestEnvironment(new PrivateNetwork);

#define ZV_NEED_NETNS()                                                                          \
    do {                                                                                         \
        if (!namespaceFailure().empty())                                                         \
            GTEST_SKIP() << fmt::format("espaces de noms réseau indisponibles : {}", namespaceFailure()); \
    } while (0)

const std::string kLoopback = "127.0.0.1";

// A browser, and a test socket on the discovery port that hears its probes
// and answers what a test chooses.
class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        ZV_NEED_NETNS();
        ASSERT_TRUE(fakeHost.open());
        browser.startDiscovery();
        step();
        const std::vector<UdpSocket::Datagram> probes = fakeHost.receive();
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0].bytes, "ZORVAN?");
        browserPort = probes[0].fromPort;
    }
    void step(float dt = 1.0f / 60.0f) { browser.update(dt); }
    // A new browsing socket, on a new port, and an empty list.
    void restart() {
        browser.stopDiscovery();
        browser.startDiscovery();
        step();
        const std::vector<UdpSocket::Datagram> probes = fakeHost.receive();
        ASSERT_EQ(probes.size(), 1u);
        browserPort = probes[0].fromPort;
    }
    void answer(const std::string& bytes, const UdpSocket& from) const { from.send(kLoopback.c_str(), browserPort, bytes); }
    void answer(const std::string& bytes) const { answer(bytes, fakeHost); }
    static std::string game(const std::string& name, int port) {
        return fmt::format(R"(ZORVAN!{{"max":8,"name":"{}","players":1,"port":{}}})", name, port);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const FoundGame& g : browser.foundGames) out.push_back(g.name);
        return out;
    }

    Network browser{NetworkContext{}};
    UdpSocket fakeHost{"0.0.0.0", kDiscoveryPort};
    uint16_t browserPort = 0;
};

TEST_F(Browser, ProbesOnceASecondAndListsWhatAnswers) {
    for (int i = 0; i < 180; ++i) step();  // 3 s more
    EXPECT_EQ(fakeHost.receive().size(), 3u);

    const struct {
        std::string datagram;
        bool listed;
    } cases[] = {
        {game("Arène", 28000), true},
        {"ZORVAN!pas du JSON", false},
        {"ZORVAN![1,2,3]", false},
        {"ZORVAN!" + std::string(600, ' ') + "{}", false},  // longer than the reading buffer: lost
        {"ZORVAN!" + std::string(502, ' ') + "{}", true},   // 511 bytes: read whole
        {R"(ZORVAN!{"port":70000})", false},
        {R"(ZORVAN!{"name":["x"],"players":"2","max":null})", true},
        {"ZORVAN?", false},
    };
    for (const auto& c : cases) {
        restart();
        UdpSocket sender;
        answer(c.datagram, sender);
        step();
        ASSERT_EQ(browser.foundGames.size(), c.listed ? 1u : 0u) << c.datagram.substr(0, 40);
        if (c.listed) EXPECT_EQ(browser.foundGames[0].address, kLoopback);
    }
    // After a datagram too long for it, the reading goes on in the same frame.
    restart();
    answer("ZORVAN!" + std::string(600, ' '));
    answer(game("Après", 28001));
    step();
    EXPECT_EQ(names(), std::vector<std::string>{"Après"});
}

TEST_F(Browser, EntriesAreKeptByAddressAndPortAndGoAfterFourSeconds) {
    answer(game("Première", 28000));
    answer(game("Seconde", 28001));
    step();
    answer(game("Première, renommée", 28000));
    step();
    EXPECT_EQ(names(), (std::vector<std::string>{"Première, renommée", "Seconde"})) << "replaced in place";

    // Only the second keeps answering.
    for (int i = 0; i < 4 * 60 + 10; ++i) {
        if (i % 30 == 0) answer(game("Seconde", 28001));
        step();
        if (i == 3 * 60) EXPECT_EQ(browser.foundGames.size(), 2u);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"Seconde"});
    browser.stopDiscovery();
    EXPECT_TRUE(browser.foundGames.empty());
}

TEST_F(Browser, TheListKeepsSixtyFourGames) {
    for (int i = 0; i < 100; ++i) {
        answer(game(fmt::format("Partie {}", i), 20000 + i));
        if (i % 16 == 15) step();
    }
    for (int i = 0; i < 8; ++i) step();
    ASSERT_EQ(browser.foundGames.size(), kMaxFoundGames);
    EXPECT_EQ(browser.foundGames.back().name, "Partie 63") << "the first come stay";
    // A listed game still updates; a new one waits until some expire.
    answer(game("Partie 0 bis", 20000));
    answer(game("Nouvelle", 30000));
    step();
    EXPECT_EQ(browser.foundGames.front().name, "Partie 0 bis");
    const std::vector<std::string> listed = names();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Nouvelle"), 0);
    for (int i = 0; i < 5 * 60; ++i) step();
    answer(game("Nouvelle", 30000));
    step();
    EXPECT_EQ(names(), std::vector<std::string>{"Nouvelle"});
}

// Real hosts in this process: the one on the default port is found, the one
// beside it is not, since browsers probe the default discovery port only.
TEST(Discovery, AHostOnTheDefaultPortIsFoundAndStillAnswersWhileItBrowses) {
    ZV_NEED_NETNS();
    ProjectSettings project;
    project.name = "Mon jeu";
    NetworkContext c;
    c.project = &project;
    Network found(c), hidden(c), browser(c);
    found.playerName = "Hôte";
    ASSERT_TRUE(found.host(27960, 8));
    ASSERT_TRUE(hidden.host(28100, 8));
    // The found host browses too: both roles read its one socket.
    found.startDiscovery();
    browser.startDiscovery();
    // Each address gets two answers a second, and here all are 127.0.0.1:
    // the browser's probes and the browsing host's own, once a second each.
    for (int i = 0; i < 150; ++i)
        for (Network* n : {&found, &hidden, &browser}) n->update(1.0f / 60.0f);
    ASSERT_EQ(browser.foundGames.size(), 1u);
    const FoundGame& g = browser.foundGames[0];
    EXPECT_EQ(g.name, "Mon jeu — Hôte");
    EXPECT_EQ(g.address, kLoopback);
    EXPECT_EQ(g.port, 27960);
    EXPECT_EQ(g.players, 1u);
    EXPECT_EQ(g.max, 8u);
    // The browsing host hears its own answer: its probe reaches its own socket.
    ASSERT_EQ(found.foundGames.size(), 1u);
    EXPECT_EQ(found.foundGames[0].port, 27960);
}

}  // namespace
}  // namespace zv::test

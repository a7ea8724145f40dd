// A host answering discovery probes, on 127.0.0.1 only: nothing here browses,
// so nothing is broadcast.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestPeer.h"
#include "UdpSocket.h"
#include "core/ProjectSettings.h"
#include "net/NetDiscovery.h"
#include "net/NetSafety.h"
#include "net/Network.h"

namespace zv::test {
namespace {

class AnsweringHost : public ::testing::Test {
protected:
    void SetUp() override {
        project.name = "Mon jeu";
        for (int attempt = 0; attempt < 50 && !hosting(); ++attempt) {
            port = freeUdpPort();
            // The discovery port beside it must be free too.
            if (port == 65535 || !UdpSocket("0.0.0.0", static_cast<uint16_t>(port + 1)).open()) continue;
            NetworkContext c;
            c.project = &project;
            host = std::make_unique<Network>(c);
            host->playerName = "Serveur";
            host->host(port, 8);
        }
        ASSERT_TRUE(hosting());
        ASSERT_TRUE(prober.open());
    }
    bool hosting() const { return host && host->state == NetState::Hosting; }
    void probe(std::string_view bytes) const { prober.send("127.0.0.1", static_cast<uint16_t>(port + 1), bytes); }
    // A few frames: a datagram on loopback is waiting as soon as it is sent.
    std::vector<std::string> answers(int frames = 3) {
        for (int i = 0; i < frames; ++i) host->update(1.0f / 60.0f);
        return prober.drain();
    }

    ProjectSettings project;
    std::unique_ptr<Network> host;
    uint16_t port = 0;
    UdpSocket prober;
};

TEST_F(AnsweringHost, AProbeGetsTheGameAsCompactJson) {
    probe("ZORVAN?");
    const std::vector<std::string> got = answers();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], R"(ZORVAN!{"max":8,"name":"Mon jeu — Serveur","players":1,"port":)" + std::to_string(port) + "}");
}

TEST_F(AnsweringHost, WhatIsNoProbeGetsNothing) {
    const std::string cases[] = {
        "ZORVAN",                              // one byte short
        "ZORVAN?" + std::string(58, 'x'),      // 65 bytes: more than a probe
        "zorvan?",                             // another prefix
        R"(ZORVAN!{"name":"a","port":1})",     // an answer, to a host that does not browse
        std::string(600, '?'),                 // longer than any datagram read
    };
    for (const std::string& c : cases) {
        probe(c);
        EXPECT_TRUE(answers(60).empty()) << c.size() << " bytes: " << c.substr(0, 16);
    }
    // The host was listening all along: the longest probe is answered.
    probe("ZORVAN?" + std::string(57, 'x'));
    EXPECT_EQ(answers().size(), 1u);
}

TEST_F(AnsweringHost, OneSourceGetsTwoAnswersASecond) {
    size_t answered = 0;
    for (int i = 0; i < 100; ++i) {
        probe("ZORVAN?");
        host->update(0.01f);
        answered += prober.drain().size();
    }
    EXPECT_EQ(answered, 2u);
    // Another second, two more: the limit is a rate, not a ban.
    for (int i = 0; i < 10; ++i) host->update(0.02f);
    probe("ZORVAN?");
    EXPECT_EQ(answers().size(), 1u);
}

TEST_F(AnsweringHost, ALongNameIsCutSoThatTheAnswerFitsAndParses) {
    const struct {
        std::string name;
    } cases[] = {
        {std::string(2000, 'a')},
        {[] {
            std::string s;
            for (int i = 0; i < 700; ++i) s += "é";  // 2 bytes each: cut between characters, never inside
            return s;
        }()},
        {std::string(1000, '"')},  // each one escaped on the wire
    };
    for (const auto& c : cases) {
        project.name = c.name;
        probe("ZORVAN?");
        host->update(1.0f);  // past the rate window of the previous case
        const std::vector<std::string> got = prober.drain();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_LE(got[0].size(), kDiscoveryDatagramBytes);
        FoundGame game;
        ASSERT_TRUE(readDiscoveryAnswer(got[0], game)) << got[0];
        EXPECT_GT(game.name.size(), 100u);
        EXPECT_EQ(c.name.compare(0, game.name.size(), game.name), 0) << "a prefix of the name";
        EXPECT_EQ(cleanWireText(game.name, 10000), game.name) << "valid UTF-8";
        EXPECT_EQ(game.port, port);
        EXPECT_EQ(game.max, 8u);
    }
}

TEST_F(AnsweringHost, LeavingStopsTheAnswers) {
    host->leave();
    probe("ZORVAN?");
    EXPECT_TRUE(answers().empty());
    // Hosting again opens the socket again.
    ASSERT_TRUE(host->host(port, 4));
    probe("ZORVAN?");
    const std::vector<std::string> got = answers();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(R"("max":4)"), std::string::npos) << got[0];
}

TEST(DiscoveryAnswer, ItsMembersTakeTheirDefaultsOrDropTheAnswer) {
    const struct {
        const char* datagram;
        bool listed;
        const char* name;
        uint16_t port;
        uint32_t players, max;
    } cases[] = {
        {R"(ZORVAN!{"max":6,"name":"Arène","players":3,"port":28000})", true, "Arène", 28000, 3, 6},
        {R"(ZORVAN!{"port":28000})", true, "Partie", 28000, 1, 8},
        {R"(ZORVAN!{})", true, "Partie", 27960, 1, 8},
        {R"(ZORVAN!{"name":12,"players":"trois","max":[8],"port":"x"})", true, "Partie", 27960, 1, 8},
        {R"(ZORVAN!{"name":null,"players":true,"max":{}})", true, "Partie", 27960, 1, 8},
        {R"(ZORVAN!{"players":-5,"max":1e300})", true, "Partie", 27960, 0, 64},
        {R"(ZORVAN!{"players":3.7,"max":18446744073709551615})", true, "Partie", 27960, 3, 64},
        {"ZORVAN!{\"name\":\"a\\u0007b\\nc\"}", true, "abc", 27960, 1, 8},
        {R"(ZORVAN!{"port":70000})", false, "", 0, 0, 0},
        {R"(ZORVAN!{"port":0})", false, "", 0, 0, 0},
        {R"(ZORVAN!{"port":-1})", false, "", 0, 0, 0},
        {R"(ZORVAN!{"port":27960.5})", false, "", 0, 0, 0},
        {"ZORVAN!pas du JSON", false, "", 0, 0, 0},
        {"ZORVAN![1,2,3]", false, "", 0, 0, 0},
        {"ZORVAN!\"texte\"", false, "", 0, 0, 0},
        {"ZORVAN!", false, "", 0, 0, 0},
        {R"(ZORVAN?{"port":28000})", false, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        FoundGame game;
        ASSERT_EQ(readDiscoveryAnswer(c.datagram, game), c.listed) << c.datagram;
        if (!c.listed) continue;
        EXPECT_EQ(game.name, c.name) << c.datagram;
        EXPECT_EQ(game.port, c.port) << c.datagram;
        EXPECT_EQ(game.players, c.players) << c.datagram;
        EXPECT_EQ(game.max, c.max) << c.datagram;
    }
    // A name longer than a wire text keeps the wire text's cap.
    FoundGame game;
    ASSERT_TRUE(readDiscoveryAnswer("ZORVAN!{\"name\":\"" + std::string(400, 'n') + "\"}", game));
    EXPECT_EQ(game.name.size(), kMaxWireTextBytes);
}

}  // namespace
}  // namespace zv::test

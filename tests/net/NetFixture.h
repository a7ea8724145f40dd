/*
 * Runs a real host inside the test process and gives tests the means to talk to it and see what it
 * did. recordingContext turns the Network's callbacks into entries of a Recorded, which tests then
 * read. HostedGame opens the host on a free port, connect() adds a peer, and join() says Hello and
 * takes the id from the welcome. Messages move only while step() runs the host and then the peers,
 * so waits go through until(), and marker() tells when a peer's earlier messages have been
 * handled.
 */
#pragma once
// A Network in this process, its script events recorded, and test peers
// around it on 127.0.0.1. Every wait is bounded by a wall-clock limit.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "TestPeer.h"
#include "net/Network.h"

namespace zv::test {

struct Recorded {
    std::vector<std::tuple<std::string, nlohmann::json, uint32_t>> messages;
    std::vector<std::pair<uint32_t, std::string>> joined;
    std::vector<uint32_t> left;
    int disconnected = 0;
    std::vector<std::string> scenes;
};

// The callbacks hold r by reference, so the Recorded must outlive the Network that gets this
// context.
inline NetworkContext recordingContext(Recorded& r) {
    NetworkContext c;
    c.raiseNetMessage = [&r](const std::string& name, const nlohmann::json& value, uint32_t sender) {
        r.messages.emplace_back(name, value, sender);
    };
    c.raisePlayerJoined = [&r](uint32_t id, const std::string& name) { r.joined.emplace_back(id, name); };
    c.raisePlayerLeft = [&r](uint32_t id) { r.left.push_back(id); };
    c.raiseDisconnected = [&r] { ++r.disconnected; };
    c.enterHostScene = [&r](const std::string& scene) { r.scenes.push_back(scene); };
    // Yes to any path: a scene that a test sees refused was refused by the Network's own check,
    // not by this answer.
    c.assetInside = [](const std::string&) { return true; };
    c.sceneAssetPath = [] { return std::string("scenes/arene.zvscene"); };
    return c;
}

// The JSON goes out as given, unparsed, so a test can send broken text. A target of 0 means
// everyone, and 1 the host, whose own id is 1.
inline NetWriter scriptMessage(const std::string& name, uint32_t sender, uint32_t target, const std::string& json) {
    NetWriter w = message(MessageKind::ScriptMessage);
    w.writeString(name);
    w.writeU32(sender);
    w.writeU32(target);
    w.writeString(json);
    return w;
}

struct ScriptMessageFields {
    std::string name;
    uint32_t sender = 0, target = 0;
    std::string json;
};

inline ScriptMessageFields readScriptMessage(const Bytes& b) {
    NetReader r(b.data(), b.size());
    r.readU8();
    ScriptMessageFields f;
    f.name = r.readString();
    f.sender = r.readU32();
    f.target = r.readU32();
    f.json = r.readString();
    return f;
}

inline std::vector<std::string> playerListNames(const Bytes& b) {
    NetReader r(b.data(), b.size());
    r.readU8();
    std::vector<std::string> names;
    const uint32_t count = r.readU32();
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        r.readU32();
        names.push_back(r.readString());
        r.readU32();
    }
    return names;
}

class HostedGame : public ::testing::Test {
protected:
    void SetUp() override { startHost(8); }

    // A port found free may be taken before the host opens it, hence the retries. events is not
    // emptied between calls.
    void startHost(uint32_t maxPlayers) {
        host.reset();
        host = std::make_unique<Network>(recordingContext(events));
        for (int attempt = 0; attempt < 20 && host->state != NetState::Hosting; ++attempt) {
            port = freeUdpPort();
            host->host(port, maxPlayers);
        }
        ASSERT_EQ(host->state, NetState::Hosting);
    }

    void step(float dt = 1.0f / 60.0f) {
        host->update(dt);
        for (auto& p : peers) p->service();
    }
    bool until(const std::function<bool()>& done, double seconds = 15.0) {
        return pumpUntil([this] { step(); }, done, seconds);
    }

    // The peer sits behind a unique_ptr, so the reference stays good when peers grows. EXPECT,
    // because ASSERT cannot be used in a function that returns a value.
    TestPeer& connect() {
        peers.push_back(std::make_unique<TestPeer>(port));
        TestPeer& p = *peers.back();
        EXPECT_TRUE(until([&p] { return p.connected; }));
        return p;
    }
    // Connected and welcomed; its id is the welcome's.
    uint32_t join(TestPeer& p, const std::string& name) {
        p.hello(name);
        if (!until([&p] { return p.countOf(MessageKind::Welcome) > 0 || p.countOf(MessageKind::Refused) > 0; }))
            return 0;
        const std::vector<Bytes> welcome = p.ofKind(MessageKind::Welcome);
        // 0 means refused or timed out; it is no player's id, as the host is 1 and clients start
        // at 2.
        if (welcome.empty()) return 0;
        NetReader r(welcome[0].data(), welcome[0].size());
        r.readU8();
        return r.readU32();
    }
    std::string refusal(const TestPeer& p) const {
        const std::vector<Bytes> refused = p.ofKind(MessageKind::Refused);
        if (refused.empty()) return {};
        NetReader r(refused[0].data(), refused[0].size());
        r.readU8();
        return r.readString();
    }
    // Channel 0 is ordered: once a marker sent after them is delivered, the
    // host has handled everything the peer sent before it.
    bool marker(TestPeer& p, const std::string& name = "repère") {
        // name must be new to the test: events.messages is never emptied, so one already recorded
        // would end the wait at once.
        p.send(scriptMessage(name, 0, 1, "true"));
        return until([&] {
            for (const auto& m : events.messages)
                if (std::get<0>(m) == name) return true;
            return false;
        });
    }
    size_t messagesNamed(const std::string& name) const {
        size_t n = 0;
        for (const auto& m : events.messages) n += std::get<0>(m) == name;
        return n;
    }
    std::vector<std::string> hostPlayerNames() const {
        std::vector<std::string> names;
        for (const PlayerInfo& p : host->players) names.push_back(p.name);
        return names;
    }

    // Declared before host so that it is destroyed after it, since the host's callbacks write
    // here.
    Recorded events;
    std::unique_ptr<Network> host;
    uint16_t port = 0;
    std::vector<std::unique_ptr<TestPeer>> peers;
};

}  // namespace zv::test

#pragma once
// One measured frame of a host and its loopback clients, and the counters the
// host benchmarks report from them: only the host's update is timed. Beside
// it, what the host benchmarks with avatars share: the scene the host spawns
// them in, the clients' join and the avatars' moves.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "core/ProjectSettings.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "net/NetMessages.h"
#include "net/Network.h"
#include "net/TestPeer.h"

namespace zv::bench {

using Clients = std::vector<std::unique_ptr<test::TestPeer>>;

struct HostTraffic {
    uint64_t frame = 0, packets = 0, bytesSent = 0;
    double updateSeconds = 0;
    // Seconds of wall clock a frame lasts at least, 0 for as fast as it goes:
    // a relay in another process forwards in real time, not in frames.
    double pace = 0;
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();

    void step(benchmark::State& state, Network& host, Clients& clients) {
        const auto t0 = std::chrono::steady_clock::now();
        host.update(1.0f / 60.0f);
        updateSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        for (auto& c : clients) {
            c->service();
            packets += c->received.size();
            c->received.clear();
        }
        ++frame;
        if (frame % 60 == 0) bytesSent += host.sentPerSecond;
        if (pace > 0) {
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(pace));
            std::this_thread::sleep_until(next);
        }
        state.ResumeTiming();
    }
    double seconds() const { return static_cast<double>(frame) / 60.0; }
    // Bytes the host sent in its whole seconds, a second's worth.
    double bytesPerSecond() const { return static_cast<double>(bytesSent) / std::max(1.0, std::floor(seconds())); }
    void report(benchmark::State& state) const {
        state.counters["ms par update"] = updateSeconds * 1000.0 / static_cast<double>(frame);
        state.counters["paquets/s reçus"] = static_cast<double>(packets) / seconds();
        state.counters["Ko/s envoyés"] = bytesPerSecond() / 1024.0;
    }
};

constexpr const char* kAvatarPrefab = "prefabs/joueur.zvprefab";

// A world whose prefabs are bare networked entities.
struct AvatarScene {
    World world;
    ProjectSettings project;
    AvatarScene() { project.playerPrefab = kAvatarPrefab; }
    NetworkContext context() {
        NetworkContext c;
        c.world = &world;
        c.project = &project;
        c.instantiatePrefab = [this](const std::string&, Vec3 position, Quat) {
            const Entity e = world.create("Objet", position);
            world.add<NetworkComponent>(e);
            return e;
        };
        return c;
    }
    // The avatars of clients 2, 3, … in that order, each given this relevance.
    std::vector<uint64_t> avatars(float relevance) {
        std::vector<uint64_t> ids;
        world.each<NetworkComponent>([&](Entity, NetworkComponent& n) {
            if (n.owner < 2) return;
            n.relevance = relevance;
            ids.resize(std::max<size_t>(ids.size(), n.owner - 1));
            ids[n.owner - 2] = n.netId;
        });
        return ids;
    }
};

// Pumps the host and its clients until every client is connected, has sent
// `join` first when one is given and been answered with `joined`, presented
// itself, and is in the host's player list.
inline bool joinClients(Network& host, Clients& clients, const test::Bytes& join = {}, uint8_t joined = 0) {
    const auto pump = [&] {
        host.update(1.0f / 60.0f);
        for (auto& c : clients) c->service();
    };
    const auto all = [&](auto&& done) {
        return test::pumpUntil(pump, [&] { return std::all_of(clients.begin(), clients.end(), done); });
    };
    if (!all([](const auto& c) { return c->connected; })) return false;
    if (!join.empty()) {
        for (auto& c : clients) c->send(join);
        const auto answered = [&](const auto& c) {
            return std::any_of(c->received.begin(), c->received.end(),
                               [&](const test::Bytes& b) { return b.size() == 1 && b[0] == joined; });
        };
        if (!all(answered)) return false;
    }
    for (auto& c : clients) c->hello("Bot");
    const bool ready = test::pumpUntil(pump, [&] { return host.players.size() == clients.size() + 1; });
    for (auto& c : clients) c->received.clear();
    return ready;
}

// Each client moves its avatar along its own line, as one snapshot record.
inline void moveAvatars(Clients& clients, const std::vector<uint64_t>& avatars, float t) {
    for (size_t i = 0; i < clients.size() && i < avatars.size(); ++i) {
        NetWriter w = test::message(MessageKind::Snapshot);
        w.writeVarint(1);
        w.writeVarint(avatars[i]);
        w.writePosition({2.0f * static_cast<float>(i + 1), 1, std::sin(t)});
        w.writePackedQuat(Quat{});
        clients[i]->send(w.bytes(), kSnapshotChannel);
    }
}

}  // namespace zv::bench

// Replication's costs: snapshot encode and decode per tick, the bytes an
// entity takes on the wire, and a host with many loopback clients each
// moving an avatar beside 50 moving entities of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "core/ProjectSettings.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "net/NetMessages.h"
#include "net/NetReplication.h"
#include "net/NetworkImpl.h"
#include "HostTraffic.h"
#include "net/TestPeer.h"

namespace zv {
namespace {

// Measures replication from three sides: the CPU cost of building and of reading snapshots, their
// computed size, and a live host under load. The encode and decode benchmarks drive Network's
// internals directly and advance its clock by hand, with no connection. The wire benchmark sends
// nothing and only adds up sizes. The host benchmarks build a Game, move its entities and avatars,
// then let HostTraffic step the host and gather the figures.
constexpr const char* kPrefab = bench::kAvatarPrefab;
using Scene = bench::AvatarScene;

// Gathering and writing the records of 1 000 own moving entities.
void BM_SnapshotEncode(benchmark::State& state) {
    Scene scene;
    Network net(scene.context());
    Network::Impl& m = net.internals();
    std::vector<Entity> own;
    // Spawned before the state is forced to Connected below.
    for (int i = 0; i < 1000; ++i) own.push_back(net.spawn(kPrefab, {static_cast<float>(i), 0, 0}, 1));
    net.state = NetState::Connected;  // no server peer: the messages are built, not sent
    for (auto _ : state) {
        // Moves all 1000 entities before each snapshot, so none is at rest. The moves fall inside
        // the timed loop and are part of the figure.
        for (const Entity e : own) scene.world.get<TransformComponent>(e).position.y += 0.01f;
        m.clock += 1.0 / 30.0;
        m.sendOwnSnapshots();
    }
    // The Connected state was set by hand with no connection behind it, so it is put back before
    // net is destroyed.
    net.state = NetState::Offline;
}

// Reading one tick of 1 000 records into the entities' sample queues.
void BM_SnapshotDecode(benchmark::State& state) {
    Scene scene;
    Network net(scene.context());
    Network::Impl& m = net.internals();
    NetWriter w;
    w.writeU8(static_cast<uint8_t>(MessageKind::Snapshot));
    w.writeVarint(1000);
    for (int i = 0; i < 1000; ++i) {
        const uint64_t id = spawnedNetId(2, static_cast<uint64_t>(i) + 1);
        // The entity gets the same id as its record, so each record in the message names an entity
        // that exists.
        m.spawnPrefab(id, 2, kPrefab, {}, {}, {});
        w.writeVarint(id);
        w.writePosition({static_cast<float>(i), 1, 0});
        w.writePackedQuat(Quat{});
    }
    for (auto _ : state) {
        m.clock += 1.0 / 30.0;
        // The message is built once; a new reader starts at its first byte on each pass, while the
        // clock has moved on one tick.
        NetReader r(w.bytes().data(), w.size());
        m.receive(0, r);
    }
}

// UDP and IP headers, ENet's protocol header and its unreliable send command.
constexpr double kPacketOverhead = 8 + 20 + 4 + 8;

// Bytes a varint takes at seven bits each: 0 and 127 take 1, 128 and 1000 take 2, the largest
// 64-bit value takes 10.
size_t varintSize(uint64_t v) {
    size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// The wire of one tick for n moving spawned entities, as the sender splits it.
void BM_SnapshotWire(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    double bytes = 0, packets = 0, largest = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counters describe one tick and not the sum over all
        // iterations.
        bytes = packets = largest = 0;
        for (size_t first = 0; first < n; first += kMaxSnapshotRecordsPerMessage) {
            // The last message takes what is left: were the limit 100, 250 entities would go as
            // 100, 100 and 50.
            const size_t count = std::min(kMaxSnapshotRecordsPerMessage, n - first);
            // One byte of message kind, then the count. For a single entity the message is 2
            // bytes, its id's varint and 13 more for position and rotation; the packet overhead
            // adds 40.
            size_t message = 1 + varintSize(count);
            for (size_t i = first; i < first + count; ++i)
                message += varintSize(spawnedNetId(2, i + 1)) + 9 + 4;
            bytes += static_cast<double>(message) + kPacketOverhead;
            largest = std::max(largest, static_cast<double>(message));
            ++packets;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["octets par entité"] = bytes / static_cast<double>(n);
    state.counters["rapport à 15 o"] = bytes / static_cast<double>(n) / 15.0;
    state.counters["o/s par joueur à 20 Hz"] = bytes * 20;
    state.counters["o/s par joueur à 30 Hz"] = bytes * 30;
    state.counters["paquets par tick"] = packets;
    // Up to 1388 bytes the fragment counter below stays at 0, since 1388 + 12 is not over 1400.
    state.counters["plus grand message"] = largest;
    // ENet fragments a packet over its MTU (1400) less its headers.
    state.counters["fragments par tick"] = largest + 4 + 8 > 1400 ? packets : 0;
}

struct Game {
    // Members are destroyed in reverse order, so the host goes before the scene whose context it
    // was built from.
    Scene scene;
    std::unique_ptr<Network> host;
    bench::Clients clients;
    std::vector<uint64_t> avatars;
    std::vector<Entity> own;
    bool ready = false;

    Game(int count, float relevance) {
        host = std::make_unique<Network>(scene.context());
        uint16_t port = 0;
        // Another process may take a free port before the host binds it, so a failed attempt tries
        // again with a new one, up to 20 times. If all fail, ready stays false and runHost skips
        // the benchmark.
        for (int i = 0; i < 20 && host->state != NetState::Hosting; ++i) host->host(port = test::freeUdpPort(), 64);
        if (host->state != NetState::Hosting) return;
        for (int i = 0; i < 50; ++i) {
            const Entity e = host->spawn(kPrefab, {static_cast<float>(i), 0, 0}, 1);
            scene.world.get<NetworkComponent>(e).relevance = relevance;
            own.push_back(e);
        }
        for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<test::TestPeer>(port));
        ready = bench::joinClients(*host, clients);
        // Collected after the clients have joined, since the avatars belong to them.
        avatars = scene.avatars(relevance);
    }
};

void runHost(benchmark::State& state, float relevance) {
    const int count = static_cast<int>(state.range(0));
    Game game(count, relevance);
    if (!game.ready) {
        state.SkipWithError("les clients n'ont pas pu rejoindre");
        return;
    }
    bench::HostTraffic traffic;
    for (auto _ : state) {
        const float t = static_cast<float>(traffic.frame) / 60.0f;
        // The host's entities move on each frame, one radian apart in phase, so they do not swing
        // in step.
        for (size_t i = 0; i < game.own.size(); ++i)
            game.scene.world.get<TransformComponent>(game.own[i]).position.z = std::sin(t + static_cast<float>(i));
        // 30 times a second.
        if (traffic.frame % 2 == 0) bench::moveAvatars(game.clients, game.avatars, t);
        traffic.step(state, *game.host, game.clients);
    }
    traffic.report(state);
}

// The two runs differ only in the relevance given to the host's entities and to the avatars.
void BM_HostReplicating(benchmark::State& state) { runHost(state, 0.0f); }
void BM_HostReplicatingRelevance(benchmark::State& state) { runHost(state, 10.0f); }

BENCHMARK(BM_SnapshotEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotWire)->Arg(1)->Arg(50)->Arg(500);
// 600 frames are 10 s at 60 a second, the same length for each client count.
BENCHMARK(BM_HostReplicating)->Arg(2)->Arg(8)->Arg(32)->Arg(63)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostReplicatingRelevance)->Arg(2)->Arg(8)->Arg(32)->Arg(63)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

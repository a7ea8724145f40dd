// A host and its loopback clients: the cost of one Network::update, and the
// traffic it makes, idle and with script messages from every client.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "HostTraffic.h"
#include "net/TestPeer.h"
#include "net/Network.h"

namespace zv {
namespace {

using test::TestPeer;

struct Game {
    std::unique_ptr<Network> host;
    bench::Clients clients;
    bool ready = false;

    explicit Game(int count) {
        host = std::make_unique<Network>(NetworkContext{});
        uint16_t port = 0;
        for (int i = 0; i < 20 && host->state != NetState::Hosting; ++i) host->host(port = test::freeUdpPort(), 64);
        if (host->state != NetState::Hosting) return;
        for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<TestPeer>(port));
        ready = bench::joinClients(*host, clients);
    }
};

void run(benchmark::State& state, bool talking) {
    const int count = static_cast<int>(state.range(0));
    Game game(count);
    if (!game.ready) {
        state.SkipWithError("les clients n'ont pas pu rejoindre");
        return;
    }
    const test::Bytes message = [] {
        NetWriter w = test::message(MessageKind::ScriptMessage);
        w.writeString("tir");
        w.writeU32(0);
        w.writeU32(0);
        w.writeString("{\"x\":1.5,\"y\":2}");
        return w.bytes();
    }();
    for (auto& c : game.clients) c->received.clear();
    bench::HostTraffic traffic;
    for (auto _ : state) {
        // 60 frames a second of network time; each client talks 30 times a second.
        if (talking && traffic.frame % 2 == 0)
            for (auto& c : game.clients) c->send(message);
        traffic.step(state, *game.host, game.clients);
    }
    traffic.report(state);
}

void BM_HostIdle(benchmark::State& state) { run(state, false); }
void BM_HostWithMessages(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_HostIdle)->Arg(8)->Arg(32)->Arg(63)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostWithMessages)->Arg(8)->Arg(32)->Arg(63)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

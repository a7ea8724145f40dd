// A host flooded with discovery probes from 1000 source ports on 127.0.0.1
// for 10 s of frames: the cost of one Network::update and the answers it
// sends (one source address: the per-source limit holds them to two a second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "net/TestPeer.h"
#include "net/UdpSocket.h"
#include "net/Network.h"

namespace zv {
namespace {

void BM_HostUnderProbeFlood(benchmark::State& state) {
    Network host{NetworkContext{}};
    uint16_t port = 0;
    for (int i = 0; i < 50 && host.state != NetState::Hosting; ++i) {
        port = test::freeUdpPort();
        if (port < 65535 && test::UdpSocket("0.0.0.0", static_cast<uint16_t>(port + 1)).open()) host.host(port, 8);
    }
    if (host.state != NetState::Hosting) {
        state.SkipWithError("no port");
        return;
    }
    std::vector<std::unique_ptr<test::UdpSocket>> sources;
    for (int i = 0; i < 1000; ++i) sources.push_back(std::make_unique<test::UdpSocket>());
    const int probesPerFrame = static_cast<int>(state.range(0));
    size_t next = 0, answers = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < probesPerFrame; ++i, next = (next + 1) % sources.size())
            sources[next]->send("127.0.0.1", static_cast<uint16_t>(port + 1), "ZORVAN?");
        const auto t0 = std::chrono::steady_clock::now();
        host.update(1.0f / 60.0f);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        seconds += 1.0 / 60.0;
        if (next % 50 == 0)
            for (auto& s : sources) answers += s->drain().size();
    }
    for (auto& s : sources) answers += s->drain().size();
    state.counters["answers_per_s"] = static_cast<double>(answers) / seconds;
}
// 600 frames: 10 s of the host's clock; 16 probes a frame is 960 a second.
BENCHMARK(BM_HostUnderProbeFlood)->Arg(16)->Arg(64)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

#pragma once
// One measured frame of a host and its loopback clients, and the counters the
// host benchmarks report from them: only the host's update is timed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "net/Network.h"
#include "net/TestPeer.h"

namespace zv::bench {

struct HostTraffic {
    uint64_t frame = 0, packets = 0, bytesSent = 0;
    double updateSeconds = 0;

    void step(benchmark::State& state, Network& host, std::vector<std::unique_ptr<test::TestPeer>>& clients) {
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
        state.ResumeTiming();
    }
    void report(benchmark::State& state) const {
        const double seconds = static_cast<double>(frame) / 60.0;
        state.counters["ms par update"] = updateSeconds * 1000.0 / static_cast<double>(frame);
        state.counters["paquets/s reçus"] = static_cast<double>(packets) / seconds;
        state.counters["Ko/s envoyés"] = static_cast<double>(bytesSent) / 1024.0 / std::max(1.0, std::floor(seconds));
    }
};

}  // namespace zv::bench

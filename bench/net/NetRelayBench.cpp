// A host through the tests' relay against the same game played directly: 8 and
// 32 loopback clients, each moving its avatar 20 or 30 times a second. The
// bytes per player include the 5-byte head of every RelayData frame; the
// frames run at 60 a second of wall clock, for the relay forwards in real time.
#include <benchmark/benchmark.h>

#include <csignal>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "HostTraffic.h"
#include "net/NetRelay.h"
#include "net/TestPeer.h"

namespace zv {
namespace {

// The tests' relay as a process of its own, its frame log thrown away.
class RelayProcess {
public:
    explicit RelayProcess(uint16_t port) {
        m_pid = ::fork();
        if (m_pid == 0) {
            const std::string p = std::to_string(port);
            ::execl(RELAY_PATH, RELAY_PATH, "--port", p.c_str(), "--log", "/dev/null", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~RelayProcess() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

private:
    pid_t m_pid = -1;
};

struct Game {
    bench::AvatarScene scene;
    std::unique_ptr<RelayProcess> relay;
    std::unique_ptr<Network> host;
    bench::Clients clients;
    std::vector<uint64_t> avatars;
    bool ready = false;

    Game(int count, bool viaRelay) {
        host = std::make_unique<Network>(scene.context());
        const uint16_t port = test::freeUdpPort();
        if (viaRelay) {
            relay = std::make_unique<RelayProcess>(port);
            if (!host->hostViaRelay("127.0.0.1", port, 64) ||
                !test::pumpUntil([&] { host->update(1.0f / 60.0f); }, [&] { return !host->relayCode.empty(); }))
                return;
            for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<test::TestPeer>(port, RELAY_PROTOCOL));
            NetWriter join;
            join.writeU8(static_cast<uint8_t>(RelayKind::Join));
            join.writeString(host->relayCode);
            ready = bench::joinClients(*host, clients, join.bytes(), static_cast<uint8_t>(RelayKind::Joined));
        } else {
            if (!host->host(port, 64)) return;
            for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<test::TestPeer>(port));
            ready = bench::joinClients(*host, clients);
        }
        avatars = scene.avatars(0.0f);
        ready = ready && avatars.size() == clients.size();
    }
};

void run(benchmark::State& state, bool viaRelay) {
    const int count = static_cast<int>(state.range(0));
    const int hz = static_cast<int>(state.range(1));
    Game game(count, viaRelay);
    if (!game.ready) {
        state.SkipWithError("les clients n'ont pas pu rejoindre");
        return;
    }
    bench::HostTraffic traffic;
    traffic.pace = 1.0 / 60.0;
    for (auto _ : state) {
        if (traffic.frame % static_cast<uint64_t>(60 / hz) == 0)
            bench::moveAvatars(game.clients, game.avatars, static_cast<float>(traffic.frame) / 60.0f);
        traffic.step(state, *game.host, game.clients);
    }
    traffic.report(state);
    state.counters["o/s par joueur"] = traffic.bytesPerSecond() / count;
}

void BM_HostThroughRelay(benchmark::State& state) { run(state, true); }
void BM_HostDirect(benchmark::State& state) { run(state, false); }

// Clients, avatar moves a second; 5 s of frames each.
BENCHMARK(BM_HostThroughRelay)->ArgsProduct({{8, 32}, {20, 30}})->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDirect)->ArgsProduct({{8, 32}, {20, 30}})->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/JobSystem.h"

namespace {

constexpr unsigned kItems = 10'000'000;

// A few dozen flops per item: compute-bound, so the pool's scaling shows.
inline float work(unsigned i) {
    float x = static_cast<float>(i) * 1e-7f;
    for (int k = 0; k < 8; ++k) x = std::sqrt(x * x + 1.0f) * 0.5f + std::sin(x) * 0.25f;
    return x;
}

void BM_ComputeOneThread(benchmark::State& state) {
    std::vector<float> out(kItems);
    for (auto _ : state) {
        for (unsigned i = 0; i < kItems; ++i) out[i] = work(i);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ComputeOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComputeParallelFor(benchmark::State& state) {
    zv::JobSystem jobs;
    std::vector<float> out(kItems);
    const unsigned chunk = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        zv::JobCounter counter;
        jobs.parallelFor(counter, kItems, chunk, [&](unsigned b, unsigned e) {
            for (unsigned i = b; i < e; ++i) out[i] = work(i);
        });
        jobs.wait(counter);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    // The waiting caller works too: threads = workers + 1.
    state.counters["workers"] = jobs.workerCount();
}
BENCHMARK(BM_ComputeParallelFor)->Arg(16384)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The pool's own cost: a parallelFor and its wait over chunks that do next to
// nothing, as a frame's short loops do. 14 chunks: one per worker of a
// 15-thread machine; 1000: many small ones.
void BM_ParallelForOverhead(benchmark::State& state) {
    zv::JobSystem jobs;
    const auto chunks = static_cast<unsigned>(state.range(0));
    std::vector<unsigned> out(chunks);
    for (auto _ : state) {
        zv::JobCounter counter;
        jobs.parallelFor(counter, chunks, 1, [&](unsigned b, unsigned e) {
            for (unsigned i = b; i < e; ++i) out[i] += i;
        });
        jobs.wait(counter);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * chunks);
    state.counters["workers"] = jobs.workerCount();
}
BENCHMARK(BM_ParallelForOverhead)->Arg(14)->Arg(1000)->UseRealTime();

}  // namespace

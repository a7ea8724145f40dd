#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/JobSystem.h"

namespace zv {
namespace {

using Range = std::pair<unsigned, unsigned>;

std::vector<Range> ranges(JobSystem& jobs, unsigned count, unsigned chunk) {
    std::mutex m;
    std::vector<Range> seen;
    JobCounter counter;
    jobs.parallelFor(counter, count, chunk, [&](unsigned b, unsigned e) {
        std::lock_guard lock(m);
        seen.emplace_back(b, e);
    });
    jobs.wait(counter);
    EXPECT_EQ(counter.value.load(), 0);
    std::sort(seen.begin(), seen.end());
    return seen;
}

TEST(JobSystem, ChunkRanges) {
    JobSystem jobs(3);
    EXPECT_EQ(ranges(jobs, 10, 4), (std::vector<Range>{{0, 4}, {4, 8}, {8, 10}}));
    EXPECT_EQ(ranges(jobs, 3, 0), (std::vector<Range>{{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_TRUE(ranges(jobs, 0, 4).empty());
    // count + chunk - 1 overflows 32 bits here: two jobs, the last one ending at count.
    const unsigned big = 0xFFFFFFFFu;
    EXPECT_EQ(ranges(jobs, big, 0x80000000u), (std::vector<Range>{{0, 0x80000000u}, {0x80000000u, big}}));
}

TEST(JobSystem, SharedCounterAndHelpingWaiters) {
    JobSystem jobs(1);
    std::atomic<int> a{0}, b{0};
    JobCounter mine, theirs;
    jobs.parallelFor(mine, 100, 1, [&](unsigned, unsigned) { a.fetch_add(1); });
    jobs.parallelFor(mine, 50, 5, [&](unsigned bb, unsigned e) { a.fetch_add(static_cast<int>(e - bb)); });
    jobs.parallelFor(theirs, 40, 1, [&](unsigned, unsigned) { b.fetch_add(1); });
    jobs.wait(mine);
    EXPECT_EQ(a.load(), 150);
    jobs.wait(theirs);
    EXPECT_EQ(b.load(), 40);
    EXPECT_EQ(mine.value.load(), 0);
    EXPECT_EQ(theirs.value.load(), 0);
}

// Several threads at once, loops of all shapes on one pool: each index of each
// loop runs exactly once, whoever claims it and however batches are reused.
TEST(JobSystem, ConcurrentLoopsRunEachIndexOnce) {
    JobSystem jobs(4);
    struct Shape {
        unsigned count, chunk;
    };
    const Shape shapes[] = {{1, 1}, {7, 1}, {100, 3}, {4096, 64}, {100000, 7}, {33, 0}};
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                for (const Shape& s : shapes) {
                    std::vector<std::atomic<uint8_t>> hits(s.count);
                    JobCounter counter;
                    jobs.parallelFor(counter, s.count, s.chunk, [&hits](unsigned b, unsigned e) {
                        for (unsigned i = b; i < e; ++i) hits[i].fetch_add(1, std::memory_order_relaxed);
                    });
                    jobs.wait(counter);
                    for (const auto& h : hits) wrong += h.load() != 1;
                }
            }
        });
    }
    for (std::thread& c : callers) c.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The caller's function is a temporary gone before the chunks run; the pool's
// copy, captures included, is gone by the time the wait returns.
TEST(JobSystem, OwnsTheFunctionUntilTheLastChunk) {
    JobSystem jobs(3);
    auto payload = std::make_shared<std::vector<int>>(1000, 1);
    std::atomic<int> sum{0};
    JobCounter counter;
    {
        // Larger than any small-buffer storage: the copy lives on the heap.
        std::function<void(unsigned, unsigned)> fn = [payload, &sum, pad = std::array<char, 64>{}](unsigned b,
                                                                                                   unsigned e) {
            for (unsigned i = b; i < e; ++i) sum.fetch_add((*payload)[i] + pad[0]);
        };
        jobs.parallelFor(counter, 1000, 10, fn);
    }
    jobs.wait(counter);
    EXPECT_EQ(sum.load(), 1000);
    EXPECT_EQ(payload.use_count(), 1);
}

TEST(JobSystem, NestedLoopsInsideJobs) {
    JobSystem jobs(2);
    std::atomic<int> inner{0};
    JobCounter outer;
    jobs.parallelFor(outer, 16, 1, [&](unsigned, unsigned) {
        JobCounter mine;
        jobs.parallelFor(mine, 100, 1, [&](unsigned, unsigned) { inner.fetch_add(1); });
        jobs.wait(mine);
    });
    jobs.wait(outer);
    EXPECT_EQ(inner.load(), 1600);
}

// Queued and never waited for, with the workers asleep: the workers alone
// finish it (callers poll the counter for background work).
TEST(JobSystem, WorkersFinishLoopsNobodyWaitsFor) {
    JobSystem jobs(2);
    for (const unsigned chunks : {1u, 2u, 5u}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the workers' spinning
        std::atomic<unsigned> ran{0};
        JobCounter counter;
        jobs.parallelFor(counter, chunks, 1, [&](unsigned, unsigned) { ran.fetch_add(1); });
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (counter.value.load() != 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        EXPECT_EQ(counter.value.load(), 0) << chunks;
        EXPECT_EQ(ran.load(), chunks);
    }
}

TEST(JobSystem, DestructionRunsQueuedJobs) {
    std::atomic<int> ran{0};
    JobCounter counter;
    {
        JobSystem jobs(2);
        jobs.parallelFor(counter, 500, 1, [&](unsigned, unsigned) { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 500);
    EXPECT_EQ(counter.value.load(), 0);
}

TEST(JobSystem, AutomaticWorkerCount) {
    EXPECT_EQ(JobSystem::automaticWorkerCount(0), 1u);
    EXPECT_EQ(JobSystem::automaticWorkerCount(1), 1u);
    EXPECT_EQ(JobSystem::automaticWorkerCount(2), 1u);
    EXPECT_EQ(JobSystem::automaticWorkerCount(8), 7u);
    JobSystem automatic;
    EXPECT_GE(automatic.workerCount(), 1u);
}

}  // namespace
}  // namespace zv

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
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

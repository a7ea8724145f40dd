#pragma once
// The engine's worker pool for data-parallel loops. Callers split an index
// range with parallelFor and wait on a JobCounter; the waiting thread runs
// queued jobs itself, so a wait always makes progress.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {

// Jobs queued or running for one or more parallelFor calls; 0 = all done.
// Owned by the caller, kept alive until wait on it returns.
struct JobCounter {
    std::atomic<int32_t> value{0};
};

class JobSystem {
public:
    // workerCount 0: max(hardware threads, 2) - 1.
    explicit JobSystem(unsigned workerCount = 0);
    ~JobSystem();
    JobSystem(const JobSystem&) = delete;
    JobSystem& operator=(const JobSystem&) = delete;

    // Queues fn over [0, count) in chunks of chunkSize (0 counts as 1) and returns at once.
    void parallelFor(JobCounter& counter, unsigned count, unsigned chunkSize,
                     const std::function<void(unsigned begin, unsigned end)>& fn);
    // Returns when counter is 0, running queued jobs (anyone's) meanwhile.
    void wait(JobCounter& counter);
    unsigned workerCount() const { return static_cast<unsigned>(m_workers.size()); }

    // The automatic worker count for a machine with this many hardware threads.
    static unsigned automaticWorkerCount(unsigned hardwareThreads);

private:
    struct Job {
        std::function<void(unsigned, unsigned)> fn;
        unsigned begin = 0;
        unsigned end = 0;
        JobCounter* counter = nullptr;
    };

    void workerLoop();
    void shutdown();
    static void run(Job& job);

    std::vector<std::thread> m_workers;
    std::deque<Job> m_queue;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
};

}  // namespace zv

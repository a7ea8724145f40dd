#pragma once
// The engine's worker pool for data-parallel loops. Callers split an index
// range with parallelFor and wait on a JobCounter; the waiting thread runs
// queued chunks itself, so a wait always makes progress.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {

// parallelFor calls not yet finished on this counter; 0 = all done.
// Owned by the caller, kept alive until wait on it returns.
struct JobCounter {
    std::atomic<int32_t> value{0};
};

class JobSystem {
public:
    // workerCount 0: max(hardware threads, 2) - 1.
    explicit JobSystem(unsigned workerCount = 0);
    // Runs what is still queued, then joins the workers.
    ~JobSystem();
    JobSystem(const JobSystem&) = delete;
    JobSystem& operator=(const JobSystem&) = delete;

    // Queues fn over [0, count) in chunks of chunkSize (0 counts as 1) and returns at once.
    // fn is copied: it may be a temporary.
    void parallelFor(JobCounter& counter, unsigned count, unsigned chunkSize,
                     const std::function<void(unsigned begin, unsigned end)>& fn);
    // Returns when counter is 0, running queued chunks meanwhile: its own first, then anyone's.
    void wait(JobCounter& counter);
    unsigned workerCount() const { return static_cast<unsigned>(m_workers.size()); }

    // The automatic worker count for a machine with this many hardware threads.
    static unsigned automaticWorkerCount(unsigned hardwareThreads);

private:
    // One parallelFor call. Threads claim its chunks with a fetch_add on next;
    // the one that brings unfinished to 0 recycles it and tells the counter.
    // A thread touches a batch outside the lock only while it holds a chunk
    // not yet subtracted from unfinished, so the batch cannot be recycled under it.
    struct Batch {
        std::function<void(unsigned, unsigned)> fn;
        JobCounter* counter = nullptr;
        uint64_t count = 0;  // 64-bit: a count near 2^32 cannot wrap a chunk's end or the chunk count
        uint64_t chunkSize = 1;
        uint64_t chunks = 0;
        // Lines of their own: every claim writes next, and the fields above are read for every chunk.
        alignas(64) std::atomic<uint64_t> next{0};
        alignas(64) std::atomic<uint64_t> unfinished{0};
    };

    void workerLoop();
    void shutdown();
    // Under m_lock: claims a chunk of the oldest open batch (of `only` if given),
    // dropping exhausted batches from the queue on the way.
    Batch* claimLocked(const JobCounter* only, uint64_t& chunk);
    // Runs the claimed chunk and, if drain, every further chunk of the batch it can claim.
    void run(Batch& batch, uint64_t chunk, bool drain);
    void finish(Batch& batch);

    std::vector<std::thread> m_workers;
    std::mutex m_lock;
    // Everything below is guarded by m_lock, except m_open, which is also read while spinning.
    std::vector<Batch*> m_queue;   // batches that may have chunks left, oldest first
    std::deque<Batch> m_batches;   // every batch ever made (stable addresses)
    std::vector<Batch*> m_free;    // finished ones, for reuse
    std::atomic<size_t> m_open{0}; // m_queue.size()
    std::condition_variable m_work;  // idle workers
    std::condition_variable m_done;  // waiters with nothing to take
    unsigned m_sleepingWorkers = 0;
    unsigned m_wakes = 0;  // wake-ups handed out to sleeping workers, not yet taken
    unsigned m_sleepingWaiters = 0;
    bool m_stop = false;
};

}  // namespace zv

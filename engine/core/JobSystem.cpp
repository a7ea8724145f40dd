#include "core/JobSystem.h"

#include <algorithm>

namespace zv {

namespace {

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spin rounds of about 25 ns. A frame's loops come one after another, and a
// sleeping thread hears of new work or of its loop's end only after a wake-up
// of tens of microseconds: looking a while first costs less.
constexpr int kWorkerSpins = 2000;   // ~50 us between two loops
constexpr int kWaiterSpins = 10000;  // ~250 us: a chunk or two of a frame's loop

template <typename Pred>
bool spinFor(int spins, Pred ready) {
    for (int i = 0; i < spins; ++i) {
        if (ready()) return true;
        relax();
    }
    return ready();
}

// The queue's critical sections last a fraction of a microsecond. A thread
// finding the lock taken tries again for a moment instead of sleeping in the
// kernel: when every worker comes for a new loop at once, that convoy costs
// tens of microseconds.
void lockSoon(std::unique_lock<std::mutex>& lock) {
    for (int i = 0; i < 200; ++i) {
        if (lock.try_lock()) return;
        relax();
    }
    lock.lock();
}

std::unique_lock<std::mutex> lockQueue(std::mutex& m) {
    std::unique_lock lock(m, std::defer_lock);
    lockSoon(lock);
    return lock;
}

}  // namespace

unsigned JobSystem::automaticWorkerCount(unsigned hardwareThreads) {
    return std::max(hardwareThreads, 2u) - 1;
}

JobSystem::JobSystem(unsigned workerCount) {
    const unsigned n = workerCount ? workerCount : automaticWorkerCount(std::thread::hardware_concurrency());
    m_workers.reserve(n);
    for (unsigned i = 0; i < n; ++i) m_workers.emplace_back([this] { workerLoop(); });
}

JobSystem::~JobSystem() { shutdown(); }

void JobSystem::parallelFor(JobCounter& counter, unsigned count, unsigned chunkSize,
                            const std::function<void(unsigned, unsigned)>& fn) {
    if (count == 0) return;
    Batch* batch = nullptr;
    {
        const auto lock = lockQueue(m_lock);
        if (m_free.empty()) {
            batch = &m_batches.emplace_back();
        } else {
            batch = m_free.back();
            m_free.pop_back();
        }
    }
    // Filled outside the lock: copying fn runs the captures' copy constructors.
    batch->fn = fn;
    batch->counter = &counter;
    batch->count = count;
    batch->chunkSize = chunkSize > 1 ? chunkSize : 1;
    batch->chunks = (batch->count + batch->chunkSize - 1) / batch->chunkSize;
    batch->next.store(0, std::memory_order_relaxed);
    batch->unfinished.store(batch->chunks, std::memory_order_relaxed);
    counter.value.fetch_add(1, std::memory_order_acq_rel);

    unsigned wakeWorkers = 0;
    unsigned idleWorkers = 0;
    bool wakeWaiters = false;
    {
        const auto lock = lockQueue(m_lock);
        m_queue.push_back(batch);
        m_open.store(m_queue.size(), std::memory_order_relaxed);
        // The caller takes a chunk when it waits; a lone chunk goes to a worker,
        // as the caller may not wait for a long while.
        const uint64_t wanted = batch->chunks > 1 ? batch->chunks - 1 : 1;
        idleWorkers = m_sleepingWorkers > m_wakes ? m_sleepingWorkers - m_wakes : 0;
        wakeWorkers = static_cast<unsigned>(std::min<uint64_t>(wanted, idleWorkers));
        m_wakes += wakeWorkers;
        wakeWaiters = m_sleepingWaiters > 0;
    }
    if (wakeWorkers != 0 && wakeWorkers == idleWorkers) {
        m_work.notify_all();
    } else {
        for (unsigned i = 0; i < wakeWorkers; ++i) m_work.notify_one();
    }
    if (wakeWaiters) m_done.notify_all();
}

JobSystem::Batch* JobSystem::claimLocked(const JobCounter* only, uint64_t& chunk) {
    Batch* claimed = nullptr;
    for (size_t i = 0; i < m_queue.size() && !claimed;) {
        Batch* batch = m_queue[i];
        if (batch->next.load(std::memory_order_relaxed) >= batch->chunks) {
            m_queue.erase(m_queue.begin() + static_cast<ptrdiff_t>(i));  // all claimed
        } else if (only && batch->counter != only) {
            ++i;
        } else {
            chunk = batch->next.fetch_add(1, std::memory_order_relaxed);
            if (chunk < batch->chunks) claimed = batch;  // else lost the last one: erased next round
        }
    }
    m_open.store(m_queue.size(), std::memory_order_relaxed);
    return claimed;
}

void JobSystem::run(Batch& batch, uint64_t chunk, bool drain) {
    uint64_t ran = 0;
    for (;;) {
        const uint64_t begin = chunk * batch.chunkSize;
        const uint64_t end = std::min(begin + batch.chunkSize, batch.count);
        batch.fn(static_cast<unsigned>(begin), static_cast<unsigned>(end));
        ++ran;
        if (!drain) break;
        chunk = batch.next.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= batch.chunks) break;
    }
    if (batch.unfinished.fetch_sub(ran, std::memory_order_acq_rel) == ran) finish(batch);
}

void JobSystem::finish(Batch& batch) {
    JobCounter& counter = *batch.counter;
    batch.fn = nullptr;  // the captures die before the caller hears of the end
    bool wakeWaiters = false;
    {
        const auto lock = lockQueue(m_lock);
        std::erase(m_queue, &batch);
        m_open.store(m_queue.size(), std::memory_order_relaxed);
        m_free.push_back(&batch);
        // Under the lock: a waiter that saw the counter non-zero is asleep or still holds the lock.
        counter.value.fetch_sub(1, std::memory_order_acq_rel);
        wakeWaiters = m_sleepingWaiters > 0;
    }
    if (wakeWaiters) m_done.notify_all();
}

void JobSystem::wait(JobCounter& counter) {
    const auto done = [&counter] { return counter.value.load(std::memory_order_acquire) == 0; };
    while (!done()) {
        uint64_t chunk = 0;
        Batch* batch = nullptr;
        bool own = false;
        {
            const auto lock = lockQueue(m_lock);
            batch = claimLocked(&counter, chunk);
            own = batch != nullptr;
            if (!batch) batch = claimLocked(nullptr, chunk);
        }
        if (batch) {
            // Ours to the end; someone else's one chunk at a time, to return soon after ours ends.
            run(*batch, chunk, own);
            continue;
        }
        // What is left of ours is running on other threads.
        if (spinFor(kWaiterSpins, [&] { return done() || m_open.load(std::memory_order_relaxed) > 0; })) continue;
        std::unique_lock lock(m_lock);
        ++m_sleepingWaiters;
        m_done.wait(lock, [&] { return done() || !m_queue.empty(); });
        --m_sleepingWaiters;
    }
}

void JobSystem::workerLoop() {
    auto lock = lockQueue(m_lock);
    bool looked = false;  // spun in vain since the last chunk run or wake-up
    for (;;) {
        uint64_t chunk = 0;
        if (Batch* batch = claimLocked(nullptr, chunk)) {
            lock.unlock();
            run(*batch, chunk, true);
            lockSoon(lock);
            looked = false;
            continue;
        }
        if (m_stop) return;  // only once nothing is left to claim: destruction runs what was queued
        if (!looked) {
            // Work comes in bursts (a frame's loops one after another): look a while before sleeping.
            lock.unlock();
            looked = !spinFor(kWorkerSpins, [this] { return m_open.load(std::memory_order_relaxed) > 0; });
            lockSoon(lock);
            continue;
        }
        ++m_sleepingWorkers;
        m_work.wait(lock, [this] { return m_wakes > 0 || m_stop; });
        if (m_wakes > 0) --m_wakes;
        --m_sleepingWorkers;
        looked = false;
    }
}

void JobSystem::shutdown() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_workers) t.join();
    m_workers.clear();
}

}  // namespace zv

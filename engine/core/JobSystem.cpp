#include "core/JobSystem.h"

#include <algorithm>

namespace zv {

unsigned JobSystem::automaticWorkerCount(unsigned hardwareThreads) {
    return std::max(hardwareThreads, 2u) - 1;
}

JobSystem::JobSystem(unsigned workerCount) {
    const unsigned n = workerCount ? workerCount : automaticWorkerCount(std::thread::hardware_concurrency());
    m_workers.reserve(n);
    for (unsigned i = 0; i < n; ++i) m_workers.emplace_back([this] { workerLoop(); });
}

JobSystem::~JobSystem() { shutdown(); }

void JobSystem::run(Job& job) {
    job.fn(job.begin, job.end);
    job.counter->value.fetch_sub(1, std::memory_order_acq_rel);
}

void JobSystem::parallelFor(JobCounter& counter, unsigned count, unsigned chunkSize,
                            const std::function<void(unsigned, unsigned)>& fn) {
    if (count == 0) return;
    const uint64_t chunk = chunkSize > 1 ? chunkSize : 1;
    // 64-bit so that a count near 2^32 cannot wrap the job count or a range end.
    const uint64_t jobs = (static_cast<uint64_t>(count) + chunk - 1) / chunk;
    counter.value.fetch_add(static_cast<int32_t>(jobs), std::memory_order_acq_rel);
    {
        std::lock_guard lock(m_lock);
        for (uint64_t k = 0; k < jobs; ++k) {
            const uint64_t begin = k * chunk;
            const uint64_t end = std::min<uint64_t>(begin + chunk, count);
            m_queue.push_back({fn, static_cast<unsigned>(begin), static_cast<unsigned>(end), &counter});
        }
    }
    m_wake.notify_all();
}

void JobSystem::wait(JobCounter& counter) {
    while (counter.value.load(std::memory_order_acquire) != 0) {
        std::unique_lock lock(m_lock);
        if (!m_queue.empty()) {
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            run(job);
        } else {
            lock.unlock();
            std::this_thread::yield();
        }
    }
}

void JobSystem::workerLoop() {
    std::unique_lock lock(m_lock);
    for (;;) {
        if (m_queue.empty()) {
            if (m_stop) return;
            m_wake.wait(lock);
            continue;
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        run(job);
        lock.lock();
    }
}

void JobSystem::shutdown() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers) t.join();
    m_workers.clear();
}

}  // namespace zv

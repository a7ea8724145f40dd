#pragma once
// Pages of render targets faulted in ahead of the GPU, on helper threads.
//
// A software driver renders into memory the process maps, and the first
// frame's rasteriser threads fault its pages in together: several threads
// take the same page's fault and wait on each other, which costs the first
// frame more than clearing the targets does. Faulting the pages in while the
// engine is still starting leaves the rasteriser none; contents are never
// changed, so a range may be warmed while the GPU already uses it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::rhi {

class MemoryWarmer {
public:
    // Threads fault pieces of the queued ranges side by side: the kernel
    // clears each page it hands out, which one thread does at a fraction of
    // the rate the memory allows. 0: half the cores, at most 8 (more gained
    // nothing on 15 cores, the pages coming from one driver file).
    explicit MemoryWarmer(unsigned threads = 0);
    ~MemoryWarmer() { stop(); }
    MemoryWarmer(const MemoryWarmer&) = delete;
    MemoryWarmer& operator=(const MemoryWarmer&) = delete;

    // Queues a mapped range; `key` names it for forget.
    void warm(const void* key, void* data, size_t size);
    // Returns once the key's range is neither queued nor being warmed: its
    // memory may then be unmapped.
    void forget(const void* key);
    // Drops what is queued and ends the threads; warm starts them again.
    void stop();
    // Waits until every queued range is warm (tests, benchmarks).
    void drain();

private:
    struct Range {
        const void* key;
        void* data;
        size_t size;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_progress;
    std::deque<Range> m_queue;
    std::vector<const void*> m_busy;  // keys of the pieces being faulted in, one per thread at work
    bool m_stopping = false;
    unsigned m_threadCount;
    std::vector<std::thread> m_threads;
};

}  // namespace zv::rhi

#include "rhi/vulkan/MemoryWarmer.h"

#include <algorithm>
#include <cstdint>

#include <unistd.h>

namespace zv::rhi {

namespace {

constexpr size_t kPiece = size_t(256) << 10;  // what one thread takes at a time

// Faults in the pages of [data, data + size) without changing what they hold.
// One read per page: the driver's memory is shared, so a read fault hands out
// the page itself, writable. Faults taken one by one only lock the mapping
// they hit, where a populating system call would hold the whole address
// space's lock against every mapping the engine makes meanwhile.
void faultIn(void* data, size_t size) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = uintptr_t(data) + size;
    for (uintptr_t p = begin; p < end; p += page) (void)*reinterpret_cast<const volatile char*>(p);
}

}  // namespace

MemoryWarmer::MemoryWarmer(unsigned threads)
    : m_threadCount(threads != 0 ? threads : std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u)) {}

void MemoryWarmer::warm(const void* key, void* data, size_t size) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back({key, data, size});
    if (m_threads.empty()) {
        m_stopping = false;
        for (unsigned i = 0; i < m_threadCount; ++i) m_threads.emplace_back([this] { run(); });
    }
    m_wake.notify_all();
}

void MemoryWarmer::forget(const void* key) {
    std::unique_lock lock(m_mutex);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [key](const Range& r) { return r.key == key; }),
                  m_queue.end());
    m_progress.wait(lock, [&] { return std::find(m_busy.begin(), m_busy.end(), key) == m_busy.end(); });
}

void MemoryWarmer::drain() {
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, [&] { return m_queue.empty() && m_busy.empty(); });
}

void MemoryWarmer::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
    m_threads.clear();
}

void MemoryWarmer::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) return;
        // The front range's next piece: ranges are warmed in the order they
        // came, as that is roughly the order the GPU first writes them.
        Range& front = m_queue.front();
        const Range piece{front.key, front.data, std::min(front.size, kPiece)};
        front.data = static_cast<char*>(front.data) + piece.size;
        front.size -= piece.size;
        if (front.size == 0) m_queue.pop_front();
        m_busy.push_back(piece.key);
        lock.unlock();
        faultIn(piece.data, piece.size);
        lock.lock();
        m_busy.erase(std::find(m_busy.begin(), m_busy.end(), piece.key));
        m_progress.notify_all();
    }
}

}  // namespace zv::rhi

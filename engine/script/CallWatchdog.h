#pragma once
// Notices a call that runs too long on the thread that made the watchdog,
// and interrupts that thread with a signal whose handler runs `interrupt`
// there, in the middle of the call. The handler may only do what is safe in
// a signal handler (setting a Lua hook is: the interpreter is built for it).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace zv {

class CallWatchdog {
public:
    using Interrupt = void (*)(void* context);

    CallWatchdog(Interrupt interrupt, void* context, std::chrono::milliseconds patience);
    ~CallWatchdog();
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;

    // Cheap enough for every call: two relaxed stores.
    void begin() {
        m_serial.store(m_serial.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        m_active.store(true, std::memory_order_release);
    }
    void end() { m_active.store(false, std::memory_order_release); }

    // Signal handler side.
    void onSignal(uint32_t serial);

private:
    void watch();

    Interrupt m_interrupt;
    void* m_context;
    std::chrono::milliseconds m_patience;
    pthread_t m_owner;
    int m_slot = -1;  // in the process-wide table the handler reads; -1: none free, not watching
    std::atomic<uint32_t> m_serial{0};
    std::atomic<bool> m_active{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace zv

/*
 * A helper thread polls the serial of the owner's current call and, once it has stayed active and
 * unchanged for the given patience, queues a signal to the owner. The signal carries serial and
 * table slot packed in one integer, so the handler finds the watchdog and calls its interrupt only
 * if that same call is still running. Call begin and end on the owner thread, and destroy the
 * watchdog there too.
 */
#include "script/CallWatchdog.h"

#include <cerrno>
#include <csignal>

namespace zv {
namespace {

// Ignored by default, so a stray one harms nothing.
constexpr int kSignal = SIGURG;
constexpr int kSlots = 32;
// The serial's 26 bits and the slot's 5 fill 31 bits, so the packed value is a non-negative int.
constexpr uint32_t kSerialMask = 0x3FFFFFF;
constexpr auto kTick = std::chrono::milliseconds(5);

std::atomic<CallWatchdog*> g_watchdogs[kSlots];

void onSignal(int, siginfo_t* info, void*) {
    const int savedErrno = errno;
    const auto value = static_cast<uint32_t>(info->si_value.sival_int);
    if (CallWatchdog* w = g_watchdogs[value % kSlots].load(std::memory_order_acquire)) w->onSignal(value / kSlots);
    errno = savedErrno;
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(kSignal, &action, nullptr);
    });
}

}  // namespace

CallWatchdog::CallWatchdog(Interrupt interrupt, void* context, std::chrono::milliseconds patience)
    : m_interrupt(interrupt), m_context(context), m_patience(patience), m_owner(pthread_self()) {
    installHandler();
    for (int i = 0; i < kSlots && m_slot < 0; ++i) {
        CallWatchdog* expected = nullptr;
        if (g_watchdogs[i].compare_exchange_strong(expected, this)) m_slot = i;
    }
    if (m_slot >= 0) m_thread = std::thread([this] { watch(); });
}

CallWatchdog::~CallWatchdog() {
    if (m_slot < 0) return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // A signal still pending finds the slot empty (it runs on this very thread).
    g_watchdogs[m_slot].store(nullptr, std::memory_order_release);
}

void CallWatchdog::onSignal(uint32_t serial) {
    if (m_active.load(std::memory_order_acquire) &&
        (m_serial.load(std::memory_order_relaxed) & kSerialMask) == serial)
        m_interrupt(m_context);
}

void CallWatchdog::watch() {
    uint32_t seen = 0, signalled = 0;
    auto since = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, kTick, [this] { return m_stop; })) {
        const auto now = std::chrono::steady_clock::now();
        const uint32_t serial = m_serial.load(std::memory_order_relaxed);
        if (!m_active.load(std::memory_order_acquire) || serial != seen) {
            seen = serial;
            since = now;
            continue;
        }
        // Remembering the serial gives a long call one signal instead of one per tick.
        if (now - since < m_patience || signalled == serial) continue;
        signalled = serial;
        sigval value{};
        // Serial 3 in slot 5 gives 3 * 32 + 5 = 101; the handler gets them back as 101 / 32 = 3
        // and 101 % 32 = 5.
        value.sival_int = static_cast<int>((serial & kSerialMask) * kSlots + static_cast<uint32_t>(m_slot));
        pthread_sigqueue(m_owner, kSignal, value);
    }
}

}  // namespace zv

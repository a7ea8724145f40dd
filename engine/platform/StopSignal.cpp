#include "platform/StopSignal.h"

#include <csignal>

#include <signal.h>

namespace zv {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

void onStopSignal(int sig) {
    // SA_RESETHAND already put the default action back for this signal; the
    // other one gets it too, so any second request is final.
    signal(sig == SIGINT ? SIGTERM : SIGINT, SIG_DFL);
    g_stopSignal = sig;
}

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // Interrupted waits go on: the loop looks at the flag once a frame.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stopSignalReceived() { return g_stopSignal; }

}  // namespace zv

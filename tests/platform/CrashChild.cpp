// Crashes on purpose with the crash handler installed:
//   zv_crash_child <segv|throw|logheld|deep|wait|dialog|start> <crash folder> <log file>
// "deep" crashes a hundred calls down, "wait" waits for a signal from another
// process, "dialog" may show the player's message, "start" only starts (as
// the next run after a crash does) and exits.
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/Log.h"
#include "platform/CrashHandler.h"

extern "C" __attribute__((noinline)) void zvCrashNow() {
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
}

namespace crashprobe {
// Recursion that the compiler may not turn into a loop: the frames stay.
__attribute__((noinline)) int descend(int depth) {
    if (depth == 0) {
        zvCrashNow();
        return 0;
    }
    volatile int keep = descend(depth - 1);
    return keep + 1;
}
}  // namespace crashprobe

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string mode = argv[1];
    zv::openLog(argv[3]);
    zv::log(zv::LogLevel::Info, "Enfant prêt");
    zv::CrashHandler::install(argv[2], "Jeu d'essai", mode == "dialog", argv[3]);
    zv::log(zv::LogLevel::Info, "Gestionnaire installé");
    if (mode == "start") return 0;
    if (mode == "deep") crashprobe::descend(100);
    if (mode == "wait")
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (mode == "throw") throw std::runtime_error("panne voulue");
    if (mode == "logheld") {
        // Standard output is a pipe nobody reads: this thread soon blocks
        // inside the logger, holding its lock, when the crash comes.
        std::thread([] {
            const std::string line(4000, 'x');
            for (;;) zv::log(zv::LogLevel::Info, "{}", line);
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    zvCrashNow();
    return 0;
}

// Crashes on purpose with the crash handler installed:
//   zv_crash_child <segv|throw|logheld> <crash folder> <log file>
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

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string mode = argv[1];
    zv::openLog(argv[3]);
    zv::log(zv::LogLevel::Info, "Enfant prêt");
    zv::CrashHandler::install(argv[2], "Jeu d'essai", false, argv[3]);
    zv::log(zv::LogLevel::Info, "Gestionnaire installé");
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

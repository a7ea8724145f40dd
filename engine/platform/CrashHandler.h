#pragma once
// Reports a crash (a fatal signal or an exception nobody caught): a text
// report in the crash folder, the log's last lines and, when somebody can
// answer, a message to the player. The report holds no process memory, so
// the player can read it before sending it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zv {

struct CrashHandler {
    // Installs the handler for the whole process; a later call replaces the
    // settings. An empty folder means no user folder is known: crashes are
    // still logged but no report is written. `logFile` is the open log, which
    // the handler appends to directly when a crash makes the logger unusable.
    static void install(const std::filesystem::path& folder, const std::string& title, bool showDialog,
                        const std::filesystem::path& logFile = {});
    // Logs the calling thread's call stack at ERREUR.
    static void logStackTrace();
};

// "plantage-YYYYMMDD-HHMMSS-PID.txt" for a local time given in seconds since the epoch.
std::string crashReportFileName(int64_t localSeconds, long pid);
// The text with every mangled C++ name ("_ZN2zv6Engine3runEv") in readable
// form; other text unchanged. A crashing process cannot demangle (it would
// allocate inside a signal), so its reports are rewritten by the next start.
std::string demangleCrashText(std::string_view text);

}  // namespace zv

#pragma once
// The process-wide logger and the fatal handler. Both exist before the Engine
// and keep working after it is gone; they are the only global state.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace zv {

enum class LogLevel : uint8_t { Trace = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

// Prepares the console and opens the log file once; a second call keeps the
// first file. A null path opens no file; a file that cannot be created is
// silently skipped (the console still gets every line). The previous run's
// log is kept as its previous copy (see previousLogPath); a log that another
// process holds open is left alone and a numbered one ("Zorvan-2.log") is
// written instead.
void openLog(const char* path);
// The log file actually written, empty while none is open.
std::string logFilePath();
// "dir/Zorvan.precedent.log" for "dir/Zorvan.log": the copy of the previous run's log.
std::string previousLogPath(const std::string& path);
// Flushes and closes the log file, if any. Later lines reach the console only.
void closeLog();
// Writes one message to the console, the file and, for warnings and worse,
// standard error (unless standard error is the same stream as the console).
void logMessage(LogLevel level, std::string_view text);
// The five-character word of a level ("trace", "info ", "warn ", "ERREUR", "FATAL"), "?" otherwise.
const char* logLevelName(LogLevel level);

// A message without arguments is logged as it stands, braces included.
inline void log(LogLevel level, std::string_view text) { logMessage(level, text); }

template <typename A0, typename... A>
void log(LogLevel level, fmt::format_string<A0, A...> format, A0&& a0, A&&... args) {
    logMessage(level, fmt::format(format, std::forward<A0>(a0), std::forward<A>(args)...));
}

// Shows the fatal message to a person. Installed by the platform layer when a
// display may be reachable and somebody can answer; returns when dismissed.
using FatalDialogFn = void (*)(const char* title, const char* text);
void setFatalDialog(FatalDialogFn fn);

// Logs the message at FATAL with its source location, closes the log, shows
// the dialog when one is installed, and ends the process abnormally.
[[noreturn]] void fatalError(std::string_view message, const char* sourceFile, int32_t line);

}  // namespace zv

// The one way to report a broken invariant.
#define ENGINE_CHECK(expression)                                                          \
    do {                                                                                  \
        if (!(expression)) [[unlikely]]                                                   \
            ::zv::fatalError("Vérification échouée : " #expression, __FILE__, __LINE__); \
    } while (0)

#include "core/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Files.h"

namespace zv {
namespace {

std::mutex logMutex;
const std::chrono::steady_clock::time_point logStartTime = std::chrono::steady_clock::now();
FILE* logFile = nullptr;
std::string logFileName;  // the path logFile was opened at
constexpr LogLevel logMinimumLevel = LogLevel::Trace;
std::atomic<FatalDialogFn> fatalDialog{nullptr};

// Colour escapes only on a terminal (decided once: a terminal rarely stops
// being one). Warnings are copied to standard error unless it is the very
// stream the console goes to; that is checked per warning because streams can
// be redirected at any time, and warnings are rare.
int consoleColour = -1;  // -1 = not probed yet

bool colourConsole() {
    if (consoleColour < 0) consoleColour = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
    return consoleColour == 1;
}

bool stderrIsConsole() {
    struct stat out {}, err {};
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

const char* levelColour(LogLevel level) {
    switch (level) {
        case LogLevel::Trace: return "\x1b[90m";
        case LogLevel::Info: return "\x1b[37m";
        case LogLevel::Warn: return "\x1b[33m";
        case LogLevel::Error: return "\x1b[31m";
        case LogLevel::Fatal: return "\x1b[41;97m";
    }
    return "";
}

// Engines started side by side from one folder: beyond this many logs in use, no file.
constexpr int kMaxLogs = 9;

// "dir/Zorvan-N.log" for "dir/Zorvan.log".
std::string numberedLogPath(const std::string& path, int n) {
    const std::filesystem::path p(path);
    std::filesystem::path out = p.parent_path() / p.stem();
    out += "-" + std::to_string(n);
    out += p.extension();
    return out.string();
}

// Copies what the log file holds (the previous run's lines) to its previous
// copy, replaced whole or not at all. The logger's lock is held: the file
// helpers used here never log.
bool keepPrevious(int fd, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size == 0) return true;
    const std::optional<std::vector<uint8_t>> old = readFileBytes(path);
    return old && writeFileAtomically(previousLogPath(path), old->data(), old->size());
}

// The log at `path`, or the first numbered one no other process holds, locked
// for this process's lifetime; -1 when none can be had.
int openUnusedLog(const std::string& path, std::string& opened) {
    for (int n = 1; n <= kMaxLogs; ++n) {
        const std::string candidate = n == 1 ? path : numberedLogPath(path, n);
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);  // another engine writes this one
            continue;
        }
        // Old lines that cannot be kept stay where they are: the next log is used.
        if (!keepPrevious(fd, candidate) || ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            continue;
        }
        opened = candidate;
        return fd;
    }
    return -1;
}

// A message's control characters are written as escapes (a line feed as \n,
// ESC as \x1b): no text that reaches a message (a file name, a script's
// words) can end a line early, forge the next one or drive a terminal. A tab
// does neither and stays, as scripts print their values tab-separated.
bool isControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!isControl(c)) {
            out += ch;
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: {
                constexpr char kHex[] = "0123456789abcdef";
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    }
    return out;
}

}  // namespace

std::string previousLogPath(const std::string& path) {
    const std::filesystem::path p(path);
    std::filesystem::path out = p.parent_path() / p.stem();
    out += ".precedent";
    out += p.extension();
    return out.string();
}

std::string logFilePath() {
    std::lock_guard lock(logMutex);
    return logFile ? logFileName : std::string();
}

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Trace: return "trace";
        case LogLevel::Info: return "info ";
        case LogLevel::Warn: return "warn ";
        case LogLevel::Error: return "ERREUR";
        case LogLevel::Fatal: return "FATAL";
    }
    return "?";
}

void openLog(const char* path) {
    std::lock_guard lock(logMutex);
    consoleColour = -1;
    if (path && !logFile) {
        // Append mode: the crash handler writes raw lines to the same file
        // from a signal, and no later line may overwrite them.
        std::string opened;
        const int fd = openUnusedLog(path, opened);
        if (fd >= 0) {
            logFile = fdopen(fd, "a");
            if (logFile) logFileName = opened;
            else ::close(fd);
        }
    }
}

void closeLog() {
    std::lock_guard lock(logMutex);
    if (logFile) {
        std::fflush(logFile);
        std::fclose(logFile);
        logFile = nullptr;
    }
}

void logMessage(LogLevel level, std::string_view message) {
    if (level < logMinimumLevel) return;
    std::string escaped;
    std::string_view text = message;
    if (std::any_of(message.begin(), message.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); })) {
        escaped = escapeControls(message);
        text = escaped;
    }
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - logStartTime).count();
    const bool loud = level >= LogLevel::Warn;

    char prefix[64];
    const int prefixLength = std::snprintf(prefix, sizeof prefix, "[%8.3f] %s ", t, logLevelName(level));
    const size_t prefixSize = prefixLength > 0 ? std::min(static_cast<size_t>(prefixLength), sizeof prefix - 1) : 0;

    std::lock_guard lock(logMutex);
    const bool colour = colourConsole();
    if (colour) std::fputs(levelColour(level), stdout);
    std::fwrite(prefix, 1, prefixSize, stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputs(colour ? "\x1b[0m\n" : "\n", stdout);
    if (loud) std::fflush(stdout);
    if (logFile) {
        std::fwrite(prefix, 1, prefixSize, logFile);
        std::fwrite(text.data(), 1, text.size(), logFile);
        std::fputc('\n', logFile);
        std::fflush(logFile);
    }
    if (loud && !stderrIsConsole()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
}

void setFatalDialog(FatalDialogFn fn) { fatalDialog.store(fn); }

namespace {

// The file relative to the source root, however the compiler (or a compiler
// cache that rewrites paths) spelt it: no folder of the build machine.
std::string_view sourceRelative(std::string_view file) {
    for (std::string_view prefix : {std::string_view(ZV_SOURCE_ROOT), std::string_view(ZV_SOURCE_FROM_BUILD)})
        if (prefix.size() > 1 && file.starts_with(prefix)) return file.substr(prefix.size());
    return file;
}

}  // namespace

void fatalError(std::string_view message, const char* sourceFileName, int32_t line) {
    const std::string_view sourceFile = sourceRelative(sourceFileName ? sourceFileName : "?");
    // A failure while already failing (for instance inside the dialog) must
    // not recurse: the first message is the one the user needs.
    static std::atomic<bool> failing{false};
    if (failing.exchange(true)) std::abort();

    logMessage(LogLevel::Fatal, fmt::format("{} ({}:{})", message, sourceFile, line));
    closeLog();
    if (FatalDialogFn dialog = fatalDialog.load()) {
        const std::string text = fmt::format("{}\n\n{}:{}", message, sourceFile, line);
        dialog("Zorvan — erreur fatale", text.c_str());
    }
    std::abort();
}

}  // namespace zv

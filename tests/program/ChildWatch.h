#pragma once
// Children of a test: a shell command run to its end, or an engine process
// beside the test, each given up only once it stops making progress (what it
// writes stands still), never at a fixed time that a loaded machine outlasts.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/Files.h"

namespace zv::testing {

namespace fs = std::filesystem;

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// How many times slower than a quiet machine this one runs now: runnable
// threads per core, never below 1. The one-minute load lags a load that just
// came, so the threads runnable right now count too. ZV_TEST_SLOWNESS sets a
// floor of its own, for builds that run slower themselves (sanitizers).
inline double machineSlowness() {
    double load = 0;
    int running = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %*f %*f %d", &load, &running) < 1) load = 0;
        std::fclose(f);
    }
    load = std::max(load, double(running));
    const double cores = double(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    double floor = 1;
    if (const char* set = std::getenv("ZV_TEST_SLOWNESS")) floor = std::max(1.0, std::atof(set));
    return std::max(floor, load / cores);
}

// Gives a child process up only once it stops making progress: its progress
// mark (what it wrote so far) has not changed for `stall` seconds, both limits
// stretched by the slowest the machine was seen since the watch began. `cap`
// is the last resort against a child that writes forever without ending.
class ProgressWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double kStallSeconds = 120;
    static constexpr double kCapSeconds = 1800;

    explicit ProgressWatch(double stall = kStallSeconds, double cap = kCapSeconds)
        : m_stall(stall), m_cap(cap), m_start(Clock::now()), m_lastProgress(m_start) {}

    // False once the child is to be given up; call it with its current mark.
    bool keepWaiting(uintmax_t mark) {
        const Clock::time_point now = Clock::now();
        if (mark != m_mark) {
            m_mark = mark;
            m_lastProgress = now;
        }
        if (now >= m_nextLook) {
            m_slowness = std::max(m_slowness, machineSlowness());
            m_nextLook = now + std::chrono::seconds(1);
        }
        const double quiet = seconds(now - m_lastProgress), total = seconds(now - m_start);
        if (quiet >= m_stall * m_slowness) {
            m_why = "no progress for " + std::to_string(int(quiet)) + " s";
            return false;
        }
        if (total >= m_cap * m_slowness) {
            m_why = "still running after " + std::to_string(int(total)) + " s";
            return false;
        }
        return true;
    }
    // Why keepWaiting gave up, with the slowness it allowed for.
    std::string why() const { return m_why + " (machine slowness " + std::to_string(m_slowness) + ")"; }

private:
    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    double m_stall, m_cap;
    double m_slowness = 1;
    Clock::time_point m_start, m_lastProgress, m_nextLook{};
    uintmax_t m_mark = 0;
    std::string m_why;
};

// The size of a file, 0 while it is not there: a log's progress mark.
inline uintmax_t sizeOf(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? uintmax_t(st.st_size) : 0;
}

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output
    std::string log;     // the log file beside the executable
};

// Runs a shell command to its end, its standard output read meanwhile. It is
// given up (killed with whatever it started, exit code -1, a test failure)
// only once neither `logFile` nor the output has grown for the stall limit.
inline RunResult runWatched(const std::string& cmd, const fs::path& logFile,
                            double stallSeconds = ProgressWatch::kStallSeconds,
                            double capSeconds = ProgressWatch::kCapSeconds) {
    RunResult r;
    int out[2];
    if (::pipe(out) != 0) return r;
    const pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(out[1]);
    ProgressWatch watch(stallSeconds, capSeconds);
    std::array<char, 4096> buffer{};
    bool open = true, killed = false;
    int status = 0;
    for (;;) {
        if (open) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 200) > 0) {
                const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
                if (n > 0) r.output.append(buffer.data(), size_t(n));
                else open = false;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (!watch.keepWaiting(sizeOf(logFile) + r.output.size())) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            killed = true;
            break;
        }
    }
    // What it wrote before it ended; a killed group holds the pipe no more.
    for (ssize_t n; open && (n = ::read(out[0], buffer.data(), buffer.size())) > 0;) r.output.append(buffer.data(), size_t(n));
    ::close(out[0]);
    r.exitCode = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.log = zv::readFileToString(logFile);
    if (killed) ADD_FAILURE() << "run given up, " << watch.why() << ": " << cmd;
    return r;
}

// One engine process running beside the test.
class Process {
public:
    // stallSeconds: how long a wait lets the log stand still on a quiet machine
    // (ProgressWatch stretches it by the machine's slowness).
    // env: NAME=value settings of the test seams, on top of the test's environment.
    Process(const fs::path& dir, const std::vector<std::string>& args, double stallSeconds,
            const std::vector<std::string>& env = {})
        : m_dir(dir), m_stall(stallSeconds) {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            ::setenv("XDG_DATA_HOME", (dir / "utilisateur").c_str(), 1);
            for (const std::string& setting : env)
                if (const size_t eq = setting.find('='); eq != std::string::npos)
                    ::setenv(setting.substr(0, eq).c_str(), setting.c_str() + eq + 1, 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> argv{const_cast<char*>("./zorvan")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv("./zorvan", argv.data());
            ::_exit(127);
        }
    }
    ~Process() {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::string log() const { return zv::readFileToString(m_dir / "Zorvan.log"); }
    // True once the log holds text `times` times; false when the process ended
    // or its log stood still too long first. The log is read once more after
    // either, so a line already written counts.
    bool waitFor(const std::string& text, size_t times = 1) {
        return waitUntil([&](const std::string& log) { return countOf(log, text) >= times; });
    }
    // The same for any test of the whole log.
    bool waitUntil(const std::function<bool(const std::string&)>& done) {
        ProgressWatch watch(m_stall);
        for (;;) {
            const std::string now = log();
            if (done(now)) return true;
            if (poll()) return done(log());
            if (!watch.keepWaiting(now.size())) return done(log());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The exit code; -1 when it had to be killed, its log standing still too long.
    int wait() {
        ProgressWatch watch(m_stall);
        while (!poll()) {
            if (!watch.keepWaiting(sizeOf(m_dir / "Zorvan.log"))) {
                ADD_FAILURE() << "process given up, " << watch.why() << ": " << m_dir;
                kill(SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                m_done = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_code;
    }
    void kill(int signal) {
        if (m_pid > 0 && !m_done) ::kill(m_pid, signal);
    }

private:
    bool poll() {
        if (m_done) return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        m_done = true;
        m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    fs::path m_dir;
    double m_stall;
    pid_t m_pid = -1;
    bool m_done = false;
    int m_code = -1;
};

}  // namespace zv::testing

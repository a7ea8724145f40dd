#pragma once
// Real engine processes side by side on 127.0.0.1: free ports, one process
// per copy of the executable (each its own log), frame limits, and waits that
// give a process up only once its log stops growing.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

#include "RunSupport.h"

namespace zv::testing {

// A port nobody holds now, tried from a range chosen by the process id.
inline uint16_t freePort() {
    static uint16_t next = static_cast<uint16_t>(21000 + (::getpid() * 53) % 28000);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const uint16_t port = next++;
        if (next > 60000) next = 21000;
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (free) return port;
    }
    return 0;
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

class NetProcesses : public EngineRun {
protected:
    // Another copy of the executable beside the fixture's, for a second process.
    fs::path copy(const std::string& name) {
        const fs::path dir = m_dir / name;
        fs::create_directories(dir);
        fs::copy_file(m_dir / "zorvan", dir / "zorvan");
        if (fs::exists(m_dir / "shaders")) fs::copy(m_dir / "shaders", dir / "shaders", fs::copy_options::recursive);
        return dir;
    }
    std::unique_ptr<Process> start(const fs::path& dir, std::vector<std::string> args, double stall = 90,
                                   const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), "--headless");
        return std::make_unique<Process>(dir, args, stall, env);
    }
};

}  // namespace zv::testing

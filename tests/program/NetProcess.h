#pragma once
// Real engine processes side by side on 127.0.0.1: free ports, one process
// per copy of the executable (each its own log), frame limits, and waits that
// give a process up only once its log stops growing.

#include <gtest/gtest.h>

#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>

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

/*
 * Wraps one IPv4 UDP socket whose descriptor lives as long as the object. The constructor binds it
 * and makes it non-blocking, which lets receive() empty the queue and return instead of waiting.
 * After a failed socket or bind the descriptor is -1, so check open() before use.
 */
#pragma once
// A plain non-blocking UDP socket for tests: it sends the datagrams a test
// chooses and collects what comes back.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::test {

class UdpSocket {
public:
    // Port 0 lets the system choose a free port.
    explicit UdpSocket(const char* bindAddress = "127.0.0.1", uint16_t port = 0) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = address(bindAddress, port);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0) ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~UdpSocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool open() const { return m_fd >= 0; }
    void send(const char* ip, uint16_t port, std::string_view bytes) const {
        const sockaddr_in a = address(ip, port);
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    struct Datagram {
        std::string bytes;
        uint16_t fromPort = 0;
    };
    // Every datagram waiting now.
    std::vector<Datagram> receive() const {
        std::vector<Datagram> out;
        // Larger than any UDP payload over IPv4, so no datagram is cut short.
        char buffer[65536];
        for (;;) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
            // A negative result ends the loop, normally because the queue is empty. Zero is a
            // datagram without bytes and is kept.
            if (n < 0) break;
            out.push_back({std::string(buffer, static_cast<size_t>(n)), ntohs(from.sin_port)});
        }
        return out;
    }
    std::vector<std::string> drain() const {
        std::vector<std::string> out;
        for (Datagram& d : receive()) out.push_back(std::move(d.bytes));
        return out;
    }

    static sockaddr_in address(const char* ip, uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Socket addresses hold the port in network byte order; receive() converts it back with
        // ntohs.
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, ip, &a.sin_addr);
        return a;
    }

private:
    int m_fd = -1;
};

}  // namespace zv::test

#pragma once
// What the network functions share with their tests.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

struct RelayAddress {
    std::string host;
    uint16_t port = 0;
};

inline constexpr uint16_t kDefaultRelayPort = 27970;

}  // namespace zv

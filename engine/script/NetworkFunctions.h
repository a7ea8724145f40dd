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

// "host:port" split at the last ':'; without one the whole text is the host
// on the default relay port. A port that does not read as a number from
// 0 to 65535 gives 0.
RelayAddress parseRelayAddress(std::string_view text);

}  // namespace zv

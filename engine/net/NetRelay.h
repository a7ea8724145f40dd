#pragma once
// Games through a relay: the join codes and the peer keys of relay clients.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

inline constexpr uint32_t RELAY_PROTOCOL = 0x5A565201;
// A code the relay gives or a player types keeps at most this many symbols.
inline constexpr size_t kMaxJoinCodeSymbols = 16;

enum class RelayKind : uint8_t {
    Host = 240, Hosted = 241, Join = 242, Joined = 243, Data = 245, Error = 246, Kick = 247, Left = 248
};

// Upper case; keeps 2–9 and A–Z but I, L and O; drops every other byte.
std::string normaliseJoinCode(std::string_view code);

// 64-bit arithmetic: distinct for every 32-bit number, below 2^39, and turned back by relayClientNumber.
constexpr uint64_t relayPeerKey(uint32_t clientNumber) { return (uint64_t{clientNumber} + 0x4000) << 6; }
constexpr uint32_t relayClientNumber(uint64_t key) { return static_cast<uint32_t>((key >> 6) - 0x4000); }

}  // namespace zv

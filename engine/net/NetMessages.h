#pragma once
// The game messages: one ENet packet each, its first byte the kind.

#include <cstdint>

namespace zv {

// Low 16 bits: the protocol version. Also the connect data of a direct connection.
inline constexpr uint32_t PROTOCOL_VERSION = 0x5A560002;
inline constexpr uint16_t kDefaultGamePort = 27960;

enum class MessageKind : uint8_t {
    Hello = 1,
    Welcome = 2,
    Refused = 3,
    PlayerList = 4,
    Spawn = 5,
    Destroy = 6,
    Snapshot = 7,
    SetVar = 8,
    ScriptMessage = 9,
    LoadScene = 10,
    Correction = 11,
};

// Channel 0 is reliable and carries everything but snapshots, channel 1 unreliable.
inline constexpr uint8_t kReliableChannel = 0;
inline constexpr uint8_t kSnapshotChannel = 1;

}  // namespace zv

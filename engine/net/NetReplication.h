#pragma once
// Networked entities on the wire: their ids, what a snapshot carries, and the
// limits of what a client may make the host hold.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "core/Math.h"

namespace zv {

inline constexpr uint64_t kSpawnedBit = 1ull << 63;
inline constexpr uint32_t kMaxSnapshotSamples = 8;
inline constexpr double kInterpolationDelay = 0.1;
// A client's live spawned entities, and the networked entities past which the
// host takes no client spawn: a newcomer's welcome lists them all in one packet.
inline constexpr uint32_t kMaxSpawnedPerClient = 256;
inline constexpr uint32_t kMaxHostNetEntities = 2048;
// One snapshot message stays under ENet's default 1400-byte MTU: a record
// takes at most 10 (id) + 9 + 4 bytes.
inline constexpr size_t kMaxSnapshotRecordsPerMessage = 48;

// A scene entity's id: its uid without the spawned bit; 0 without a uid.
constexpr uint64_t sceneNetId(uint64_t uid) { return uid & ~kSpawnedBit; }
// A spawned entity's id: the spawned bit, the owner's 23 bits, the spawner's counter.
constexpr uint64_t spawnedNetId(uint32_t owner, uint64_t counter) {
    return ((static_cast<uint64_t>(owner) | 0x800000u) << 40) | (counter & 0xFFFFFFFFFFull);
}
constexpr uint32_t spawnedOwner(uint64_t netId) { return static_cast<uint32_t>((netId >> 40) & 0x7FFFFF); }

struct SnapshotRecord {
    uint64_t netId = 0;
    Vec3 position;
    Quat rotation;
    float relevance = 0.0f;  // host side, for each viewer's filter
};

// The host's limits and warnings kept per party.
struct ReplicationState {
    std::unordered_map<uint64_t, double> moveWarnedAt;  // last refusal line per net id
    // Own entities' positions at the last snapshot tick, and the ones being gathered.
    std::unordered_map<uint64_t, Vec3> tickPositions, nextTickPositions;
};

}  // namespace zv
